#include <emmintrin.h>

#include "common/byte_scan.h"

namespace {

inline uint32_t lead_mask16(__m128i v) {
  const __m128i a = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0x81)));
  const __m128i b = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0)));
  // x <= limit, unsigned, exactly when min(x, limit) == x.
  const __m128i in_a = _mm_cmpeq_epi8(_mm_min_epu8(a, _mm_set1_epi8(0x9F - 0x81)), a);
  const __m128i in_b = _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0xFC - 0xE0)), b);
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(in_a, in_b)));
}

}  // namespace

uint64_t at_most_mask64(const char* p, unsigned char limit) {
  const __m128i top = _mm_set1_epi8(static_cast<char>(limit));
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
    m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << (16 * k);
  }
  return m;
}

uint64_t lead_byte_mask64(const char* p) {
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    m |= static_cast<uint64_t>(lead_mask16(v)) << (16 * k);
  }
  return m;
}
