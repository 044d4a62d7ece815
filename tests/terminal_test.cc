// korvanel's hit-any-key screen run as a user runs it: at a terminal, where it
// waits for a key and must leave the terminal as it found it, and off a
// terminal, where it must end at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <regex>

#include "tests/support/fixture_text.h"
#include "tests/support/process.h"
#include "tests/support/pty_process.h"

namespace {

constexpr int patience_seconds = 30;

std::string cp932(std::string_view utf8) { return fixture_to_cp932(utf8, ""); }

// The banner on standard error and the screen's head on standard output, as
// the terminal shows them.
std::string screen_start() {
  return cp932("\r\nコルバネルぃぃぃ KORVANEL.EXE Ver 2.20\r\n\r\n") +
         "\x1b[2J\x1b[24;30H\x1b[5m----  hit any key!! ----\r\n\x1b[0m";
}

// One whole frame: a position, a colour from 31 to 36, the text, white, the
// same position and the 18 blanks that erase the text.
const std::regex frame(
    "\x1b\\[(\\d+);(\\d+)H\x1b\\[3[1-6]mDabo\\.\\.\\.\\.\\.\\.\r\n\x1b\\[37m"
    "\x1b\\[\\1;\\2H {18}\r\n");
const std::string erase = "                  \r\n";

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::vector<std::string> dabo_words() { return {cp932("/ﾌﾟｷｭﾗﾝ"), "/Mirt"}; }

// The screen in CP932, whatever the locale of the shell that runs the tests.
const std::vector<std::string> plain_env = {"PATH=/usr/bin:/bin"};

// Every way the screen ends at a terminal: the run's status is 1 and the
// terminal has the settings it had before.
TEST(terminal, hit_any_key_restores_the_terminal_on_every_way_out) {
  struct {
    const char* name;
    std::function<void(pty_process&)> end;
  } ways[] = {
      {"a key", [](pty_process& t) { t.type("q"); }},
      {"^C typed", [](pty_process& t) { t.type("\x03"); }},
      {"SIGTERM", [](pty_process& t) { t.signal(SIGTERM); }},
      {"SIGPIPE, as from an output pipe closed", [](pty_process& t) { t.signal(SIGPIPE); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    pty_process t;
    const termios before = t.settings();
    ASSERT_TRUE(before.c_lflag & ICANON) << "a terminal starts in canonical mode";
    t.start(KORVANEL_BIN, dabo_words(), plain_env);

    ASSERT_TRUE(t.read_until(erase, patience_seconds)) << "no frame came: " << t.output();
    const termios during = t.settings();
    EXPECT_FALSE(during.c_lflag & ICANON) << "a key must count without Enter";
    EXPECT_FALSE(during.c_lflag & ECHO) << "a key must not be shown";

    way.end(t);
    EXPECT_EQ(1, t.wait(patience_seconds));
    EXPECT_TRUE(same_settings(before, t.settings())) << "the terminal was not restored";

    const std::string& out = t.output();
    ASSERT_TRUE(out.starts_with(screen_start())) << out;
    std::smatch m;
    std::string frames = out.substr(screen_start().size());
    ASSERT_TRUE(std::regex_search(frames, m, frame)) << frames;
    EXPECT_LT(std::stoi(m[1]), 23) << "row";
    EXPECT_LT(std::stoi(m[2]), 60) << "column";
  }
}

TEST(terminal, hit_any_key_consumes_the_key_unechoed_and_clears_the_screen) {
  pty_process t;
  t.start(KORVANEL_BIN, dabo_words(), plain_env);
  ASSERT_TRUE(t.read_until(erase, patience_seconds)) << "no frame came: " << t.output();
  t.type("q");
  EXPECT_EQ(1, t.wait(patience_seconds));
  EXPECT_TRUE(t.output().ends_with("\x1b[2J")) << t.output();
  EXPECT_EQ(std::string::npos, t.output().find('q')) << "the key was echoed";
  EXPECT_EQ(0, t.unread_input()) << "the key was left for the shell";
}

TEST(terminal, hit_any_key_takes_a_key_typed_before_it_started) {
  pty_process t;
  t.type("q");  // echoed by the terminal itself, which is still in canonical mode
  // The terminal takes typed bytes in a moment later; once the echo is out,
  // the key waits there for the program.
  ASSERT_TRUE(t.read_until("q", patience_seconds));
  t.start(KORVANEL_BIN, dabo_words(), plain_env);
  EXPECT_EQ(1, t.wait(patience_seconds));
  EXPECT_EQ("q" + screen_start() + "\x1b[2J", t.output());
  EXPECT_EQ(0, t.unread_input());
}

TEST(terminal, hit_any_key_ends_when_the_terminal_hangs_up) {
  pty_process t;
  t.start(KORVANEL_BIN, dabo_words(), plain_env);
  ASSERT_TRUE(t.read_until(erase, patience_seconds)) << "no frame came: " << t.output();
  t.hang_up();
  EXPECT_EQ(1, t.wait(patience_seconds));
}

// Off a terminal a byte waiting is the key: the screen ends at once and reads
// just that byte, leaving the rest of the input to whoever reads it next.
TEST(terminal, hit_any_key_off_a_terminal_reads_one_byte_and_ends) {
  scoped_temp_dir tmp;
  std::string input = tmp.path() + "/input";
  write_file(input, "ab");
  int fd = open(input.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);

  process_request req;
  req.program = KORVANEL_BIN;
  req.args = dabo_words();
  req.cwd = tmp.path();
  req.env = {"PATH=/usr/bin:/bin"};
  req.stdin_fd = fd;
  process_result r = run_process(req);
  off_t offset = lseek(fd, 0, SEEK_CUR);
  close(fd);

  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("\x1b[2J\x1b[24;30H\x1b[5m----  hit any key!! ----\n\x1b[0m\x1b[2J", r.out);
  EXPECT_EQ(1, offset) << "bytes read from standard input";
}

}  // namespace
