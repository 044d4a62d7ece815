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
