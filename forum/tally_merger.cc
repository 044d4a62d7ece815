#include "forum/tally_merger.h"

#include <system_error>
#include <utility>

#include "common/system/platform.h"
#include "common/text/read_threads.h"

namespace {

// Sets queued at most: the caller waits for room beyond them, so that a
// merging thread that falls behind holds no more than a few blocks' runs.
constexpr std::size_t queue_room = 2;

// Blocks come a few tens of microseconds apart in a large log: a thread out
// of sets looks for the next one this long before it sleeps, and the caller
// then seldom pays for a wake.
constexpr int64_t look_ns = 100 * 1000;

// The blocks of each log merged on the caller's thread before the rest go
// to the merging thread.
constexpr int at_once_blocks = 8;

// A block of fewer posters than this is merged at once when it can be.
constexpr std::size_t few_posters = 256;

}  // namespace

tally_merger::tally_merger(poster_tally& t) : tally_(t) {
  try {
    thread_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread: hand_over merges at once.
  }
}

tally_merger::~tally_merger() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  to_worker_.notify_one();
  thread_.join();
}

void tally_merger::hand_over(poster_runs& runs) {
  // A log's first blocks are merged at once: a small log is over before the
  // thread would be worth its wakes. So is a block of few posters, while
  // nothing waits to be merged before it: its merge costs less than handing
  // it over.
  if (!thread_.joinable() ||
      (!busy_ && (merged_at_once_ < at_once_blocks || runs.runs.size() < few_posters))) {
    ++merged_at_once_;
    merge_runs(tally_, runs);
    return;
  }
  busy_ = true;
  if (!pending_.runs.empty()) send(pending_);
  send(runs);
}

void tally_merger::add_message(const tally_message& m) {
  if (m.id.empty()) return;  // po_add merges none
  pending_.start_run(m);
  // A log whose blocks are not taken up sends its messages a block's worth
  // at a time, not all at its end.
  if (pending_.runs.size() >= 1024) send(pending_);
}

void tally_merger::finish() {
  merged_at_once_ = 0;
  if (!busy_) return;
  if (!pending_.runs.empty()) send(pending_);
  std::unique_lock<std::mutex> lock(mutex_);
  caller_waits_ = true;
  to_caller_.wait(lock, [this] { return (queue_.empty() && !merging_) || failure_; });
  caller_waits_ = false;
  busy_ = false;
  lock.unlock();
  throw_failure();
}

void tally_merger::send(poster_runs& runs) {
  // A set is merged in some tens of microseconds: the caller looks for room
  // that long before it sleeps, sparing it a wake.
  look_a_while(look_ns, [this] {
    return queued_.load(std::memory_order_acquire) < static_cast<int>(queue_room);
  });
  std::unique_lock<std::mutex> lock(mutex_);
  caller_waits_ = true;
  to_caller_.wait(lock, [this] { return queue_.size() < queue_room || failure_; });
  caller_waits_ = false;
  if (failure_) {
    lock.unlock();
    throw_failure();
  }
  queue_.push_back(std::move(runs));
  queued_.store(static_cast<int>(queue_.size()), std::memory_order_release);
  if (!spare_.empty()) {
    runs = std::move(spare_.back());
    spare_.pop_back();
  } else {
    runs = poster_runs{};
  }
  const bool wake = worker_sleeps_;
  lock.unlock();
  if (wake) to_worker_.notify_one();
}

void tally_merger::throw_failure() {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) {
    busy_ = false;
    std::rethrow_exception(failure);
  }
}

void tally_merger::work() {
  os::leave_signals_to_main();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (queue_.empty() && !stopping_) {
      lock.unlock();
      look_a_while(look_ns, [this] { return queued_.load(std::memory_order_acquire) != 0; });
      lock.lock();
    }
    // The queue is looked at under the lock before the thread sleeps: a set
    // given meanwhile is never missed.
    worker_sleeps_ = true;
    to_worker_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    worker_sleeps_ = false;
    if (stopping_) return;
    poster_runs runs = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(static_cast<int>(queue_.size()), std::memory_order_release);
    merging_ = !failure_;
    const bool merge = merging_;
    lock.unlock();
    std::exception_ptr failure;
    if (merge) {
      try {
        merge_runs(tally_, runs);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    runs.clear();
    lock.lock();
    merging_ = false;
    if (failure) failure_ = failure;
    spare_.push_back(std::move(runs));
    if (caller_waits_) to_caller_.notify_one();
  }
}
