/*
 * Fills a small CallPool with tasks that wait on a condition variable, so acceptance, refusal,
 * draining and shutdown are checked at known counts. A second test sends many short tasks through
 * a larger pool.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/fpolicy/CallPool.h"

using platform::fpolicy::CallPool;

TEST(CallPoolTest, RefusesWhenThreadsAndQueueAreFullAndDrains) {
  CallPool pool(2, 1);
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int started = 0;
  std::atomic<int> done{0};
  auto blocker = [&] {
    {
      std::unique_lock<std::mutex> lock(m);
      ++started;
      cv.notify_all();
      cv.wait(lock, [&] { return open; });
    }
    ++done;
  };
  ASSERT_TRUE(pool.TrySubmit(blocker));
  ASSERT_TRUE(pool.TrySubmit(blocker));
  {
    // Each blocker gives up m while it waits, so both can be inside and started can reach 2.
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return started == 2; });  // both threads busy
  }
  EXPECT_TRUE(pool.TrySubmit([&] { ++done; }));  // one queue place
  EXPECT_FALSE(pool.TrySubmit([&] { ++done; }));  // full
  {
    // Setting open under m keeps a blocker from missing the wake-up between its check and its
    // wait.
    std::lock_guard<std::mutex> lock(m);
    open = true;
  }
  cv.notify_all();
  pool.Drain();
  // Two blockers and the queued task make 3; had the refused task run, this would be 4.
  EXPECT_EQ(done, 3);
  EXPECT_TRUE(pool.TrySubmit([&] { ++done; }));  // room again
  pool.Shutdown();
  EXPECT_EQ(done, 4);  // shutting down runs what was queued
  EXPECT_FALSE(pool.TrySubmit([&] { ++done; }));
}

TEST(CallPoolTest, ManyShortTasksAllRun) {
  std::atomic<int> done{0};
  {
    CallPool pool(20, 1000);
    // 500 tasks fit the queue of 1000 even before any thread takes one, so no refusal is expected.
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(pool.TrySubmit([&] { ++done; }));
    pool.Drain();
    EXPECT_EQ(done, 500);
  }
}
