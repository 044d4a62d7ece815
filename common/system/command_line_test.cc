#include "common/system/command_line.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using words16 = std::vector<std::u16string>;

TEST(split_command_line, as_the_c_runtime_splits) {
  struct {
    std::u16string_view line;
    words16 words;
  } cases[] = {
      {u"korvanel.exe", {u"korvanel.exe"}},
      {u"", {u""}},
      {u"k a.log  -f\t/w ", {u"k", u"a.log", u"-f", u"/w"}},
      {u"k \"My Logs\\a.log\" -pC:\\DATA\\", {u"k", u"My Logs\\a.log", u"-pC:\\DATA\\"}},
      {u"k a\"b c\"d", {u"k", u"ab cd"}},
      {u"k \"\"", {u"k", u""}},
      {u"k \"a\"\"b\"", {u"k", u"a\"b"}},  // "" inside quotes
      {u"k \"unclosed word", {u"k", u"unclosed word"}},
      // Backslashes before a quote: 2n are n and the quote counts; 2n+1 are
      // n and a plain quote; elsewhere all plain.
      {u"k a\\\\\"b c\"", {u"k", u"a\\b c"}},
      {u"k a\\\\\\\"b c", {u"k", u"a\\\"b", u"c"}},
      {u"k \\\\server\\share\\", {u"k", u"\\\\server\\share\\"}},
      {u"k \"C:\\Logs\\\\\" x", {u"k", u"C:\\Logs\\", u"x"}},
      // The program's name: quotes group it, backslashes are plain.
      {u"\"C:\\Program Files\\k.exe\" a", {u"C:\\Program Files\\k.exe", u"a"}},
      {u"C:\\k\\\"x y\" a", {u"C:\\k\\x y", u"a"}},
  };
  for (const auto& c : cases) {
    const std::string label = cp932_of_utf16(c.line);
    EXPECT_EQ(c.words, split_command_line(c.line)) << label;
  }
}

TEST(wildcard_match, patterns) {
  struct {
    std::u16string_view pattern, name;
    bool match;
  } cases[] = {
      {u"*.log", u"a.log", true},      {u"*.log", u"A.LOG", true},
      {u"*.log", u".log", true},       {u"*.log", u"a.logs", false},
      {u"*.log", u"a.log.bak", false}, {u"a?.log", u"a1.log", true},
      {u"a?.log", u"a.log", false},    {u"a?.log", u"a12.log", false},
      {u"?", u"😀", true},             {u"a?b", u"a😀b", true},  // one character
      {u"*a*b*", u"xxaxxbxx", true},   {u"*a*b", u"xxbxxa", false},
      {u"*", u"", true},               {u"**", u"x", true},
      {u"*.*", u"README", true},       {u"*.*", u"a.log", true},
      {u"a*.*", u"abc", true},         {u"*.l*", u"abc", false},
      {u"ＬＯＧ*", u"ｌｏｇ１", true},  {u"ÉTÉ?", u"été1", true},
      {u"ΑΣ*", u"ας", true},           {u"ДНЁМ", u"днём", true},
      {u"ログ*", u"ログ1.log", true},  {u"ﾛｸﾞ*", u"ログ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.match, wildcard_match(c.pattern, c.name))
        << cp932_of_utf16(c.pattern) << " " << cp932_of_utf16(c.name);
  }
}

TEST(name_before, case_folded_then_as_written) {
  words16 names = {u"b1.log", u"B2.log", u"a1.log", u"A1.log", u"_x.log", u"ab.log", u"a.log"};
  std::sort(names.begin(), names.end(), name_before);
  // "." (0x2E) sorts before the digits, "_" (0x5F) after the folded letters.
  EXPECT_EQ((words16{u"a.log", u"A1.log", u"a1.log", u"ab.log", u"b1.log", u"B2.log", u"_x.log"}),
            names);
}

// A folder tree of a few folders, as a listing would show it.
struct fake_folders {
  std::map<std::u16string, std::vector<folder_entry>> folders;
  std::vector<std::u16string> listed;

  folder_listing listing() {
    return [this](const std::u16string& folder) {
      listed.push_back(folder);
      auto it = folders.find(folder);
      return it == folders.end() ? std::vector<folder_entry>{} : it->second;
    };
  }
};

TEST(pattern_matches, files_of_the_patterns_folder_in_order) {
  fake_folders fs;
  fs.folders[u""] = {{u"b.log"}, {u"sub.log", true}, {u"A.log"}, {u"notes.txt"}, {u"c.log"}};
  fs.folders[u"My Logs\\"] = {{u"x.log"}, {u"old", true}};
  fs.folders[u"C:"] = {{u"d.log"}};
  EXPECT_EQ((words16{u"A.log", u"b.log", u"c.log"}), pattern_matches(u"*.log", fs.listing()));
  EXPECT_EQ((words16{u"My Logs\\x.log"}), pattern_matches(u"My Logs\\*", fs.listing()));
  EXPECT_EQ((words16{u"C:d.log"}), pattern_matches(u"C:*.log", fs.listing()));
  EXPECT_EQ(words16{}, pattern_matches(u"sub.l?g", fs.listing()));  // a folder only
  EXPECT_EQ((words16{u"", u"My Logs\\", u"C:", u""}), fs.listed);
}

TEST(command_words_of, patterns_expand_wherever_they_stand) {
  fake_folders fs;
  fs.folders[u""] = {{u"b.log"}, {u"a.log"}, {u"sub.log", true}, {u"-x.log"}};
  fs.folders[u"My Logs\\"] = {{u"2.log"}, {u"1.log"}};
  lost_names names;
  const std::vector<std::string> words = command_words_of(
      u"korvanel.exe *.log \"My Logs\\*.log\" z*.log -f* /?  sub.log", fs.listing(), names);
  // Quotes change nothing; options are never patterns; a pattern that
  // matches no file is kept as typed.
  EXPECT_EQ((std::vector<std::string>{"-x.log", "a.log", "b.log", "My Logs\\1.log",
                                      "My Logs\\2.log", "z*.log", "-f*", "/?", "sub.log"}),
            words);
  EXPECT_TRUE(names.has_wildcard("z*.log"));
}

TEST(command_words_of, names_that_lost_characters_open_as_typed) {
  fake_folders fs;
  fs.folders[u""] = {{u"cafè.log"}, {u"café.log"}, {u"😀.log"}};
  lost_names names;
  const std::vector<std::string> words = command_words_of(
      u"k caf?.log naïve.log -pD:\\naïve\\ ログ.log 😀*", fs.listing(), names);
  const std::string apart("caf?.log\0" "1", 10);
  EXPECT_EQ((std::vector<std::string>{"caf?.log", apart, "na?ve.log", "-pD:\\na?ve\\", "ログ.log",
                                      "?.log"}),
            words);
  // "è" (U+00E8) before "é" (U+00E9).
  const std::u16string grave = u"cafè.log", acute = u"café.log", naive = u"naïve.log",
                       in_folder = u"D:\\naïve\\pelzo.dat", smile = u"😀.log";
  EXPECT_EQ(grave, names.system_name("caf?.log"));
  EXPECT_EQ(acute, names.system_name(apart));
  EXPECT_EQ(naive, names.system_name("na?ve.log"));
  EXPECT_FALSE(names.has_wildcard("na?ve.log"));
  EXPECT_EQ(in_folder, names.system_name("D:\\na?ve\\pelzo.dat"));
  EXPECT_EQ(smile, names.system_name("?.log"));
}

}  // namespace
