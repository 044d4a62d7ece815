// The tally merged on a thread of its own, while the run reads a large log.
//
// Merging a block's poster runs into the tally waits on the tally's memory
// run after run, and the run's own thread has every block's lines to put
// out and its next block to take up meanwhile. So the runs are handed over
// to a merging thread, which merges them in the order given, one block's
// runs after another's; the run's thread goes on at once. While anything
// handed over is not yet merged (busy()), the tally is the merging thread's:
// a message the run's own reader credits meanwhile (a block's first one,
// say) is queued behind the runs before it (add_message), and finish() waits
// for all of it before anyone else looks at the tally. The entries come to
// the same bytes in the same order as merged on the run's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "forum/poster_runs.h"

class tally_merger {
 public:
  // Merges into `t`; where no thread can be started, everything is merged
  // on the caller's thread as it is handed over.
  explicit tally_merger(poster_tally& t);
  // Stops the thread once it has merged the set it is on.
  ~tally_merger();
  tally_merger(const tally_merger&) = delete;
  tally_merger& operator=(const tally_merger&) = delete;

  // Whether something handed over may not be merged yet: until finish().
  bool busy() const { return busy_; }
  // Takes a block's runs, to be merged after everything before them, and
  // gives back an emptied set in their place. The first few of a log
  // (until finish()), and a set of few runs while nothing waits before it,
  // are merged at once, on the caller's thread, and the set is left as it
  // is.
  void hand_over(poster_runs& runs);
  // A message credited while busy(), merged after everything before it.
  void add_message(const tally_message& m);
  // Waits until everything handed over is merged. A failure of the merging
  // (memory) is thrown here, or at the next hand_over.
  void finish();

 private:
  void send(poster_runs& runs);
  void work();
  void throw_failure();

  poster_tally& tally_;
  bool busy_ = false;
  int merged_at_once_ = 0;  // blocks of this log merged by hand_over itself
  poster_runs pending_;  // add_message's, not yet sent

  std::mutex mutex_;
  std::condition_variable to_worker_, to_caller_;
  std::deque<poster_runs> queue_;   // sets to merge, in order
  std::vector<poster_runs> spare_;  // merged sets, emptied, to give back
  std::atomic<int> queued_{0};      // queue_.size(), read without the lock
  bool merging_ = false;            // a set taken from the queue is being merged
  bool worker_sleeps_ = false;
  bool caller_waits_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};
