#include "common/byte_scan.h"

#include "common/sjis.h"

std::size_t find_any_of4(const char* p, std::size_t n, char a, char b, char c, char d) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == a || p[i] == b || p[i] == c || p[i] == d) return i;
  return n;
}

uint64_t lead_byte_mask64(const char* p) {
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i)
    if (sjis_is_lead(static_cast<unsigned char>(p[i]))) m |= uint64_t{1} << i;
  return m;
}
