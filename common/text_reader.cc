#include "common/text_reader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/sjis.h"

namespace {

constexpr std::size_t default_read_block = 512 * 1024;
constexpr char ctrl_z = 0x1A;

std::size_t read_block_bytes = default_read_block;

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
  read_block_bytes = bytes ? std::min<std::size_t>(bytes, 1 << 20) : default_read_block;
}

text_source::block file_source::read_block(int64_t index, std::size_t block_bytes, char* to) {
  const os::file::result r =
      file_.regular() ? file_.read_at(index * static_cast<int64_t>(block_bytes), to, block_bytes)
                      : file_.read(to, block_bytes);
  return {r.bytes, r.bytes < block_bytes || r.error != 0, r.error};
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

  // Reads block `index` of the source behind the front room and marks it,
  // the lead bytes too when `with_leads`. The first word's marks that depend
  // on the byte before it are made again once that byte is known.
  void read(text_source& source, int64_t index, std::size_t block_bytes, const line_rule& rule,
            bool with_leads) {
    const text_source::block got = source.read_block(index, block_bytes, data.get() + front);
    at_eof = got.last;
    error = got.error;
    end = front + got.bytes;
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
  bool at_eof = false;      // the read found the end of the text, or failed
  int error = 0;            // the read failed with this error number
  line_rule marked_with;
  bool leads_marked = false;
};

// Reads blocks on threads of their own: the reader gives them the blocks it
// has finished with, each for a block of the text further on, and later
// takes each back read and marked, in the order of the text.
class text_reader::read_ahead {
 public:
  read_ahead(text_source& source, std::size_t block_bytes)
      : source_(source), block_bytes_(block_bytes) {
    try {
      for (auto& t : threads_) t = std::thread([this] { run(); });
    } catch (...) {
      stop();
      throw;
    }
  }

  ~read_ahead() { stop(); }

  // Reads block `index` of the text into `b`.
  void give(block* b, int64_t index, const line_rule& rule, bool with_leads) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (job& j : jobs_) {
        if (!j.b) {
          j = {b, index, rule, with_leads, false};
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
    int64_t index = 0;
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
          if (j.b && !j.started && (!next || j.index < next->index)) next = &j;
        return stopping_ || next;
      });
      if (stopping_) return;
      next->started = true;
      const job work = *next;
      lock.unlock();
      work.b->read(source_, work.index, block_bytes_, work.rule, work.with_leads);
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

  text_source& source_;
  const std::size_t block_bytes_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  job jobs_[text_reader::readers];
  bool stopping_ = false;
  std::thread threads_[text_reader::readers];
};

text_reader::text_reader() {}

text_reader::~text_reader() { close(); }

void text_reader::close() {
  ahead_.reset();  // before the source it reads goes
  source_.reset();
  buf_ = nullptr;
  pos_ = end_ = 0;
  eof_ = false;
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
  close();
  os::file f;
  if (!f.open(path)) return false;
  open(std::make_unique<file_source>(std::move(f)));
  return true;
}

void text_reader::open(std::unique_ptr<text_source> source) {
  close();
  source_ = std::move(source);
  read_error_ = 0;
  block_bytes_ = read_block_bytes;
  const std::size_t capacity = source_->capacity(block_bytes_);
  for (auto& b : blocks_)
    if (!b || b->size != capacity) b = std::make_unique<block>(capacity);
  // An empty block to start from, as if the text began after a line end.
  current_ = 0;
  blocks_taken_ = 0;
  take_block(*blocks_[0]);
  blocks_[0]->end = front;
  blocks_[0]->at_eof = false;
  blocks_[0]->error = 0;
  blocks_[0]->leads_marked = leads_marked_ = false;
  start_ = pos_ = end_ = piece_at_ = front;
  piece_len_ = 0;
  piece_assembled_ = false;
  buf_[front - 1] = '\n';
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
  // Block i of the text comes in blocks_[(i + 1) % blocks], after the empty
  // one it started from.
  constexpr int blocks = readers + 1;
  block& now = *blocks_[current_];
  const int next_at = (current_ + 1) % blocks;
  block& next = *blocks_[next_at];
  if (ahead_) {
    ahead_->take(&next);
  } else {
    next.read(*source_, blocks_taken_, block_bytes_, rule_, counting_);
    // A large text whose blocks can be read in any order is read ahead from
    // here on, when threads can be had: each block but this one goes for a
    // block of the text further on.
    if (source_->positional() && !next.at_eof && blocks_taken_ == 0) {
      try {
        ahead_ = std::make_unique<read_ahead>(*source_, block_bytes_);
        for (int k = 1; k < readers; ++k)
          ahead_->give(blocks_[(next_at + k) % blocks].get(), blocks_taken_ + k, rule_, counting_);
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
  if (next.error) read_error_ = next.error;
  ++blocks_taken_;
  if (ahead_ && !eof_) ahead_->give(&now, blocks_taken_ + readers - 1, rule_, counting_);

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

