#include "common/sjis.h"

#include <gtest/gtest.h>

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
