// Reading a text file as DOS text mode read it, fast.
//
// Every CR byte is dropped, a Ctrl-Z byte ends the file, and the text is
// handed out in pieces of at most 511 bytes, a piece ending after its newline
// when one comes sooner. A last line without newline is handed out as it is.
// The text of a piece ends at its first NUL byte, as C string routines would
// see it; the bytes after it are skipped, but piece boundaries are still
// found over all bytes.
//
// The bytes come from a text_source: a file read as it stands, or anything
// that hands out a file's text a block at a time (a decoder, a test's
// memory). Each block is marked once, many bytes at a time (its line ends,
// control bytes, lead bytes, and the bytes a caller's rule sets aside), so
// that runs of lines nobody needs to look at are counted, never walked. A
// source whose blocks can be read in any order is read ahead on two more
// threads while the caller works through the block before them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/byte_scan.h"
#include "common/platform.h"

// Where a text_reader's bytes come from, one block at a time. The text is cut
// into blocks of a size the reader chooses; block i is asked for once, by
// its number.
class text_source {
 public:
  virtual ~text_source() = default;

  // True when blocks may be read in any order, from several threads at once;
  // else they are asked for in order, on one thread.
  virtual bool positional() const = 0;

  // About how many bytes the text has, or -1 when that is not known.
  virtual int64_t size_hint() const { return -1; }

  // The most bytes read_block can put out for a block of `block_bytes`.
  virtual std::size_t capacity(std::size_t block_bytes) const { return block_bytes; }

  // What a block read gave: its bytes, whether the text ends with them, and
  // the system's error number when reading failed (the text then ends too).
  struct block {
    std::size_t bytes = 0;
    bool last = false;
    int error = 0;
  };

  // Puts the bytes of block `index` (blocks of `block_bytes`) at `to`, which
  // has room for capacity(block_bytes) of them.
  virtual block read_block(int64_t index, std::size_t block_bytes, char* to) = 0;
};

// A file's bytes as they stand. A regular file is read at each block's
// offset, anything else (a pipe) as it comes.
class file_source final : public text_source {
 public:
  explicit file_source(os::file f) : file_(std::move(f)) {}

  bool positional() const override { return file_.regular(); }
  int64_t size_hint() const override { return file_.regular() ? file_.size() : -1; }
  block read_block(int64_t index, std::size_t block_bytes, char* to) override;

 private:
  os::file file_;
};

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

  // Reads from `source` from its start.
  void open(std::unique_ptr<text_source> source);

  // The next piece, valid until the next call. False at the end of the text,
  // and after a read error, which then ends the text.
  bool next(std::string_view& piece);

  // The system's error number of a read that failed, 0 when none did.
  int read_error() const { return read_error_; }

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

  void close();
  void fill();
  void take_block(block& b);
  void read_into(block& b);
  void mark_leads();
  std::size_t char_count_the_long_way();
  bool next_the_long_way(std::string_view& piece);

  static constexpr int readers = 2;  // threads that read ahead

  std::unique_ptr<text_source> source_;
  std::size_t block_bytes_ = 0;  // the size of the source's blocks
  std::unique_ptr<block> blocks_[readers + 1];
  int current_ = 0;  // the block being read from
  int64_t blocks_taken_ = 0;  // blocks of the text read from so far
  std::unique_ptr<read_ahead> ahead_;
  line_rule rule_;
  bool counting_ = false;  // characters were counted: mark the lead bytes with every block
  int read_error_ = 0;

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

// Tests only: the bytes a text_reader asks its source for at a time, so that
// small files cross blocks and are read ahead; 0 restores the usual size.
void set_read_block(std::size_t bytes);
