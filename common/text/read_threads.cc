#include "common/text/read_threads.h"

#include <algorithm>
#include <system_error>

#include "common/system/platform.h"
#include "common/text/byte_scan.h"

read_threads& read_threads::shared() {
  // Each thread keeps bitmaps of its own and brings one more block, and
  // what its lines came to, into a reader: about 0.4 MiB of peak memory on
  // a log of short messages read with -f. Twelve keep a run under 8 MiB.
  static read_threads threads([] {
    os::share_heap_among_threads();
    const unsigned cores = os::usable_cores();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 12u);
  }());
  return threads;
}

read_threads::read_threads(unsigned threads) {
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // Read with the threads that did start, or by the readers themselves.
  }
}

read_threads::~read_threads() { stop(); }

void read_threads::run(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(std::move(job));
  queued_.store(static_cast<int>(jobs_.size()), std::memory_order_release);
}

void read_threads::wake(int n) {
  for (int i = looking_.load(std::memory_order_acquire); i < n; ++i) wake_.notify_one();
}

bool read_threads::look_for_job() {
  constexpr int64_t look_ns = 50 * 1000;
  looking_.fetch_add(1, std::memory_order_acq_rel);
  const int64_t until = os::steady_ns() + look_ns;
  bool found = false;
  for (int n = 0;; ++n) {
    if (queued_.load(std::memory_order_acquire) > 0) {
      found = true;
      break;
    }
    if (n >= 64 && (n & 15) == 0 && os::steady_ns() >= until) break;
    spin_pause();
  }
  looking_.fetch_sub(1, std::memory_order_acq_rel);
  return found;
}

void read_threads::work() {
  os::leave_signals_to_main();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (jobs_.empty() && !stopping_) {
      lock.unlock();
      look_for_job();
      lock.lock();
    }
    // Whether a job came or not, the queue is looked at under the lock
    // before the thread sleeps: a job given meanwhile is never missed.
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    queued_.store(static_cast<int>(jobs_.size()), std::memory_order_release);
    lock.unlock();
    job();
    job = nullptr;  // what the job held is let go outside the lock
    lock.lock();
  }
}

void read_threads::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}
