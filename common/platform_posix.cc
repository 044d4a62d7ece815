#include "common/platform.h"

#include "common/byte_scan.h"
#include "common/sjis.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace os {

namespace {

constexpr std::size_t default_read_block = 512 * 1024;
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

namespace {

std::size_t block_bytes = default_read_block;

// A block keeps room in front for the bytes of the last one not yet handed
// out (less than a piece and its LF), and a word before those for the LF
// that stands before them, as a line end would.
constexpr std::size_t front = 9 * 64;
// Behind the bytes read: the rest of the last word and what marking reads
// beyond it.
constexpr std::size_t behind = 3 * 64;

constexpr std::size_t words_of(std::size_t bytes) { return (bytes + 63) / 64; }

}  // namespace

// A block's counts are summed in fields that hold a few MiB of bytes.
void set_read_block(std::size_t bytes) {
  block_bytes = bytes ? std::min<std::size_t>(bytes, 1 << 20) : default_read_block;
}

// The bytes of one read and their marks. Each mark array has a word to spare
// after the last word marked, so the 64 bits from any byte can be taken from
// two words.
struct text_reader::block {
  explicit block(std::size_t size)
      : size(size),
        data(new char[front + size + behind]()),
        controls(new uint64_t[words_of(front + size + behind) + 1]()),
        line_ends(new uint64_t[words_of(front + size + behind) + 1]()),
        aside(new uint64_t[words_of(front + size + behind) + 1]()),
        leads(new uint64_t[words_of(front + size + behind) + 1]()),
        firsts(new uint64_t[words_of(front + size + behind) + 1]()),
        counts(new uint64_t[words_of(front + size + behind) + 1]()) {}

  block_marks marks(bool with_leads) const {
    return {controls.get(), line_ends.get(), aside.get(), with_leads ? leads.get() : nullptr,
            counts.get()};
  }

  // The first bytes of two-byte characters, and their counts, of words
  // [from, to), from the lead bytes; `second_next` as for sjis_first_bytes.
  uint64_t find_firsts(std::size_t from, std::size_t to, uint64_t second_next = 0) {
    second_next = sjis_first_bytes(leads.get() + from, firsts.get() + from, to - from, second_next);
    count_firsts(firsts.get(), counts.get(), from, to);
    return second_next;
  }

  // Reads a block of `fd` behind the front room, from `offset` or (when it
  // is negative) from where the file stands, and marks it, the lead bytes
  // too when `with_leads`. The block is filled unless the file ends, or a
  // read fails, first. The first word's marks that depend on the byte before
  // it are made again once that byte is known.
  void read(int fd, int64_t offset, const line_rule& rule, bool with_leads) {
    std::size_t got = 0;
    at_eof = false;
    while (got < size) {
      char* to = data.get() + front + got;
      const ssize_t n = offset < 0 ? ::read(fd, to, size - got)
                                   : ::pread(fd, to, size - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        at_eof = true;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    end = front + got;
    const std::size_t words = words_of(end);
    mark_words(data.get(), front / 64, words, rule, marks(with_leads));
    marked_with = rule;
    leads_marked = with_leads;
    if (with_leads) {
      leads[words] = 0;
      find_firsts(front / 64, words + 1);
    }
  }

  std::size_t size;
  std::unique_ptr<char[]> data;
  std::unique_ptr<uint64_t[]> controls, line_ends, aside, leads, firsts, counts;
  std::size_t end = front;  // bytes read end here
  bool at_eof = false;      // the read found the end of the file, or failed
  line_rule marked_with;
  bool leads_marked = false;
};

// Reads blocks on threads of their own: the reader gives them the blocks it
// has finished with, each for a block of the file further on, and later
// takes each back read and marked, in the order of the file.
class text_reader::read_ahead {
 public:
  explicit read_ahead(int fd) : fd_(fd) {
    try {
      for (auto& t : threads_) t = std::thread([this] { run(); });
    } catch (...) {
      stop();
      throw;
    }
  }

  ~read_ahead() { stop(); }

  // Reads the file's bytes from `offset` into `b`.
  void give(block* b, int64_t offset, const line_rule& rule, bool with_leads) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (job& j : jobs_) {
        if (!j.b) {
          j = {b, offset, rule, with_leads, false};
          break;
        }
      }
    }
    wake_.notify_one();  // one job for one thread
  }

  // Waits until `b` has been read.
  void take(block* b) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (job& j : jobs_) {
      if (j.b == b) {
        done_.wait(lock, [&j] { return j.done; });
        j = job();
        return;
      }
    }
  }

 private:
  struct job {
    block* b = nullptr;
    int64_t offset = 0;
    line_rule rule;
    bool with_leads = false;
    bool done = false;
    bool started = false;
  };

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      job* next = nullptr;
      wake_.wait(lock, [&] {
        next = nullptr;
        for (job& j : jobs_)
          if (j.b && !j.started && (!next || j.offset < next->offset)) next = &j;
        return stopping_ || next;
      });
      if (stopping_) return;
      next->started = true;
      const job work = *next;
      lock.unlock();
      work.b->read(fd_, work.offset, work.rule, work.with_leads);
      lock.lock();
      next->done = true;
      done_.notify_all();
    }
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  job jobs_[text_reader::readers];
  bool stopping_ = false;
  std::thread threads_[text_reader::readers];
};

text_reader::text_reader() {}

text_reader::~text_reader() {
  ahead_.reset();  // before the file it reads is closed
  if (fd_ >= 0) ::close(fd_);
}

void text_reader::set_aside(const line_rule& rule) {
  rule_ = rule;
  if (buf_) {
    block& b = *blocks_[current_];
    mark_words(buf_, (start_ - 1) / 64, words_of(end_), rule_, b.marks(false));
    b.marked_with = rule_;
    if (leads_marked_) count_firsts(firsts_, b.counts.get(), (start_ - 1) / 64, words_of(end_) + 1);
  }
}

bool text_reader::open(const std::string& path) {
  ahead_.reset();
  if (fd_ >= 0) ::close(fd_);
  buf_ = nullptr;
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
  regular_ = S_ISREG(st.st_mode);
  for (auto& b : blocks_)
    if (!b || b->size != block_bytes) b = std::make_unique<block>(block_bytes);
  // An empty block to start from, as if the file began after a line end.
  current_ = 0;
  blocks_taken_ = 0;
  take_block(*blocks_[0]);
  blocks_[0]->end = front;
  blocks_[0]->at_eof = false;
  blocks_[0]->leads_marked = leads_marked_ = false;
  start_ = pos_ = end_ = piece_at_ = front;
  piece_len_ = 0;
  piece_assembled_ = false;
  buf_[front - 1] = '\n';
  return true;
}

int64_t text_reader::offset_of(int64_t file_block) const {
  return file_block * static_cast<int64_t>(blocks_[0]->size);
}

// Makes `b` the block read from.
void text_reader::take_block(block& b) {
  buf_ = b.data.get();
  controls_ = b.controls.get();
  line_ends_ = b.line_ends.get();
  aside_ = b.aside.get();
  leads_ = b.leads.get();
  firsts_ = b.firsts.get();
  leads_marked_ = b.leads_marked;
}

// Goes on to the next block, read ahead or read now, and puts the bytes not
// yet handed out in front of what was read. Only ever called with less than
// a piece and its LF left.
void text_reader::fill() {
  // Block i of the file comes in blocks_[(i + 1) % blocks], after the empty
  // one it started from.
  constexpr int blocks = readers + 1;
  block& now = *blocks_[current_];
  const int next_at = (current_ + 1) % blocks;
  block& next = *blocks_[next_at];
  if (ahead_) {
    ahead_->take(&next);
  } else {
    next.read(fd_, -1, rule_, counting_);
    // A large regular file is read ahead from here on, when threads can be
    // had: each block but this one goes for a block of the file further on.
    if (regular_ && !next.at_eof && blocks_taken_ == 0) {
      try {
        ahead_ = std::make_unique<read_ahead>(fd_);
        for (int k = 1; k < readers; ++k)
          ahead_->give(blocks_[(next_at + k) % blocks].get(), offset_of(blocks_taken_ + k),
                       rule_, counting_);
      } catch (const std::system_error&) {
        ahead_.reset();
      }
    }
  }
  const std::size_t tail = end_ - pos_;
  const std::size_t start = front - tail;
  std::memcpy(next.data.get() + start, buf_ + pos_, tail);
  // The word the bytes begin in holds LFs before them: nothing pairs with
  // them across it and their first line begins there.
  const std::size_t first_word = (start - 1) / 64;
  std::memset(next.data.get() + first_word * 64, '\n', start - first_word * 64);

  current_ = next_at;
  take_block(next);
  start_ = pos_ = start;
  end_ = next.end;
  eof_ = next.at_eof;
  ++blocks_taken_;
  if (ahead_ && !eof_)
    ahead_->give(&now, offset_of(blocks_taken_ + readers - 1), rule_, counting_);

  const std::size_t words = words_of(end_);
  if (next.marked_with != rule_ || next.leads_marked != counting_) {
    // Read before the rule or the count was asked for.
    mark_words(buf_, first_word, words, rule_, next.marks(false));
    next.marked_with = rule_;
    next.leads_marked = leads_marked_ = false;
    if (counting_) mark_leads();
    return;
  }
  // The words that depend on the bytes put in front are marked again; the
  // characters from there on only until a word comes out as it was.
  mark_words(buf_, first_word, std::min(front / 64 + 1, words), rule_, next.marks(leads_marked_));
  if (!leads_marked_) return;
  uint64_t carry = next.find_firsts(first_word, front / 64);
  for (std::size_t w = front / 64; w <= words; ++w) {
    const uint64_t before = next.firsts[w];
    carry = next.find_firsts(w, w + 1, carry);
    if (next.firsts[w] == before) break;
  }
}

void text_reader::mark_leads() {
  counting_ = true;
  block& b = *blocks_[current_];
  const std::size_t from = (start_ - 1) / 64, words = words_of(end_);
  for (std::size_t w = from; w < words; ++w) b.leads[w] = lead_byte_mask64(buf_ + w * 64);
  b.leads[words] = 0;
  b.find_firsts(from, words + 1);
  b.leads_marked = leads_marked_ = true;
}

std::size_t text_reader::char_count_the_long_way() {
  if (piece_assembled_) return sjis_char_count(std::string_view(piece_).substr(0, piece_len_));
  if (!leads_marked_) mark_leads();
  if (buf_[piece_at_ - 1] == '\n') return piece_len_ - bits_in_range(firsts_, piece_at_, piece_len_);
  return sjis_char_count_marked(leads_, piece_at_, piece_len_);
}

// Most pieces are a line ending in LF or CR LF with no other CR, no NUL and
// no Ctrl-Z in it: the marks find its end and the piece is handed out where
// it lies, or copied with an LF for its CR LF. Anything else is put together
// byte by byte. The marks also fall on the other control bytes, tabs above
// all, which are passed over; bits beyond end_ may be set by the bytes behind
// the data, so nothing beyond the window is taken.
bool text_reader::next(std::string_view& piece) {
  constexpr std::size_t window_max = piece_max + 1;  // room for the LF after a CR
  if (!buf_) return false;
  for (;;) {
    const std::size_t pos = pos_, end = end_;
    if (end - pos < window_max && !eof_) {
      fill();
      continue;
    }
    const std::size_t limit = end - pos < window_max ? end : pos + window_max;
    const char* const buf = buf_;
    const uint64_t* const marks = controls_;

    // The marks of the 64 bytes from `from`, taken from the two words they
    // lie in, so that a line's end is found without a branch on where the
    // words part.
    auto marks_from = [marks](std::size_t from) {
      std::size_t w = from / 64;
      unsigned shift = static_cast<unsigned>(from % 64);
      return (marks[w] >> shift) | ((marks[w + 1] << (63 - shift)) << 1);
    };
    std::size_t at = limit;
    for (std::size_t from = pos; from < limit && at == limit; from += 64) {
      for (uint64_t bits = marks_from(from); bits; bits &= bits - 1) {
        std::size_t b = from + static_cast<std::size_t>(__builtin_ctzll(bits));
        if (b >= limit) break;
        char c = buf[b];
        if (c == '\n' || c == '\r' || c == '\0' || c == ctrl_z) {
          at = b;
          break;
        }
      }
    }

    std::size_t len, step;
    const char* text = buf + pos;
    if (at == limit || at - pos >= piece_max) {
      if (limit - pos >= piece_max) {
        len = step = piece_max;  // 511 bytes with no line end among them
      } else {  // the file ends without a line end
        if (limit == pos) return false;
        len = step = limit - pos;
      }
    } else if (buf[at] == '\n') {
      len = step = at - pos + 1;
    } else if (buf[at] == '\r' && at + 1 < end && buf[at + 1] == '\n') {
      // Copied with its LF in place of the CR: the block stays as it was
      // read, by the thread that read it.
      len = at - pos + 1;
      step = len + 1;
      std::memcpy(line_, text, len - 1);
      line_[len - 1] = '\n';
      text = line_;
    } else {
      return next_the_long_way(piece);
    }
    piece = std::string_view(text, len);
    piece_at_ = pos;
    piece_len_ = len;
    piece_assembled_ = false;
    pos_ = pos + step;
    return true;
  }
}

// A run ends at the first line that holds a byte set aside, that has no
// line end within a piece, or that the block ends in; the lines before it
// are taken by their line ends alone. A line that goes on from a piece cut
// short is left to next(), whose columns count from the cut.
text_reader::line_run text_reader::skip_plain(bool count_chars) {
  line_run run;
  if (!buf_) return run;
  for (;;) {
    if (end_ - pos_ <= piece_max && !eof_) {
      fill();
      continue;
    }
    if (buf_[pos_ - 1] != '\n') return run;
    if (count_chars && !leads_marked_) mark_leads();
    const block_marks marks = blocks_[current_]->marks(false);
    const plain_run got =
        scan_plain_run(marks, count_chars ? firsts_ : nullptr, pos_, end_, piece_max - 1);
    // The control bytes of plain lines are their LFs and the CRs before them.
    const std::size_t bytes = (got.to - pos_) - (got.controls - got.lines);
    run.lines += got.lines;
    run.bytes += bytes;
    run.chars += bytes - got.firsts;
    pos_ = got.to;
    // A line of the file stopped the run; else it reached the end of the
    // bytes read, and goes on in the next block if the line there may fit.
    if (!got.at_end || eof_ || end_ - pos_ > piece_max) return run;
  }
}

bool text_reader::next_the_long_way(std::string_view& piece) {
  piece_.clear();
  while (piece_.size() < piece_max) {
    if (pos_ == end_) {
      if (eof_) break;
      fill();
      continue;
    }
    char c = buf_[pos_++];
    if (c == '\r') continue;
    if (c == ctrl_z) {  // the file ends here
      eof_ = true;
      pos_ = end_;
      break;
    }
    piece_ += c;
    if (c == '\n') break;
  }
  if (piece_.empty()) return false;
  std::size_t nul = piece_.find('\0');
  piece = std::string_view(piece_).substr(0, nul);
  piece_len_ = piece.size();
  piece_assembled_ = true;
  return true;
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
  if (::close(fd) != 0 || fails(replace_step::close)) {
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

namespace {

// Days from 1970-01-01 to the first of a month, for any year and any month
// number (months beyond 0-11 roll into the years around), as timegm counts.
int64_t days_to_month(int64_t year, int64_t month0) {
  year += month0 >= 0 ? month0 / 12 : -((11 - month0) / 12);
  month0 = ((month0 % 12) + 12) % 12;
  // Count from March so the leap day ends the year.
  int64_t y = month0 < 2 ? year - 1 : year;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (month0 + 10) % 12;
  int64_t doy = (153 * mp + 2) / 5;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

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

// The day of the last message asked for: logs run in time order, so most
// messages fall on the day before them. Valid when the zone's offset does not
// change within that day; else every time is converted on its own.
struct day_memo {
  bool valid = false;
  int year = 0, month0 = 0, mday = 0;
  int64_t start = 0;  // the day's 00:00:00
};
day_memo last_day;

// Whether TZ is set, read once: the programs never change it.
enum class zone_kind { unknown, utc, named };
zone_kind zone = zone_kind::unknown;

}  // namespace

void zone_changed() {
  zone = zone_kind::unknown;
  last_day = {};
}

int64_t local_calendar(int year, int month0, int mday, int hour, int min, int sec) {
  if (zone == zone_kind::unknown) zone = std::getenv("TZ") ? zone_kind::named : zone_kind::utc;
  if (zone == zone_kind::utc) {
    int64_t days = days_to_month(year, month0) + mday - 1;
    return days * 86400 + int64_t{hour} * 3600 + int64_t{min} * 60 + sec;
  }
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59)
    return with_mktime(year, month0, mday, hour, min, sec);
  day_memo& d = last_day;
  if (!d.valid || d.year != year || d.month0 != month0 || d.mday != mday) {
    int64_t start = with_mktime(year, month0, mday, 0, 0, 0);
    int64_t end = with_mktime(year, month0, mday, 23, 59, 59);
    if (end - start != 86399) return with_mktime(year, month0, mday, hour, min, sec);
    d = {true, year, month0, mday, start};
  }
  return d.start + int64_t{hour} * 3600 + int64_t{min} * 60 + sec;
}

// --- text conversion -----------------------------------------------------

bool utf8_to_cp932(std::string_view utf8, std::string& cp932) {
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out(utf8.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  std::size_t rc = ::iconv(cd, &in, &in_left, &dst, &out_left);
  if (rc != static_cast<std::size_t>(-1)) rc = ::iconv(cd, nullptr, nullptr, &dst, &out_left);
  ::iconv_close(cd);
  // A character CP932 lacks makes iconv fail here or count an irreversible
  // conversion; either way the word does not convert without loss.
  if (rc != 0 || in_left != 0) return false;
  out.resize(static_cast<std::size_t>(dst - out.data()));
  cp932 = std::move(out);
  return true;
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
