#include "tests/support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "tests/support/process.h"

namespace {

using steady = std::chrono::steady_clock;

int status_of(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

}  // namespace

pty_process::pty_process() {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

pty_process::~pty_process() {
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void pty_process::start(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& stdout_path) {
  const std::vector<std::string> command = program_command(program);
  std::vector<char*> argv;
  for (const auto& w : command) argv.push_back(const_cast<char*>(w.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A session of its own with the terminal as its controlling terminal,
    // so that ^C at the terminal reaches it as a shell's job would.
    if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(127);
    int out = stdout_path.empty() ? slave_ : open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(127);
    dup2(slave_, 0);
    dup2(out, 1);
    dup2(slave_, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
}

void pty_process::type(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot type at the terminal");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void pty_process::read_some(int ms) {
  if (master_ < 0) return;
  struct pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
}

bool pty_process::read_until(std::string_view text, int seconds, std::size_t from) {
  auto deadline = steady::now() + std::chrono::seconds(seconds);
  while (output_.find(text, from) == std::string::npos) {
    if (steady::now() > deadline) return false;
    read_some(20);
  }
  return true;
}

int pty_process::wait(int seconds) {
  if (status_ >= 0) return status_;
  auto deadline = steady::now() + std::chrono::seconds(seconds);
  for (;;) {
    int wstatus = 0;
    if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
      status_ = status_of(wstatus);
      break;
    }
    if (steady::now() > deadline) return -1;
    read_some(20);
  }
  // What the program wrote last is still in the terminal.
  for (std::size_t before = ~std::size_t{0}; before != output_.size();) {
    before = output_.size();
    read_some(0);
  }
  return status_;
}

void pty_process::signal(int sig) { kill(pid_, sig); }

void pty_process::hang_up() {
  close(master_);
  master_ = -1;
}

termios pty_process::settings() const {
  termios t{};
  if (tcgetattr(slave_, &t) != 0) throw std::runtime_error("tcgetattr failed");
  return t;
}

int pty_process::unread_input() const {
  int n = 0;
  if (ioctl(slave_, FIONREAD, &n) != 0) throw std::runtime_error("FIONREAD failed");
  return n;
}
