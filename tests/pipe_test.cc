// A run whose standard output is a pipe that its reader closes early, as
// `korvanel -f -w *.log | head -1` does, still finishes: it writes the same
// data file as a run whose output is read to the end, says nothing of the
// pipe and ends with its status, 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

constexpr int patience_seconds = 60;
// The output must go on well after the reader has gone: past the console's
// buffer and the pipe's.
constexpr std::size_t enough_output = 512 * 1024;

struct pipe_case {
  std::string name;
  std::string program;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  std::string data_file;
};

struct run_result {
  process_result proc;
  std::string data_file;
};

process_request request_in(const pipe_case& c, const scoped_temp_dir& dir) {
  for (const auto& [name, bytes] : c.files) write_file(dir.path() + "/" + name, bytes);
  process_request req;
  req.program = c.program;
  req.args = c.args;
  req.cwd = dir.path();
  req.env = {"PATH=/usr/bin:/bin"};
  req.timeout_seconds = patience_seconds;
  return req;
}

run_result to_file(const pipe_case& c, const std::string& out_path) {
  scoped_temp_dir dir;
  process_request req = request_in(c, dir);
  req.stdout_path = out_path;
  run_result r{run_process(req), {}};
  r.data_file = read_file(dir.path() + "/" + c.data_file);
  return r;
}

// Reads the pipe up to the end of its first line, or gives up after the
// patience; false when no line came.
bool read_first_line(int fd) {
  char c;
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, patience_seconds * 1000) <= 0) return false;
    if (::read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
  }
}

run_result to_closed_pipe(const pipe_case& c) {
  scoped_temp_dir dir;
  process_request req = request_in(c, dir);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  req.stdout_fd = ends[1];
  running_process running(req);
  ::close(ends[1]);
  EXPECT_TRUE(read_first_line(ends[0])) << "no first line came";
  ::close(ends[0]);
  run_result r{running.finish(), {}};
  r.data_file = read_file(dir.path() + "/" + c.data_file);
  return r;
}

pipe_case korvanel_case() {
  pipe_case c{"korvanel", KORVANEL_BIN, {}, {}, "korvanel.dat"};
  std::string log;
  char message[160];
  for (int i = 1; i <= 10000; ++i) {
    std::snprintf(message, sizeof message,
                  "%05d/00000 ABC%05d  handle%04d       t\r\n( 3) 1994/05/01 10:00\r\nx\r\n",
                  10000 + i, i % 500, i % 500);
    log += message;
  }
  c.files["forum.log"] = log;
  c.files["more.log"] = log;
  c.args = {"forum.log", "more.log", "-f", "-w"};
  return c;
}

pipe_case pelzo_case() {
  pipe_case c{"pelzo", PELZO_BIN, {}, {}, "pelzo.dat"};
  std::string log, ids;
  char line[160];
  for (int i = 0; i < 500; ++i) {
    std::snprintf(line, sizeof line, "ABC%05d\thandle%04d\r\n", i, i);
    ids += line;
  }
  for (int i = 1; i <= 10000; ++i) {
    std::snprintf(line, sizeof line, "%05d[94/05/01 21:34]  ABC%05d 0000 x\r\nbody\r\n",
                  i % 100000, i % 500);
    log += line;
  }
  c.files["id.lst"] = ids;
  c.files["home.log"] = log;
  c.files["more.log"] = log;
  c.args = {"-x", "-w", "home.log", "more.log"};
  return c;
}

TEST(closed_pipe, a_run_writes_its_data_file_as_to_dev_null) {
  for (const pipe_case& c : {korvanel_case(), pelzo_case()}) {
    SCOPED_TRACE(c.name);
    {
      scoped_temp_dir out;
      const run_result whole = to_file(c, out.path() + "/out");
      ASSERT_GE(read_file(out.path() + "/out").size(), enough_output)
          << "the output ends before the reader has gone";
    }
    const run_result read_all = to_file(c, "/dev/null");
    ASSERT_EQ(1, read_all.proc.status) << read_all.proc.err;
    ASSERT_FALSE(read_all.data_file.empty());

    const run_result closed = to_closed_pipe(c);
    EXPECT_FALSE(closed.proc.timed_out);
    EXPECT_EQ(1, closed.proc.status) << "128 + 13 is SIGPIPE";
    EXPECT_TRUE(read_all.data_file == closed.data_file)
        << "a data file of " << closed.data_file.size() << " bytes, not the "
        << read_all.data_file.size() << " of the run read to the end";
    // The same words as the run read to the end: none about the pipe.
    EXPECT_EQ(read_all.proc.err, closed.proc.err);
  }
}

}  // namespace
