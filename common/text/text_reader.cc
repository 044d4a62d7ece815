#include "common/text/text_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "common/charset/sjis.h"
#include "common/text/read_threads.h"
#include "common/text/utf8_source.h"

namespace {

// A large text is read in blocks of 128 KiB, a block for each thread and
// two more; a small one, of a few blocks whatever their size, in blocks of
// 256 KiB, which take the same memory then and cost fewer seams and fewer
// turns of the threads.
constexpr std::size_t default_block_bytes = 128 * 1024;
constexpr std::size_t small_text_block_bytes = 256 * 1024;
constexpr int64_t small_text_bytes = 6 * small_text_block_bytes;

std::size_t block_bytes_now = 0;  // 0: as the text's size says

std::size_t block_bytes_for(int64_t size) {
  if (block_bytes_now) return block_bytes_now;
  return size >= 0 && size <= small_text_bytes ? small_text_block_bytes : default_block_bytes;
}

}  // namespace

void text_reader::set_block_bytes(std::size_t bytes) {
  // Larger blocks would only cost memory, the more as a decoder may put out
  // twice the bytes it reads.
  block_bytes_now = bytes ? std::min<std::size_t>(bytes, 512 * 1024) : 0;
}

// A block and who reads it: the reader, or one of the shared threads.
struct text_reader::slot : text_block {
  using text_block::text_block;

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
};

namespace {

// Blocks a reader gave back, for the next reader: a run over many logs
// allocates its blocks once. Blocks come in one size for every source that
// puts out at most about twice the bytes it reads (a UTF-8 file's blocks,
// and those read as they stand): a run that mixes character sets then
// reuses every block for every file, and the allocator never has to find
// room for a larger block beside the smaller ones it freed. The pages of a
// block that a smaller source leaves untouched take no memory. A source
// that needs more gets blocks of its own size, rounded up to a step, and a
// spare block serves any source it is large enough for. The pool keeps no
// more than spare_budget bytes (the blocks and the lists of what their
// lines came to), and frees what comes back past it.
constexpr std::size_t capacity_step = 64 * 1024;

std::size_t block_class(std::size_t block_bytes, std::size_t needed) {
  const std::size_t usual = 2 * block_bytes + 4 * 1024;
  return (std::max(needed, usual) + capacity_step - 1) / capacity_step * capacity_step;
}

std::mutex spare_mutex;
std::vector<std::shared_ptr<text_reader::slot>> spare_slots;
std::size_t spare_bytes = 0;
std::size_t slots_made = 0;

std::size_t bytes_held(const text_reader::slot& s) {
  return s.capacity + s.events.capacity() * sizeof(block_event) + s.assembled.capacity() +
         s.notes.capacity() * sizeof(uint64_t) + (s.digest ? s.digest->bytes_held() : 0);
}

std::shared_ptr<text_reader::slot> slot_of(std::size_t capacity) {
  std::shared_ptr<text_reader::slot> s;
  std::vector<std::shared_ptr<text_reader::slot>> smaller;
  {
    std::lock_guard<std::mutex> lock(spare_mutex);
    // The smallest spare that is large enough; those too small for it are
    // freed, as the blocks asked for now are of another size.
    auto fit = spare_slots.end();
    for (auto it = spare_slots.begin(); it != spare_slots.end(); ++it)
      if ((*it)->capacity >= capacity && (fit == spare_slots.end() || (*it)->capacity < (*fit)->capacity))
        fit = it;
    if (fit != spare_slots.end()) {
      spare_bytes -= bytes_held(**fit);
      s = std::move(*fit);
      spare_slots.erase(fit);
    }
    for (auto it = spare_slots.begin(); it != spare_slots.end();) {
      if ((*it)->capacity >= capacity) {
        ++it;
        continue;
      }
      spare_bytes -= bytes_held(**it);
      smaller.push_back(std::move(*it));
      it = spare_slots.erase(it);
    }
    if (!s) ++slots_made;
  }
  smaller.clear();  // freed before a new block is allocated
  if (s) return s;
  return std::make_shared<text_reader::slot>(capacity);
}

// A block is freed once its last holder lets it go: the pool, a reader, or
// a job still queued for it, which finds it taken and does nothing.
void give_back(std::shared_ptr<text_reader::slot> s) {
  {
    std::lock_guard<std::mutex> lock(spare_mutex);
    const std::size_t bytes = bytes_held(*s);
    if (spare_bytes + bytes <= text_reader::spare_budget) {
      spare_bytes += bytes;
      spare_slots.push_back(std::move(s));
      return;
    }
  }
  s.reset();  // past the budget: freed, outside the lock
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
  f.info = {};
}

void text_reader::give_to_threads(flow& f, const std::shared_ptr<slot>& s, int64_t index) {
  const uint32_t given = (s->state.load(std::memory_order_relaxed) >> 2) + 1;
  s->state.store(given << 2 | slot::queued, std::memory_order_release);
  text_source* src = f.source.get();
  const std::size_t bytes = f.block_bytes;
  const read_rule r = f.rule;
  read_threads::shared().run([src, s, index, bytes, r, given] {
    if (!s->take(given)) return;
    s->prepare(*src, index, bytes, r);
    s->done(given);
  });
}

// Gives the threads the blocks of `f` not yet given, up to block `upto`
// (not included) or the end of the file, each in the slot of the block as
// many blocks before, which the reader is done with. In a text of more
// blocks than its slots, once two blocks wait for a thread, as many threads
// are woken as blocks wait: a block that sorts a log's messages too costs
// far more than a wake, and threads woken one at a time leave the reader
// waiting on one thread's queue. In a smaller one, a thread is woken when
// half the blocks wait: the threads that finish the blocks before take the
// rest sooner than others wake.
void text_reader::give_ahead(flow& f, int64_t upto, bool wake) {
  if (!f.ahead) return;
  const std::size_t k = f.slots.size();
  bool gave = false;
  while (f.submitted < upto &&
         f.submitted * static_cast<int64_t>(f.block_bytes) <= f.source->size_hint()) {
    give_to_threads(f, f.slots[static_cast<std::size_t>(f.submitted) % k], f.submitted);
    ++f.submitted;
    gave = true;
  }
  if (!gave || !wake) return;
  std::size_t queued = 0;
  for (const auto& b : f.slots) queued += (b->state.load(std::memory_order_relaxed) & 3) == slot::queued;
  const bool large = f.source->size_hint() > static_cast<int64_t>(k * f.block_bytes);
  if (large && queued >= 2)
    read_threads::shared().wake(static_cast<int>(queued));
  else if (!large && queued >= (k + 1) / 2)
    read_threads::shared().wake(1);
}

// A text whose blocks can be read in any order is read ahead when it has
// more than one block, or when it is read ahead for an open to come: as many
// blocks as there are threads and one more (two at least), so that the
// threads have work while the reader is busy with a block, but no more than
// the text has (a block the reader finds still queued it reads itself). One
// read ahead for later gives the threads its first block, and takes the
// memory of the rest only when it is opened; it is then read in a block
// fewer, as two more texts are read ahead beside it, and the blocks of all
// three must stay within the memory a run may take.
void text_reader::start(flow& f, std::unique_ptr<text_source> source, const read_rule& rule,
                        bool read_ahead) {
  f.source = std::move(source);
  f.rule = rule;
  f.block_bytes = block_bytes_for(f.source->size_hint());
  const std::size_t part = text_block::read_part(f.block_bytes);
  const std::size_t capacity = block_class(f.block_bytes, f.block_bytes / part * f.source->capacity(part));
  const int64_t size = f.source->size_hint();
  // The threads start with the first text that needs them.
  f.ahead = f.source->positional() && (read_ahead || size > static_cast<int64_t>(f.block_bytes));
  const int threads = f.ahead ? read_threads::shared().count() : 0;
  f.ahead = f.ahead && threads > 0;
  const int64_t blocks = size / static_cast<int64_t>(f.block_bytes) + 1;
  f.capacity = capacity;
  f.slots_wanted = f.ahead ? static_cast<int>(std::min<int64_t>(std::max(threads + (read_ahead ? 0 : 1), 2), blocks)) : 1;
  // Read ahead for later, only the blocks given to the threads take memory
  // yet; the rest are added when it is opened.
  const int slots = read_ahead ? std::min(f.slots_wanted, 1) : f.slots_wanted;
  for (int i = 0; i < slots; ++i) f.slots.push_back(slot_of(capacity));
  f.submitted = 0;
  if (f.ahead) {
    give_ahead(f, slots, false);
    // The first block of the text being opened the reader reads itself,
    // unless a thread is quicker.
    read_threads::shared().wake(read_ahead ? 1 : static_cast<int>(std::min<int64_t>(threads, f.submitted - 1)));
  }
}

// The rule as this reader reads by it: without its notes when told.
read_rule text_reader::as_taken(const read_rule& rule) const {
  read_rule r = rule;
  if (!take_notes_) r.note = nullptr;
  return r;
}

os::status text_reader::open(const std::string& path, text_charsets may_hold,
                             const read_rule& given) {
  const read_rule rule = as_taken(given);
  finish(now_);
  cur_ = nullptr;
  digest_ = nullptr;
  phase_ = phase::done;
  if (!take_ahead(path, may_hold, rule)) {
    os::file f;
    if (!files_) return os::status::failure(os::status::kind::failed);
    if (os::status st = files_->open(path, f); !st.ok()) return st;
    start(now_, text_source_for(std::move(f), may_hold), rule, false);
    now_.path = path;
    now_.may_hold = may_hold;
  }
  begin();
  return {};
}

// The file read ahead for `path`, for the same character sets and under the
// same rule, is taken up, those before it
// dropped; one between them that was not read ahead (a small one) leaves
// them as they are. It is taken only while the name names the same file, of
// the same size and modification time, as when it was read ahead: one
// rewritten or replaced since is dropped, to be read again as it is now.
bool text_reader::take_ahead(const std::string& path, text_charsets may_hold,
                             const read_rule& rule) {
  auto ahead = std::find_if(next_.begin(), next_.end(), [&](const flow& f) {
    return f.path == path && f.may_hold == may_hold && f.rule == rule;
  });
  if (ahead == next_.end()) return false;
  const bool same = files_->info(path).same_as(ahead->info);
  for (auto f = next_.begin(); f != ahead; ++f) finish(*f);
  if (same) {
    now_ = std::move(*ahead);
    // Block i is in slots[i % size]: the blocks given so far are in the
    // first slots, whatever their number.
    while (static_cast<int>(now_.slots.size()) < now_.slots_wanted) now_.slots.push_back(slot_of(now_.capacity));
  } else {
    finish(*ahead);
  }
  next_.erase(next_.begin(), ahead + 1);
  return same;
}

void text_reader::open(std::unique_ptr<text_source> source, const read_rule& rule) {
  finish(now_);
  for (flow& f : next_) finish(f);
  next_.clear();
  start(now_, std::move(source), as_taken(rule), false);
  begin();
}

// A small file is read by the reader itself sooner than a thread wakes up
// for it, so only larger ones are read ahead.
void text_reader::read_next(const std::string& path, text_charsets may_hold,
                            const read_rule& given) {
  const read_rule rule = as_taken(given);
  constexpr int64_t worth_reading_ahead = 64 * 1024;
  for (const flow& f : next_)
    if (f.path == path && f.may_hold == may_hold && f.rule == rule) return;
  if (next_.size() == 2) {
    finish(next_.front());
    next_.pop_front();
  }
  // Only a regular file is opened ahead: a pipe opened and closed again
  // would end its writer, and could not be opened a second time.
  if (!files_) return;
  const os::file_info info = files_->info(path);
  if (!info.regular || info.size < worth_reading_ahead) return;
  os::file f;
  if (!files_->open(path, f).ok() || !f.regular() || f.size() != info.size) return;
  next_.emplace_back();
  start(next_.back(), text_source_for(std::move(f), may_hold), rule, true);
  next_.back().path = path;
  next_.back().may_hold = may_hold;
  next_.back().info = info;
}

text_reader::pool_figures text_reader::spare_pool() {
  std::lock_guard<std::mutex> lock(spare_mutex);
  return {spare_bytes, slots_made};
}

std::size_t text_reader::blocks_ready_ahead() const {
  std::size_t ready = 0;
  for (const flow& f : next_)
    for (int64_t i = 0; i < f.submitted && i < static_cast<int64_t>(f.slots.size()); ++i)
      ready += (f.slots[static_cast<std::size_t>(i)]->state.load(std::memory_order_acquire) & 3) == slot::ready;
  return ready;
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
  digest_ = s.digest && s.digest->at_event != block_digest::none ? s.digest.get() : nullptr;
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
        const bool whole = text_mode::put_through(p, cur_->data() + seam_end_, seam_);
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
  piece = text_mode::text_of(seam_);
  piece_chars_ = now_.rule.count_chars ? sjis_char_count(piece) : 0;
  piece_class_ = -1;
  piece_notes_ = nullptr;
  seam_out_ = true;  // cleared on the next call, while the view is in use
  return true;
}

bool text_reader::hand_out_event(std::string_view& piece) {
  block_event& e = cur_->events[ev_];
  if (e.type() == block_event::run) {
    // The run's first line: a piece as it stands, or with CR LF.
    piece = cur_->split_run(e, line_, now_.rule.count_chars, piece_chars_);
    piece_class_ = 0;
    piece_notes_ = nullptr;
    if (!e.lines()) ++ev_;
    return true;
  }
  piece = cur_->piece_text(e, line_);
  piece_chars_ = e.chars;
  piece_class_ = e.piece_class();
  piece_notes_ = nullptr;
  if (e.notes) {
    held_notes_ = cur_->notes_of(e);
    piece_notes_ = &held_notes_;
  }
  ++ev_;
  return true;
}

void text_reader::pass_digest() {
  if (phase_ == phase::events) ev_ = cur_->events.size();
}

void text_reader::refuse_digest() {
  if (phase_ != phase::events) return;
  read_rule rule = now_.rule;
  rule.digester = nullptr;
  cur_->sort_again(rule);
}

text_reader::line_run text_reader::skip_plain() {
  line_run run;
  if (phase_ != phase::events) return run;
  const std::vector<block_event>& events = cur_->events;
  while (ev_ < events.size()) {
    const block_event& e = events[ev_];
    if (e.type() == block_event::run) {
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
