#include "homeparty/id_list.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>

#include "common/records/run_end.h"
#include "common/system/platform.h"
#include "tests/support/process.h"
#include "tests/support/memory_system.h"

namespace {

TEST(id_line, entry_lines) {
  struct {
    std::string_view line;
    std::string id, handle;
  } cases[] = {
      {"ABC01234\tタロウ\n", "ABC01234", "タロウ"},
      {"ABC01234 タロウ\n", "ABC01234", "タロウ"},  // byte 8 becomes the tab
      {"ABC01234\t \t タロウ ハナコ\tx\n", "ABC01234", "タロウ"},
      {"ABC01234\tタロウ", "ABC01234", "タロウ"},  // the last line, no newline
      {"abc01234\tx\n", "abc01234", "x"},
      {"ABC0\tWXYZ\n", "ABC0", "WXY"},  // an earlier tab ends the ID; byte 8 is still cut
      {"AB 01234\tx\n", "AB 01234", "x"},
      // Written without a separator, the handle loses its first byte.
      {"ABC01234タロウ\n", "ABC01234", std::string("タロウ").substr(1)},
      {"ABC01234\n", "ABC01234", ""},
      {"ABC01234\t \n", "ABC01234", ""},
      // Lines shorter than nine bytes: the text before a tab or newline.
      {"ABC0123\n", "ABC0123", ""},
      {"ABC01234", "ABC01234", ""},
      {"AB\t0x\n", "AB", ""},
      {"ABC0", "ABC0", ""},
      // Handles are cut at 16 bytes, never inside a character.
      {"ABC01234\tあいうえおかきくけ\n", "ABC01234", "あいうえおかきく"},
      {"ABC01234\taあいうえおかきくけ\n", "ABC01234", "aあいうえおかき"},
      {"ABC01234\t0123456789abcdefgh\n", "ABC01234", "0123456789abcdef"},
  };
  for (const auto& c : cases) {
    id_entry e{"old", "old"};
    ASSERT_TRUE(id_line(c.line, e)) << c.line;
    EXPECT_EQ(c.id, e.id) << c.line;
    EXPECT_EQ(c.handle, e.handle) << c.line;
  }
}

TEST(id_line, other_lines_are_skipped) {
  const std::string_view lines[] = {
      "",           "\n",        "ABC",          "1BC01234\tx\n", " ABC01234\tx\n",
      "ABCD1234\tx\n", "タロウ\tx\n", "; ABC01234\n", "\tABC01234\n",   "ｱBC01234\tx\n",
  };
  for (auto line : lines) {
    id_entry e;
    EXPECT_FALSE(id_line(line, e)) << line;
  }
}

struct id_list_file : testing::Test {
  console con = console::memory();
  memory_system sys;
  pelzo_run r{con, sys};

  // Puts `text` in dir/id.lst and loads it through -p.
  int load(const std::string& text) {
    sys.put_directory("dir");
    sys.put(os::native_path("dir\\id.lst"), text);
    r.dat_path = "dir\\";
    return read_id(r, "/nowhere/pelzo");
  }
};

TEST_F(id_list_file, find_handle_is_exact_and_takes_the_first) {
  ASSERT_EQ(3, load("ABC01234\tタロウ\r\nabc01234\tちいさい\r\n; x\r\nABC01234\tニセ\r\n"));
  EXPECT_EQ("タロウ", find_handle(r, "ABC01234", 3));
  EXPECT_EQ("ちいさい", find_handle(r, "abc01234", 3));
  EXPECT_EQ("知らない人", find_handle(r, "ABC0123", 3));
  EXPECT_EQ("知らない人", find_handle(r, "ABC01234 ", 3));
  EXPECT_EQ("知らない人", find_handle(r, "abc01234", 1));  // only the entries in use
  EXPECT_EQ("", con.out_text());
  EXPECT_EQ("", con.err_text());
}

// The DOS list ended the run at a line after 800 entries; this one reads on.
TEST_F(id_list_file, holds_more_than_800_entries) {
  std::string text;
  for (int i = 0; i < 801; ++i) text += "ABC" + std::to_string(10000 + i) + "\th" + std::to_string(i) + "\r\n";
  EXPECT_EQ(802, load(text + "\r\n; more\r\nABC10000\tsecond\r\n"));
  EXPECT_EQ("h799", find_handle(r, "ABC10799", 802));
  EXPECT_EQ("h800", find_handle(r, "ABC10800", 802));
  EXPECT_EQ("h0", find_handle(r, "ABC10000", 802));  // the first of an ID given twice
  EXPECT_EQ("second", r.id_list[801].handle);
  EXPECT_EQ("", con.err_text());
}

TEST_F(id_list_file, the_path_is_shown_as_built) {
  struct {
    std::string dat_path, program, shown;
  } cases[] = {
      {"C:\\DATA\\", "/usr/bin/pelzo", "C:\\DATA\\id.lst"},
      {"\\", "/usr/bin/pelzo", "\\id.lst"},
      {"", "/usr/local/bin/pelzo", "/usr/local/bin\\id.lst"},
      {"", "C:\\TOOLS\\PELZO.EXE", "C:\\TOOLS\\id.lst"},
      {"", "pelzo", "pelzo\\id.lst"},  // no separator: appended to the whole path
      // The folder ends at a backslash character, not at the 0x5C of ソ or 表.
      {"", "C:\\ソフト\\表.EXE", "C:\\ソフト\\id.lst"},
      {"", "C:\\データソ\\PELZO.EXE", "C:\\データソ\\id.lst"},
      {"", "/opt/データソ/pelzo", "/opt/データソ\\id.lst"},
  };
  for (const auto& c : cases) {
    console mem = console::memory();
    pelzo_run run(mem, sys);  // no id.lst anywhere
    run.opt_each = 1;
    run.dat_path = c.dat_path;
    EXPECT_THROW(read_id(run, c.program), run_end) << c.program;
    EXPECT_EQ("dat_path=[" + c.shown + "]\n", mem.out_text()) << c.program;
    EXPECT_EQ("  --- id.lst を見つけられないのですが....(･･;) (" + os::error_text(ENOENT) + ")\n",
              mem.err_text())
        << c.program;
  }
}

TEST_F(id_list_file, the_program_directory_comes_last) {
  sys.put_directory("bin");
  sys.put(os::native_path("bin\\id.lst"), "ABC01234\tそば\n");
  EXPECT_EQ(1, read_id(r, "bin/pelzo"));
  EXPECT_EQ("そば", find_handle(r, "ABC01234", 1));

  sys.put("id.lst", "ABC01234\tここ\n");
  EXPECT_EQ(1, read_id(r, "bin/pelzo"));
  EXPECT_EQ("ここ", find_handle(r, "ABC01234", 1));
}

}  // namespace
