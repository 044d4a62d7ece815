#include "common/text/read_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/system/platform.h"

namespace {

// Waits up to ten seconds for `done`, so that a fault fails the test rather
// than hanging it.
bool wait_for(const std::function<bool()>& done) {
  const int64_t until = os::steady_ns() + int64_t{10} * 1000 * 1000 * 1000;
  while (!done()) {
    if (os::steady_ns() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(read_threads, one_thread_runs_every_job_once_in_the_order_given) {
  read_threads pool(1);
  ASSERT_EQ(1, pool.count());
  std::mutex m;
  std::vector<int> order;
  for (int i = 0; i < 100; ++i)
    pool.run([&, i] {
      std::lock_guard<std::mutex> lock(m);
      order.push_back(i);
    });
  pool.wake(1);
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard<std::mutex> lock(m);
    return order.size() == 100;
  }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(i, order[static_cast<std::size_t>(i)]);
}

// Jobs run side by side: each of three waits until all three have begun,
// which only three threads at once can do.
TEST(read_threads, threads_woken_run_jobs_at_the_same_time) {
  read_threads pool(3);
  ASSERT_EQ(3, pool.count());
  std::atomic<int> begun{0}, met{0};
  for (int i = 0; i < 3; ++i)
    pool.run([&] {
      ++begun;
      if (wait_for([&] { return begun.load() == 3; })) ++met;
    });
  pool.wake(3);
  ASSERT_TRUE(wait_for([&] { return met.load() == 3; }));
}

// A pool stops with jobs still queued: the job running finishes, the rest
// are dropped, and nothing waits for them.
TEST(read_threads, stopping_finishes_the_running_job_and_drops_the_queued) {
  std::atomic<int> ran{0};
  std::atomic<bool> running{false}, release{false};
  std::thread let_go;
  {
    read_threads pool(1);
    pool.run([&] {
      running = true;
      while (!release) std::this_thread::yield();
      ++ran;
    });
    for (int i = 0; i < 10; ++i) pool.run([&] { ++ran; });
    pool.wake(1);
    ASSERT_TRUE(wait_for([&] { return running.load(); }));
    // The first job is let go long after the pool has begun to stop.
    let_go = std::thread([&] {
      const int64_t until = os::steady_ns() + 100 * 1000 * 1000;
      while (os::steady_ns() < until) std::this_thread::yield();
      release = true;
    });
  }
  let_go.join();
  EXPECT_EQ(1, ran.load());
}

// One thread a usable processor beside the program's own, one at least
// and twelve at most.
TEST(read_threads, the_shared_pool_has_one_to_twelve_threads) {
  const read_threads& pool = read_threads::shared();
  EXPECT_GE(pool.count(), 1);
  EXPECT_LE(pool.count(), 12);
  EXPECT_EQ(&pool, &read_threads::shared());
  const int cores = static_cast<int>(os::usable_cores());
  ASSERT_GE(cores, 1);
  EXPECT_LE(static_cast<unsigned>(cores), std::max(std::thread::hardware_concurrency(), 1u));
  EXPECT_EQ(std::min(std::max(cores - 1, 1), 12), pool.count());
}

}  // namespace
