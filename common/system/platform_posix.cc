#include "common/system/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <langinfo.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "common/charset/dos_path.h"
// What not every POSIX system has, as CMake found it (HAVE_... 1 or 0).
#if HAVE_NSGETEXECUTABLEPATH
#include <mach-o/dyld.h>
#endif
#if HAVE_KERN_PROC_PATHNAME
#include <sys/sysctl.h>
#endif
// Without these flags the calls do as before them: a descriptor the
// programs open stays open in a child, and they start none; the directory
// opened to sync it is a directory by its name.
#if !HAVE_O_CLOEXEC
#define O_CLOEXEC 0
#endif
#if !HAVE_O_DIRECTORY
#define O_DIRECTORY 0
#endif

#include "common/records/calendar.h"

namespace os {

namespace {


// What a signal that ends the run undoes first, for the keyboard and for
// replace_file, which both end the run on a signal with one handler.
//
// The terminal as it was before a keyboard changed it, for the destructor and
// for the signal handler. Only one keyboard exists at a time.
struct termios saved_terminal;
volatile sig_atomic_t terminal_changed = 0;
// The name of the temporary file replace_file is writing, from its creation
// to its rename or removal: the writer's own copy, of any length, which stays
// unchanged while it is published here. Null when there is none.
std::atomic<const char*> pending_temp{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read by a signal handler");

// Ends the run on a signal: the terminal gets its settings back, a temporary
// file being written is removed, and the process ends with the status every
// run ends with. Only async-signal-safe calls.
extern "C" void restore_and_exit(int) {
  if (terminal_changed) ::tcsetattr(0, TCSANOW, &saved_terminal);
  if (const char* name = pending_temp.load()) ::unlink(name);
  ::_exit(1);
}

// restore_and_exit handles `signals` while the object exists; what was there
// before comes back when it goes. Objects nest: the inner one gives back the
// outer one's handler.
template <std::size_t count>
class ending_signals {
 public:
  explicit ending_signals(const int (&signals)[count]) : signals_(signals) {
    struct sigaction act {};
    act.sa_handler = restore_and_exit;
    sigemptyset(&act.sa_mask);
    for (int sig : signals_) sigaddset(&act.sa_mask, sig);
    for (std::size_t i = 0; i < count; ++i) ::sigaction(signals_[i], &act, &saved_[i]);
  }
  ~ending_signals() {
    for (std::size_t i = 0; i < count; ++i) ::sigaction(signals_[i], &saved_[i], nullptr);
  }
  ending_signals(const ending_signals&) = delete;
  ending_signals& operator=(const ending_signals&) = delete;

 private:
  const int (&signals_)[count];
  struct sigaction saved_[count];
};

// A key screen also ends on SIGQUIT and on SIGPIPE, which the rest of a run
// ignores (ignore_pipe_signal): a screen whose output is no longer read
// would wait for a key unseen, and the terminal never stays raw. A temporary
// file only needs the signals a user or a system sends to stop a run.
constexpr int keyboard_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int replace_signals[] = {SIGINT, SIGTERM, SIGHUP};

std::optional<ending_signals<std::size(keyboard_signals)>> keyboard_handlers;

// The fault a test asked of the replacement under way, if any.
replace_fault fault_now;

// True when a test made this step fail; errno then says how.
bool fails(replace_step step) {
  if (fault_now.step != step) return false;
  errno = fault_now.error;
  return true;
}

}  // namespace

// --- the command line ----------------------------------------------------

std::vector<std::string> command_words(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool has_wildcard(const std::string& word) { return word.find_first_of("?*") != std::string::npos; }

bool slash_starts_a_path() { return true; }

bool console_closes_at_exit() { return false; }

// --- files ----------------------------------------------------------------

namespace {

// An open descriptor, closed with the object.
class descriptor_body final : public file::body {
 public:
  explicit descriptor_body(int fd) : fd_(fd) {}
  ~descriptor_body() override { ::close(fd_); }
  descriptor_body(const descriptor_body&) = delete;
  descriptor_body& operator=(const descriptor_body&) = delete;

  file::result read_at(int64_t offset, char* to, std::size_t size) const override {
    file::result r;
    while (r.bytes < size) {
      const ssize_t n = ::pread(fd_, to + r.bytes, size - r.bytes, static_cast<off_t>(offset + r.bytes));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) r.error = errno;
      if (n <= 0) break;
      r.bytes += static_cast<std::size_t>(n);
    }
    return r;
  }

  file::result read(char* to, std::size_t size) override {
    file::result r;
    while (r.bytes < size) {
      const ssize_t n = ::read(fd_, to + r.bytes, size - r.bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) r.error = errno;
      if (n <= 0) break;
      r.bytes += static_cast<std::size_t>(n);
    }
    return r;
  }

 private:
  int fd_;
};

}  // namespace

status open_file(const std::string& path, file& into) {
  into.close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return status::of_error(errno);
  auto body = std::make_unique<descriptor_body>(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return status::of_error(errno);
  if (S_ISDIR(st.st_mode)) return status::of_error(EISDIR);
  const bool regular = S_ISREG(st.st_mode);
  into = file(std::move(body), regular, static_cast<int64_t>(st.st_size));
  return {};
}

file_info info_of(const std::string& name) {
  file_info info;
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) {
    info.st = status::of_error(errno);
    return info;
  }
  info.regular = S_ISREG(st.st_mode);
  if (!info.regular) return info;
  info.size = static_cast<int64_t>(st.st_size);
#if HAVE_ST_MTIM
  info.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#elif HAVE_ST_MTIMESPEC
  info.modified_ns = static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
  info.modified_ns = static_cast<int64_t>(st.st_mtime) * 1000000000;
#endif
  info.device = static_cast<uint64_t>(st.st_dev);
  info.index = static_cast<uint64_t>(st.st_ino);
  return info;
}

std::string error_text(int error) { return std::strerror(error); }

// --- names and paths ----------------------------------------------------

bool exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

bool is_directory(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string native_path(std::string_view dos_path) { return dos_to_posix(dos_path); }

std::string program_path(const char* argv0) {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
#if HAVE_NSGETEXECUTABLEPATH
  // macOS: the path the program was started by, which may hold links.
  uint32_t room = sizeof buf;
  if (::_NSGetExecutablePath(buf, &room) == 0) return buf;
#endif
#if HAVE_KERN_PROC_PATHNAME
  // FreeBSD and DragonFly, whose /proc is seldom mounted.
  int mib[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
  std::size_t size = sizeof buf;
  if (::sysctl(mib, 4, buf, &size, nullptr, 0) == 0 && size > 1) return std::string(buf, size - 1);
#endif
  return argv0 ? std::string(argv0) : std::string();
}

status remove_file(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? status() : status::of_error(errno);
}

// --- atomic replacement -------------------------------------------------

namespace {

// The temporary file of one replacement. While it exists, a signal that
// ends the run removes it: the handler knows its name from the moment it is
// created until it is renamed or removed.
class temp_file {
 public:
  // `name` is the fixed name, or mkstemp's template when not `fixed`.
  temp_file(std::string name, bool fixed)
      : name_(std::move(name)), fixed_(fixed), handlers_(replace_signals) {}
  ~temp_file() { forget(); }
  temp_file(const temp_file&) = delete;
  temp_file& operator=(const temp_file&) = delete;

  // Creates the file, private to its owner; -1 on failure. The signals wait
  // until the handler has its name.
  int create() {
    if (fails(replace_step::create)) return -1;
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : replace_signals) sigaddset(&block, sig);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    int fd;
    if (fixed_) {
      // A file of this name is a killed writer's, as its lock is ours now.
      ::unlink(name_.c_str());
      fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } else {
      fd = ::mkstemp(name_.data());
    }
    const int error = errno;
    if (fd >= 0) pending_temp.store(name_.c_str());
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return fd;
  }

  void remove() {
    const int error = errno;
    ::unlink(name_.c_str());
    forget();
    errno = error;
  }

  bool rename_to(const std::string& path) {
    if (fails(replace_step::rename) || ::rename(name_.c_str(), path.c_str()) != 0) {
      remove();
      return false;
    }
    forget();
    return true;
  }

 private:
  void forget() { pending_temp.store(nullptr); }

  std::string name_;
  bool fixed_;
  ending_signals<std::size(replace_signals)> handlers_;
};

}  // namespace

namespace {

// fsync, which on macOS leaves the data in the drive's cache: there
// F_FULLFSYNC, and fsync where the file system does not take it.
bool sync_to_disk(int fd) {
#if HAVE_F_FULLFSYNC
  if (::fcntl(fd, F_FULLFSYNC) == 0) return true;
#endif
  return ::fsync(fd) == 0;
}

std::string directory_part(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name stands for once its symbolic links are followed: the last
// link's target, which may not exist yet (a dangling link names the file to
// make). A relative target is taken from the link's own directory. A chain
// too long or circular fails with ELOOP, as open would.
status follow_links(const std::string& path, std::string& target) {
  constexpr int most_links = 40;
  target = path;
  for (int links = 0; links <= most_links; ++links) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return {};
      return status::of_error(errno);
    }
    if (!S_ISLNK(st.st_mode)) return {};
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
    if (n < 0) return status::of_error(errno);
    if (static_cast<std::size_t>(n) == to.size()) continue;  // grew meanwhile: read it again
    to.resize(static_cast<std::size_t>(n));
    target = to.front() == '/' ? to : directory_part(target) + "/" + to;
  }
  return status::of_error(ELOOP);
}

}  // namespace

status replace_file(const std::string& path, std::string_view contents, const std::string& temp_name,
                    replace_fault fault) {
  fault_now = fault;
  struct forget_fault {
    ~forget_fault() { fault_now = {}; }
  } forget;
  // A link is left in place and the file it leads to is replaced, beside
  // itself, so that the rename stays within its file system.
  std::string target;
  if (status st = follow_links(path, target); !st.ok()) return st;
  const std::string dir = directory_part(target);

  // A file that may not be written is not replaced, as it could not have
  // been rewritten in place. Opening it to write, without truncating it,
  // asks the system all it would check (mode, owner, ACLs, a read-only
  // mount).
  mode_t mode;
  struct stat old;
  if (::stat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return status::of_error(EISDIR);
    const int probe = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return status::of_error(errno);
    ::close(probe);
    // The old permissions, without set-user-ID, set-group-ID or sticky:
    // the new file is written by this run's user, not the old file's owner.
    mode = old.st_mode & 0777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  // The lock holder's fixed name lies beside the name it locked; a file
  // elsewhere gets a new name in its own directory.
  const bool fixed = !temp_name.empty() && target == path;
  temp_file temp(fixed ? temp_name : target + ".XXXXXX", fixed);
  int fd = temp.create();
  if (fd < 0) return status::of_error(errno);

  // The error of the step that failed, kept across the clean-up.
  auto give_up = [&] {
    const int error = errno;
    ::close(fd);
    temp.remove();
    return status::of_error(error);
  };

  // The temporary file is private; give it the mode of the file it
  // replaces, or the mode a new file would get.
  if (::fchmod(fd, mode) != 0) return give_up();

  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t n = fails(replace_step::write) ? -1 : ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // a write that writes nothing would repeat forever
    if (n <= 0) return give_up();
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (fails(replace_step::sync) || !sync_to_disk(fd)) return give_up();
  if (::close(fd) != 0 || fails(replace_step::close)) {
    temp.remove();
    return status::of_error(errno);
  }
  if (!temp.rename_to(target)) return status::of_error(errno);
  // The new name is in place; make it durable. A failure here cannot undo it.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

// --- locks -----------------------------------------------------------------

file_lock::state file_lock::take(const std::string& path, bool wait) {
  release();
  error_ = 0;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A lock file that exists but may not be written can still be locked.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    const int first = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) errno = first;
  }
  if (fd < 0) {
    error_ = errno;
    return state::failed;
  }
  // Only a plain file: a directory opened for reading in its place is none.
  struct stat st;
  const int kind = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR
                                                  : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (kind != 0) {
    error_ = kind;
    ::close(fd);
    return state::failed;
  }
  while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno == EINTR) continue;
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return state::busy;
    error_ = e;
    return state::failed;
  }
  handle_ = fd;
  return state::held;
}

void file_lock::release() {
  // Closing the file lets go of its lock.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

// --- clock and local time -------------------------------------------------

int64_t now() {
  return static_cast<int64_t>(::time(nullptr));
}

int64_t steady_ns() {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

namespace {

int64_t with_mktime(int year, int month0, int mday, int hour, int min, int sec) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month0;
  t.tm_mday = mday;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  t.tm_isdst = -1;
  return static_cast<int64_t>(::mktime(&t));
}

// The zone, read from TZ once (the programs never change it) and again only
// when a test says it changed, and the day of the last message asked for:
// logs run in time order, so most messages fall on the day before them. In
// a named zone a day is kept when the zone's offset does not change within
// it; else every time is converted on its own. Each thread keeps its own,
// as the reading threads convert the dates of the lines they read ahead.
enum class zone_kind { utc, named };
std::atomic<unsigned> zone_generation{1};

struct local_zone {
  unsigned generation = 0;  // of zone_generation when read
  zone_kind kind = zone_kind::utc;
  bool day_valid = false;
  int year = 0, month0 = 0, mday = 0;
  int64_t day_start = 0;  // the day's 00:00:00
};
thread_local local_zone here;

}  // namespace

void zone_changed() { zone_generation.fetch_add(1); }

int64_t local_calendar(int year, int month0, int mday, int hour, int min, int sec) {
  local_zone& z = here;
  const unsigned generation = zone_generation.load(std::memory_order_acquire);
  if (z.generation != generation) {
    z = {};
    z.generation = generation;
    z.kind = std::getenv("TZ") ? zone_kind::named : zone_kind::utc;
  }
  const bool same_day = z.day_valid && z.year == year && z.month0 == month0 && z.mday == mday;
  if (z.kind == zone_kind::utc) {
    // Every field counts alike in UTC, in range or not.
    if (!same_day) {
      z.day_start = utc_seconds(year, month0, mday, 0, 0, 0);
      z.day_valid = true;
      z.year = year;
      z.month0 = month0;
      z.mday = mday;
    }
    return z.day_start + int64_t{hour} * 3600 + int64_t{min} * 60 + sec;
  }
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59)
    return with_mktime(year, month0, mday, hour, min, sec);
  if (!same_day) {
    int64_t start = with_mktime(year, month0, mday, 0, 0, 0);
    int64_t end = with_mktime(year, month0, mday, 23, 59, 59);
    if (end - start != 86399) return with_mktime(year, month0, mday, hour, min, sec);
    z.day_start = start;
    z.day_valid = true;
    z.year = year;
    z.month0 = month0;
    z.mday = mday;
  }
  return z.day_start + int64_t{hour} * 3600 + int64_t{min} * 60 + sec;
}

// --- threads -----------------------------------------------------------------

unsigned usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

void share_heap_among_threads() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
  ::mallopt(M_ARENA_MAX, 1);
#endif
}

void leave_signals_to_main() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : keyboard_signals) sigaddset(&block, sig);
  ::pthread_sigmask(SIG_BLOCK, &block, nullptr);
}

// --- waits and the keyboard ------------------------------------------------

void sleep_ms(int ms) {
  struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

keyboard::keyboard() {
  keyboard_handlers.emplace(keyboard_signals);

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
  if (terminal_changed) {
    ::tcsetattr(0, TCSANOW, &saved_terminal);
    terminal_changed = 0;
  }
  keyboard_handlers.reset();
}

bool keyboard::key_waiting() {
  // select, as macOS's poll takes no terminals. A hung-up input reads as
  // ready, and a closed one fails: both are the end of input, which counts
  // as a key.
  fd_set in;
  FD_ZERO(&in);
  FD_SET(0, &in);
  struct timeval no_wait = {0, 0};
  const int n = ::select(1, &in, nullptr, nullptr, &no_wait);
  if (n < 0) return errno == EBADF;  // else interrupted: ask again on the next frame
  return n > 0;
}

void keyboard::read_key() {
  // A key press can send several bytes (an arrow key's escape sequence, a
  // two-byte character); on a terminal they arrive together and go together.
  char bytes[64];
  std::size_t want = terminal_ ? sizeof bytes : 1;
  while (::read(0, bytes, want) < 0 && errno == EINTR) {
  }
}

// --- standard streams -----------------------------------------------------

bool write_all(int fd, const char* data, std::size_t size, int* error) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that wrote nothing and gave no error would repeat forever.
      if (error) *error = n < 0 ? errno : EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool reader_gone(int error) { return error == EPIPE; }

void ignore_pipe_signal() {
  struct sigaction act {};
  act.sa_handler = SIG_IGN;
  sigemptyset(&act.sa_mask);
  ::sigaction(SIGPIPE, &act, nullptr);
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

void stream_in_utf8(int, bool) {}

std::string locale_charset() {
  const char* was = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = was ? was : "C";
  std::string charset;
  if (std::setlocale(LC_CTYPE, "")) charset = ::nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  return charset;
}

}  // namespace os
