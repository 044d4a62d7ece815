// Where the programs' text goes: standard output and standard error, or two
// memory buffers in tests.
//
// Bytes pass through unchanged (no locale, no conversion, LF line ends).
// Standard output is fully buffered; before anything is written to standard
// error the buffered output is written out, so a reader at a terminal sees
// the lines of both streams in the order the program wrote them. Standard
// error is written at once.
//
// A stream whose write fails (a full disk, an I/O error) takes no more
// output, and the failure is said once on standard error, when that can
// still be written; the run goes on, so a data file is still written. When
// the reader of a pipe has gone away the stream is dropped without a word.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

class console {
 public:
  // The process's standard output and standard error.
  console();
  // Two memory buffers, read back with out_text() and err_text().
  static console memory();

  ~console();
  console(const console&) = delete;
  console& operator=(const console&) = delete;
  console(console&&) = default;

  void out(std::string_view text);
  void outf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void err(std::string_view text);
  void errf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Writes out what standard output holds.
  void flush();

  // The program the message about a failed write names.
  void set_program(const char* program) { program_ = program; }

  const std::string& out_text() const { return out_; }
  const std::string& err_text() const { return err_; }

 private:
  explicit console(bool to_memory);
  static void append_format(std::string& buf, const char* fmt, va_list ap);
  void flush_out_if_full();
  void emit_err();
  void write_stream(int fd, const std::string& text);

  bool to_memory_;
  std::string out_;
  std::string err_;
  const char* program_ = "korvanel";
  bool out_failed_ = false;
  bool err_failed_ = false;
  bool failure_said_ = false;
};
