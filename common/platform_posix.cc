#include "common/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace os {

namespace {

constexpr std::size_t read_block = 256 * 1024;
constexpr char ctrl_z = 0x1A;

replace_step failing_step = replace_step::none;
std::function<int64_t()> fixed_clock;
std::function<void(int)> fixed_sleep;
std::function<bool()> scripted_keys;

// The terminal as it was before a keyboard changed it, for the destructor and
// for the signal handler. Only one keyboard exists at a time.
struct termios saved_terminal;
volatile sig_atomic_t terminal_changed = 0;

constexpr int ending_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction saved_actions[std::size(ending_signals)];

// Ends the run on a signal while a keyboard exists: the terminal gets its
// settings back and the process ends with the status every run ends with.
// Only async-signal-safe calls.
extern "C" void restore_and_exit(int) {
  if (terminal_changed) ::tcsetattr(0, TCSANOW, &saved_terminal);
  ::_exit(1);
}

bool fails(replace_step step) { return failing_step == step; }

}  // namespace

// --- text files ---------------------------------------------------------

text_reader::text_reader() : buf_(new char[read_block]) {}

text_reader::~text_reader() {
  if (fd_ >= 0) ::close(fd_);
}

bool text_reader::open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  pos_ = end_ = 0;
  eof_ = false;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

// Moves the unread bytes to the front and reads more behind them; the new
// bytes lose their CRs, and a Ctrl-Z cuts the file there.
void text_reader::fill() {
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (eof_ || fd_ < 0) {
    eof_ = true;
    return;
  }
  ssize_t got;
  do {
    got = ::read(fd_, buf_.get() + end_, read_block - end_);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    eof_ = true;
    return;
  }
  char* start = buf_.get() + end_;
  char* stop = start + got;
  if (char* z = static_cast<char*>(std::memchr(start, ctrl_z, got))) {
    stop = z;
    eof_ = true;
  }
  char* cr = static_cast<char*>(std::memchr(start, '\r', stop - start));
  if (cr) {
    char* out = cr;
    for (char* in = cr + 1; in < stop; ++in)
      if (*in != '\r') *out++ = *in;
    stop = out;
  }
  end_ = stop - buf_.get();
}

bool text_reader::next(std::string_view& piece) {
  for (;;) {
    std::size_t avail = end_ - pos_;
    std::size_t limit = avail < piece_max ? avail : piece_max;
    const char* start = buf_.get() + pos_;
    std::size_t len = 0;
    if (const char* nl = static_cast<const char*>(std::memchr(start, '\n', limit))) {
      len = nl - start + 1;
    } else if (avail >= piece_max) {
      len = piece_max;
    } else if (eof_) {
      if (avail == 0) return false;
      len = avail;
    } else {
      fill();
      continue;
    }
    pos_ += len;
    const char* nul = static_cast<const char*>(std::memchr(start, '\0', len));
    piece = std::string_view(start, nul ? nul - start : len);
    return true;
  }
}

// --- names and paths ----------------------------------------------------

bool exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

bool is_directory(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string native_path(std::string_view dos_path) {
  std::string path(dos_path);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string program_path(const char* argv0) {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return argv0 ? std::string(argv0) : std::string();
}

// --- atomic replacement -------------------------------------------------

void fail_replace_at(replace_step step) { failing_step = step; }

bool replace_file(const std::string& path, std::string_view contents) {
  std::string dir = ".";
  if (auto slash = path.rfind('/'); slash != std::string::npos)
    dir = slash == 0 ? "/" : path.substr(0, slash);

  std::string temp = path + ".XXXXXX";
  int fd = fails(replace_step::create) ? -1 : ::mkstemp(temp.data());
  if (fd < 0) return false;

  auto give_up = [&] {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };

  // mkstemp makes the file private; give it the mode of the file it
  // replaces, or the mode a new file would get.
  mode_t mode;
  struct stat old;
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) return give_up();

  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t n = fails(replace_step::write) ? -1 : ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return give_up();
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (fails(replace_step::sync) || ::fsync(fd) != 0) return give_up();
  if (fails(replace_step::close) || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  if (fails(replace_step::rename) || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // The new name is in place; make it durable. A failure here cannot undo it.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// --- clock and local time -------------------------------------------------

void fix_clock(std::function<int64_t()> clock) { fixed_clock = std::move(clock); }

int64_t now() {
  if (fixed_clock) return fixed_clock();
  return static_cast<int64_t>(::time(nullptr));
}

int64_t local_calendar(int year, int month0, int mday, int hour, int min, int sec) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month0;
  t.tm_mday = mday;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  t.tm_isdst = -1;
  if (std::getenv("TZ") == nullptr) return static_cast<int64_t>(::timegm(&t));
  return static_cast<int64_t>(::mktime(&t));
}

// --- waits and the keyboard ------------------------------------------------

void fix_sleep(std::function<void(int)> sleeper) { fixed_sleep = std::move(sleeper); }

void sleep_ms(int ms) {
  if (fixed_sleep) {
    fixed_sleep(ms);
    return;
  }
  struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void fix_keyboard(std::function<bool()> waiting) { scripted_keys = std::move(waiting); }

keyboard::keyboard() : scripted_(static_cast<bool>(scripted_keys)) {
  if (scripted_) return;
  struct sigaction act {};
  act.sa_handler = restore_and_exit;
  sigemptyset(&act.sa_mask);
  for (int sig : ending_signals) sigaddset(&act.sa_mask, sig);
  for (std::size_t i = 0; i < std::size(ending_signals); ++i)
    ::sigaction(ending_signals[i], &act, &saved_actions[i]);

  if (::tcgetattr(0, &saved_terminal) != 0) return;  // not a terminal
  terminal_ = true;
  struct termios raw = saved_terminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Marked first: a signal between the two lines finds the saved settings.
  terminal_changed = 1;
  if (::tcsetattr(0, TCSANOW, &raw) != 0) terminal_changed = 0;
}

keyboard::~keyboard() {
  if (scripted_) return;
  if (terminal_changed) {
    ::tcsetattr(0, TCSANOW, &saved_terminal);
    terminal_changed = 0;
  }
  for (std::size_t i = 0; i < std::size(ending_signals); ++i)
    ::sigaction(ending_signals[i], &saved_actions[i], nullptr);
}

bool keyboard::key_waiting() {
  if (scripted_) return scripted_keys();
  struct pollfd in = {0, POLLIN, 0};
  int n = ::poll(&in, 1, 0);
  if (n < 0) return false;  // interrupted: ask again on the next frame
  // A closed or hung-up input is the end of input, which counts as a key.
  return n > 0 && (in.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void keyboard::read_key() {
  if (scripted_) return;
  // A key press can send several bytes (an arrow key's escape sequence, a
  // two-byte character); on a terminal they arrive together and go together.
  char bytes[64];
  std::size_t want = terminal_ ? sizeof bytes : 1;
  while (::read(0, bytes, want) < 0 && errno == EINTR) {
  }
}

// --- standard streams -----------------------------------------------------

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace os
