// Running a built program at a terminal, as a user would: a pseudo-terminal
// is its standard input, output and error and its controlling terminal, and
// the test plays the user at the other end.
//
// The test keeps the terminal's own side open for the whole run, so it can
// read the terminal's settings and the input the program left unread, before
// and after the program ends.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

class pty_process {
 public:
  // Opens a terminal with the system's default settings and keeps it idle
  // until start().
  pty_process();
  // Kills the program if it still runs.
  ~pty_process();
  pty_process(const pty_process&) = delete;
  pty_process& operator=(const pty_process&) = delete;

  // Starts `program` with `args` on the terminal, in the environment `env`
  // (NAME=value, the whole of it). With `stdout_path`, standard output goes
  // to that file instead. Throws std::runtime_error when it cannot.
  void start(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env, const std::string& stdout_path = "");

  // Types `bytes` at the terminal.
  void type(std::string_view bytes);

  // Reads the program's output until it holds `text` (searched from byte
  // `from` on), or `seconds` have passed. True when the text came.
  bool read_until(std::string_view text, int seconds, std::size_t from = 0);

  // Waits for the program to end, reading its output meanwhile. Its exit
  // status, 128 + the signal that ended it, or -1 when it has not ended
  // within `seconds`.
  int wait(int seconds);

  // Sends a signal to the program.
  void signal(int sig);

  // Closes the user's end, as when a terminal window is closed.
  void hang_up();

  // The terminal's settings at this moment.
  termios settings() const;

  // How many typed bytes wait in the terminal, unread by anyone.
  int unread_input() const;

  // Everything the program wrote so far (the terminal turns each "\n" into
  // "\r\n").
  const std::string& output() const { return output_; }

 private:
  // Reads what has come, waiting at most `ms` milliseconds for the first byte.
  void read_some(int ms);

  int master_ = -1;
  int slave_ = -1;
  int pid_ = -1;
  int status_ = -1;
  std::string output_;
};
