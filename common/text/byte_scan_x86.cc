// x86-64: SSE2, which every such processor has, and AVX2, AVX-512 (BW) and
// POPCNT where the processor has them, chosen once when the program starts.
#include <immintrin.h>

#include "common/text/byte_scan.h"
#include "common/text/byte_scan_portable.h"
#include "common/text/bit_scan_body.h"
#include "common/charset/sjis.h"

namespace {

// The marking, once for each width of vector; each sees the helpers of its
// own namespace.
namespace sse2 {
struct ops {
  static uint64_t bits(__m128i m, int k) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m))) << (16 * k);
  }
  static __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static uint64_t eq(const char* p, char c) {
    const __m128i vc = _mm_set1_epi8(c);
    uint64_t m = 0;
    for (int k = 0; k < 4; ++k) m |= bits(_mm_cmpeq_epi8(load(p + 16 * k), vc), k);
    return m;
  }
  static uint64_t in_range(const char* p, unsigned char lo, unsigned char span) {
    const __m128i vlo = _mm_set1_epi8(static_cast<char>(lo)), vspan = _mm_set1_epi8(static_cast<char>(span));
    uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i d = _mm_sub_epi8(load(p + 16 * k), vlo);
      m |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, vspan), d), k);
    }
    return m;
  }
  static uint64_t leads(const char* p) {
    return in_range(p, 0x81, 0x9F - 0x81) | in_range(p, 0xE0, 0xFC - 0xE0);
  }
};
#include "common/text/mark_body.h"
}  // namespace sse2

// Compiled for AVX2 and POPCNT: GCC and clang name the options their own way.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif
namespace avx2 {
struct ops {
  static uint64_t bits(__m256i m, int k) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m))) << (32 * k);
  }
  static __m256i load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static uint64_t eq(const char* p, char c) {
    const __m256i vc = _mm256_set1_epi8(c);
    return bits(_mm256_cmpeq_epi8(load(p), vc), 0) | bits(_mm256_cmpeq_epi8(load(p + 32), vc), 1);
  }
  static uint64_t in_range(const char* p, unsigned char lo, unsigned char span) {
    const __m256i vlo = _mm256_set1_epi8(static_cast<char>(lo)),
                  vspan = _mm256_set1_epi8(static_cast<char>(span));
    const __m256i a = _mm256_sub_epi8(load(p), vlo), b = _mm256_sub_epi8(load(p + 32), vlo);
    return bits(_mm256_cmpeq_epi8(_mm256_min_epu8(a, vspan), a), 0) |
           bits(_mm256_cmpeq_epi8(_mm256_min_epu8(b, vspan), b), 1);
  }
  static uint64_t leads(const char* p) {
    return in_range(p, 0x81, 0x9F - 0x81) | in_range(p, 0xE0, 0xFC - 0xE0);
  }
};
#include "common/text/mark_body.h"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// AVX-512 compares give their bit masks at once, 64 bytes at a time.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,popcnt")
#endif
namespace avx512 {
struct ops {
  static __m512i load(const char* p) { return _mm512_loadu_si512(p); }
  static uint64_t eq(const char* p, char c) { return _mm512_cmpeq_epi8_mask(load(p), _mm512_set1_epi8(c)); }
  static uint64_t in_range(const char* p, unsigned char lo, unsigned char span) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(load(p), _mm512_set1_epi8(static_cast<char>(lo))),
                                  _mm512_set1_epi8(static_cast<char>(span)));
  }
  static uint64_t leads(const char* p) {
    return in_range(p, 0x81, 0x9F - 0x81) | in_range(p, 0xE0, 0xFC - 0xE0);
  }
};
#include "common/text/mark_body.h"
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

__attribute__((target("popcnt"))) std::size_t bits_in_range_popcnt(const uint64_t* words,
                                                                   std::size_t from, std::size_t len) {
  return bit_scan_body::bits_in_range(words, from, len);
}

__attribute__((target("popcnt"))) plain_run scan_plain_run_popcnt(const block_marks& marks,
                                                                 std::size_t from, std::size_t end,
                                                                 std::size_t line_max) {
  return bit_scan_body::scan_plain_run(marks, from, end, line_max);
}

const bool cpu_has_avx2 = [] {
  __builtin_cpu_init();  // this runs among the static constructors
  return __builtin_cpu_supports("avx2") != 0;
}();
const bool cpu_has_popcnt = __builtin_cpu_supports("popcnt") != 0;
const bool cpu_has_avx512 =
    __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;

// The widths, each with what it needs of the processor: the marks of AVX2
// and AVX-512 count with POPCNT.
enum class width { portable, sse2, avx2, avx512 };
width widest(scan_level level) {
  if (level == scan_level::portable) return width::portable;
  if (level == scan_level::best && cpu_has_avx512 && cpu_has_popcnt) return width::avx512;
  if (level != scan_level::baseline && cpu_has_avx2 && cpu_has_popcnt) return width::avx2;
  return width::sse2;
}
width chosen = widest(scan_level::best);
bool use_popcnt = cpu_has_popcnt;  // in the bitmap walks, above the baseline

}  // namespace

void spin_pause() { _mm_pause(); }

// The lead bytes of a single word: AVX2 where AVX-512 is chosen too.
uint64_t lead_byte_mask64(const char* p) {
  switch (chosen) {
    case width::portable: return portable_scan::lead_byte_mask64(p);
    case width::sse2: return sse2::ops::leads(p);
    default: return avx2::ops::leads(p);
  }
}

uint64_t mark_words(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                    const block_marks& marks, uint64_t second_next, bool& ctrl_z) {
  switch (chosen) {
    case width::portable:
      return portable_scan::mark_words(text, from, to, rule, marks, second_next, ctrl_z);
    case width::sse2: return sse2::mark_body::mark_words(text, from, to, rule, marks, second_next, ctrl_z);
    case width::avx2: return avx2::mark_body::mark_words(text, from, to, rule, marks, second_next, ctrl_z);
    case width::avx512:
      return avx512::mark_body::mark_words(text, from, to, rule, marks, second_next, ctrl_z);
  }
  __builtin_unreachable();
}

// Without POPCNT the walks are the plain loops' own.
std::size_t bits_in_range(const uint64_t* words, std::size_t from, std::size_t len) {
  return use_popcnt ? bits_in_range_popcnt(words, from, len)
                    : portable_scan::bits_in_range(words, from, len);
}

plain_run scan_plain_run(const block_marks& marks, std::size_t from, std::size_t end,
                         std::size_t line_max) {
  return use_popcnt ? scan_plain_run_popcnt(marks, from, end, line_max)
                    : portable_scan::scan_plain_run(marks, from, end, line_max);
}

void byte_scan_limit(scan_level level) {
  chosen = widest(level);
  use_popcnt = cpu_has_popcnt && level != scan_level::portable && level != scan_level::baseline;
}

const char* byte_scan_width() {
  static constexpr const char* names[] = {"portable", "sse2", "avx2", "avx512"};
  return names[static_cast<int>(chosen)];
}
