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
// Memory buffers hold the CP932 as written.
//
// A stream whose write fails (a full disk, an I/O error) takes no more
// output, and the failure is said once on standard error, when that can
// still be written; the run goes on, so a data file is still written. When
// the reader of a pipe has gone away, SIGPIPE ends the run, as a pipeline
// expects; where that signal is ignored, or on Windows, the stream is dropped
// without a word.
#pragma once

#include <cstdarg>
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
  // whose locale is UTF-8 or not.
  static console memory(bool utf8_locale = false);

  ~console();
  console(const console&) = delete;
  console& operator=(const console&) = delete;
  console(console&&) = default;

  void out(std::string_view text);
  // Formats as C99 printf does (%zu, %lld) on every system; PRINTF_FORMAT
  // names that style to the compiler (see CMakeLists.txt).
  void outf(const char* fmt, ...) __attribute__((format(PRINTF_FORMAT, 2, 3)));
  void err(std::string_view text);
  void errf(const char* fmt, ...) __attribute__((format(PRINTF_FORMAT, 2, 3)));

  // Writes out what standard output holds.
  void flush();

  // The program the message about a failed write names.
  void set_program(const char* program) { program_ = program; }

  // A name as the user typed it (a log name, a -p path, an -id text), as the
  // programs print it. In a UTF-8 locale a name in UTF-8 is given in CP932,
  // "〓" for what CP932 lacks, so that it shows as typed in either character
  // set; else the name is given as it is. A name ends at its first NUL: the
  // platform may add a tag after one to tell apart names that print the same.
  std::string shown(std::string_view typed) const;

  const std::string& out_text() const { return out_; }
  const std::string& err_text() const { return err_; }

 private:
  explicit console(bool to_memory);
  static void append_format(std::string& buf, const char* fmt, va_list ap);
  void flush_out_if_full();
  void emit_err();
  void write_stream(int fd, const std::string& text);
  void write_bytes(int fd, std::string_view bytes);

  bool to_memory_;
  bool utf8_locale_ = false;
  std::string out_;
  std::string err_;
  const char* program_ = "korvanel";
  bool out_failed_ = false;
  bool err_failed_ = false;
  bool failure_said_ = false;
  // The streams written in UTF-8, each with its conversion.
  bool out_utf8_ = false;
  bool err_utf8_ = false;
  cp932_to_utf8 out_conversion_;
  cp932_to_utf8 err_conversion_;
  std::string converted_;  // the UTF-8 of a write
};
