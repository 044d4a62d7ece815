// A named pipe among the logs of a run: the read-ahead of the logs to come
// must not open it (its writer would be ended by SIGPIPE, and the pipe's
// real open would wait for a writer for ever); it is opened once, at its
// turn, and reads as the same log in a regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int patience_seconds = 30;

// The run reads its first log from a pipe too, a large one whose writer
// keeps the pipe open a second after it, so that the run is still at its
// first log when the second one's writer writes: a read-ahead that opened
// and closed the second pipe would have left that writer without a reader.
TEST(read_ahead, a_named_pipe_among_the_logs_is_opened_once_at_its_turn) {
  const struct {
    const char* program;
    const char* first;
    const char* second;
  } runs[] = {
      {KORVANEL_BIN, "forum.log", "short.log"},
      {PELZO_BIN, "home.log", "home.log"},
  };
  for (const auto& run : runs) {
    scoped_temp_dir dir;
    const fs::path d = dir.path();
    // More than the first block of 256 KiB, which an open reads before it
    // returns (and the logs after it are read ahead).
    const std::string sample = read_file(fs::path(EXAMPLES_DIR) / run.first);
    std::string first;
    while (first.size() < 600 * 1024) first += sample;
    write_file(d / "first.log", first);
    fs::copy_file(fs::path(EXAMPLES_DIR) / run.second, d / "second.log");
    fs::copy_file(fs::path(EXAMPLES_DIR) / "id.lst", d / "id.lst");
    ASSERT_EQ(0, ::mkfifo((d / "a").c_str(), 0600));
    ASSERT_EQ(0, ::mkfifo((d / "b").c_str(), 0600));

    process_request writer;
    writer.program = "/bin/sh";
    writer.native = true;
    writer.cwd = dir.path();
    writer.env = {"PATH=/usr/bin:/bin"};
    writer.timeout_seconds = patience_seconds;
    writer.args = {"-c", "{ cat first.log; sleep 1; } > a"};
    running_process writing_a(writer);
    writer.args = {"-c", "cat second.log > b"};
    running_process writing_b(writer);

    process_request req;
    req.program = run.program;
    req.args = {"a", "b"};
    req.cwd = dir.path();
    req.env = {"PATH=/usr/bin:/bin"};
    req.timeout_seconds = patience_seconds;
    const process_result piped = run_process(req);
    const process_result wrote_a = writing_a.finish();
    const process_result wrote_b = writing_b.finish();
    EXPECT_FALSE(piped.timed_out) << run.program;
    EXPECT_EQ(0, wrote_a.status) << run.program;
    EXPECT_EQ(0, wrote_b.status) << run.program << ": the writer ended by signal "
                                 << wrote_b.status - 128;

    // The same run over regular files of the same names.
    scoped_temp_dir plain_dir;
    const fs::path e = plain_dir.path();
    fs::copy_file(d / "first.log", e / "a");
    fs::copy_file(d / "second.log", e / "b");
    fs::copy_file(d / "id.lst", e / "id.lst");
    req.cwd = plain_dir.path();
    const process_result plain = run_process(req);
    EXPECT_EQ(1, piped.status) << run.program;
    EXPECT_EQ(plain.out, piped.out) << run.program;
    EXPECT_EQ(plain.err, piped.err) << run.program;
  }
}

}  // namespace
