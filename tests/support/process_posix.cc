#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

scoped_temp_dir::scoped_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kvtest.XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

scoped_env::scoped_env(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old, had_ = true;
  set(name, value);
}

void scoped_env::set(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

struct running_process::state {
  process_request req;
  scoped_temp_dir io;
  std::string out_path, err_path;
  std::chrono::steady_clock::time_point start;
  pid_t pid = -1;
};

running_process::running_process(const process_request& req) : s_(std::make_unique<state>()) {
  s_->req = req;
  s_->out_path = req.stdout_path.empty() ? s_->io.path() + "/stdout" : req.stdout_path;
  s_->err_path = req.stderr_path.empty() ? s_->io.path() + "/stderr" : req.stderr_path;

  const std::vector<std::string> command = program_command(req.program, req.native);
  std::vector<char*> argv;
  for (const auto& w : command) argv.push_back(const_cast<char*>(w.c_str()));
  for (const auto& a : req.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : req.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string& out_path = s_->out_path;
  const std::string& err_path = s_->err_path;

  s_->start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = req.stdin_fd >= 0
                 ? req.stdin_fd
                 : open(req.stdin_path.empty() ? "/dev/null" : req.stdin_path.c_str(), O_RDONLY);
    int out = req.stdout_fd >= 0 ? req.stdout_fd : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(req.cwd.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (req.file_size_limit >= 0) {
      struct rlimit lim = {static_cast<rlim_t>(req.file_size_limit),
                           static_cast<rlim_t>(req.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &lim);
      signal(SIGXFSZ, SIG_IGN);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  s_->pid = pid;
}

running_process::~running_process() {
  if (s_ && s_->pid > 0) {
    kill(s_->pid, SIGKILL);
    int wstatus;
    while (waitpid(s_->pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
  }
}

process_result running_process::finish() {
  const process_request& req = s_->req;
  const pid_t pid = s_->pid;
  const auto start = s_->start;
  process_result result;
  int wstatus = 0;
  struct rusage usage {};
  if (req.kill_after_us >= 0) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(req.kill_after_us));
    kill(pid, req.kill_signal);  // a program that has ended already is a zombie and ignores it
    while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
    }
  } else if (req.timeout_seconds <= 0) {
    while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
    }
  } else {
    auto deadline = start + std::chrono::seconds(req.timeout_seconds);
    for (;;) {
      pid_t done = wait4(pid, &wstatus, WNOHANG, &usage);
      if (done == pid) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        wait4(pid, &wstatus, 0, &usage);
        result.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  s_->pid = -1;
  result.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.max_rss_kib = usage.ru_maxrss;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  result.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.status = 128 + WTERMSIG(wstatus);
  if (req.stdout_path.empty() && req.stdout_fd < 0) result.out = read_file(s_->out_path);
  if (req.stderr_path.empty()) result.err = read_file(s_->err_path);
  return result;
}
