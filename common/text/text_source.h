// Where a text reader's bytes come from, one block at a time: a file read as
// it stands, or anything that hands out a file's text a block at a time (a
// decoder, a test's memory).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/platform.h"

// The text is cut into blocks of a size the reader chooses; block i is asked
// for once, by its number.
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
