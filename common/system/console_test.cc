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

// What each stream gets of a name typed, for the two locales and the two
// character sets of the streams.
TEST(console, shows_names_as_typed) {
  const std::string kept_in_utf8 = utf8(u8"ログ😀𠮷〜.log");
  struct {
    const char* label;
    bool utf8_locale;
    charset streams;
    std::string typed, want;
  } cases[] = {
      {"UTF-8 to UTF-8: its own bytes", true, charset::utf8, kept_in_utf8, kept_in_utf8},
      {"UTF-8 to CP932: the CP932 form", true, charset::cp932, kept_in_utf8, "ログ〓〓～.log"},
      {"the tag after a NUL is left out", true, charset::utf8,
       std::string(utf8(u8"ログ.log")) + '\0' + "2", utf8(u8"ログ.log")},
      {"CP932 typed in a UTF-8 locale", true, charset::utf8, "ﾛｸﾞ.log", utf8(u8"ﾛｸﾞ.log")},
      {"a backslash", true, charset::utf8, utf8(u8"データ\\korvanel.dat"),
       utf8(u8"データ\\korvanel.dat")},
      {"another locale: CP932 bytes, converted", false, charset::utf8, "ﾛｸﾞ.log",
       utf8(u8"ﾛｸﾞ.log")},
      {"another locale: UTF-8 bytes read as CP932", false, charset::utf8, utf8(u8"ロ"),
       utf8(u8"繝ｭ")},
      {"another locale, CP932 streams: as typed", false, charset::cp932, kept_in_utf8,
       kept_in_utf8},
      {"a name that holds 0x1A", true, charset::utf8, utf8(u8"ロ\x1A{ロ\x1A}"),
       utf8(u8"ロ\x1A{ロ\x1A}")},
  };
  for (const auto& k : cases) {
    console c = console::memory(k.utf8_locale, k.streams);
    c.out(c.shown(k.typed));
    c.errf("[%s]\n", c.shown(k.typed).c_str());
    EXPECT_EQ(k.want, c.out_text()) << k.label;
    EXPECT_EQ("[" + k.want + "]\n", c.err_text()) << k.label;
  }
}

// Only a name shown passes unconverted: the program's own text around it,
// and text that merely looks like a mark or like UTF-8, is converted from
// CP932.
TEST(console, converts_all_but_the_names_shown) {
  console c = console::memory(true);
  const std::string name = c.shown(utf8(u8"é"));
  struct {
    const char* label;
    std::string text, want;
  } cases[] = {
      {"CP932 that reads as UTF-8 too", "ﾃｩ[" + name + "]ﾃｩ", utf8(u8"ﾃｩ[é]ﾃｩ")},
      {"two names", name + name, utf8(u8"éé")},
      {"an open without a close", "\x1A{ﾃｩ", utf8(u8"\x1A{ﾃｩ")},
      {"no UTF-8 inside", "\x1A{\x83\x41\x1A}", utf8(u8"\x1A{ア\x1A}")},
      {"an open before a name", "\x1A{" + name, utf8(u8"\x1A{é")},
      {"a lead byte ends before a name", "\x82" + name + "y", utf8(u8"\uFFFDéy")},
  };
  for (const auto& k : cases) {
    console m = console::memory(true);
    m.out(k.text);
    EXPECT_EQ(k.want, m.out_text()) << k.label;
  }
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

// Text made in the streams' character set on another thread goes out as
// the CP932 it was made from would have: behind the text written before,
// after a lead byte that text left waiting (U+FFFD), and before what
// follows; for CP932 streams, as it stands.
TEST(console, text_made_for_the_streams_goes_out_as_its_cp932_would) {
  for (const bool streams_utf8 : {true, false}) {
    SCOPED_TRACE(streams_utf8 ? "UTF-8" : "CP932");
    console made = console::memory(true, streams_utf8 ? charset::utf8 : charset::cp932);
    console plain = console::memory(true, streams_utf8 ? charset::utf8 : charset::cp932);
    const std::string lines[] = {" 1:\x82\xA0\n", " 2:\x82\xA2\n"};
    for (console* c : {&made, &plain}) c->out("head \x82");
    for (const std::string& line : lines) {
      // As a reading thread makes a line: converted whole for UTF-8 streams.
      char* const p = made.out_made_room(cp932_to_utf8::room_for(line.size()) + 4);
      std::size_t bytes = line.size();
      if (made.streams_in_utf8()) {
        cp932_to_utf8 conversion;
        bytes = conversion.convert_into(line, p);
        bytes += conversion.finish_into(p + bytes);
      } else {
        line.copy(p, bytes);
      }
      made.out_made_end(p + bytes);
      plain.out(line);
    }
    for (console* c : {&made, &plain}) c->out("tail\n");
    EXPECT_EQ(plain.out_text(), made.out_text());
    if (streams_utf8) {
      EXPECT_EQ(utf8(u8"head \uFFFD 1:あ\n 2:い\ntail\n"), made.out_text());
    }
  }
}

}  // namespace
