// A small pool of threads that read and sort the blocks of texts ahead of
// their readers, shared by every reader of the program.
//
// Jobs run in the order given, each once. Waking a sleeping thread costs
// the waker more than a small job, so a job is given without waking anyone:
// a thread that finishes a job takes the next one queued, and a reader
// wakes threads (wake()) only when enough jobs wait. A job the
// reader finds still queued when it needs its block, it does itself (the job
// must then find its work taken and do nothing): the pool never waits for a
// job to be taken. Jobs still queued when the pool stops are dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/system/platform.h"
#include "common/text/byte_scan.h"

// Looks, for about `ns` nanoseconds, until `found()` says yes, pausing the
// processor between looks: for a thread that would rather not sleep when
// what it waits for comes soon. Answers whether it came.
template <class Found>
bool look_a_while(int64_t ns, const Found& found) {
  const int64_t until = os::steady_ns() + ns;
  for (int n = 0;; ++n) {
    if (found()) return true;
    if (n >= 64 && (n & 15) == 0 && os::steady_ns() >= until) return false;
    spin_pause();
  }
}

class read_threads {
 public:
  // The pool every reader shares, started when a reader first needs it and
  // kept until the program ends: one thread a core beside the program's
  // own, at most twelve.
  static read_threads& shared();

  // A pool of `threads` threads, or of those that could be started.
  explicit read_threads(unsigned threads);
  // Stops the threads once each has finished the job it is running.
  ~read_threads();
  read_threads(const read_threads&) = delete;
  read_threads& operator=(const read_threads&) = delete;

  // How many threads there are; 0 when none could be started.
  int count() const { return static_cast<int>(threads_.size()); }
  // The processors left over beside these threads and the program's own,
  // for a thread of its own that the program may start.
  int spare_cores() const;

  // Queues a job, waking no one.
  void run(std::function<void()> job);

  // Wakes up to `n` sleeping threads for the jobs queued, less those
  // looking for a job already.
  void wake(int n);

 private:
  void work();
  void stop();
  // A thread out of jobs looks for one for a moment before it sleeps: in a
  // large text the next block is given as soon as the reader is done with
  // one, and a thread that finds it costs the reader no wake.
  bool look_for_job();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::atomic<int> queued_{0};   // jobs_.size(), read without the lock
  std::atomic<int> looking_{0};  // threads looking for a job, not asleep
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
