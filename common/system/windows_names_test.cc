#include "common/system/windows_names.h"

#include <gtest/gtest.h>

namespace {

TEST(windows_names, utf16_to_cp932) {
  struct {
    std::u16string_view utf16;
    std::string cp932;
    bool whole;
  } cases[] = {
      {u"forum.log", "forum.log", true},
      {u"ログ.log", "ログ.log", true},
      {u"ﾎﾟｸ", "ﾎﾟｸ", true},
      {u"C:\\ＤＡＴＡ\\〓", "C:\\ＤＡＴＡ\\〓", true},
      {u"", "", true},
      {u"café.log", "caf?.log", false},
      // One "?" a character, two UTF-16 units or one.
      {u"😀.log", "?.log", false},
      {u"a😀😀b", "a??b", false},
      {std::u16string_view(u"\xD83D" u"x", 2), "?x", false},  // a lone surrogate
      {std::u16string_view(u"x\xDE00", 2), "x?", false},
      // Characters CP932 writes as codes that read as others.
      {u"¥100", "?100", false},
      {u"‾", "?", false},
      {u"?.log", "?.log", true},  // typed
      // Windows' own characters for the bytes that are no CP932 character.
      {u"-\u0080x\uF8F0\uF8F1\uF8F2\uF8F3", "-\x80x\xA0\xFD\xFE\xFF", true},
  };
  for (const auto& c : cases) {
    bool whole = !c.whole;
    EXPECT_EQ(c.cp932, cp932_of_utf16(c.utf16, &whole)) << c.cp932;
    EXPECT_EQ(c.whole, whole) << c.cp932;
  }
}

TEST(windows_names, cp932_to_utf16) {
  EXPECT_EQ(u"ログ\\ﾎﾟｸ~.log", utf16_of_cp932("ログ\\ﾎﾟｸ~.log"));
  // Bytes that begin no character, and a lead byte at the end.
  EXPECT_EQ(u"a\uFFFDb\uFFFD", utf16_of_cp932("a\x85" "b\x83"));
  EXPECT_EQ(u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", utf16_of_cp932("\x80\xA0\xFD\xFE\xFF"));
  EXPECT_EQ(u"\uFFFD\x7F", utf16_of_cp932("\x81\x7F"));  // no trail byte: read on its own
}

TEST(lost_names, names_that_read_the_same_open_their_own_files) {
  lost_names names;
  const std::u16string acute = u"café.log", grave = u"cafè.log";
  const std::string apart("caf?.log\0" "1", 10);
  EXPECT_EQ("caf?.log", names.remember_apart("caf?.log", acute));
  EXPECT_EQ(apart, names.remember_apart("caf?.log", grave));
  EXPECT_EQ("caf?.log", names.remember_apart("caf?.log", acute));  // the same again
  EXPECT_EQ(acute, names.system_name("caf?.log"));
  EXPECT_EQ(grave, names.system_name(apart));
}

TEST(lost_names, system_names) {
  lost_names names;
  names.remember("C:\\caf?", u"C:\\café");
  names.remember("C:\\caf?\\?", u"C:\\café\\é");
  names.remember("C:\\caf?\\?\\", u"C:\\café\\è\\");
  names.remember("C:\\caf?", u"C:\\cafè");  // the first form stays
  struct {
    std::string name;
    std::u16string system;
  } cases[] = {
      {"C:\\caf?", u"C:\\café"},
      {"C:\\caf?\\id.lst", u"C:\\café\\id.lst"},
      {"C:\\caf?/ログ.log", u"C:\\café/ログ.log"},
      {"C:\\caf?\\?\\id.lst", u"C:\\café\\è\\id.lst"},  // the longest folder
      {"C:\\caf?\\?x", u"C:\\café\\?x"},
      {"C:\\caf?x", u"C:\\caf?x"},  // not inside the folder
      {"ログ.log", u"ログ.log"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.system, names.system_name(c.name)) << c.name;
}

TEST(lost_names, only_typed_marks_are_wildcards) {
  lost_names names;
  names.remember("na?ve.log", u"naïve.log");
  names.remember("na?ve*.log", u"naïve*.log");
  EXPECT_FALSE(names.has_wildcard("na?ve.log"));
  EXPECT_TRUE(names.has_wildcard("na?ve*.log"));
  EXPECT_TRUE(names.has_wildcard("a?.log"));
  EXPECT_TRUE(names.has_wildcard("*.log"));
  EXPECT_FALSE(names.has_wildcard("a.log"));
}

}  // namespace
