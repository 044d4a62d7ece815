#include "common/charset/dos_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::size_t none = std::string_view::npos;

// Characters whose second byte is 0x5C, each in the middle of a path, at its
// end and before a real backslash.
TEST(dos_path, a_second_byte_0x5c_separates_nothing) {
  for (std::string ch : {"ソ", "表", "能", "十", "予", "申", "構"}) {
    ASSERT_EQ(2u, ch.size());
    ASSERT_EQ(0x5C, static_cast<unsigned char>(ch[1])) << ch;
    struct {
      std::string path;
      bool ends_in_backslash;
      std::size_t last_separator;
      std::string posix;
    } cases[] = {
        {"データ" + ch, false, none, "データ" + ch},
        {"データ" + ch + "\\", true, 8, "データ" + ch + "/"},
        {ch + "x", false, none, ch + "x"},
        {"C:\\" + ch + "\\" + ch + "\\korvanel.dat", false, 8, "C:/" + ch + "/" + ch + "/korvanel.dat"},
        {ch + ch + "\\" + ch, false, 4, ch + ch + "/" + ch},
        {"/home/me/" + ch + "/pelzo", false, 11, "/home/me/" + ch + "/pelzo"},
        {"a\\" + ch, false, 1, "a/" + ch},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(c.ends_in_backslash, dos_ends_in_backslash(c.path)) << c.path;
      EXPECT_EQ(c.last_separator, dos_last_separator(c.path)) << c.path;
      EXPECT_EQ(c.posix, dos_to_posix(c.path)) << c.path;
    }
  }
}

TEST(dos_path, edges) {
  struct {
    std::string path;
    bool ends_in_backslash;
    std::size_t last_separator;
    std::string posix;
  } cases[] = {
      {"", false, none, ""},
      {"\\", true, 0, "/"},
      {"a\\\\", true, 2, "a//"},
      {"data/", false, 4, "data/"},
      {"ＤＡＴＡ", false, none, "ＤＡＴＡ"},
      // A lead byte that ends the text stands alone.
      {"a\\\x83", false, 1, "a/\x83"},
      {"\x83", false, none, "\x83"},
      // A lead byte before '/' stands alone: '/' is never a second byte.
      {"\x83/\x83\\", false, 1, "\x83/\x83\\"},
      {"\x83/\\x", false, 2, "\x83//x"},
      // Half-width katakana are one byte each: ｿ is 0xBF, the backslash after
      // it is one.
      {"ｿ\\x", false, 1, "ｿ/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.ends_in_backslash, dos_ends_in_backslash(c.path)) << c.path;
    EXPECT_EQ(c.last_separator, dos_last_separator(c.path)) << c.path;
    EXPECT_EQ(c.posix, dos_to_posix(c.path)) << c.path;
  }
}

// A folder typed in UTF-8 at a POSIX terminal keeps its folders: read as
// CP932, ぁ (E3 81 81) and さ (E3 81 95) would end in a lead byte that takes
// the backslash after them.
TEST(dos_path, utf8_paths_keep_every_backslash) {
  EXPECT_EQ("\xE3\x81\x81/korvanel.dat", dos_to_posix("\xE3\x81\x81\\korvanel.dat"));
  EXPECT_EQ("a/\xE3\x81\x95/\xE3\x81\x81/id.lst",
            dos_to_posix("a\\\xE3\x81\x95\\\xE3\x81\x81\\id.lst"));
}

}  // namespace
