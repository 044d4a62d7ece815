// The text reader's blocks made small for one test, so that small files
// cross many of them and are read ahead; the usual size back after it.
#pragma once

#include <cstddef>

#include "common/text/text_reader.h"

class small_blocks {
 public:
  explicit small_blocks(std::size_t bytes) { text_reader::set_block_bytes(bytes); }
  ~small_blocks() { text_reader::set_block_bytes(0); }
  small_blocks(const small_blocks&) = delete;
  small_blocks& operator=(const small_blocks&) = delete;
};
