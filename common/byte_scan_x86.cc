// x86-64: SSE2, which every such processor has, and AVX2, AVX-512 (BW) and
// POPCNT where the processor has them, chosen once when the program starts.
#include <immintrin.h>

#include "common/byte_scan.h"
#include "common/bit_scan_body.h"
#include "common/sjis.h"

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

uint64_t lead_sse2(const char* p) {
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    m |= static_cast<uint64_t>(lead_mask16(v)) << (16 * k);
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

inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

__attribute__((target("avx2"))) inline __m256i load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline uint64_t bits32(__m256i m) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m)));
}

inline uint64_t bits16(__m128i m) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m)));
}

// The bitmaps of one word, from its byte masks; the same for every width of
// vector. `starts` are the bytes after an LF, `by_column` the line starts the
// rule's columns set aside.
struct word_masks {
  uint64_t lf, cr, nul, ctrl_z, anywhere, by_column, leads;
};

// Finishes the marks of word w; the first bytes follow on from the word
// before through `second_next`, which is returned for the next word.
template <bool with_firsts>
[[gnu::always_inline]] inline uint64_t store_word(const word_masks& m, const char* q,
                                                  const block_marks& marks, std::size_t w,
                                                  uint64_t second_next, uint64_t& ctrl_z) {
  const uint64_t cr_before_lf = m.cr & ((m.lf >> 1) | uint64_t{q[64] == '\n'} << 63);
  const uint64_t irregular = m.nul | (m.cr & ~cr_before_lf) | m.ctrl_z;
  const uint64_t crlfs = m.lf & ((m.cr << 1) | uint64_t{q[-1] == '\r'});
  marks.line_ends[w] = m.lf;
  marks.crlfs[w] = crlfs;
  marks.irregular[w] = irregular;
  marks.aside[w] = irregular | m.anywhere | m.by_column;
  ctrl_z |= m.ctrl_z;
  uint64_t counts = bit_count(m.lf) | bit_count(crlfs) << count_field_bits;
  if constexpr (with_firsts) {
    const uint64_t first = sjis_word_first_bytes(m.leads, second_next);
    marks.firsts[w] = first;
    counts |= bit_count(first) << 2 * count_field_bits;
    second_next = first >> 63;
  }
  marks.counts[w] = counts;
  return second_next;
}

template <bool with_firsts>
uint64_t mark_sse2(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                   const block_marks& marks, uint64_t second_next, uint64_t& ctrl_z) {
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128(),
                sub = _mm_set1_epi8(0x1A);
  const __m128i anywhere = _mm_set1_epi8(rule.anywhere);
  const __m128i f0 = _mm_set1_epi8(rule.first[0]), f1 = _mm_set1_epi8(rule.first[1]),
                f2 = _mm_set1_epi8(rule.first[2]);
  const __m128i a0 = _mm_set1_epi8(rule.at[0].byte), a1 = _mm_set1_epi8(rule.at[1].byte);
  const std::size_t c0 = rule.at[0].column, c1 = rule.at[1].column;
  for (std::size_t w = from; w < to; ++w) {
    word_masks m{};
    for (int k = 0; k < 4; ++k) {
      const char* q = text + 64 * w + 16 * k;
      const __m128i v = load16(q);
      const __m128i starts = _mm_cmpeq_epi8(load16(q - 1), lf);
      const __m128i by_column = _mm_and_si128(
          starts, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, f0), _mm_cmpeq_epi8(v, f1)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, f2),
                                            _mm_or_si128(_mm_cmpeq_epi8(load16(q + c0), a0),
                                                         _mm_cmpeq_epi8(load16(q + c1), a1)))));
      const unsigned shift = 16 * static_cast<unsigned>(k);
      m.lf |= bits16(_mm_cmpeq_epi8(v, lf)) << shift;
      m.cr |= bits16(_mm_cmpeq_epi8(v, cr)) << shift;
      m.nul |= bits16(_mm_cmpeq_epi8(v, zero)) << shift;
      m.ctrl_z |= bits16(_mm_cmpeq_epi8(v, sub)) << shift;
      m.anywhere |= bits16(_mm_cmpeq_epi8(v, anywhere)) << shift;
      m.by_column |= bits16(by_column) << shift;
      if constexpr (with_firsts) m.leads |= static_cast<uint64_t>(lead_mask16(v)) << shift;
    }
    second_next = store_word<with_firsts>(m, text + 64 * w, marks, w, second_next, ctrl_z);
  }
  return second_next;
}

template <bool with_firsts>
__attribute__((target("avx2,popcnt"))) uint64_t mark_avx2(const char* text, std::size_t from,
                                                          std::size_t to, const line_rule& rule,
                                                          const block_marks& marks,
                                                          uint64_t second_next, uint64_t& ctrl_z) {
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'),
                zero = _mm256_setzero_si256(), sub = _mm256_set1_epi8(0x1A);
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
    word_masks m{};
    for (int k = 0; k < 2; ++k) {
      const char* q = text + 64 * w + 32 * k;
      const __m256i v = load32(q);
      const __m256i starts = _mm256_cmpeq_epi8(load32(q - 1), lf);
      const __m256i by_column = _mm256_and_si256(
          starts,
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, f0), _mm256_cmpeq_epi8(v, f1)),
                          _mm256_or_si256(_mm256_cmpeq_epi8(v, f2),
                                          _mm256_or_si256(_mm256_cmpeq_epi8(load32(q + c0), a0),
                                                          _mm256_cmpeq_epi8(load32(q + c1), a1)))));
      const unsigned shift = 32 * static_cast<unsigned>(k);
      m.lf |= bits32(_mm256_cmpeq_epi8(v, lf)) << shift;
      m.cr |= bits32(_mm256_cmpeq_epi8(v, cr)) << shift;
      m.nul |= bits32(_mm256_cmpeq_epi8(v, zero)) << shift;
      m.ctrl_z |= bits32(_mm256_cmpeq_epi8(v, sub)) << shift;
      m.anywhere |= bits32(_mm256_cmpeq_epi8(v, anywhere)) << shift;
      m.by_column |= bits32(by_column) << shift;
      if constexpr (with_firsts) {
        const __m256i a = _mm256_sub_epi8(v, lo_a);
        const __m256i b = _mm256_sub_epi8(v, lo_b);
        m.leads |= bits32(_mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(a, span_a), a),
                                          _mm256_cmpeq_epi8(_mm256_min_epu8(b, span_b), b)))
                   << shift;
      }
    }
    second_next = store_word<with_firsts>(m, text + 64 * w, marks, w, second_next, ctrl_z);
  }
  return second_next;
}

// AVX-512 compares give their bit masks at once, 64 bytes at a time.
__attribute__((target("avx512f,avx512bw"))) inline __m512i load64(const char* p) {
  return _mm512_loadu_si512(p);
}

template <bool with_firsts>
__attribute__((target("avx512f,avx512bw,popcnt"))) uint64_t mark_avx512(
    const char* text, std::size_t from, std::size_t to, const line_rule& rule,
    const block_marks& marks, uint64_t second_next, uint64_t& ctrl_z) {
  const __m512i lf = _mm512_set1_epi8('\n'), cr = _mm512_set1_epi8('\r'),
                sub = _mm512_set1_epi8(0x1A);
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
    word_masks m;
    m.lf = _mm512_cmpeq_epi8_mask(v, lf);
    m.cr = _mm512_cmpeq_epi8_mask(v, cr);
    m.nul = _mm512_testn_epi8_mask(v, v);
    m.ctrl_z = _mm512_cmpeq_epi8_mask(v, sub);
    m.anywhere = _mm512_cmpeq_epi8_mask(v, anywhere);
    const __mmask64 starts = (m.lf << 1) | uint64_t{q[-1] == '\n'};
    m.by_column =
        _mm512_mask_cmpeq_epi8_mask(starts, v, f0) | _mm512_mask_cmpeq_epi8_mask(starts, v, f1) |
        _mm512_mask_cmpeq_epi8_mask(starts, v, f2) |
        _mm512_mask_cmpeq_epi8_mask(starts, load64(q + c0), a0) |
        _mm512_mask_cmpeq_epi8_mask(starts, load64(q + c1), a1);
    m.leads = 0;
    if constexpr (with_firsts)
      m.leads = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, lo_a), span_a) |
                _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, lo_b), span_b);
    second_next = store_word<with_firsts>(m, q, marks, w, second_next, ctrl_z);
  }
  return second_next;
}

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
bool has_avx2 = cpu_has_avx2 && cpu_has_popcnt;  // its marks count with POPCNT
bool has_popcnt = cpu_has_popcnt;
bool has_avx512 = cpu_has_avx512 && cpu_has_popcnt;

}  // namespace

uint64_t lead_byte_mask64(const char* p) { return has_avx2 ? lead_avx2(p) : lead_sse2(p); }

uint64_t mark_words(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                    const block_marks& marks, uint64_t second_next, bool& ctrl_z) {
  uint64_t z = 0;
  if (has_avx512) {
    second_next = marks.firsts ? mark_avx512<true>(text, from, to, rule, marks, second_next, z)
                               : mark_avx512<false>(text, from, to, rule, marks, second_next, z);
  } else if (has_avx2) {
    second_next = marks.firsts ? mark_avx2<true>(text, from, to, rule, marks, second_next, z)
                               : mark_avx2<false>(text, from, to, rule, marks, second_next, z);
  } else {
    second_next = marks.firsts ? mark_sse2<true>(text, from, to, rule, marks, second_next, z)
                               : mark_sse2<false>(text, from, to, rule, marks, second_next, z);
  }
  ctrl_z = z != 0;
  return second_next;
}

std::size_t bits_in_range(const uint64_t* words, std::size_t from, std::size_t len) {
  return has_popcnt ? bits_in_range_popcnt(words, from, len)
                    : bit_scan_body::bits_in_range(words, from, len);
}

plain_run scan_plain_run(const block_marks& marks, std::size_t from, std::size_t end,
                         std::size_t line_max) {
  return has_popcnt ? scan_plain_run_popcnt(marks, from, end, line_max)
                    : bit_scan_body::scan_plain_run(marks, from, end, line_max);
}

void byte_scan_limit(scan_level level) {
  has_avx512 = cpu_has_avx512 && cpu_has_popcnt && level == scan_level::best;
  has_avx2 = cpu_has_avx2 && cpu_has_popcnt && level != scan_level::baseline;
  has_popcnt = cpu_has_popcnt && level != scan_level::baseline;
}
