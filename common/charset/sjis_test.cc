#include "common/charset/sjis.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/text/byte_scan.h"

namespace {

TEST(sjis, char_count) {
  struct {
    std::string_view text;
    std::size_t chars;
  } cases[] = {
      {"", 0},
      {"abc\n", 4},
      {"本文の一行目\n", 7},   // six two-byte characters and the newline
      {"ｶﾀｶﾅ", 4},             // half-width katakana are one byte each
      {"a\x81", 1},            // a lead byte at the end counts 0
      {"\x81\x81\x81", 1},     // the second byte may look like a lead byte
      {"\x80\xA0\xFD\xFF", 4}, // bytes that start no two-byte character
  };
  for (const auto& c : cases) EXPECT_EQ(c.chars, sjis_char_count(c.text)) << c.text;
}

// The character count walked one character at a time.
std::size_t walked_count(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (sjis_is_lead(static_cast<unsigned char>(s[i]))) {
      if (i + 1 == s.size()) break;
      i += 2;
    } else {
      ++i;
    }
    ++count;
  }
  return count;
}

TEST(sjis, char_count_matches_a_walk_over_any_bytes) {
  // Lengths around the 64-byte blocks, bytes drawn so that runs of lead-range
  // bytes of every length occur.
  const unsigned char pool[] = {'a', '\n', 0x81, 0x9F, 0xE0, 0xFC, 0x80, 0xA0, 0xFD, 0x40, 0x00};
  uint32_t seed = 12345;
  for (std::size_t len = 0; len < 300; ++len) {
    for (int round = 0; round < 20; ++round) {
      std::string s;
      for (std::size_t i = 0; i < len; ++i) {
        seed = seed * 1103515245u + 12345u;
        unsigned pick = (seed >> 16) % 16;
        s += static_cast<char>(pick < sizeof pool ? pool[pick] : 0x88);  // 0x88: more leads
      }
      ASSERT_EQ(walked_count(s), sjis_char_count(s)) << "length " << len;
    }
  }
}

TEST(sjis, char_count_from_marks_of_a_larger_text) {
  std::string text;
  uint32_t seed = 99;
  for (int i = 0; i < 1000; ++i) {
    seed = seed * 1103515245u + 12345u;
    text += static_cast<char>((seed >> 16) % 3 == 0 ? 'a' : 0x88);
  }
  std::vector<uint64_t> marks(text.size() / 64 + 2, 0);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (sjis_is_lead(static_cast<unsigned char>(text[i]))) marks[i / 64] |= uint64_t{1} << (i % 64);
  for (std::size_t from = 0; from < 200; from += 7)
    for (std::size_t len = 0; from + len <= text.size(); len += 13)
      ASSERT_EQ(sjis_char_count(std::string_view(text).substr(from, len)),
                sjis_char_count_marked(marks.data(), from, len))
          << from << "+" << len;
}

TEST(sjis, first_bytes_of_a_whole_text) {
  // Texts of lead-range bytes and others, the runs crossing the 64-byte words.
  const unsigned char pool[] = {'a', 0x81, 0x88, 0x9F, 0xE0, '\n'};
  uint32_t seed = 4242;
  for (int round = 0; round < 200; ++round) {
    std::string text;
    std::size_t len = 64 + round * 5;
    for (std::size_t i = 0; i < len; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += static_cast<char>(pool[(seed >> 16) % (round % 2 ? 6 : 3)]);
    }
    std::size_t words = len / 64 + 1;
    std::vector<uint64_t> leads(words + 1, 0), firsts(words + 1, 0);
    for (std::size_t i = 0; i < len; ++i)
      if (sjis_is_lead(static_cast<unsigned char>(text[i]))) leads[i / 64] |= uint64_t{1} << (i % 64);
    sjis_first_bytes(leads.data(), firsts.data(), words);
    // Marked a word at a time, the carry from word to word gives the same.
    std::vector<uint64_t> in_parts(words + 1, 0);
    uint64_t carry = 0;
    for (std::size_t w = 0; w < words; ++w)
      carry = sjis_first_bytes(leads.data() + w, in_parts.data() + w, 1, carry);
    EXPECT_EQ(firsts, in_parts) << "round " << round;
    // Walk the text: every part that starts at a character's first byte has
    // as many characters as its bytes less its first bytes.
    std::vector<std::size_t> starts = {0};
    for (std::size_t i = 0; i < len;) {
      bool first = sjis_is_lead(static_cast<unsigned char>(text[i]));  // a lone one too
      EXPECT_EQ(first, ((firsts[i / 64] >> (i % 64)) & 1) == 1) << "byte " << i << " round " << round;
      i += first ? 2 : 1;
      if (i <= len) starts.push_back(i);
    }
    for (std::size_t a : starts)
      for (std::size_t b = a; b <= len; b += 17)
        ASSERT_EQ(sjis_char_count(std::string_view(text).substr(a, b - a)),
                  b - a - bits_in_range(firsts.data(), a, b - a))
            << a << ".." << b;
  }
}

TEST(sjis, find_matches_only_at_character_boundaries) {
  constexpr auto npos = std::string_view::npos;
  struct {
    std::string_view hay, needle;
    std::size_t at;
  } cases[] = {
      {"01234番, HVQ", "番,", 5},
      {"abc", "", 0},
      {"", "", npos},          // empty in empty is not found
      {"", "a", npos},
      {"\x83\x41", "A", npos}, // 'A' is the second byte of ア
      {"x\x83\x41", "A", npos},
      {"A\x83\x41", "A", 0},
      {"\x83\x41" "A", "A", 2},
      {"(c)", "(c)", 0},
      {"\x81(c)", "(c)", npos},  // the '(' is the second byte of a character
      {"\x81\x40(c)", "(c)", 2},
      {"a\x83", "a\x83", 0},     // a lone lead byte compares as one unit
      {"a\x83\x41", "a\x83", npos},
      {"\x88\x88" "A", "A", 2},      // second bytes in the lead range pair up
      {"\x88\x88\x88" "A", "A", npos},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.at, sjis_find(c.hay, c.needle)) << c.hay << " / " << c.needle;
}

TEST(sjis, cut_never_splits_a_character) {
  EXPECT_EQ("ab", sjis_cut("ab", 5));
  EXPECT_EQ("abc", sjis_cut("abcdef", 3));
  EXPECT_EQ("a", sjis_cut("a本", 2));
  EXPECT_EQ("a本", sjis_cut("a本x", 3));
  EXPECT_EQ("", sjis_cut("本", 1));
}

}  // namespace
