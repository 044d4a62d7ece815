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

#include "common/byte_scan.h"
#include "common/sjis.h"

namespace os {

// A text file read as DOS text mode read it: every CR byte is dropped, a
// Ctrl-Z byte ends the file, and the text is handed out in pieces of at most
// 511 bytes, a piece ending after its newline when one comes sooner. A last
// line without newline is handed out as it is. The text of a piece ends at its
// first NUL byte, as C string routines would see it; the bytes after it are
// skipped, but piece boundaries are still found over all bytes. A read error
// ends the file.
//
// A regular file larger than one block is read ahead on two more threads:
// the next blocks are read and marked while the caller works through this
// one.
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
  // is plain when it has at most 510 bytes before its line end, ends in LF or
  // CR LF, holds no other control byte (NUL, CR, tab, Ctrl-Z...) and the rule
  // given to set_aside() does not set it aside. Each counts as the piece
  // next() would have made of it.
  struct line_run {
    std::size_t lines = 0;
    std::size_t bytes = 0;  // a line end counts one byte
    std::size_t chars = 0;  // Shift-JIS characters, when counted
  };

  // The lines skip_plain() leaves to next(); none by their bytes until this
  // is called.
  void set_aside(const line_rule& rule);

  // Takes the plain lines from where the reader stands, for as long as they
  // come, and counts them; next() then hands out the line that ended the
  // run. Lines left to next() may still be plain: the rule names bytes, which
  // a caller may find harmless where they stand, and a line of 448 bytes
  // or more may be left to next() as well.
  line_run skip_plain(bool count_chars);

  // The Shift-JIS characters of the piece last handed out, counted as
  // sjis_char_count counts them, from marks made for the whole block.
  std::size_t char_count() {
    // After a line end, the block's characters begin where the piece's do.
    if (leads_marked_ && !piece_assembled_ && buf_[piece_at_ - 1] == '\n')
      return piece_len_ - bits_in_range(firsts_, piece_at_, piece_len_);
    return char_count_the_long_way();
  }

 private:
  struct block;
  class read_ahead;

  void fill();
  void take_block(block& b);
  int64_t offset_of(int64_t file_block) const;
  void mark_leads();
  std::size_t char_count_the_long_way();
  bool next_the_long_way(std::string_view& piece);

  static constexpr int readers = 2;  // threads that read ahead

  int fd_ = -1;
  bool regular_ = false;  // a regular file, which may be read ahead
  std::unique_ptr<block> blocks_[readers + 1];
  int current_ = 0;  // the block being read from
  int64_t blocks_taken_ = 0;  // blocks of the file read from so far
  std::unique_ptr<read_ahead> ahead_;
  line_rule rule_;
  bool counting_ = false;  // characters were counted: mark the lead bytes with every block

  // The current block's bytes and marks (see block_marks): buf_[start_,
  // end_) holds the bytes not yet handed out when it was taken, then those
  // read into it.
  char* buf_ = nullptr;
  const uint64_t* controls_ = nullptr;
  const uint64_t* line_ends_ = nullptr;
  const uint64_t* aside_ = nullptr;
  const uint64_t* leads_ = nullptr;
  const uint64_t* firsts_ = nullptr;  // lead bytes that begin a two-byte character
  bool leads_marked_ = false;
  std::size_t start_ = 0;
  std::size_t piece_at_ = 0;  // where the last piece lies in buf_
  std::size_t piece_len_ = 0;
  bool piece_assembled_ = false;  // the last piece is piece_
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::string piece_;  // a piece put together byte by byte
  char line_[piece_max];  // a piece copied, its CR LF made an LF
};

// Tests only: the bytes a text_reader reads at a time, so that small files
// cross blocks and are read ahead; 0 restores the usual size.
void set_read_block(std::size_t bytes);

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
