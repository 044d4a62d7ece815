#include "common/text/byte_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/charset/sjis.h"

namespace {

// The marks of byte i of `text`, by their definitions.
struct byte_marks {
  bool line_end, text_mode, aside;
};

byte_marks marks_of(const std::string& text, std::size_t i, const line_rule& rule) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  byte_marks m{};
  m.line_end = c == '\n';
  const bool irregular = c == 0 || c == 0x1A || (c == '\r' && text[i + 1] != '\n');
  m.text_mode = irregular || (c == '\n' && text[i - 1] == '\r');
  bool by_column = false;
  if (text[i - 1] == '\n') {
    for (unsigned t = 0; t < rule.count; ++t) {
      bool passes = true;
      for (unsigned k = 0; k < rule.tests[t].count; ++k) {
        const line_rule::check& c = rule.tests[t].checks[k];
        const unsigned char b = static_cast<unsigned char>(text[i + c.column]);
        passes &= b >= c.lo && b <= c.hi;
      }
      by_column |= passes;
    }
  }
  bool anywhere = rule.anywhere_bytes > 0;
  for (unsigned k = 0; k < rule.anywhere_bytes; ++k)
    anywhere &= text[i - k] == rule.anywhere[rule.anywhere_bytes - 1 - k];
  m.aside = irregular || anywhere || by_column;
  return m;
}

// Marks made by the vector scans match the definitions on any bytes, at
// every level of the processor and for rules that name few or many bytes;
// the first bytes of characters pair as sjis_first_bytes pairs them, from a
// word begun inside a character too.
TEST(mark_words, marks_every_byte_as_defined) {
  // No rule, one test, and a rule of many tests and checks at every column
  // up to the last, ranges among them, with bytes in a row.
  using c = line_rule;
  line_rule one_test, many;
  one_test.tests[0] = {{c::at(0, '0', '9'), c::at(5, '['), c::at(8, '/')}, 3};
  one_test.count = 1;
  many.tests[0] = {{c::at(0, 'a', 'z'), c::at(1, '/')}, 2};
  many.tests[1] = {{c::at(0, '('), c::at(3, ')')}, 2};
  many.tests[2] = {{c::at(0, '\x81', '\x9F')}, 1};
  many.tests[3] = {{c::at(line_rule::column_max, 'x')}, 1};
  many.tests[4] = {{c::at(1, '\r'), c::at(2, '\0', '\x1A'), c::at(4, ','), c::at(7, '=')}, 4};
  many.tests[5] = {{c::at(0, '-'), c::at(9, '-')}, 2};
  many.count = 6;
  many.anywhere[0] = '\x81';
  many.anywhere[1] = ',';
  many.anywhere_bytes = 2;
  line_rule comma;
  comma.anywhere[0] = ',';
  comma.anywhere_bytes = 1;
  // Tests of four checks and three bytes in a row, a two-byte character and
  // an ASCII byte, as a log's header rule has them.
  line_rule three_bytes;
  three_bytes.tests[0] = {{c::at(0, 'a', 'x'), c::at(1, 'a', 'x'), c::at(2, 'a', 'x'), c::at(3, '/')}, 4};
  three_bytes.tests[1] = {{c::at(0, 'a', 'x'), c::at(1, 'a', 'x'), c::at(2, 'a', 'x'), c::at(5, '/')}, 4};
  three_bytes.tests[2] = {{c::at(0, '('), c::at(3, ')'), c::at(9, '/'), c::at(12, '/')}, 4};
  three_bytes.tests[3] = {{c::at(0, '-'), c::at(9, '-')}, 2};
  three_bytes.tests[4] = {{c::at(0, '='), c::at(9, '=')}, 2};
  three_bytes.count = 5;
  three_bytes.anywhere[0] = '\x81';
  three_bytes.anywhere[1] = '\x9F';
  three_bytes.anywhere[2] = ',';
  three_bytes.anywhere_bytes = 3;
  const line_rule rules[] = {{}, one_test, many, comma, three_bytes};
  const char pool[] = {'\n', '\r', '(', '-', '=', '/', ',', '[', 'a', 'x', '\t', '\0', 0x1A, 0x1B,
                       static_cast<char>(0x81), static_cast<char>(0x9F), static_cast<char>(0xA0),
                       static_cast<char>(0xE0), static_cast<char>(0xFC), static_cast<char>(0xFD)};
  constexpr std::size_t words = 40;
  std::string text(64 * (words + 2), ' ');
  uint32_t seed = 11;
  for (char& c : text) {
    seed = seed * 1103515245u + 12345u;
    c = pool[(seed >> 16) % sizeof pool];
  }
  // The three bytes in a row, within a word and across two.
  for (std::size_t at : {100, 190, 64 * 10 - 1}) text.replace(at, 3, "\x81\x9F,");
  std::vector<uint64_t> leads(words + 2), want_firsts(words + 2);
  for (std::size_t w = 1; w < words; ++w) leads[w] = lead_byte_mask64(text.data() + 64 * w);
  for (uint64_t second_next : {0, 1}) {
    sjis_first_bytes(leads.data() + 1, want_firsts.data() + 1, words - 1, second_next);
    for (scan_level level : {scan_level::best, scan_level::avx2, scan_level::baseline}) {
      byte_scan_limit(level);
      const int shown = static_cast<int>(level);
      for (const line_rule& rule : rules) {
        std::vector<uint64_t> ends(words + 2), text_mode(words + 2), aside(words + 2),
            firsts(words + 2);
        bool ctrl_z = false;
        mark_words(text.data(), 1, words, rule,
                   {ends.data(), text_mode.data(), aside.data(), firsts.data()}, second_next,
                   ctrl_z);
        EXPECT_TRUE(ctrl_z);
        for (std::size_t w = 1; w < words; ++w)
          ASSERT_EQ(want_firsts[w], firsts[w]) << "word " << w << " level " << shown;
        for (std::size_t i = 64; i < 64 * words; ++i) {
          const byte_marks want = marks_of(text, i, rule);
          auto bit = [i](const std::vector<uint64_t>& m) { return ((m[i / 64] >> (i % 64)) & 1) != 0; };
          ASSERT_EQ(want.line_end, bit(ends)) << "byte " << i << " level " << shown;
          ASSERT_EQ(want.text_mode, bit(text_mode)) << "byte " << i << " level " << shown;
          ASSERT_EQ(want.aside, bit(aside)) << "byte " << i << " level " << shown;
        }
      }
    }
  }
  byte_scan_limit(scan_level::best);
}

}  // namespace
