// x86-64: SSE2, which every such processor has, and AVX2 where the processor
// has it, chosen once when the program starts.
#include <immintrin.h>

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

uint64_t at_most_sse2(const char* p, unsigned char limit) {
  const __m128i top = _mm_set1_epi8(static_cast<char>(limit));
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
    m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << (16 * k);
  }
  return m;
}

uint64_t lead_sse2(const char* p) {
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    m |= static_cast<uint64_t>(lead_mask16(v)) << (16 * k);
  }
  return m;
}

__attribute__((target("avx2"))) uint64_t at_most_avx2(const char* p, unsigned char limit) {
  const __m256i top = _mm256_set1_epi8(static_cast<char>(limit));
  uint64_t m = 0;
  for (int k = 0; k < 2; ++k) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    __m256i hit = _mm256_cmpeq_epi8(_mm256_min_epu8(v, top), v);
    m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hit))) << (32 * k);
  }
  return m;
}

__attribute__((target("avx2"))) uint64_t lead_avx2(const char* p) {
  const __m256i lo_a = _mm256_set1_epi8(static_cast<char>(0x81));
  const __m256i lo_b = _mm256_set1_epi8(static_cast<char>(0xE0));
  const __m256i span_a = _mm256_set1_epi8(0x9F - 0x81);
  const __m256i span_b = _mm256_set1_epi8(0xFC - 0xE0);
  uint64_t m = 0;
  for (int k = 0; k < 2; ++k) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    __m256i a = _mm256_sub_epi8(v, lo_a);
    __m256i b = _mm256_sub_epi8(v, lo_b);
    __m256i in = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(a, span_a), a),
                                 _mm256_cmpeq_epi8(_mm256_min_epu8(b, span_b), b));
    m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(in))) << (32 * k);
  }
  return m;
}

uint64_t equal_sse2(const char* p, char c) {
  const __m128i vc = _mm_set1_epi8(c);
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vc))))
         << (16 * k);
  }
  return m;
}

__attribute__((target("avx2"))) uint64_t equal_avx2(const char* p, char c) {
  const __m256i vc = _mm256_set1_epi8(c);
  uint64_t m = 0;
  for (int k = 0; k < 2; ++k) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, vc))))
         << (32 * k);
  }
  return m;
}

const bool has_avx2 = [] {
  __builtin_cpu_init();  // this runs among the static constructors
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace

uint64_t at_most_mask64(const char* p, unsigned char limit) {
  return has_avx2 ? at_most_avx2(p, limit) : at_most_sse2(p, limit);
}

uint64_t lead_byte_mask64(const char* p) { return has_avx2 ? lead_avx2(p) : lead_sse2(p); }

uint64_t equal_mask64(const char* p, char c) { return has_avx2 ? equal_avx2(p, c) : equal_sse2(p, c); }
