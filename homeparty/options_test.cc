#include "homeparty/options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/records/run_end.h"
#include "tests/support/process.h"

namespace {

TEST(add_backslash, appends_one_unless_the_last_character_is_one) {
  struct {
    std::string_view path, want;
  } cases[] = {
      {"C:\\DATA", "C:\\DATA\\"},
      {"C:\\DATA\\", "C:\\DATA\\"},
      {"", "\\"},
      {"data/", "data/\\"},
      {"ＤＡＴＡ", "ＤＡＴＡ\\"},
      {"表", "表\\"},  // 表 is 0x95 0x5C: its second byte is no backslash
      {"データソ", "データソ\\"},
      {"データソ\\", "データソ\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, add_backslash(c.path)) << c.path;
}

struct args : testing::Test {
  console con = console::memory();
  pelzo_run r{con};
  scoped_temp_dir dir;
  scoped_chdir here{dir.path()};

  std::string help() {
    console mem = console::memory();
    pelzo_run other(mem);
    EXPECT_THROW(show_help(other), run_end);
    return mem.err_text();
  }
};

TEST_F(args, options_take_their_second_character) {
  EXPECT_EQ(0u, check_arg(r, "-write", 0));
  EXPECT_EQ(1, r.opt_write);
  EXPECT_EQ(2u, check_arg(r, "/V", 2));
  EXPECT_EQ(1, r.opt_view);
  check_arg(r, "-Xtra", 0);
  EXPECT_EQ(1, r.opt_each);
  check_arg(r, "-pC:\\DATA", 0);
  EXPECT_EQ("C:\\DATA\\", r.dat_path);
  check_arg(r, "/Pother\\", 0);  // a later p replaces the earlier one
  EXPECT_EQ("other\\", r.dat_path);
  check_arg(r, "-p", 0);
  EXPECT_EQ("\\", r.dat_path);
  EXPECT_TRUE(r.log_name.empty());
}

TEST_F(args, words_that_show_the_help) {
  std::ofstream("a?.log");  // where names may hold a '?', one that exists is still refused
  write_file("-w", "");
  const char* words[] = {"-?", "/?", "-", "-q", "/1", "-ｗ", "missing.log", "", "a?.log", "*"};
  for (const char* w : words) {
    console mem = console::memory();
    pelzo_run run(mem);
    EXPECT_THROW(check_arg(run, w, 0), run_end) << w;
    EXPECT_EQ(help(), mem.err_text()) << w;
    EXPECT_TRUE(run.log_name.empty()) << w;
  }
}

TEST_F(args, log_names_must_exist) {
  write_file("a.log", "");
  write_file("-w", "");
  EXPECT_EQ(1u, check_arg(r, "a.log", 0));
  EXPECT_EQ(2u, check_arg(r, dir.path() + "/a.log", 1));  // a "/" word naming a file
  EXPECT_EQ(3u, check_arg(r, dir.path(), 2));            // or a directory
  EXPECT_EQ(3u, check_arg(r, "-w", 3));                  // "-" words are always options
  EXPECT_EQ((std::vector<std::string>{"a.log", dir.path() + "/a.log", dir.path()}), r.log_name);
  EXPECT_EQ(1, r.opt_write);
  EXPECT_EQ("", con.err_text());
}

}  // namespace
