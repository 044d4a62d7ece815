// The few services the scorers need from the operating system, in one place.
//
// Nothing outside this pair of files calls the OS directly. It reads text
// files the way DOS text mode did (CR dropped, Ctrl-Z ends the file, lines in
// pieces of at most 511 bytes), writes data files by atomic replacement,
// answers whether a name exists, where the running program lives, what time
// it is and what a local date is in calendar seconds, waits, and polls the
// keyboard for a screen that waits for a key. Tests may fix the clock, script
// the keyboard, skip the waits and make a chosen step of a file replacement
// fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/sjis.h"

namespace os {

// A text file read as DOS text mode read it: every CR byte is dropped, a
// Ctrl-Z byte ends the file, and the text is handed out in pieces of at most
// 511 bytes, a piece ending after its newline when one comes sooner. A last
// line without newline is handed out as it is. The text of a piece ends at its
// first NUL byte, as C string routines would see it; the bytes after it are
// skipped, but piece boundaries are still found over all bytes. A read error
// ends the file.
class text_reader {
 public:
  static constexpr std::size_t piece_max = 511;

  text_reader();
  ~text_reader();
  text_reader(const text_reader&) = delete;
  text_reader& operator=(const text_reader&) = delete;

  // Opens `path` as it stands. False when it is missing, unreadable or a
  // directory.
  bool open(const std::string& path);

  // The next piece, valid until the next call. False at the end of the file.
  bool next(std::string_view& piece);

  // Lines a reader need not look at one by one are counted instead. A line
  // is plain when it has at most 511 bytes, ends in LF or CR LF, holds no
  // other control byte (NUL, CR, tab, Ctrl-Z...) and no byte named with
  // avoid(), and the caller's test plain(text, length) accepts its text (the
  // line end left out).
  struct line_run {
    std::size_t lines = 0;
    std::size_t bytes = 0;  // a line end counts one byte
    std::size_t chars = 0;  // Shift-JIS characters, when counted
  };

  // Lines that hold byte c are never plain.
  void avoid(char c);

  // Takes the plain lines from where the reader stands, for as long as they
  // come, and counts them; next() then hands out the first line that is not
  // plain. Each line counts as the piece next() would have made of it.
  template <typename Plain>
  line_run skip_plain(Plain plain, bool count_chars);

  // The Shift-JIS characters of the piece last handed out, counted as
  // sjis_char_count counts them, from marks made for the whole block.
  std::size_t char_count() {
    // At a block's start or after a line end, the block's characters begin
    // where the piece's do.
    if (leads_marked_ && !piece_assembled_ && (piece_at_ == 0 || buf_[piece_at_ - 1] == '\n'))
      return piece_len_ - bits_in_range(firsts_.get(), piece_at_, piece_len_);
    return char_count_the_long_way();
  }

 private:
  void fill();
  void mark_leads();
  std::size_t char_count_the_long_way();

  // The 64 bits from bit `from` of a bitmap of buf_, from the two words they
  // lie in.
  static uint64_t bits_from(const uint64_t* words, std::size_t from) {
    std::size_t w = from / 64;
    unsigned shift = static_cast<unsigned>(from % 64);
    return (words[w] >> shift) | ((words[w + 1] << (63 - shift)) << 1);
  }
  bool next_the_long_way(std::string_view& piece);

  int fd_ = -1;
  std::unique_ptr<char[]> buf_;
  // One bit a byte of buf_, set for the control bytes up to Ctrl-Z, among
  // them LF, CR, NUL and Ctrl-Z: the bytes a piece can end or change at,
  // found for a whole block at once.
  std::unique_ptr<uint64_t[]> marks_;
  // The lead-range bytes of buf_ and those of them that begin a two-byte
  // character, marked when a character count asks.
  std::unique_ptr<uint64_t[]> leads_;
  std::unique_ptr<uint64_t[]> firsts_;
  bool leads_marked_ = false;
  bool counting_ = false;  // characters were counted: mark the lead bytes with every block
  // The bytes named with avoid(), marked with every block.
  std::unique_ptr<uint64_t[]> avoided_;
  bool avoiding_ = false;
  char avoided_byte_ = 0;
  std::size_t piece_at_ = 0;  // where the last piece lies in buf_
  std::size_t piece_len_ = 0;
  bool piece_assembled_ = false;  // the last piece is piece_
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::string piece_;  // a piece put together byte by byte
};

template <typename Plain>
text_reader::line_run text_reader::skip_plain(Plain plain, bool count_chars) {
  line_run run;
  // The characters of consecutive plain lines are counted at once: their
  // bytes less the first bytes of two-byte characters between them (line
  // ends are never such bytes).
  std::size_t span = pos_, span_bytes = 0;
  auto settle = [&] {
    if (count_chars && pos_ > span)
      run.chars += span_bytes - bits_in_range(firsts_.get(), span, pos_ - span);
    span_bytes = 0;
  };
  for (;;) {
    if (end_ - pos_ <= piece_max && !eof_) {
      settle();
      fill();
      span = pos_;
      continue;
    }
    const std::size_t pos = pos_, end = end_;
    const std::size_t limit = end - pos < piece_max ? end : pos + piece_max;
    const char* const buf = buf_.get();
    // The line's end: its first control byte, which must be LF or CR LF.
    std::size_t at = limit;
    for (std::size_t from = pos; from < limit; from += 64) {
      if (uint64_t bits = bits_from(marks_.get(), from)) {
        at = from + static_cast<std::size_t>(__builtin_ctzll(bits));
        break;
      }
    }
    std::size_t len = 0, step = 0;
    if (at < limit) {
      if (buf[at] == '\n') {
        len = step = at - pos + 1;
      } else if (buf[at] == '\r' && at + 1 < end && buf[at + 1] == '\n') {
        len = at - pos + 1;
        step = len + 1;
      }
    }
    bool is_plain = len != 0;
    if (is_plain && avoiding_) {
      for (std::size_t from = pos; from < at && is_plain; from += 64) {
        uint64_t bits = bits_from(avoided_.get(), from);
        if (at - from < 64) bits &= (uint64_t{1} << (at - from)) - 1;
        is_plain = bits == 0;
      }
    }
    if (!is_plain || !plain(buf + pos, at - pos)) {
      settle();
      return run;
    }
    if (count_chars) {
      if (!leads_marked_) mark_leads();
      if (pos == span && pos > 0 && buf[pos - 1] != '\n') {
        // After a piece cut short the marks of the block pair bytes across
        // the cut: this line is counted on its own.
        run.chars += sjis_char_count_marked(leads_.get(), pos, len);
        span = pos + step;
      } else {
        span_bytes += len;
      }
    }
    ++run.lines;
    run.bytes += len;
    pos_ = pos + step;
  }
}

// True when a file or directory of that name exists.
bool exists(const std::string& name);

// True when `name` is a directory.
bool is_directory(const std::string& name);

// A path the programs built in DOS form (backslash separators), as it is
// opened here: every backslash becomes '/'.
std::string native_path(std::string_view dos_path);

// Replaces the file at `path` with `contents` atomically: a temporary file in
// the same directory is written, synced, given the old file's mode and renamed
// over `path`, and the directory is synced. On any failure the old file stays
// as it was, the temporary file is removed, and false is returned.
bool replace_file(const std::string& path, std::string_view contents);

// Steps of replace_file that a test can make fail.
enum class replace_step { none, create, write, sync, close, rename };
void fail_replace_at(replace_step step);  // tests only; none restores

// The path of the running executable (/proc/self/exe), else `argv0`.
std::string program_path(const char* argv0);

// The current calendar time in seconds. Tests can fix it.
int64_t now();
void fix_clock(std::function<int64_t()> clock);  // tests only; empty restores

// A broken-down local time as calendar seconds, with the platform's mktime
// (daylight saving undetermined). The local zone is the one TZ names; when TZ
// is unset it is UTC, never the machine's own zone. Fields out of range are
// normalised as mktime does.
int64_t local_calendar(int year, int month0, int mday, int hour, int min, int sec);

// TZ is looked at once, as the programs never change it; a test that changes
// it says so here.
void zone_changed();

// Converts UTF-8 text to CP932. False when the text is not valid UTF-8 or
// holds a character CP932 does not have.
bool utf8_to_cp932(std::string_view utf8, std::string& cp932);

// Sleeps about `ms` milliseconds. Tests can replace the wait.
void sleep_ms(int ms);
void fix_sleep(std::function<void(int)> sleeper);  // tests only; empty restores

// The keyboard of a screen that waits for a key, owned for as long as the
// screen runs.
//
// When standard input is a terminal, the terminal is switched to
// non-canonical mode without echo while the object exists, so a key counts
// when it is pressed and is never shown. Its settings come back when the
// object goes, and also when SIGINT, SIGQUIT, SIGTERM, SIGHUP or SIGPIPE (the
// reader of standard output went away) arrive meanwhile: the handler restores
// the terminal and ends the process with the run's exit status, 1. When standard input is not a terminal, a readable
// byte or the end of input counts as a waiting key, so a screen under a pipe,
// a file or /dev/null ends at once.
class keyboard {
 public:
  keyboard();
  ~keyboard();
  keyboard(const keyboard&) = delete;
  keyboard& operator=(const keyboard&) = delete;

  // True when a key is waiting or input has ended. Never blocks.
  bool key_waiting();

  // Reads the waiting key, unechoed: one byte, or on a terminal the bytes
  // that one key press sent. Call it only when key_waiting() said so.
  void read_key();

 private:
  bool scripted_ = false;
  bool terminal_ = false;
};

// A scripted keyboard for tests: `waiting` answers every key_waiting(),
// read_key() reads nothing, and no terminal or signal is touched.
void fix_keyboard(std::function<bool()> waiting);  // tests only; empty restores

// Writes all bytes to a file descriptor (1 standard output, 2 standard
// error). False on a write error.
bool write_all(int fd, const char* data, std::size_t size);

}  // namespace os
