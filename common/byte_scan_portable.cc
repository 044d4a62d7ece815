#include "common/byte_scan.h"
#include "common/bit_scan_body.h"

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

void mark_words(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                const block_marks& marks) {
  auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t w = from; w < to; ++w) {
    uint64_t controls = 0, ends = 0, aside = 0, leads = 0;
    for (std::size_t b = 0; b < 64; ++b) {
      const std::size_t i = 64 * w + b;
      const unsigned char c = byte(i);
      const uint64_t bit = uint64_t{1} << b;
      const bool is_ctrl = c <= 0x1A, is_lf = c == '\n';
      const bool crlf = c == '\r' && byte(i + 1) == '\n';
      const bool by_column = c == static_cast<unsigned char>(rule.first[0]) ||
                             c == static_cast<unsigned char>(rule.first[1]) ||
                             c == static_cast<unsigned char>(rule.first[2]) ||
                             text[i + rule.at[0].column] == rule.at[0].byte ||
                             text[i + rule.at[1].column] == rule.at[1].byte;
      if (is_ctrl) controls |= bit;
      if (is_lf) ends |= bit;
      if ((is_ctrl && !is_lf && !crlf) || text[i] == rule.anywhere ||
          (text[i - 1] == '\n' && by_column))
        aside |= bit;
      if (sjis_is_lead(c)) leads |= bit;
    }
    marks.controls[w] = controls;
    marks.line_ends[w] = ends;
    marks.aside[w] = aside;
    marks.counts[w] = static_cast<uint64_t>(__builtin_popcountll(ends)) |
                      static_cast<uint64_t>(__builtin_popcountll(controls)) << count_field_bits;
    if (marks.leads) marks.leads[w] = leads;
  }
}

std::size_t bits_in_range(const uint64_t* words, std::size_t from, std::size_t len) {
  return bit_scan_body::bits_in_range(words, from, len);
}

void count_firsts(const uint64_t* first_bytes, uint64_t* counts, std::size_t from, std::size_t to) {
  bit_scan_body::count_firsts(first_bytes, counts, from, to);
}

plain_run scan_plain_run(const block_marks& marks, const uint64_t* firsts, std::size_t from,
                         std::size_t end, std::size_t line_max) {
  return bit_scan_body::scan_plain_run(marks, firsts, from, end, line_max);
}

void byte_scan_limit(scan_level) {}
