/*
 * Collects text in one string per stream and hands it to file descriptors 1 and 2. Output text
 * waits until 64 KB have gathered, flush() is called, error text comes or the console is
 * destroyed. In memory mode the writing steps return early, so both strings keep all their text.
 */
#include "common/console.h"

#include <cstdio>

#include "common/platform.h"

namespace {

constexpr std::size_t out_buffer = 64 * 1024;

}  // namespace

console::console() : console(false) {}

console::console(bool to_memory) : to_memory_(to_memory) {
  // The size is checked after the append, so the buffer can pass 64 KB; the extra 1024 bytes let a
  // short last line fit without a reallocation.
  if (!to_memory_) out_.reserve(out_buffer + 1024);
}

console console::memory() { return console(true); }

console::~console() { flush(); }

void console::append_format(std::string& buf, const char* fmt, va_list ap) {
  char local[512];
  va_list again;
  // The first vsnprintf uses up ap, so a second pass needs its own copy.
  va_copy(again, ap);
  int n = std::vsnprintf(local, sizeof local, fmt, ap);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the closing NUL: 511 bytes fit in local, 512 do not.
  if (static_cast<std::size_t>(n) < sizeof local) {
    buf.append(local, static_cast<std::size_t>(n));
  } else {
    std::size_t at = buf.size();
    // One byte more than the text, for the NUL vsnprintf writes; the last resize drops it.
    buf.resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buf.data() + at, static_cast<std::size_t>(n) + 1, fmt, again);
    buf.resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

void console::out(std::string_view text) {
  out_.append(text);
  flush_out_if_full();
}

void console::outf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  append_format(out_, fmt, ap);
  va_end(ap);
  flush_out_if_full();
}

void console::err(std::string_view text) {
  flush();
  err_.append(text);
  emit_err();
}

void console::errf(const char* fmt, ...) {
  flush();
  va_list ap;
  va_start(ap, fmt);
  append_format(err_, fmt, ap);
  va_end(ap);
  emit_err();
}

void console::flush() {
  if (to_memory_ || out_.empty()) return;
  write_stream(1, out_);
  // Cleared even when the write failed, so a dropped stream's text does not pile up.
  out_.clear();
}

void console::flush_out_if_full() {
  if (!to_memory_ && out_.size() >= out_buffer) flush();
}

void console::emit_err() {
  if (to_memory_) return;
  write_stream(2, err_);
  err_.clear();
}

// Writes to standard output (1) or standard error (2) unless that stream
// failed before.
void console::write_stream(int fd, const std::string& text) {
  bool& failed = fd == 1 ? out_failed_ : err_failed_;
  if (failed) return;
  int error = 0;
  if (os::write_all(fd, text.data(), text.size(), &error)) return;
  failed = true;
  if (os::reader_gone(error) || failure_said_) return;
  failure_said_ = true;
  // Tried once even when standard error is what failed: the disk may have
  // room for a line again.
  const std::string message = std::string("  --- ") + program_ + " - can't write the output (" +
                              os::error_text(error) + ")\n";
  // Goes round write_stream, whose failed flag may already be set for standard error; a failure
  // here is ignored.
  os::write_all(2, message.data(), message.size());
}
