// Text files kept in UTF-8, read as the CP932 text they stand for.
//
// Every file the programs read (logs, id.lst, korvanel.dat, pelzo.dat) comes
// through text_source_for(), with the character sets its opener says it may
// be in. A file that may be CP932 or UTF-8 is told by its first 64 KiB:
// UTF-8 when it begins with the byte-order mark, or when they hold a
// character of more than one byte and nothing ill-formed (looks_utf8 in
// cp932.h); else CP932, read as it stands. One that may only be CP932 is
// read as it stands, nothing read ahead to tell; one that may only be UTF-8
// is converted, its byte-order mark dropped when it has one. A UTF-8 file is converted to
// CP932 as it is read, before any line is looked at, so that it reads
// exactly as the same text in CP932 would: the byte-order mark is dropped,
// and a character CP932 lacks and an ill-formed part become "〓".
//
// A regular file is converted a block at a time, each block on its own, on
// whichever thread reads it: a block converts the characters whose first
// byte lies in it, looking up to three bytes before it for a character begun
// there and up to three after it for the end of its last one. Anything else
// (a pipe) is converted as it comes, a character cut at the end of a read
// waiting for the next; the bytes read to tell the character set are handed
// out first.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "common/system/platform.h"
#include "common/text/text_charsets.h"
#include "common/text/text_reader.h"

// The source a text_reader reads the open file `f` from, a file kept in one
// of the character sets `may_hold`.
std::unique_ptr<text_source> text_source_for(os::file f, text_charsets may_hold);

// A regular file in UTF-8, converted to CP932 one block at a time, in any
// order. `bom`: the file begins with the byte-order mark.
class utf8_source final : public text_source {
 public:
  utf8_source(os::file f, bool bom);

  bool positional() const override { return true; }
  int64_t size_hint() const override { return file_.size(); }
  // Each byte read may become two ("〓" for a byte that begins nothing), and
  // the bytes are read into the end of the block and converted to its start.
  std::size_t capacity(std::size_t block_bytes) const override { return 2 * block_bytes + 64; }
  block read_block(int64_t index, std::size_t block_bytes, char* to) override;

 private:
  struct range {
    std::size_t bytes = 0;
    bool last = false;
    int error = 0;
  };
  static std::size_t raw_room(std::size_t bytes);
  range convert_range(int64_t start, std::size_t bytes, char* raw, char* out) const;

  os::file file_;
  bool bom_;
};
