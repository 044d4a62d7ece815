// Where the programs' text goes: standard output and standard error, or two
// memory buffers in tests.
//
// The programs write CP932 with LF line ends (the Windows platform writes
// each LF as CR LF, as DOS text mode did). Both streams go out in the
// character set chosen when the console is made (stream_charset): CP932 as it
// was written, or converted to UTF-8 for a user whose locale is UTF-8,
// whether a stream is a terminal, a pipe or a file. A conversion carries a
// lead byte that ends one write over to the next, so a character split
// between two writes comes out whole. Standard output is fully buffered;
// before anything is written to standard error the buffered output is
// written out, so a reader at a terminal sees the lines of both streams in
// the order the program wrote them. Standard error is written at once.
// Memory buffers hold what the streams would have got.
//
// A stream whose write fails (a full disk, an I/O error) takes no more
// output, and the failure is said once on standard error, when that can
// still be written; the run goes on, so a data file is still written. When
// the reader of a pipe has gone away (`korvanel -f -w *.log | head`), the
// stream is dropped the same way but without a word: the process's console
// ignores SIGPIPE (os::ignore_pipe_signal), so the run finishes, writes its
// data file and ends with its usual status. Text for a stream that takes no
// more output is not even formatted.
#pragma once

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/charset/cp932.h"

// The character set the console's streams are written in.
enum class charset { cp932, utf8 };

// The character set of the process's standard output and standard error,
// the same for both whatever each is (a terminal, a pipe, a file). `setting`
// is the value of NIFTY_CHARSET, null when it is unset: "utf-8" (or "utf8",
// in any case) makes the streams UTF-8, "cp932" CP932. Unset, "auto" or
// anything else, they are UTF-8 when the locale's character set is, and
// CP932, as the DOS programs wrote, in any other locale (C, POSIX, none).
//
// The Windows platform names CP932 as its locale's character set
// (os::locale_charset), so there the streams are CP932 unless the setting
// says UTF-8: a pipe or a file gets the DOS programs' bytes, and a console,
// which os::write_all writes in UTF-16 from either character set, shows the
// text whatever its code page.
charset stream_charset(const char* setting, bool utf8_locale);

// True when a locale's character set, as os::locale_charset() names it, is
// UTF-8.
bool is_utf8_charset(std::string_view name);

class console {
 public:
  // The process's standard output and standard error, in the character set
  // that NIFTY_CHARSET and the user's locale choose (stream_charset).
  console();
  // Two memory buffers, read back with out_text() and err_text(), for a user
  // whose locale is UTF-8 or not: the buffers get what the streams would,
  // in `streams` (by default the locale's own, as when NIFTY_CHARSET is
  // unset).
  static console memory(bool utf8_locale = false);
  static console memory(bool utf8_locale, charset streams);

  ~console();
  console(const console&) = delete;
  console& operator=(const console&) = delete;
  console(console&&) = default;

  void out(std::string_view text);
  // Text already in the streams' character set, written in place: room for
  // `bytes` bytes at the end of standard output (null when it takes no
  // more), then the end of what was written there. For UTF-8 streams the
  // text is CP932 converted from a character boundary on (on any thread,
  // with cp932_to_utf8 and its finish), which begins with a byte below 0x40
  // (no second byte of a character) and holds no name of shown(). It goes
  // out as out() would have put out the CP932, a lead byte left waiting
  // before it ending as U+FFFD.
  char* out_made_room(std::size_t bytes) {
    if (out_failed_) return nullptr;
    if (!out_.empty() || out_conversion_.waiting()) make_ready();
    return ready_.end_room(bytes);
  }
  void out_made_end(char* end) {
    ready_.size = static_cast<std::size_t>(end - ready_.bytes.get());
    if (to_memory_ || ready_.size >= out_buffer) flush();
  }
  // Whether the streams are written in UTF-8, so that text made for them is
  // to be converted.
  bool streams_in_utf8() const { return utf8_streams_; }
  // Formats as C99 printf does (%zu, %lld) on every system; PRINTF_FORMAT
  // names that style to the compiler (see CMakeLists.txt).
  void outf(const char* fmt, ...) __attribute__((format(PRINTF_FORMAT, 2, 3)));
  void err(std::string_view text);
  void errf(const char* fmt, ...) __attribute__((format(PRINTF_FORMAT, 2, 3)));

  // Writes out what standard output holds.
  void flush();

  // True once a write to standard output has failed: nothing more written
  // there is read, so a caller may skip putting it together.
  bool out_failed() const { return out_failed_; }

  // The program the message about a failed write names.
  void set_program(const char* program) { program_ = program; }

  // A name as the user typed it (a log name, a -p path, an -id text), to be
  // printed whole with out() or a "%s" of outf() and errf(). A name ends at
  // its first NUL: the platform may add a tag after one to tell apart names
  // that print the same.
  //
  // In a UTF-8 locale a name in UTF-8 shows as typed: UTF-8 streams get its
  // own bytes, CP932 streams its CP932 form, "〓" for what CP932 lacks (and
  // 〜 as ～, as CP932 has it). Any other name, and every name in another
  // locale, is given as it is, as CP932 text.
  //
  // For UTF-8 streams the name's bytes travel inside a mark, 0x1A '{' before
  // them and 0x1A '}' after, which the conversion to UTF-8 takes away,
  // passing what lies between as it is. No text a program reads can hold the
  // mark: the text reader ends a file at its first 0x1A (Ctrl-Z), so a log's
  // handle or title is always converted; and a name that holds 0x1A itself
  // is given in its CP932 form, unmarked. So the result may be longer than
  // the name and is no count of columns or bytes: cut or measure the name,
  // not the result, and print it only to this console.
  std::string shown(std::string_view typed) const;

  const std::string& out_text() const { return out_memory_; }
  const std::string& err_text() const { return err_memory_; }

 private:
  explicit console(bool to_memory);
  static void append_format(std::string& buf, const char* fmt, va_list ap);
  void flush_out_if_full();
  void emit_err();
  void write_stream(int fd, const std::string& text);
  void convert(cp932_to_utf8& conversion, std::string_view text, std::string& to);
  void put_out(std::string_view bytes);
  void stage_out();
  void write_bytes(int fd, std::string_view bytes);

  bool to_memory_;
  bool utf8_locale_ = false;
  std::string out_;
  std::string err_;
  const char* program_ = "korvanel";
  bool out_failed_ = false;
  bool err_failed_ = false;
  bool failure_said_ = false;
  // Whether the streams are written in UTF-8, each with its conversion.
  bool utf8_streams_ = false;
  cp932_to_utf8 out_conversion_;
  cp932_to_utf8 err_conversion_;
  std::string converted_;  // the UTF-8 of a write
  // Standard output is written once it holds this much.
  static constexpr std::size_t out_buffer = 64 * 1024;
  // What out_ holds, and a lead byte it left waiting, made ready.
  void make_ready();
  // Standard output's bytes in its character set, made ready before what
  // out_ holds, once text was made for it; grown without clearing.
  struct byte_buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0, room = 0;
    char* end_room(std::size_t n) { return room - size >= n ? bytes.get() + size : grow(n); }
    char* grow(std::size_t n);
    void append(std::string_view text) {
      std::memcpy(end_room(text.size()), text.data(), text.size());
      size += text.size();
    }
    std::string_view view() const { return {bytes.get(), size}; }
  };
  byte_buffer ready_;
  // What a memory console's streams got.
  std::string out_memory_;
  std::string err_memory_;
};
