#include "common/byte_scan.h"

#include "common/sjis.h"

uint64_t at_most_mask64(const char* p, unsigned char limit) {
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i)
    if (static_cast<unsigned char>(p[i]) <= limit) m |= uint64_t{1} << i;
  return m;
}

uint64_t equal_mask64(const char* p, char c) {
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i)
    if (p[i] == c) m |= uint64_t{1} << i;
  return m;
}

uint64_t lead_byte_mask64(const char* p) {
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i)
    if (sjis_is_lead(static_cast<unsigned char>(p[i]))) m |= uint64_t{1} << i;
  return m;
}
