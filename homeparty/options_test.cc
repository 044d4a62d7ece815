#include "homeparty/options.h"

#include <gtest/gtest.h>

#include "common/records/run_end.h"
#include "common/system/platform.h"
#include "tests/support/memory_system.h"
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
  memory_system sys;
  pelzo_run r{con, sys};

  std::string help() {
    console mem = console::memory();
    pelzo_run other(mem, sys);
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
  sys.put("a?.log", "");  // where names may hold a '?', one that exists is still refused
  sys.put("-w", "");
  const char* words[] = {"-?", "/?", "-", "-q", "/1", "-ｗ", "missing.log", "", "a?.log", "*"};
  for (const char* w : words) {
    console mem = console::memory();
    pelzo_run run(mem, sys);
    EXPECT_THROW(check_arg(run, w, 0), run_end) << w;
    EXPECT_EQ(help(), mem.err_text()) << w;
    EXPECT_TRUE(run.log_name.empty()) << w;
  }
}

TEST_F(args, log_names_must_exist) {
  sys.put("a.log", "");
  sys.put("-w", "");
  // An absolute path: on Windows, where a "/" word is always an option, one
  // with a drive.
  const std::string logs = os::slash_starts_a_path() ? "/logs" : "C:\\logs";
  const std::string log = logs + (os::slash_starts_a_path() ? "/a.log" : "\\a.log");
  sys.put_directory(logs);
  sys.put(log, "");
  EXPECT_EQ(1u, check_arg(r, "a.log", 0));
  EXPECT_EQ(2u, check_arg(r, log, 1));   // a "/" word naming a file
  EXPECT_EQ(3u, check_arg(r, logs, 2));  // or a directory
  EXPECT_EQ(3u, check_arg(r, "-w", 3));  // "-" words are always options
  EXPECT_EQ((std::vector<std::string>{"a.log", log, logs}), r.log_name);
  EXPECT_EQ(1, r.opt_write);
  EXPECT_EQ("", con.err_text());
}

// Where a word beginning with "/" can be a path, one that holds a further
// "/" and names nothing is a log (which the log scan then fails to open), not
// the option of its second character; /p keeps its path. On Windows every
// "/" word is an option.
TEST_F(args, a_mistyped_path_is_a_log_name) {
  const bool paths = os::slash_starts_a_path();
  for (const char* w : {"/wrong/dir/hp.log", "/velvet/a.log", "/xmas/hp.log"}) {
    console mem = console::memory();
    pelzo_run run(mem, sys);
    EXPECT_EQ(paths ? 1u : 0u, check_arg(run, w, 0)) << w;
    EXPECT_EQ(paths ? std::vector<std::string>{w} : std::vector<std::string>{}, run.log_name) << w;
    EXPECT_EQ(!paths, run.opt_write || run.opt_view || run.opt_each) << w;
  }
  check_arg(r, "/p/home/me/scores", 0);
  EXPECT_EQ("/home/me/scores\\", r.dat_path);
  check_arg(r, "/P/data/", 0);
  EXPECT_EQ("/data/\\", r.dat_path);
  EXPECT_TRUE(r.log_name.empty());
  EXPECT_EQ("", con.err_text());
}

}  // namespace
