#include "common/system/console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/process.h"

namespace {

std::string utf8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

// Both streams follow the locale, a terminal, a pipe or a file alike;
// NIFTY_CHARSET decides over it. The locales are named as
// os::locale_charset() names them; Windows names CP932.
TEST(console, chooses_the_streams_character_set) {
  struct {
    const char* setting;
    const char* locale;
    charset want;
  } cases[] = {
      {nullptr, "UTF-8", charset::utf8},          {nullptr, "utf8", charset::utf8},
      {nullptr, "ANSI_X3.4-1968", charset::cp932}, {nullptr, "", charset::cp932},
      {nullptr, "EUC-JP", charset::cp932},         {nullptr, "CP932", charset::cp932},
      {"auto", "UTF-8", charset::utf8},            {"auto", "ANSI_X3.4-1968", charset::cp932},
      {"utf-8", "ANSI_X3.4-1968", charset::utf8},  {"UTF-8", "CP932", charset::utf8},
      {"utf8", "UTF-8", charset::utf8},            {"cp932", "UTF-8", charset::cp932},
      {"CP932", "UTF-8", charset::cp932},          {"sjis", "UTF-8", charset::utf8},
      {"sjis", "CP932", charset::cp932},           {"", "UTF-8", charset::utf8},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.want, stream_charset(k.setting, is_utf8_charset(k.locale)))
        << (k.setting ? k.setting : "unset") << " in " << k.locale;
  }
}

TEST(console, shows_names_typed_in_utf8_as_their_cp932_in_a_utf8_locale) {
  const console utf8_user = console::memory(true), other = console::memory(false);
  const std::string typed = utf8(u8"ログ.log");
  EXPECT_EQ("ログ.log", utf8_user.shown(typed));
  EXPECT_EQ(typed, other.shown(typed));
  const std::string lacking = utf8(u8"café.log");  // out of the macro, whose text is CP932
  EXPECT_EQ("caf\x81\xAC.log", utf8_user.shown(lacking));
  EXPECT_EQ("ﾛｸﾞ.log", utf8_user.shown("ﾛｸﾞ.log"));  // CP932 bytes, no UTF-8: as they are
  EXPECT_EQ("C:\\DATA", utf8_user.shown("C:\\DATA"));
}

// Standard error to a file for as long as the object lives.
class stderr_to {
 public:
  explicit stderr_to(const std::string& path)
      : saved_(dup(2)), file_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
    std::fflush(stderr);
    dup2(file_, 2);
  }
  ~stderr_to() {
    dup2(saved_, 2);
    close(saved_);
    close(file_);
  }

 private:
  int saved_, file_;
};

TEST(console, a_character_split_between_two_writes_comes_out_whole) {
  scoped_temp_dir dir;
  const std::string path = dir.path() + "/err";
  {
    scoped_env utf8_everywhere("NIFTY_CHARSET", "utf-8");
    stderr_to redirect(path);
    console c;
    c.err("x\x82");  // each written at once
    c.err("\xA0y");
    c.err("\x82");  // a lead byte that the run ends after
  }
  EXPECT_EQ(utf8(u8"xあy\uFFFD"), read_file(path));
}

}  // namespace
