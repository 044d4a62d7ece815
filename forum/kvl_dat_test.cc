#include "forum/kvl_dat.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/system/platform.h"
#include "common/records/run_end.h"
#include "tests/support/memory_system.h"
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
    memory_system sys;
    korvanel_run r(con, sys);
    r.opt.dat_path = std::string(c.dat_path);
    EXPECT_EQ(c.want, make_path(r)) << c.dat_path;
  }
}

const std::string old_file =
    ";old comment\r\n"
    "00001,ABC00001,handle01,767826000,003,00099,001\r\n"
    "00002,ABC00002,\x7F,767826000,003,00098,001\r\n";

// A -w run in the -p directory "data": it loads the file, gains a poster
// and writes it back.
int load_and_write(memory_system& sys, console& con) {
  korvanel_run r(con, sys);
  r.opt.dat_path = "data";
  r.opt.write = 1;
  return run_program(con, [&] {
    ASSERT_EQ(2, read_dat(r));
    r.tally.po_tab.push_back({12347, "ABC00003", "new", 767830000, 0, 5, 0});
    kvldat_out(r);
  });
}

// The data file's path as the system sees it.
const std::string dat = os::native_path("data\\korvanel.dat");

TEST(kvl_dat_file, a_write_that_fails_at_any_step_keeps_the_old_file) {
  const std::vector<std::string> names = {"data/", dat, dat + ".lock"};
  for (const auto& s : replace_faults) {
    memory_system sys;
    sys.put_directory("data");
    sys.put(dat, old_file);
    sys.fail_replace(s.step, ENOSPC);
    console con = console::memory();
    EXPECT_EQ(1, load_and_write(sys, con)) << s.name;
    EXPECT_EQ("  --- Can't open data\\korvanel.dat !! in putdatkvl() (" + os::error_text(ENOSPC) +
                  ")\n",
              con.err_text())
        << s.name;
    EXPECT_EQ(old_file, sys.contents(dat)) << s.name;
    // The run held the lock, so its temporary file had the fixed name; it is
    // gone as well.
    EXPECT_EQ(names, sys.names()) << s.name;
  }

  // The same run without a fault replaces the file.
  memory_system sys;
  sys.put_directory("data");
  sys.put(dat, old_file);
  console con = console::memory();
  load_and_write(sys, con);
  EXPECT_EQ("", con.err_text());
  EXPECT_EQ(
      "00001,ABC00001,handle01,767826000,003,00099,001\r\n"
      "00002,ABC00002,\x7F,767826000,003,00098,001\r\n"
      "12347,ABC00003,new,767830000,000,00005,000\r\n",
      sys.contents(dat));
  EXPECT_EQ(names, sys.names());
}

}  // namespace
