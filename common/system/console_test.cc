#include "common/system/console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/process.h"

namespace {

std::string utf8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

TEST(console, chooses_each_streams_character_set) {
  struct {
    const char* setting;
    bool terminal, utf8_locale;
    charset want;
  } cases[] = {
      {nullptr, true, true, charset::utf8},    {nullptr, true, false, charset::cp932},
      {nullptr, false, true, charset::cp932},  {"auto", true, true, charset::utf8},
      {"auto", false, true, charset::cp932},   {"utf-8", false, false, charset::utf8},
      {"UTF-8", false, false, charset::utf8},  {"utf8", false, true, charset::utf8},
      {"cp932", true, true, charset::cp932},   {"CP932", true, true, charset::cp932},
      {"sjis", true, true, charset::utf8},     {"", false, true, charset::cp932},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.want, stream_charset(k.setting, k.terminal, k.utf8_locale))
        << (k.setting ? k.setting : "unset") << " " << k.terminal << " " << k.utf8_locale;
  }
  EXPECT_TRUE(is_utf8_charset("UTF-8"));
  EXPECT_TRUE(is_utf8_charset("utf8"));
  EXPECT_FALSE(is_utf8_charset("ANSI_X3.4-1968"));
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
