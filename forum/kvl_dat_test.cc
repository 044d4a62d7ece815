#include "forum/kvl_dat.h"

#include <gtest/gtest.h>

#include "common/system/platform.h"
#include "common/records/run_end.h"
#include "tests/support/process.h"
#include "tests/support/replace_faults.h"

namespace {

TEST(make_path, adds_a_backslash_unless_the_last_character_is_one) {
  struct {
    std::string_view dat_path, want;
  } cases[] = {
      {"", "korvanel.dat"},
      {"C:\\DATA", "C:\\DATA\\korvanel.dat"},
      {"C:\\DATA\\", "C:\\DATA\\korvanel.dat"},
      {"data/", "data/\\korvanel.dat"},
      // ソ and 表 end in the byte 0x5C, which is no backslash there.
      {"データソ", "データソ\\korvanel.dat"},
      {"成績表", "成績表\\korvanel.dat"},
      {"データソ\\", "データソ\\korvanel.dat"},
  };
  for (const auto& c : cases) {
    console con = console::memory();
    korvanel_run r(con);
    r.opt.dat_path = std::string(c.dat_path);
    EXPECT_EQ(c.want, make_path(r)) << c.dat_path;
  }
}

struct kvl_dat_file : testing::Test {
  scoped_temp_dir dir;

  void TearDown() override { os::fail_replace_at(os::replace_step::none); }
};

TEST_F(kvl_dat_file, a_write_that_fails_at_any_step_keeps_the_old_file) {
  const std::string old_file =
      ";old comment\r\n"
      "00001,ABC00001,handle01,767826000,003,00099,001\r\n"
      "00002,ABC00002,\x7F,767826000,003,00098,001\r\n";
  const std::string path = dir.path() + "/korvanel.dat";
  const std::string shown = dir.path() + "\\korvanel.dat";
  const std::vector<std::string> names = {"korvanel.dat", "korvanel.dat.lock"};
  for (const auto& s : replace_faults) {
    write_file(path, old_file);
    console con = console::memory();
    korvanel_run r(con);
    r.opt.dat_path = dir.path();
    r.opt.write = 1;
    os::fail_replace_at(s.step);
    int status = run_program(con, [&] {
      ASSERT_EQ(2, read_dat(r));
      r.tally.po_tab.push_back({12347, "ABC00003", "new", 767830000, 0, 5, 0});
      kvldat_out(r);
    });
    os::fail_replace_at(os::replace_step::none);
    EXPECT_EQ(1, status) << s.name;
    EXPECT_EQ("  --- Can't open " + shown + " !! in putdatkvl()\n", con.err_text()) << s.name;
    EXPECT_EQ(old_file, read_file(path)) << s.name;
    // The run held the lock, so its temporary file had the fixed name; it is
    // gone as well.
    EXPECT_EQ(names, dir_names(dir.path())) << s.name;
  }

  // The same run without a fault replaces the file.
  console con = console::memory();
  korvanel_run r(con);
  r.opt.dat_path = dir.path();
  r.opt.write = 1;
  run_program(con, [&] {
    read_dat(r);
    r.tally.po_tab.push_back({12347, "ABC00003", "new", 767830000, 0, 5, 0});
    kvldat_out(r);
  });
  EXPECT_EQ("", con.err_text());
  EXPECT_EQ(
      "00001,ABC00001,handle01,767826000,003,00099,001\r\n"
      "00002,ABC00002,\x7F,767826000,003,00098,001\r\n"
      "12347,ABC00003,new,767830000,000,00005,000\r\n",
      read_file(path));
  EXPECT_EQ(names, dir_names(dir.path()));
}

}  // namespace
