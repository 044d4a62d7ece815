// x86-64: SSE2, which every such processor has, and AVX2, AVX-512 (BW) and
// POPCNT where the processor has them, chosen once when the program starts.
#include <immintrin.h>

#include "common/byte_scan.h"
#include "common/bit_scan_body.h"

namespace {

// Compiled with POPCNT where the function it is inlined into has it.
[[gnu::always_inline]] inline uint64_t bit_count(uint64_t x) {
  return static_cast<uint64_t>(__builtin_popcountll(x));
}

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

inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

__attribute__((target("avx2"))) inline __m256i load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline uint64_t bits32(__m256i m) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m)));
}

template <bool with_leads>
void mark_sse2(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
               const block_marks& marks) {
  const __m128i ctrl_top = _mm_set1_epi8(0x1A), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  const __m128i anywhere = _mm_set1_epi8(rule.anywhere);
  const __m128i f0 = _mm_set1_epi8(rule.first[0]), f1 = _mm_set1_epi8(rule.first[1]),
                f2 = _mm_set1_epi8(rule.first[2]);
  const __m128i a0 = _mm_set1_epi8(rule.at[0].byte), a1 = _mm_set1_epi8(rule.at[1].byte);
  const std::size_t c0 = rule.at[0].column, c1 = rule.at[1].column;
  for (std::size_t w = from; w < to; ++w) {
    uint64_t controls = 0, ends = 0, aside = 0, leads = 0;
    for (int k = 0; k < 4; ++k) {
      const char* q = text + 64 * w + 16 * k;
      const __m128i v = load16(q);
      const __m128i is_ctrl = _mm_cmpeq_epi8(_mm_min_epu8(v, ctrl_top), v);
      const __m128i is_lf = _mm_cmpeq_epi8(v, lf);
      const __m128i crlf = _mm_and_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(load16(q + 1), lf));
      const __m128i starts = _mm_cmpeq_epi8(load16(q - 1), lf);
      const __m128i by_column = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, f0), _mm_cmpeq_epi8(v, f1)),
          _mm_or_si128(_mm_cmpeq_epi8(v, f2), _mm_or_si128(_mm_cmpeq_epi8(load16(q + c0), a0),
                                                           _mm_cmpeq_epi8(load16(q + c1), a1))));
      const __m128i set_aside =
          _mm_or_si128(_mm_andnot_si128(_mm_or_si128(is_lf, crlf), is_ctrl),
                       _mm_or_si128(_mm_cmpeq_epi8(v, anywhere), _mm_and_si128(starts, by_column)));
      const unsigned shift = 16 * static_cast<unsigned>(k);
      controls |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(is_ctrl))) << shift;
      ends |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(is_lf))) << shift;
      aside |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(set_aside))) << shift;
      if constexpr (with_leads) leads |= static_cast<uint64_t>(lead_mask16(v)) << shift;
    }
    marks.controls[w] = controls;
    marks.line_ends[w] = ends;
    marks.aside[w] = aside;
    marks.counts[w] = bit_count(ends) | bit_count(controls) << count_field_bits;
    if constexpr (with_leads) marks.leads[w] = leads;
  }
}

template <bool with_leads>
__attribute__((target("avx2,popcnt"))) void mark_avx2(const char* text, std::size_t from, std::size_t to,
                                               const line_rule& rule, const block_marks& marks) {
  const __m256i ctrl_top = _mm256_set1_epi8(0x1A), lf = _mm256_set1_epi8('\n'),
                cr = _mm256_set1_epi8('\r');
  const __m256i anywhere = _mm256_set1_epi8(rule.anywhere);
  const __m256i f0 = _mm256_set1_epi8(rule.first[0]), f1 = _mm256_set1_epi8(rule.first[1]),
                f2 = _mm256_set1_epi8(rule.first[2]);
  const __m256i a0 = _mm256_set1_epi8(rule.at[0].byte), a1 = _mm256_set1_epi8(rule.at[1].byte);
  const __m256i lo_a = _mm256_set1_epi8(static_cast<char>(0x81));
  const __m256i lo_b = _mm256_set1_epi8(static_cast<char>(0xE0));
  const __m256i span_a = _mm256_set1_epi8(0x9F - 0x81);
  const __m256i span_b = _mm256_set1_epi8(0xFC - 0xE0);
  const std::size_t c0 = rule.at[0].column, c1 = rule.at[1].column;
  for (std::size_t w = from; w < to; ++w) {
    uint64_t controls = 0, ends = 0, aside = 0, leads = 0;
    for (int k = 0; k < 2; ++k) {
      const char* q = text + 64 * w + 32 * k;
      const __m256i v = load32(q);
      const __m256i is_ctrl = _mm256_cmpeq_epi8(_mm256_min_epu8(v, ctrl_top), v);
      const __m256i is_lf = _mm256_cmpeq_epi8(v, lf);
      const __m256i crlf =
          _mm256_and_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(load32(q + 1), lf));
      const __m256i starts = _mm256_cmpeq_epi8(load32(q - 1), lf);
      const __m256i by_column = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(v, f0), _mm256_cmpeq_epi8(v, f1)),
          _mm256_or_si256(_mm256_cmpeq_epi8(v, f2),
                          _mm256_or_si256(_mm256_cmpeq_epi8(load32(q + c0), a0),
                                          _mm256_cmpeq_epi8(load32(q + c1), a1))));
      const __m256i set_aside = _mm256_or_si256(
          _mm256_andnot_si256(_mm256_or_si256(is_lf, crlf), is_ctrl),
          _mm256_or_si256(_mm256_cmpeq_epi8(v, anywhere), _mm256_and_si256(starts, by_column)));
      const unsigned shift = 32 * static_cast<unsigned>(k);
      controls |= bits32(is_ctrl) << shift;
      ends |= bits32(is_lf) << shift;
      aside |= bits32(set_aside) << shift;
      if constexpr (with_leads) {
        const __m256i a = _mm256_sub_epi8(v, lo_a);
        const __m256i b = _mm256_sub_epi8(v, lo_b);
        leads |= bits32(_mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(a, span_a), a),
                                      _mm256_cmpeq_epi8(_mm256_min_epu8(b, span_b), b)))
                 << shift;
      }
    }
    marks.controls[w] = controls;
    marks.line_ends[w] = ends;
    marks.aside[w] = aside;
    marks.counts[w] = bit_count(ends) | bit_count(controls) << count_field_bits;
    if constexpr (with_leads) marks.leads[w] = leads;
  }
}

// AVX-512 compares give their bit masks at once, 64 bytes at a time.
__attribute__((target("avx512f,avx512bw"))) inline __m512i load64(const char* p) {
  return _mm512_loadu_si512(p);
}

template <bool with_leads>
__attribute__((target("avx512f,avx512bw,popcnt"))) void mark_avx512(const char* text,
                                                                   std::size_t from, std::size_t to,
                                                                   const line_rule& rule,
                                                                   const block_marks& marks) {
  const __m512i ctrl_top = _mm512_set1_epi8(0x1A), lf = _mm512_set1_epi8('\n'),
                cr = _mm512_set1_epi8('\r');
  const __m512i anywhere = _mm512_set1_epi8(rule.anywhere);
  const __m512i f0 = _mm512_set1_epi8(rule.first[0]), f1 = _mm512_set1_epi8(rule.first[1]),
                f2 = _mm512_set1_epi8(rule.first[2]);
  const __m512i a0 = _mm512_set1_epi8(rule.at[0].byte), a1 = _mm512_set1_epi8(rule.at[1].byte);
  const __m512i lo_a = _mm512_set1_epi8(static_cast<char>(0x81));
  const __m512i lo_b = _mm512_set1_epi8(static_cast<char>(0xE0));
  const __m512i span_a = _mm512_set1_epi8(0x9F - 0x81);
  const __m512i span_b = _mm512_set1_epi8(0xFC - 0xE0);
  const std::size_t c0 = rule.at[0].column, c1 = rule.at[1].column;
  for (std::size_t w = from; w < to; ++w) {
    const char* q = text + 64 * w;
    const __m512i v = load64(q);
    const uint64_t controls = _mm512_cmple_epu8_mask(v, ctrl_top);
    const uint64_t ends = _mm512_cmpeq_epi8_mask(v, lf);
    // A CR before an LF and the bytes after an LF, from the LFs and the
    // bytes on either side of the word.
    const uint64_t crlf = _mm512_cmpeq_epi8_mask(v, cr) & ((ends >> 1) | uint64_t{q[64] == '\n'} << 63);
    const __mmask64 starts = (ends << 1) | uint64_t{q[-1] == '\n'};
    const uint64_t by_column =
        _mm512_mask_cmpeq_epi8_mask(starts, v, f0) | _mm512_mask_cmpeq_epi8_mask(starts, v, f1) |
        _mm512_mask_cmpeq_epi8_mask(starts, v, f2) |
        _mm512_mask_cmpeq_epi8_mask(starts, load64(q + c0), a0) |
        _mm512_mask_cmpeq_epi8_mask(starts, load64(q + c1), a1);
    marks.controls[w] = controls;
    marks.line_ends[w] = ends;
    marks.aside[w] = (controls & ~(ends | crlf)) | _mm512_cmpeq_epi8_mask(v, anywhere) | by_column;
    marks.counts[w] = bit_count(ends) | bit_count(controls) << count_field_bits;
    if constexpr (with_leads)
      marks.leads[w] = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, lo_a), span_a) |
                       _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, lo_b), span_b);
  }
}

__attribute__((target("popcnt"))) std::size_t bits_in_range_popcnt(const uint64_t* words,
                                                                   std::size_t from, std::size_t len) {
  return bit_scan_body::bits_in_range(words, from, len);
}

__attribute__((target("popcnt"))) plain_run scan_plain_run_popcnt(const block_marks& marks,
                                                                 const uint64_t* firsts,
                                                                 std::size_t from, std::size_t end,
                                                                 std::size_t line_max) {
  return bit_scan_body::scan_plain_run(marks, firsts, from, end, line_max);
}

__attribute__((target("popcnt"))) void count_firsts_popcnt(const uint64_t* first_bytes,
                                                          uint64_t* counts, std::size_t from,
                                                          std::size_t to) {
  bit_scan_body::count_firsts(first_bytes, counts, from, to);
}

const bool cpu_has_avx2 = [] {
  __builtin_cpu_init();  // this runs among the static constructors
  return __builtin_cpu_supports("avx2") != 0;
}();
const bool cpu_has_popcnt = __builtin_cpu_supports("popcnt") != 0;
const bool cpu_has_avx512 =
    __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
bool has_avx2 = cpu_has_avx2 && cpu_has_popcnt;  // its marks count with POPCNT
bool has_popcnt = cpu_has_popcnt;
bool has_avx512 = cpu_has_avx512 && cpu_has_popcnt;

}  // namespace

uint64_t at_most_mask64(const char* p, unsigned char limit) {
  return has_avx2 ? at_most_avx2(p, limit) : at_most_sse2(p, limit);
}

uint64_t lead_byte_mask64(const char* p) { return has_avx2 ? lead_avx2(p) : lead_sse2(p); }

uint64_t equal_mask64(const char* p, char c) { return has_avx2 ? equal_avx2(p, c) : equal_sse2(p, c); }

void mark_words(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                const block_marks& marks) {
  if (has_avx512) {
    if (marks.leads)
      mark_avx512<true>(text, from, to, rule, marks);
    else
      mark_avx512<false>(text, from, to, rule, marks);
  } else if (has_avx2) {
    if (marks.leads)
      mark_avx2<true>(text, from, to, rule, marks);
    else
      mark_avx2<false>(text, from, to, rule, marks);
  } else {
    if (marks.leads)
      mark_sse2<true>(text, from, to, rule, marks);
    else
      mark_sse2<false>(text, from, to, rule, marks);
  }
}

std::size_t bits_in_range(const uint64_t* words, std::size_t from, std::size_t len) {
  return has_popcnt ? bits_in_range_popcnt(words, from, len)
                    : bit_scan_body::bits_in_range(words, from, len);
}

void count_firsts(const uint64_t* first_bytes, uint64_t* counts, std::size_t from, std::size_t to) {
  if (has_popcnt)
    count_firsts_popcnt(first_bytes, counts, from, to);
  else
    bit_scan_body::count_firsts(first_bytes, counts, from, to);
}

plain_run scan_plain_run(const block_marks& marks, const uint64_t* firsts, std::size_t from,
                         std::size_t end, std::size_t line_max) {
  return has_popcnt ? scan_plain_run_popcnt(marks, firsts, from, end, line_max)
                    : bit_scan_body::scan_plain_run(marks, firsts, from, end, line_max);
}

void byte_scan_limit(scan_level level) {
  has_avx512 = cpu_has_avx512 && cpu_has_popcnt && level == scan_level::best;
  has_avx2 = cpu_has_avx2 && cpu_has_popcnt && level != scan_level::baseline;
  has_popcnt = cpu_has_popcnt && level != scan_level::baseline;
}
