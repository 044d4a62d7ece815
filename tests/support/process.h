// Running a built program the way a user would: in a directory of its own,
// with a chosen environment and standard input, its output caught whole.
//
// The texts of a request are what the system takes: bytes on POSIX systems,
// UTF-8 on Windows, where they become the UTF-16 command line, environment
// and paths. process_posix.cc and process_win32.cc hold the two, process.cc
// what they share.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct process_result {
  int status = -1;  // exit status, or 128 + signal number
  bool timed_out = false;
  std::string out;
  std::string err;
  double wall_seconds = 0;
  long max_rss_kib = 0;  // peak resident memory of the program
  double cpu_seconds = 0;  // user and system time of all its threads
};

struct process_request {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::string> env;  // NAME=value, the whole environment
  std::string stdin_path;        // empty: /dev/null (NUL on Windows)
  int stdin_fd = -1;             // an open descriptor shared as standard input; overrides stdin_path
  long file_size_limit = -1;     // bytes, for RLIMIT_FSIZE; -1: none; POSIX only
  int timeout_seconds = 60;      // 0: wait as long as it takes
  long kill_after_us = -1;       // signal this long after the start, if still running; -1: never
  int kill_signal = 9;           // the signal kill_after_us sends, SIGKILL; Windows terminates
  std::string stdout_path;       // empty: caught in the result
  int stdout_fd = -1;            // an open descriptor given as standard output; overrides
                                 // stdout_path; POSIX only
  std::string stderr_path;       // empty: caught in the result
  bool native = false;           // a program of the machine itself (/bin/sh): never emulated
};

process_result run_process(const process_request& req);

// The words that start a built program: its path, after the emulator's
// words in a build for another processor (qemu-user); a `native` program's
// path alone.
std::vector<std::string> program_command(const std::string& program, bool native = false);

// A program started and not yet waited for, so that several run at once.
class running_process {
 public:
  explicit running_process(const process_request& req);
  ~running_process();  // kills the program if it was not waited for
  running_process(const running_process&) = delete;
  running_process& operator=(const running_process&) = delete;

  // Waits for the end as run_process does and gives what it did.
  process_result finish();

 private:
  struct state;
  std::unique_ptr<state> s_;
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class scoped_temp_dir {
 public:
  scoped_temp_dir();
  ~scoped_temp_dir();
  scoped_temp_dir(const scoped_temp_dir&) = delete;
  scoped_temp_dir& operator=(const scoped_temp_dir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets a variable of this process's environment, or removes it when `value`
// is null, until restore() or the end of the object.
class scoped_env {
 public:
  scoped_env(const char* name, const char* value);
  ~scoped_env() { restore(); }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;
  void restore();

 private:
  static void set(const char* name, const char* value);

  std::string name_;
  std::string old_;
  bool had_ = false;
  bool restored_ = false;
};

// Makes `dir` the working directory until the object goes, for code that
// reads and writes files of fixed names in the current directory.
class scoped_chdir {
 public:
  explicit scoped_chdir(const std::string& dir);
  ~scoped_chdir();
  scoped_chdir(const scoped_chdir&) = delete;
  scoped_chdir& operator=(const scoped_chdir&) = delete;

 private:
  std::string old_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> dir_names(const std::string& dir);
