#include "common/text/text_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/charset/sjis.h"
#include "common/text/utf8_source.h"

namespace {

constexpr std::size_t default_block_bytes = 256 * 1024;
constexpr std::size_t piece_max = text_reader::piece_max;

std::size_t block_bytes_now = default_block_bytes;

// The bytes a block is read in at a time: as many as stay in the cache with
// their marks while they are marked.
constexpr std::size_t default_read_part = 64 * 1024;
std::size_t read_part(std::size_t block_bytes) {
  return block_bytes % default_read_part == 0 ? default_read_part : block_bytes;
}

// A block keeps a word in front of its bytes, read by the marks as the byte
// before the first, and room behind them for the rest of the last word and
// what marking reads beyond it.
constexpr std::size_t front = 64;
constexpr std::size_t behind = 3 * 64;

constexpr std::size_t words_of(std::size_t bytes) { return (bytes + 63) / 64; }

// The first LF at or after `from`, or `end` when none comes before it.
std::size_t next_lf(const uint64_t* line_ends, std::size_t from, std::size_t end) {
  std::size_t w = from / 64;
  uint64_t bits = line_ends[w] & (~uint64_t{0} << (from % 64));
  while (!bits) {
    if (64 * ++w >= end) return end;
    bits = line_ends[w];
  }
  const std::size_t at = 64 * w + static_cast<std::size_t>(__builtin_ctzll(bits));
  return at < end ? at : end;
}

// The last LF before `end`, or npos.
std::size_t last_lf(const uint64_t* line_ends, std::size_t end) {
  if (end == 0) return std::string::npos;
  std::size_t w = (end - 1) / 64;
  const unsigned used = static_cast<unsigned>((end - 1) % 64) + 1;
  uint64_t bits = line_ends[w] & (used == 64 ? ~uint64_t{0} : (uint64_t{1} << used) - 1);
  while (!bits) {
    if (w == 0) return std::string::npos;
    bits = line_ends[--w];
  }
  return 64 * w + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
}

// Text mode one byte at a time: bytes go into `piece` until one completes
// it (its LF, or its 511th byte); CR bytes are dropped. True when a piece
// is complete; false when the bytes ran out first, the piece so far kept.
// The caller never passes a Ctrl-Z, which ends the text before it.
bool put_through(const char*& p, const char* end, std::string& piece) {
  while (p < end) {
    const char c = *p++;
    if (c == '\r') continue;
    piece += c;
    if (c == '\n' || piece.size() == piece_max) return true;
  }
  return false;
}

// The text of a piece, which ends at its first NUL byte.
std::string_view text_of(std::string_view piece) { return piece.substr(0, piece.find('\0')); }

}  // namespace

void text_reader::set_block_bytes(std::size_t bytes) {
  // Larger blocks would only cost memory, the more as a decoder may put out
  // twice the bytes it reads.
  block_bytes_now = bytes ? std::min<std::size_t>(bytes, 512 * 1024) : default_block_bytes;
}

text_source::block file_source::read_block(int64_t index, std::size_t block_bytes, char* to) {
  const os::file::result r =
      file_.regular() ? file_.read_at(index * static_cast<int64_t>(block_bytes), to, block_bytes)
                      : file_.read(to, block_bytes);
  return {r.bytes, r.bytes < block_bytes || r.error != 0, r.error};
}

// What a block's lines come to: runs of lines counted whole, and pieces
// handed out one by one.
struct event {
  enum kind : uint32_t {
    run,        // `lines` lines from `at`, each a piece as it stands or with CR LF
    in_block,   // the piece is the block's bytes at `at`
    assembled,  // the piece is put together in the block's `assembled` text
  };
  uint32_t at;
  uint32_t bytes;  // of the run's pieces, or of the piece's text
  uint32_t chars;
  // The kind in bits 0-1; bit 2 for a piece to be handed out on its own,
  // whatever its class; from bit 3, a run's lines, or a piece's class as the
  // rule gave it, plus one (0: not looked at).
  uint32_t what;
  uint32_t notes;  // a piece's notes in the block's `notes`, plus one (0: none)

  static constexpr uint32_t alone = 4;
  static constexpr unsigned shift = 3;

  static event piece(std::size_t at, std::size_t bytes, std::size_t chars, kind k, int cls,
                     bool on_its_own, std::size_t notes) {
    return {static_cast<uint32_t>(at), static_cast<uint32_t>(bytes), static_cast<uint32_t>(chars),
            k | (on_its_own ? alone : 0) | static_cast<uint32_t>(cls + 1) << shift,
            static_cast<uint32_t>(notes)};
  }
  kind type() const { return static_cast<kind>(what & 3); }
  int piece_class() const { return static_cast<int>(what >> shift) - 1; }
  bool ordinary() const { return (what & alone) == 0 && (what >> shift) == 1; }
  uint32_t lines() const { return what >> shift; }
};

// A block of a text: its bytes, their marks and what its lines come to.
//
// The lines from the first line start in the block to its last LF are
// sorted here, on whatever thread reads the block. The bytes before the
// first line start (the end of a line begun in the block before) and after
// the last LF (the start of a line that goes on in the next block) are left
// to the reader, which puts them through text mode one by one.
struct text_reader::slot {
  explicit slot(std::size_t capacity)
      : capacity(capacity), mem(new char[front + capacity + behind]) {
    std::memset(mem.get(), '\n', front);
  }

  char* data() { return mem.get() + front; }

  // Reads block `index` and sorts its lines.
  void prepare(text_source& source, int64_t index, std::size_t block_bytes, const read_rule& rule);

  const std::size_t capacity;
  std::unique_ptr<char[]> mem;
  // The block's marks while it is sorted: the bitmaps the rule it is read
  // under needs (no first bytes where no characters are counted).
  block_marks marks;

  std::size_t end = 0;        // the bytes read
  std::size_t stop = 0;       // where the text ends in them: the first Ctrl-Z, else end
  std::size_t head_end = 0;   // the bytes before it run on from the block before
  std::size_t tail_from = 0;  // the bytes from it run on into the next block
  bool ends_text = false;     // no block follows: the text ended, or reading failed
  int error = 0;
  std::vector<event> events;
  std::string assembled;  // pieces put together byte by byte
  std::vector<piece_notes> notes;  // the rule's notes on the pieces

  // Who reads the block given to the threads last: its number of times given
  // in the bits from 2 on, and queued, being read or ready in bits 0-1. The
  // reader takes a block still queued and reads it itself, which beats
  // waiting for a thread to wake up; the job left in the queue then finds
  // the block taken, and does nothing.
  enum : uint32_t { queued = 0, reading = 1, ready = 2 };
  std::atomic<uint32_t> state{ready};

  // Takes the block for reading, from the queue; false when it was taken.
  bool take(uint32_t given) {
    uint32_t expect = given << 2 | queued;
    return state.compare_exchange_strong(expect, given << 2 | reading, std::memory_order_acquire);
  }
  void done(uint32_t given) {
    state.store(given << 2 | ready, std::memory_order_release);
    wake();
  }
  void wait_ready();

 private:
  // The reader sleeps on a condition variable, not with std::atomic's wait:
  // where the C++ library has no futex under it (MinGW's libstdc++), that
  // wait looks at the value before it takes the lock a notify never takes,
  // and a notify in between is lost for good.
  void sleep_while(uint32_t s) {
    std::unique_lock<std::mutex> lock(sleep_mutex_);
    sleeping_ = true;
    woken_.wait(lock, [&] { return state.load(std::memory_order_acquire) != s; });
    sleeping_ = false;
  }
  void wake() {
    std::unique_lock<std::mutex> lock(sleep_mutex_);
    if (!sleeping_) return;
    lock.unlock();
    woken_.notify_one();
  }
  std::mutex sleep_mutex_;
  std::condition_variable woken_;
  bool sleeping_ = false;

  void sort_lines(std::size_t from, std::size_t to, const read_rule& rule);
  void take_line(std::size_t at, std::size_t lf, const read_rule& rule);
  void add_to_run(std::size_t at, std::size_t lines, std::size_t bytes, std::size_t chars);
  // Adds a piece, found in the block at `at` or put together elsewhere
  // (none), of class `cls`, or as the rule classifies it.
  static constexpr std::size_t none = ~std::size_t{0};
  static constexpr int not_looked = -1;
  void add_piece(std::string_view text, std::size_t chars, const read_rule& rule,
                 std::size_t at = none, int cls = not_looked);

  event pending_{};  // the run being summed
  bool alone_next_ = false;  // the next piece is to be handed out on its own
  char scratch_[piece_max];
};

// The bitmaps of the block a thread is marking: the thread's own, used for
// one block after another, so that they stay in its cache.
class mark_space {
 public:
  block_marks for_words(std::size_t words) {
    const std::size_t n = words + 2;  // a word to spare after the last, for scans that read two
    if (n > per_map_) {
      mem_.reset(new uint64_t[4 * n]);
      per_map_ = n;
    }
    uint64_t* m = mem_.get();
    return {m, m + per_map_, m + 2 * per_map_, m + 3 * per_map_};
  }

 private:
  std::unique_ptr<uint64_t[]> mem_;
  std::size_t per_map_ = 0;
};

thread_local mark_space thread_marks;

void text_reader::slot::prepare(text_source& source, int64_t index, std::size_t block_bytes,
                                const read_rule& rule) {
  char* const bytes = data();
  marks = thread_marks.for_words(words_of(capacity));
  if (!rule.count_chars) marks.firsts = nullptr;  // no characters counted, no first bytes marked
  // The block is read a part at a time, and each part marked while it is
  // still in the cache; a word is marked once the bytes its marks look at
  // ahead of it are read.
  const std::size_t part = read_part(block_bytes);
  const int64_t parts = static_cast<int64_t>(block_bytes / part);
  std::size_t got = 0, marked = 0;
  uint64_t second_next = 0;
  bool ctrl_z = false, last = false;
  error = 0;
  for (int64_t k = 0; k < parts && !last; ++k) {
    const text_source::block b = source.read_block(index * parts + k, part, bytes + got);
    got += b.bytes;
    last = b.last;
    error = b.error;
    constexpr std::size_t ahead = 64 + line_rule::column_max;
    const std::size_t ready = last || got <= ahead ? marked : (got - ahead) / 64;
    if (ready > marked) {
      bool z = false;
      second_next = mark_words(bytes, marked, ready, rule.aside, marks, second_next, z);
      ctrl_z |= z;
      marked = ready;
    }
  }
  end = got;
  std::memset(bytes + end, 0, behind);
  const std::size_t words = words_of(end);
  if (words > marked) {
    bool z = false;
    mark_words(bytes, marked, words, rule.aside, marks, second_next, z);
    ctrl_z |= z;
  }
  // A word to spare after the last, for the bit scans that read two words.
  for (uint64_t* a : {marks.line_ends, marks.text_mode, marks.aside, marks.firsts})
    if (a) a[words] = a[words + 1] = 0;
  stop = end;
  if (ctrl_z) stop = static_cast<std::size_t>(static_cast<const char*>(std::memchr(bytes, 0x1A, end)) - bytes);
  ends_text = last || stop < end;

  const std::size_t first_lf = next_lf(marks.line_ends, 0, stop);
  if (first_lf == stop) {  // no line ends here
    head_end = tail_from = index == 0 ? 0 : stop;
  } else {
    head_end = index == 0 ? 0 : first_lf + 1;
    tail_from = last_lf(marks.line_ends, stop) + 1;
  }
  events.clear();
  assembled.clear();
  notes.clear();
  if (head_end < tail_from) sort_lines(head_end, tail_from, rule);
}

// Runs of plain lines are found from the marks, a word at a time; each line
// that stops a run is looked at on its own.
void text_reader::slot::sort_lines(std::size_t from, std::size_t to, const read_rule& rule) {
  pending_ = {};
  alone_next_ = false;
  std::size_t at = from;
  while (at < to) {
    if (alone_next_) {
      const std::size_t lf = next_lf(marks.line_ends, at, to);
      take_line(at, lf, rule);
      at = lf + 1;
      continue;
    }
    const plain_run run = scan_plain_run(marks, at, to, piece_max - 1);
    if (run.lines) {
      const std::size_t run_bytes = run.to - at - run.crlfs;
      add_to_run(at, run.lines, run_bytes, rule.count_chars ? run_bytes - run.firsts : 0);
      at = run.to;
    }
    if (at >= to) break;
    const std::size_t lf = next_lf(marks.line_ends, at, to);
    take_line(at, lf, rule);
    at = lf + 1;
  }
  if (pending_.lines()) events.push_back(pending_);
}

void text_reader::slot::add_to_run(std::size_t at, std::size_t lines, std::size_t bytes,
                                   std::size_t chars) {
  if (!pending_.lines()) pending_ = {static_cast<uint32_t>(at), 0, 0, event::run, 0};
  pending_.bytes += static_cast<uint32_t>(bytes);
  pending_.chars += static_cast<uint32_t>(chars);
  pending_.what += static_cast<uint32_t>(lines) << event::shift;
}

void text_reader::slot::add_piece(std::string_view text, std::size_t chars, const read_rule& rule,
                                  std::size_t at, int cls) {
  if (cls == not_looked && rule.classify) cls = rule.classify(text);
  // This piece is on its own when the one before asked for it; it may ask
  // for the one after.
  const bool on_its_own = alone_next_;
  alone_next_ = cls != not_looked && (cls & read_rule::alone_next) != 0;
  if (cls != not_looked) cls &= ~read_rule::alone_next;
  if (pending_.lines()) {
    events.push_back(pending_);
    pending_ = {};
  }
  event::kind kind = event::in_block;
  if (at == none) {
    kind = event::assembled;
    at = assembled.size();
    assembled += text;
  }
  std::size_t noted = 0;
  if (cls > 0 && rule.note) {
    if (rule.note(text, cls, notes.emplace_back()))
      noted = notes.size();
    else
      notes.pop_back();
  }
  events.push_back(event::piece(at, text.size(), chars, kind, cls, on_its_own, noted));
}

// The line from `at` to its LF. One of at most 510 bytes before its line
// end, read as it stands, is a piece of its own, counted in the run when it
// has no byte the rule names or the rule finds it ordinary; a longer one is
// cut in pieces of 511 bytes; one that text mode reads otherwise than it
// stands is put together byte by byte. A piece that is not the block's bytes
// as they stand (one that ended in CR LF, say) is kept in `assembled`.
void text_reader::slot::take_line(std::size_t at, std::size_t lf, const read_rule& rule) {
  const char* const bytes = data();
  const bool cr_lf = lf > at && bytes[lf - 1] == '\r';
  const std::size_t text_end = cr_lf ? lf - 1 : lf;  // the line's bytes before its line end
  const bool counting = rule.count_chars;
  if (text_end > at && bits_in_range(marks.text_mode, at, text_end - at)) {
    const char* p = bytes + at;
    std::string piece;
    while (put_through(p, bytes + lf + 1, piece)) {
      const std::string_view text = text_of(piece);
      add_piece(text, counting ? sjis_char_count(text) : 0, rule);
      piece.clear();
    }
    return;
  }
  const std::size_t text_bytes = text_end - at;
  if (text_bytes < piece_max) {
    const std::size_t chars = counting ? text_bytes + 1 - bits_in_range(marks.firsts, at, text_bytes) : 0;
    // Long for the scan, but no more, or set aside by its bytes and found
    // ordinary: it stays in the run, unless it is to be on its own.
    if (!alone_next_ && !bits_in_range(marks.aside, at, lf + 1 - at)) {
      add_to_run(at, 1, text_bytes + 1, chars);
      return;
    }
    if (cr_lf) {
      std::memcpy(scratch_, bytes + at, text_bytes);
      scratch_[text_bytes] = '\n';
    }
    const std::string_view text(cr_lf ? scratch_ : bytes + at, text_bytes + 1);
    const int cls = rule.classify ? rule.classify(text) : not_looked;
    if (cls == 0 && !alone_next_) {
      add_to_run(at, 1, text_bytes + 1, chars);
      return;
    }
    add_piece(text, chars, rule, cr_lf ? none : at, cls);
    return;
  }
  // Pieces of 511 bytes; the first begins where the line does, so its
  // characters come from the marks, the others are counted on their own.
  std::size_t from = at;
  for (; text_end - from >= piece_max; from += piece_max) {
    const std::string_view piece(bytes + from, piece_max);
    const std::size_t chars = !counting      ? 0
                              : from == at ? piece_max - bits_in_range(marks.firsts, from, piece_max)
                                           : sjis_char_count(piece);
    add_piece(piece, chars, rule, from);
  }
  const std::size_t n = text_end - from;
  std::memcpy(scratch_, bytes + from, n);
  scratch_[n] = '\n';
  const std::string_view last(scratch_, n + 1);
  add_piece(last, counting ? sjis_char_count(last.substr(0, n)) + 1 : 0, rule, cr_lf ? none : from);
}

// --- the threads that read ahead ----------------------------------------

namespace {

// Threads shared by every reader, started when a reader first reads ahead
// and kept until the program ends. Jobs run in the order given. Waking a
// sleeping thread costs the waker far more than a block costs to read, so a
// reader gives jobs without waking anyone and wakes a thread when enough of
// them wait; a job still queued when the reader needs it, the reader does
// itself.
class read_threads {
 public:
  static read_threads& get() {
    static read_threads threads;
    return threads;
  }

  // How many threads there are; 0 when none could be started.
  int count() const { return static_cast<int>(threads_.size()); }

  void run(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }

  // Wakes up to `n` sleeping threads for the jobs given.
  void wake(int n) {
    for (int i = 0; i < n; ++i) wake_.notify_one();
  }

 private:
  read_threads() {
    // Each thread keeps bitmaps of its own and brings one more block into a
    // reader, about 0.7 MiB of peak memory: five keep a run under 8 MiB.
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned n = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 5u);
    try {
      for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      stop();  // read in line, or with the threads that did start
    }
  }

  ~read_threads() { stop(); }

  void work() {
    os::leave_signals_to_main();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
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

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Blocks a reader gave back, for the next reader: a run over many logs
// allocates its blocks once.
std::mutex spare_mutex;
std::vector<std::unique_ptr<text_reader::slot>> spare_slots;

std::unique_ptr<text_reader::slot> slot_of(std::size_t capacity) {
  {
    std::lock_guard<std::mutex> lock(spare_mutex);
    for (auto it = spare_slots.begin(); it != spare_slots.end(); ++it) {
      if ((*it)->capacity == capacity) {
        std::unique_ptr<text_reader::slot> s = std::move(*it);
        spare_slots.erase(it);
        return s;
      }
    }
  }
  return std::make_unique<text_reader::slot>(capacity);
}

void give_back(std::unique_ptr<text_reader::slot> s) {
  std::lock_guard<std::mutex> lock(spare_mutex);
  spare_slots.push_back(std::move(s));
}

}  // namespace

// --- the reader -----------------------------------------------------------

// A block being read on a thread is nearly done when the reader needs it:
// looking again for a moment beats sleeping and being woken.
void text_reader::slot::wait_ready() {
  constexpr int64_t look_ns = 50 * 1000;
  const int64_t until = os::steady_ns() + look_ns;
  uint32_t s = state.load(std::memory_order_acquire);
  for (int n = 0; (s & 3) != ready; ++n, s = state.load(std::memory_order_acquire)) {
    if (n < 64 || os::steady_ns() < until)
      spin_pause();
    else
      sleep_while(s);
  }
}

text_reader::text_reader() {}

text_reader::text_reader(os::system& files) : files_(&files) {}

text_reader::~text_reader() {
  finish(now_);
  for (flow& f : next_) finish(f);
}

// Blocks still queued are taken back, and those being read are waited for,
// before they go back.
void text_reader::finish(flow& f) {
  for (auto& s : f.slots) {
    if (f.ahead) {
      uint32_t state = s->state.load(std::memory_order_acquire);
      if ((state & 3) == slot::queued && s->take(state >> 2)) s->done(state >> 2);
      s->wait_ready();
    }
    give_back(std::move(s));
  }
  f.slots.clear();
  f.source.reset();
  f.path.clear();
}

void text_reader::give_to_threads(flow& f, slot* s, int64_t index) {
  const uint32_t given = (s->state.load(std::memory_order_relaxed) >> 2) + 1;
  s->state.store(given << 2 | slot::queued, std::memory_order_release);
  text_source* src = f.source.get();
  const std::size_t bytes = f.block_bytes;
  const read_rule r = f.rule;
  read_threads::get().run([src, s, index, bytes, r, given] {
    if (!s->take(given)) return;
    s->prepare(*src, index, bytes, r);
    s->done(given);
  });
}

// Gives the threads the blocks of `f` not yet given, up to block `upto`
// (not included) or the end of the file, each in the slot of the block as
// many blocks before, which the reader is done with. A thread is woken when
// half the blocks given wait for one.
void text_reader::give_ahead(flow& f, int64_t upto, bool wake) {
  if (!f.ahead) return;
  const std::size_t k = f.slots.size();
  bool gave = false;
  while (f.submitted < upto &&
         f.submitted * static_cast<int64_t>(f.block_bytes) <= f.source->size_hint()) {
    give_to_threads(f, f.slots[static_cast<std::size_t>(f.submitted) % k].get(), f.submitted);
    ++f.submitted;
    gave = true;
  }
  if (!gave || !wake) return;
  std::size_t queued = 0;
  for (const auto& b : f.slots) queued += (b->state.load(std::memory_order_relaxed) & 3) == slot::queued;
  if (queued >= (k + 1) / 2) read_threads::get().wake(1);
}

// A text whose blocks can be read in any order is read ahead when it has
// more than one block, or when it is read ahead for an open to come: as many
// blocks as there are threads and two more, so that the threads have work
// while the reader is busy with a block, but no more than the text has. One
// read ahead for later gives the threads its first two blocks, the rest
// when it is opened.
void text_reader::start(flow& f, std::unique_ptr<text_source> source, const read_rule& rule,
                        bool read_ahead) {
  f.source = std::move(source);
  f.rule = rule;
  f.block_bytes = block_bytes_now;
  const std::size_t part = read_part(f.block_bytes);
  const std::size_t capacity = f.block_bytes / part * f.source->capacity(part);
  const int64_t size = f.source->size_hint();
  // The threads start with the first text that needs them.
  f.ahead = f.source->positional() && (read_ahead || size > static_cast<int64_t>(f.block_bytes));
  const int threads = f.ahead ? read_threads::get().count() : 0;
  f.ahead = f.ahead && threads > 0;
  const int64_t blocks = size / static_cast<int64_t>(f.block_bytes) + 1;
  const int slots = f.ahead ? static_cast<int>(std::min<int64_t>(threads + 2, blocks)) : 1;
  for (int i = 0; i < slots; ++i) f.slots.push_back(slot_of(capacity));
  f.submitted = 0;
  if (f.ahead) {
    give_ahead(f, read_ahead ? 2 : slots, false);
    // The first block of the text being opened the reader reads itself,
    // unless a thread is quicker.
    read_threads::get().wake(read_ahead ? 1 : static_cast<int>(std::min<int64_t>(threads, f.submitted - 1)));
  }
}

os::status text_reader::open(const std::string& path, const read_rule& rule) {
  finish(now_);
  cur_ = nullptr;
  phase_ = phase::done;
  // A file read ahead is taken up, those before it dropped; one between them
  // that was not read ahead (a small one) leaves them as they are.
  auto ahead = std::find_if(next_.begin(), next_.end(),
                            [&](const flow& f) { return f.path == path && f.rule == rule; });
  if (ahead != next_.end()) {
    for (auto f = next_.begin(); f != ahead; ++f) finish(*f);
    now_ = std::move(*ahead);
    next_.erase(next_.begin(), ahead + 1);
  } else {
    os::file f;
    if (!files_) return os::status::failure(os::status::kind::failed);
    if (os::status st = files_->open(path, f); !st.ok()) return st;
    start(now_, text_source_for(std::move(f)), rule, false);
    now_.path = path;
  }
  begin();
  return {};
}

void text_reader::open(std::unique_ptr<text_source> source, const read_rule& rule) {
  finish(now_);
  for (flow& f : next_) finish(f);
  next_.clear();
  start(now_, std::move(source), rule, false);
  begin();
}

// A small file is read by the reader itself sooner than a thread wakes up
// for it, so only larger ones are read ahead.
void text_reader::read_next(const std::string& path, const read_rule& rule) {
  constexpr int64_t worth_reading_ahead = 64 * 1024;
  for (const flow& f : next_)
    if (f.path == path && f.rule == rule) return;
  if (next_.size() == 2) {
    finish(next_.front());
    next_.pop_front();
  }
  os::file f;
  if (!files_ || !files_->open(path, f).ok() || !f.regular() || f.size() < worth_reading_ahead) return;
  next_.emplace_back();
  start(next_.back(), text_source_for(std::move(f)), rule, true);
  next_.back().path = path;
}

void text_reader::begin() {
  read_error_ = 0;
  index_ = -1;
  seam_.clear();
  seam_out_ = false;
  cur_ = &take_block(0);
}

// Makes block `index` the current one, read ahead or read now; the block
// before it goes back to the threads for a block further on.
text_reader::slot& text_reader::take_block(int64_t index) {
  flow& f = now_;
  const std::size_t k = f.slots.size();
  give_ahead(f, index + static_cast<int64_t>(k), true);
  slot& s = *f.slots[static_cast<std::size_t>(index) % k];
  if (f.ahead && index < f.submitted) {
    uint32_t state = s.state.load(std::memory_order_acquire);
    if ((state & 3) == slot::queued && s.take(state >> 2)) {
      s.prepare(*f.source, index, f.block_bytes, f.rule);
      s.done(state >> 2);
    }
    s.wait_ready();
  } else {
    // Read now: a text not read ahead, or a file grown beyond the size it
    // had when it was opened.
    s.prepare(*f.source, index, f.block_bytes, f.rule);
    if (f.ahead) f.submitted = index + 1;
  }
  index_ = index;
  ev_ = 0;
  phase_ = index == 0 ? phase::events : phase::head;
  seam_pos_ = 0;
  seam_end_ = s.head_end;
  if (s.error) read_error_ = s.error;
  return s;
}

bool text_reader::next(std::string_view& piece) {
  if (seam_out_) {
    seam_.clear();
    seam_out_ = false;
  }
  for (;;) {
    switch (phase_) {
      case phase::events:
        if (ev_ < cur_->events.size()) return hand_out_event(piece);
        phase_ = phase::tail;
        seam_pos_ = cur_->tail_from;
        seam_end_ = cur_->stop;
        continue;
      case phase::tail:
      case phase::head: {
        const char* p = cur_->data() + seam_pos_;
        const bool whole = put_through(p, cur_->data() + seam_end_, seam_);
        seam_pos_ = static_cast<std::size_t>(p - cur_->data());
        if (whole) return hand_out_seam(piece);
        if (phase_ == phase::head) {
          phase_ = phase::events;
          continue;
        }
        if (cur_->ends_text) {
          phase_ = phase::done;
          if (!seam_.empty()) return hand_out_seam(piece);
          return false;
        }
        cur_ = &take_block(index_ + 1);
        continue;
      }
      case phase::done:
        return false;
    }
  }
}

bool text_reader::hand_out_seam(std::string_view& piece) {
  piece = text_of(seam_);
  piece_chars_ = now_.rule.count_chars ? sjis_char_count(piece) : 0;
  piece_class_ = -1;
  piece_notes_ = nullptr;
  seam_out_ = true;  // cleared on the next call, while the view is in use
  return true;
}

bool text_reader::hand_out_event(std::string_view& piece) {
  event& e = cur_->events[ev_];
  char* const bytes = cur_->data();
  switch (e.type()) {
    case event::run: {
      // The run's first line: a piece as it stands, or with CR LF.
      const std::size_t at = e.at;
      const std::size_t lf =
          static_cast<std::size_t>(static_cast<const char*>(std::memchr(bytes + at, '\n', cur_->end - at)) - bytes);
      const bool cr_lf = lf > at && bytes[lf - 1] == '\r';
      const std::size_t n = lf - at - (cr_lf ? 1 : 0);  // the bytes before the line end
      if (cr_lf) {
        std::memcpy(line_, bytes + at, n);
        line_[n] = '\n';
        piece = std::string_view(line_, n + 1);
      } else {
        piece = std::string_view(bytes + at, n + 1);
      }
      piece_chars_ = now_.rule.count_chars ? sjis_char_count(piece.substr(0, n)) + 1 : 0;
      piece_class_ = 0;
      piece_notes_ = nullptr;
      e.at = static_cast<uint32_t>(lf + 1);
      e.bytes -= static_cast<uint32_t>(n + 1);
      e.chars -= static_cast<uint32_t>(piece_chars_);
      e.what -= 1u << event::shift;
      if (!e.lines()) ++ev_;
      return true;
    }
    case event::in_block:
      piece = std::string_view(bytes + e.at, e.bytes);
      break;
    case event::assembled:
      piece = std::string_view(cur_->assembled).substr(e.at, e.bytes);
      break;
  }
  piece_chars_ = e.chars;
  piece_class_ = e.piece_class();
  piece_notes_ = e.notes ? &cur_->notes[e.notes - 1] : nullptr;
  ++ev_;
  return true;
}

text_reader::line_run text_reader::skip_plain() {
  line_run run;
  if (phase_ != phase::events) return run;
  const std::vector<event>& events = cur_->events;
  while (ev_ < events.size()) {
    const event& e = events[ev_];
    if (e.type() == event::run) {
      run.lines += e.lines();
    } else if (e.ordinary()) {
      run.lines += 1;
    } else {
      break;
    }
    run.bytes += e.bytes;
    run.chars += e.chars;
    ++ev_;
  }
  return run;
}
