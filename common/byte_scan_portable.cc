#include "common/byte_scan.h"
#include "common/bit_scan_body.h"

#include "common/sjis.h"

uint64_t lead_byte_mask64(const char* p) {
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i)
    if (sjis_is_lead(static_cast<unsigned char>(p[i]))) m |= uint64_t{1} << i;
  return m;
}

uint64_t mark_words(const char* text, std::size_t from, std::size_t to, const line_rule& rule,
                    const block_marks& marks, uint64_t second_next, bool& ctrl_z) {
  auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  ctrl_z = false;
  for (std::size_t w = from; w < to; ++w) {
    uint64_t ends = 0, crlfs = 0, irregular = 0, aside = 0, leads = 0;
    for (std::size_t b = 0; b < 64; ++b) {
      const std::size_t i = 64 * w + b;
      const unsigned char c = byte(i);
      const uint64_t bit = uint64_t{1} << b;
      const bool by_column = c == static_cast<unsigned char>(rule.first[0]) ||
                             c == static_cast<unsigned char>(rule.first[1]) ||
                             c == static_cast<unsigned char>(rule.first[2]) ||
                             text[i + rule.at[0].column] == rule.at[0].byte ||
                             text[i + rule.at[1].column] == rule.at[1].byte;
      if (c == '\n') ends |= bit;
      if (c == '\n' && text[i - 1] == '\r') crlfs |= bit;
      if (c == 0 || c == 0x1A || (c == '\r' && byte(i + 1) != '\n')) irregular |= bit;
      if (c == 0x1A) ctrl_z = true;
      if (text[i] == rule.anywhere || (text[i - 1] == '\n' && by_column)) aside |= bit;
      if (sjis_is_lead(c)) leads |= bit;
    }
    marks.line_ends[w] = ends;
    marks.crlfs[w] = crlfs;
    marks.irregular[w] = irregular;
    marks.aside[w] = aside | irregular;
    uint64_t counts = static_cast<uint64_t>(__builtin_popcountll(ends)) |
                      static_cast<uint64_t>(__builtin_popcountll(crlfs)) << count_field_bits;
    if (marks.firsts) {
      const uint64_t first = sjis_word_first_bytes(leads, second_next);
      marks.firsts[w] = first;
      counts |= static_cast<uint64_t>(__builtin_popcountll(first)) << 2 * count_field_bits;
      second_next = first >> 63;
    }
    marks.counts[w] = counts;
  }
  return second_next;
}

std::size_t bits_in_range(const uint64_t* words, std::size_t from, std::size_t len) {
  return bit_scan_body::bits_in_range(words, from, len);
}

plain_run scan_plain_run(const block_marks& marks, std::size_t from, std::size_t end,
                         std::size_t line_max) {
  return bit_scan_body::scan_plain_run(marks, from, end, line_max);
}

void byte_scan_limit(scan_level) {}
