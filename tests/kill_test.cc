// A run killed with SIGKILL while it rewrites its data file leaves the old
// file or the new one, whole, never a mix or a part: both programs load a
// large table, score one message and rewrite it with -w, and are killed at
// many moments from their start to a little after their end.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

struct kill_case {
  std::string program;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  std::string data_file;
};

// The data file after one run of `c` in a fresh directory, killed after
// `kill_after_us` unless that is -1; `seconds` gets the run's length and
// `leftovers` the names beside the given files.
std::string run_once(const kill_case& c, long kill_after_us, double* seconds,
                     std::size_t* leftovers) {
  scoped_temp_dir dir;
  for (const auto& [name, bytes] : c.files) write_file(dir.path() + "/" + name, bytes);
  process_request req;
  req.program = c.program;
  req.args = c.args;
  req.cwd = dir.path();
  req.env = {"PATH=/usr/bin:/bin"};
  req.kill_after_us = kill_after_us;
  process_result r = run_process(req);
  if (kill_after_us < 0) {
    EXPECT_EQ(1, r.status) << r.err;
  }
  if (seconds) *seconds = r.wall_seconds;
  if (leftovers) *leftovers = dir_names(dir.path()).size() - c.files.size();
  return read_file(dir.path() + "/" + c.data_file);
}

// A data file of `posters` records, ABC00001 to the last, by falling points.
std::string data_file(int posters) {
  std::string dat;
  char line[128];
  for (int i = 1; i <= posters; ++i) {
    std::snprintf(line, sizeof line, "%05d,ABC%05d,handle%04d,767826000,003,%05d,001\r\n", i, i, i,
                  2000 - i);
    dat += line;
  }
  return dat;
}

void kill_while_writing(const kill_case& c) {
  const std::string& old_file = c.files.at(c.data_file);
  double seconds = 0;
  const std::string new_file = run_once(c, -1, &seconds, nullptr);
  ASSERT_NE(old_file, new_file);
  ASSERT_EQ(old_file.size() / 2, new_file.size() / 2) << "the new table is as large";

  // Moments spread evenly from the start to a quarter past the end of an
  // unkilled run.
  constexpr int kills = 100;
  const long run_us = static_cast<long>(seconds * 1e6);
  int olds = 0, news = 0;
  std::size_t temps = 0;
  for (int i = 0; i < kills; ++i) {
    long at = run_us * 5 * i / (4 * kills);
    std::size_t left = 0;
    std::string got = run_once(c, at, nullptr, &left);
    if (got == old_file)
      ++olds;
    else if (got == new_file)
      ++news;
    else
      ADD_FAILURE() << "killed after " << at << " us: a data file of " << got.size()
                    << " bytes is neither the old nor the new one";
    temps += left;
  }
  // How the kills fell, for whoever reads the log: a killed run may leave
  // its temporary file, never a broken data file.
  std::printf("%s: %d kills left the old file, %d the new one; %zu temporary files left\n",
              c.data_file.c_str(), olds, news, temps);
}

TEST(killed_while_writing, korvanel_dat_of_1024_posters) {
  kill_case c;
  c.program = KORVANEL_BIN;
  c.files["korvanel.dat"] = data_file(1024);
  // ABC01024, last in the file, earns points and moves up.
  c.files["one.log"] =
      "12347/00000 ABC01024  handle1024       t\r\n"
      "( 3) 1994/05/01 10:00\r\n"
      "x\r\n";
  c.args = {"-w", "one.log"};
  c.data_file = "korvanel.dat";
  kill_while_writing(c);
}

TEST(killed_while_writing, pelzo_dat_of_800_posters) {
  kill_case c;
  c.program = PELZO_BIN;
  c.files["pelzo.dat"] = data_file(800);
  c.files["id.lst"] = "ABC00800\thandle0800\r\n";
  c.files["a.log"] = "00001[94/05/01 21:34]  ABC00800 0000 x\r\nbody\r\n";
  c.args = {"-w", "a.log"};
  c.data_file = "pelzo.dat";
  kill_while_writing(c);
}

}  // namespace
