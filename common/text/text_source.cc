#include "common/text/text_source.h"

text_source::block file_source::read_block(int64_t index, std::size_t block_bytes, char* to) {
  const os::file::result r =
      file_.regular() ? file_.read_at(index * static_cast<int64_t>(block_bytes), to, block_bytes)
                      : file_.read(to, block_bytes);
  return {r.bytes, r.bytes < block_bytes || r.error != 0, r.error};
}
