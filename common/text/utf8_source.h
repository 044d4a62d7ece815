// Text files kept in any of the character sets the programs read, read as
// the CP932 text they stand for.
//
// Every file the programs read (logs, id.lst, korvanel.dat, pelzo.dat) comes
// through text_source_for(), with the character sets its opener says it may
// be in (text_charsets.h). A file that may be CP932 or another is told by
// its first 64 KiB, by the detector's rule for text or for the programs' own
// data files (detect.h): a byte-order mark, the escape sequences of
// ISO-2022-JP, or else the reading among CP932, UTF-8 and EUC-JP that reads
// most as Japanese. One that may only be CP932 is read as it stands, nothing
// read ahead to tell; one that may only be one other is converted, its
// byte-order mark dropped when it has one. A file not in CP932 is converted
// to CP932 as it is read, before any line is looked at, so that it reads
// exactly as the same text in CP932 would: the byte-order mark is dropped,
// and a character CP932 lacks and an ill-formed part become "〓".
//
// A regular file is converted a block at a time, each block on its own, on
// whichever thread reads it: a block converts the characters whose first
// byte lies in it, looking a few bytes before it for a character begun
// there (in EUC-JP back to a byte below 0xA1, which is always a character's
// first, however far that is; in ISO-2022-JP back to a byte that is no JIS
// graphic byte, with the sets chosen before it) and a few after it for the
// end of its last one. Anything else (a pipe) is converted as it comes: a
// character cut at the end of a read waits for the next, and the bytes read
// to tell the character set are handed out first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/charset/encoding.h"
#include "common/system/platform.h"
#include "common/text/text_charsets.h"
#include "common/text/text_reader.h"

// The source a text_reader reads the open file `f` from, a file kept in one
// of the character sets `may_hold`.
std::unique_ptr<text_source> text_source_for(os::file f, text_charsets may_hold);

// A regular file in UTF-8, UTF-16 (either byte order) or EUC-JP, converted
// to CP932 one block at a time, in any order. `bom_bytes`: of the byte-order
// mark the file begins with, which is skipped.
class converted_source final : public text_source {
 public:
  converted_source(os::file f, text_encoding encoding, std::size_t bom_bytes);

  bool positional() const override { return true; }
  int64_t size_hint() const override { return file_.size(); }
  // Each byte read may become two ("〓" for a byte that begins nothing), and
  // the bytes are read into the end of the block and converted to its start.
  std::size_t capacity(std::size_t block_bytes) const override {
    return 2 * raw_room(block_bytes) + 64;
  }
  block read_block(int64_t index, std::size_t block_bytes, char* to) override;

 private:
  struct range {
    std::size_t bytes = 0;
    bool last = false;
    int error = 0;
  };
  std::size_t raw_room(std::size_t bytes) const { return before_ + 1 + bytes + after_; }
  std::size_t first_char(const char* raw, std::size_t at, std::size_t size, int64_t from) const;
  int64_t far_euc_jp_start(int64_t at) const;
  range convert_range(int64_t start, std::size_t bytes, char* raw, char* out) const;

  os::file file_;
  text_encoding encoding_;
  std::size_t bom_bytes_;
  std::size_t before_;  // bytes read before a block to find its first character
  std::size_t after_;   // bytes read after it for the end of its last one
};

// A regular file in ISO-2022-JP, converted to CP932 one block at a time, in
// any order. The sets the escape sequences and SO and SI choose at each
// block's start are found in order, as far as the blocks asked for need,
// from each block before it: its last sequence that chooses a set and its
// last SO or SI. Each block is searched for those on its own, by whichever
// reading thread needs it first and finds no other at it, while the
// others search the blocks after it. A block is then converted
// from the last byte before it that is no JIS graphic byte (0x21-0x7E):
// such a byte always begins a character or a sequence, so the characters
// after it read as from the start of the file.
class iso2022jp_source final : public text_source {
 public:
  explicit iso2022jp_source(os::file f) : file_(std::move(f)) {}

  bool positional() const override { return true; }
  int64_t size_hint() const override { return file_.size(); }
  std::size_t capacity(std::size_t block_bytes) const override {
    return 2 * raw_room(block_bytes) + 64;
  }
  block read_block(int64_t index, std::size_t block_bytes, char* to) override;

  // The shift state the text is in at some offset: the set chosen by the
  // escape sequences (0 ASCII, 1 half-width katakana, 2 JIS X 0208, 3 JIS
  // X 0212), SO, and where the last byte that changed them lies (-1: none).
  struct shift_state {
    uint8_t set = 0;
    bool shifted_out = false;
    int64_t last_change = -1;
  };

 private:
  static constexpr std::size_t before = 512;  // looked back for a byte that begins a character
  static std::size_t raw_room(std::size_t bytes) { return before + bytes + 3; }
  // What one block says of the state after it: the set its last sequence
  // that chooses one chooses, and its last SO or SI, with where they lie
  // (-1, and set -1 or shift -1: none).
  struct block_scan {
    bool claimed = false;  // a thread searches it, or has
    bool done = false;
    int8_t set = -1;
    int8_t shift = -1;  // 1 SO, 0 SI
    int64_t set_at = -1, shift_at = -1;
  };
  shift_state state_at(int64_t index, std::size_t block_bytes);
  block_scan scan_block(int64_t index, std::size_t block_bytes) const;

  os::file file_;
  std::mutex scan_mutex_;
  std::condition_variable scanned_;
  std::size_t scan_block_bytes_ = 0;
  uint64_t scan_round_ = 0;            // counts the times the block size changed
  std::vector<shift_state> at_block_;  // at the start of each block found so far
  std::vector<block_scan> scans_;      // of the blocks searched, or being searched
};
