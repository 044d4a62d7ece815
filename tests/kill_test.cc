// A run killed while it rewrites its data file leaves the old file or the
// new one, whole, never a mix or a part: both programs load a large table,
// score one message and rewrite it with -w, and are killed at many moments
// from their start to a little after their end. A run killed with SIGKILL may
// leave its temporary file, which the next -w run removes; one ended by
// SIGTERM removes it itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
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
  // When not 0, the data file lies in folders under the run's directory,
  // named by -p, so deep that its lock file's absolute name is this many
  // bytes long and its temporary file's one byte less.
  std::size_t lock_name_bytes = 0;
};

// The folder of the data file in the run's directory `dir`, made when it is
// a deep one; its first folder is `top`.
std::string data_dir(const kill_case& c, const std::string& dir, std::string* top = nullptr) {
  if (c.lock_name_bytes == 0) return dir;
  const std::size_t tail = 1 + c.data_file.size() + std::string(".lock").size();
  std::string path = dir;
  for (int i = 0; path.size() + 1 + 200 + tail < c.lock_name_bytes; ++i) {
    char folder[256];
    std::snprintf(folder, sizeof folder, "d%0199d", i);
    path += '/';
    path += folder;
  }
  path += '/';
  path.append(c.lock_name_bytes - tail - path.size(), 'e');
  std::filesystem::create_directories(path);
  if (top) *top = path.substr(dir.size() + 1, path.find('/', dir.size() + 1) - dir.size() - 1);
  return path;
}

// Names in `dir` and in the data file's folder that are neither given files,
// the data file's folders nor the lock file: what a killed run left behind.
std::size_t leftovers(const kill_case& c, const std::string& dir) {
  std::string top;
  const std::string data = data_dir(c, dir, &top);
  std::size_t n = 0;
  for (const std::string& name : dir_names(dir))
    if (!c.files.count(name) && name != c.data_file + ".lock" && name != top) ++n;
  if (data != dir)
    for (const std::string& name : dir_names(data))
      if (name != c.data_file && name != c.data_file + ".lock") ++n;
  return n;
}

struct one_run {
  std::string data_file;  // as the run left it
  int status = 0;
  double seconds = 0;
  std::size_t left = 0;  // leftovers after it
  std::size_t left_after_next = 0;  // after one more, unkilled run, when it left any
};

// One run of `c` in a fresh directory, sent `signal` after `kill_after_us`
// unless that is -1.
one_run run_once(const kill_case& c, long kill_after_us, int signal = SIGKILL) {
  scoped_temp_dir dir;
  const std::string data = data_dir(c, dir.path());
  for (const auto& [name, bytes] : c.files)
    write_file((name == c.data_file ? data : dir.path()) + "/" + name, bytes);
  process_request req;
  req.program = c.program;
  req.args = c.args;
  if (data != dir.path()) req.args.push_back("-p" + data);
  req.cwd = dir.path();
  req.env = {"PATH=/usr/bin:/bin"};
  req.kill_after_us = kill_after_us;
  req.kill_signal = signal;
  process_result r = run_process(req);
  if (kill_after_us < 0) {
    EXPECT_EQ(1, r.status) << r.err;
  }
  one_run got;
  got.data_file = read_file(data + "/" + c.data_file);
  got.status = r.status;
  got.seconds = r.wall_seconds;
  got.left = leftovers(c, dir.path());
  if (got.left > 0) {
    req.kill_after_us = -1;
    run_process(req);
    got.left_after_next = leftovers(c, dir.path());
  }
  return got;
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

// A kill that fell while the temporary file existed, between its creation
// and its rename: with SIGKILL the file is left behind (the next run removes
// it); with SIGTERM the run's handler removed it and ended the run with its
// status, 1, leaving the old file. (The handler is in place a moment before
// the file is made; a SIGTERM in that moment counts too.)
bool fell_while_writing(const one_run& got, const std::string& old_file, int signal) {
  if (signal == SIGKILL) return got.left > 0;
  return got.status == 1 && got.data_file == old_file;
}

void kill_while_writing(const kill_case& c, int signal) {
  const std::string& old_file = c.files.at(c.data_file);
  const one_run whole = run_once(c, -1);
  const std::string& new_file = whole.data_file;
  ASSERT_NE(old_file, new_file);
  ASSERT_EQ(old_file.size() / 2, new_file.size() / 2) << "the new table is as large";
  ASSERT_EQ(0u, whole.left);

  int olds = 0, news = 0, in_window = 0, kills = 0;
  long last_old = -1, first_new = -1;  // the latest kill that left the old file, the first the new
  auto kill_at = [&](long at) {
    one_run got = run_once(c, at, signal);
    ++kills;
    if (got.data_file == old_file) {
      ++olds;
      last_old = std::max(last_old, at);
    } else if (got.data_file == new_file) {
      ++news;
      if (first_new < 0 || at < first_new) first_new = at;
    } else {
      ADD_FAILURE() << "killed after " << at << " us: a data file of " << got.data_file.size()
                    << " bytes is neither the old nor the new one";
    }
    if (fell_while_writing(got, old_file, signal)) ++in_window;
    if (signal != SIGKILL) {
      EXPECT_EQ(0u, got.left) << "killed after " << at << " us: the temporary file is left";
    }
    EXPECT_EQ(0u, got.left_after_next) << "killed after " << at
                                       << " us: the next run leaves the temporary file";
  };

  // Moments spread evenly from the start to a quarter past the end of an
  // unkilled run.
  constexpr int spread = 100;
  const long run_us = static_cast<long>(whole.seconds * 1e6);
  for (int i = 0; i < spread; ++i) kill_at(run_us * 5 * i / (4 * spread));
  // The file is written just before the moment the new file appears: while
  // too few kills fell there, kill again around that moment, in finer steps
  // each round, as a machine's timing moves it from one run to the next.
  constexpr int wanted = 3, rounds = 4, per_round = 50;
  for (int round = 0; round < rounds && in_window < wanted && last_old >= 0 && first_new >= 0;
       ++round) {
    const long from = std::max(0L, std::min(last_old, first_new) - run_us / 20);
    const long to = std::max(last_old, first_new) + run_us / 20;
    for (int i = 0; i < per_round && in_window < wanted; ++i)
      kill_at(from + (to - from) * i / per_round);
  }
  // How the kills fell, for whoever reads the log.
  std::printf("%s, %s: of %d kills %d left the old file, %d the new one; %d fell while the "
              "temporary file existed\n",
              c.data_file.c_str(), signal == SIGKILL ? "SIGKILL" : "SIGTERM", kills, olds, news,
              in_window);
  EXPECT_GT(olds, 0) << "no kill fell before the file was replaced";
  EXPECT_GT(news, 0) << "no kill fell after the file was replaced";
  EXPECT_GT(in_window, 0) << "no kill fell between the creation and the rename of the temporary "
                             "file: the test did not reach what it guards";
}

kill_case korvanel_case() {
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
  return c;
}

kill_case pelzo_case() {
  kill_case c;
  c.program = PELZO_BIN;
  c.files["pelzo.dat"] = data_file(800);
  c.files["id.lst"] = "ABC00800\thandle0800\r\n";
  c.files["a.log"] = "00001[94/05/01 21:34]  ABC00800 0000 x\r\nbody\r\n";
  c.args = {"-w", "a.log"};
  c.data_file = "pelzo.dat";
  return c;
}

// The longest name a POSIX system takes (PATH_MAX, 4096 bytes with the
// closing NUL, on Linux): the handler keeps the temporary file's name whole,
// whatever its length.
kill_case korvanel_under_a_long_name() {
  kill_case c = korvanel_case();
  c.lock_name_bytes = 4095;
  return c;
}

TEST(killed_while_writing, korvanel_dat_of_1024_posters) { kill_while_writing(korvanel_case(), SIGKILL); }
TEST(killed_while_writing, pelzo_dat_of_800_posters) { kill_while_writing(pelzo_case(), SIGKILL); }
TEST(ended_while_writing, korvanel_dat_of_1024_posters) { kill_while_writing(korvanel_case(), SIGTERM); }
TEST(ended_while_writing, pelzo_dat_of_800_posters) { kill_while_writing(pelzo_case(), SIGTERM); }
TEST(ended_while_writing, korvanel_dat_whose_temporary_name_is_4094_bytes) {
  kill_while_writing(korvanel_under_a_long_name(), SIGTERM);
}

}  // namespace
