#include "homeparty/pelzo_dat.h"

#include <gtest/gtest.h>
#include <cerrno>

#include "common/system/platform.h"
#include "common/records/run_end.h"
#include "tests/support/memory_system.h"
#include "tests/support/replace_faults.h"

namespace {

struct dat_file : testing::Test {
  console con = console::memory();
  memory_system sys;
  pelzo_run r{con, sys};
};

// No file loads nothing, without a word; a directory in its place ends the
// run with the reason, never passing for no records.
TEST_F(dat_file, no_file_reads_as_no_records_and_a_directory_ends_the_run) {
  EXPECT_EQ(0, read_dat(r));
  EXPECT_EQ("", con.err_text());
  sys.put_directory("pelzo.dat");
  EXPECT_THROW(read_dat(r), run_end);
  EXPECT_EQ("", con.out_text());
  EXPECT_EQ("  --- pelzo.dat を読み込めません(･･;) (" + os::error_text(EISDIR) + ")\n", con.err_text());
}

TEST_F(dat_file, line_kinds) {
  sys.put("pelzo.dat",
             ";;note\r\n"
             ";skipped\r\n"
             " 00001,ABC01234,blank,0,000,00100,000\r\n"
             "\r\n"
             " ;a blank, then a semicolon\r\n"
             "00123,ABC01234,タロウ,767828040,002,00015,001\r\n"
             "plain text\n"
             "00007,DEF05678\n"
             "00008,,,,GHI00001,ハナコ,5,,6,7,8,9,10\n"
             "65537,\x7F" "A\x7F" "2CB,\x7F,-1,-2,-3,-4");  // last line without line end
  ASSERT_EQ(5, read_dat(r));
  EXPECT_EQ("pelzo.dat==> ;note\npelzo.dat==> ;a blank, then a semicolon\n", con.out_text());
  EXPECT_EQ((po_rec{123, "ABC01234", "タロウ", 767828040, 2, 15, 1}), r.hp_tab[0]);
  EXPECT_EQ((po_rec{0, "", "", 0, 0, 0, 0}), r.hp_tab[1]);  // the text is its first field
  EXPECT_EQ((po_rec{7, "DEF05678", "", 0, 0, 0, 0}), r.hp_tab[2]);
  EXPECT_EQ((po_rec{8, "GHI00001", "ハナコ", 5, 6, 7, 8}), r.hp_tab[3]);
  EXPECT_EQ((po_rec{1, "A,B", "", -1, -2, -3, -4}), r.hp_tab[4]);
  EXPECT_EQ("", con.err_text());
}

// The DOS table ended the run at a line after 800 records; this one reads on.
TEST_F(dat_file, holds_more_than_800_records) {
  std::string text;
  for (int i = 0; i < 801; ++i) text += "00001,ID" + std::to_string(i) + ",h,0,000,00001,000\r\n";
  sys.put("pelzo.dat", text + "\r\n;;end\r\n00002,LAST,h,0,000,00001,000\r\n");
  ASSERT_EQ(802, read_dat(r));
  EXPECT_EQ("ID800", r.hp_tab[800].id);
  EXPECT_EQ("LAST", r.hp_tab[801].id);
  EXPECT_EQ("pelzo.dat==> ;end\n", con.out_text());
  EXPECT_EQ("", con.err_text());
}

TEST_F(dat_file, writes_every_record_and_reads_them_back) {
  r.hp_tab = {{123, "ABC01234", "タロウ", 767828040, 2, 15, 1},
              {5, "GHI00001", "", -1, 0, 0, 0},  // an empty handle
              {65535, "X,Y", "\x7Fz", 0, -5, -20, 3}};  // bytes the format cannot hold
  write_dat(r, 3);
  EXPECT_EQ(
      "00123,ABC01234,タロウ,767828040,002,00015,001\r\n"
      "00005,GHI00001,\x7F,-1,000,00000,000\r\n"
      "65535,\x7FX\x7F" "2CY,\x7F\x7F" "7Fz,0,-05,-0020,003\r\n",
      sys.contents("pelzo.dat"));
  pelzo_run back(con, sys);
  ASSERT_EQ(3, read_dat(back));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.hp_tab[i], back.hp_tab[i]) << i;

  write_dat(r, 0);
  EXPECT_EQ("", sys.contents("pelzo.dat"));
}

// Without -w the run holds no lock and writes through a temporary file of a
// name of its own, which goes as well.
TEST_F(dat_file, a_write_that_fails_at_any_step_keeps_the_old_file) {
  const std::string old_file = ";;note\r\n00001,ABC01234,h,0,000,00001,000\r\n";
  for (const auto& s : replace_faults) {
    memory_system disk;
    disk.put("pelzo.dat", old_file);
    disk.fail_replace(s.step, ENOSPC);
    console mem = console::memory();
    pelzo_run run(mem, disk);
    int status = run_program(mem, [&] {
      int n = read_dat(run);
      run.hp_record(static_cast<std::size_t>(n)) = {2, "DEF05678", "new", 0, 0, 1, 0};
      write_dat(run, n + 1);
    });
    EXPECT_EQ(1, status) << s.name;
    EXPECT_EQ("  --- Can't open pelzo.dat !! in write_dat() (" + os::error_text(ENOSPC) + ")\n",
              mem.err_text())
        << s.name;
    EXPECT_EQ(old_file, disk.contents("pelzo.dat")) << s.name;
    EXPECT_EQ(std::vector<std::string>{"pelzo.dat"}, disk.names()) << s.name;
  }
}

TEST_F(dat_file, sort_table_keeps_the_order_of_equal_totals) {
  int points[] = {3, 9, 3, -1, 9, 0, 3};
  for (int i = 0; i < 7; ++i) r.hp_record(i) = {static_cast<uint16_t>(i), "ID", "h", 0, 0, points[i], 0};
  sort_table(r, 6);  // the seventh record is not in use
  int want_sno[] = {1, 4, 0, 2, 5, 3, 6};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(want_sno[i], r.hp_tab[i].sno) << i;
}

}  // namespace
