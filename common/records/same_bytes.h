// Comparing the short texts of the records (IDs, handles) without a call.
//
// A record's texts are a few bytes long; the library's comparison is a call
// that costs more than the bytes. same_bytes compares them a word at a time
// in place, with the same answer as ==.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

inline bool same_bytes(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  auto word = [](const char* at) {
    uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
  };
  if (n >= 8) {
    // Whole words, the last one ending at the texts' ends.
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (word(p + i) != word(q + i)) return false;
    return word(p + n - 8) == word(q + n - 8);
  }
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}
