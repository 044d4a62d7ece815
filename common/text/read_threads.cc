#include "common/text/read_threads.h"

#include <algorithm>
#include <system_error>

#include "common/system/platform.h"

read_threads& read_threads::shared() {
  // Each thread keeps bitmaps of its own and brings one more block, and
  // what its lines came to, into a reader: about 0.4 MiB of peak memory on
  // a log of short messages. Eight keep a run under 8 MiB.
  static read_threads threads([] {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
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
}

void read_threads::wake(int n) {
  for (int i = 0; i < n; ++i) wake_.notify_one();
}

void read_threads::work() {
  os::leave_signals_to_main();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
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
