#include "common/system/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/system/platform.h"

namespace {

// The mark around a name shown as typed, for UTF-8 streams (see shown()).
constexpr char mark = 0x1A;
constexpr std::string_view name_open = "\x1A{";
constexpr std::string_view name_close = "\x1A}";

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The first mark in `text` at or after `from`: an open, well-formed UTF-8
// without 0x1A, and a close. An open that no such name and close follow is
// text like any other.
struct marked_name {
  std::size_t begin;  // of the open; npos when there is none
  std::string_view name;
  std::size_t end;  // after the close
};
marked_name next_mark(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find(name_open, from); at != std::string_view::npos;
       at = text.find(name_open, at + 1)) {
    const std::size_t name_at = at + name_open.size();
    const std::size_t close = text.find(mark, name_at);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(name_at, close - name_at);
    if (text.substr(close).starts_with(name_close) && utf8_valid(name))
      return {at, name, close + name_close.size()};
  }
  return {std::string_view::npos, {}, text.size()};
}

}  // namespace

bool is_utf8_charset(std::string_view name) {
  return same_word(name, "utf-8") || same_word(name, "utf8");
}

charset stream_charset(const char* setting, bool utf8_locale) {
  if (setting && is_utf8_charset(setting)) return charset::utf8;
  if (setting && same_word(setting, "cp932")) return charset::cp932;
  return utf8_locale ? charset::utf8 : charset::cp932;
}

console::console() : console(false) {
  utf8_locale_ = is_utf8_charset(os::locale_charset());
  utf8_streams_ = stream_charset(std::getenv("NIFTY_CHARSET"), utf8_locale_) == charset::utf8;
  os::ignore_pipe_signal();
  os::stream_in_utf8(1, utf8_streams_);
  os::stream_in_utf8(2, utf8_streams_);
}

console::console(bool to_memory) : to_memory_(to_memory) {
  if (!to_memory_) out_.reserve(out_buffer + 1024);
}

console console::memory(bool utf8_locale) {
  return memory(utf8_locale, utf8_locale ? charset::utf8 : charset::cp932);
}

console console::memory(bool utf8_locale, charset streams) {
  console c(true);
  c.utf8_locale_ = utf8_locale;
  c.utf8_streams_ = streams == charset::utf8;
  return c;
}

// A lead byte still waiting ends no character: it goes out as U+FFFD.
console::~console() {
  flush();
  if (to_memory_ || !utf8_streams_) return;
  for (int fd : {1, 2}) {
    converted_.clear();
    (fd == 1 ? out_conversion_ : err_conversion_).finish(converted_);
    if (!converted_.empty()) write_bytes(fd, converted_);
  }
}

std::string console::shown(std::string_view typed) const {
  typed = typed.substr(0, typed.find('\0'));  // what follows only tells names apart
  if (!utf8_locale_ || is_ascii(typed) || !utf8_valid(typed)) return std::string(typed);
  if (!utf8_streams_ || typed.find(mark) != std::string_view::npos) return utf8_to_cp932(typed);
  std::string marked;
  marked.reserve(name_open.size() + typed.size() + name_close.size());
  marked.append(name_open).append(typed).append(name_close);
  return marked;
}

void console::append_format(std::string& buf, const char* fmt, va_list ap) {
  char local[512];
  va_list again;
  va_copy(again, ap);
  int n = std::vsnprintf(local, sizeof local, fmt, ap);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(n) < sizeof local) {
    buf.append(local, static_cast<std::size_t>(n));
  } else {
    std::size_t at = buf.size();
    buf.resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buf.data() + at, static_cast<std::size_t>(n) + 1, fmt, again);
    buf.resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

// Standard output that failed takes nothing more; its text is dropped here,
// before it is formatted or converted.
void console::out(std::string_view text) {
  if (out_failed_) return;
  out_.append(text);
  flush_out_if_full();
}

void console::outf(const char* fmt, ...) {
  if (out_failed_) return;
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

void console::make_ready() {
  // What out_ holds goes first; for UTF-8 streams a lead byte it leaves
  // waiting would meet a byte that cannot follow it, and go out as U+FFFD.
  stage_out();
  if (utf8_streams_) {
    converted_.clear();
    out_conversion_.finish(converted_);
    ready_.append(converted_);
  }
}

char* console::byte_buffer::grow(std::size_t n) {
  const std::size_t grown = std::max(size + n, std::max<std::size_t>(2 * room, out_buffer + 4096));
  std::unique_ptr<char[]> more(new char[grown]);
  if (size) std::memcpy(more.get(), bytes.get(), size);
  bytes = std::move(more);
  room = grown;
  return bytes.get() + size;
}

// Standard output's CP932 so far, in its character set behind what is
// ready.
void console::stage_out() {
  if (out_.empty()) return;
  if (utf8_streams_) {
    converted_.clear();
    convert(out_conversion_, out_, converted_);
    ready_.append(converted_);
  } else {
    ready_.append(out_);
  }
  out_.clear();
}

void console::flush() {
  if (ready_.size != 0) {
    stage_out();
    put_out(ready_.view());
    ready_.size = 0;
    return;
  }
  if (out_.empty()) return;
  write_stream(1, out_);
  out_.clear();
}

// A memory console takes each write at once, so that its buffers can be
// read back at any time.
void console::flush_out_if_full() {
  if (to_memory_ || out_.size() >= out_buffer) flush();
}

void console::emit_err() {
  write_stream(2, err_);
  err_.clear();
}

// Writes to standard output (1) or standard error (2), in its character set.
void console::write_stream(int fd, const std::string& text) {
  std::string_view bytes = text;
  if (utf8_streams_) {
    converted_.clear();
    convert(fd == 1 ? out_conversion_ : err_conversion_, text, converted_);
    bytes = converted_;
  }
  if (fd == 1) {
    put_out(bytes);
  } else if (to_memory_) {
    err_memory_.append(bytes);
  } else {
    write_bytes(fd, bytes);
  }
}

// Standard output's bytes, in its character set.
void console::put_out(std::string_view bytes) {
  if (to_memory_)
    out_memory_.append(bytes);
  else
    write_bytes(1, bytes);
}

// Appends the UTF-8 of a stream's text to converted_: a name shown as typed
// as its own bytes, the rest converted from CP932. A lead byte waiting when
// such a name comes ends no character.
void console::convert(cp932_to_utf8& conversion, std::string_view text, std::string& to) {
  std::size_t at = 0;
  if (utf8_locale_) {
    for (marked_name m = next_mark(text, 0); m.begin != std::string_view::npos;
         m = next_mark(text, at)) {
      conversion.convert(text.substr(at, m.begin - at), to);
      conversion.finish(to);
      to.append(m.name);
      at = m.end;
    }
  }
  conversion.convert(text.substr(at), to);
}

// Writes to a stream unless it failed before.
void console::write_bytes(int fd, std::string_view bytes) {
  bool& failed = fd == 1 ? out_failed_ : err_failed_;
  if (failed) return;
  int error = 0;
  if (os::write_all(fd, bytes.data(), bytes.size(), &error)) return;
  failed = true;
  if (os::reader_gone(error) || failure_said_) return;
  failure_said_ = true;
  // Tried once even when standard error is what failed: the disk may have
  // room for a line again.
  const std::string message = "  --- 出力を書き込めません(･･;) (" + os::error_text(error) + ")\n";
  os::write_all(2, message.data(), message.size());
}
