// The queues between the screen side and the worker: the hand-over queue is
// bounded (a full queue makes the hand-over wait, the end releases it) and
// keeps order across the worker's batches; the completions' queue runs each
// task at its time or later, in order, and finishes what it holds when shut
// down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "agent/EventWorkQueue.h"
#include "agent/ScreenCompletions.h"

namespace {

using namespace std::chrono_literals;

TmpEventNode Numbered(int i) {
  TmpEventNode n;
  n.path = std::to_string(i);
  return n;
}

TEST(EventWorkQueueTest, AFullQueueMakesTheHandOverWaitAndOrderHolds) {
  CEventWorkQueue queue(4);
  std::atomic<int> posted{0};
  std::thread producer([&] {
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(queue.Post(Numbered(i)));
      ++posted;
    }
  });
  // Nobody takes: the producer stops at the limit.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (posted < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(posted.load(), 4);
  EXPECT_EQ(queue.size(), 4u);
  for (int i = 0; i < 100; ++i) {
    std::optional<TmpEventNode> n = queue.Take();
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->path, std::to_string(i));
  }
  producer.join();
  queue.PostEnd();
  EXPECT_FALSE(queue.Take().has_value());
  EXPECT_FALSE(queue.Post(Numbered(0)));
}

TEST(EventWorkQueueTest, TheEndReleasesAWaitingHandOverAndAbandonEndsTheWorker) {
  CEventWorkQueue queue(1);
  ASSERT_TRUE(queue.Post(Numbered(0)));
  std::atomic<int> refused{0};
  std::thread producer([&] {
    if (!queue.Post(Numbered(1))) ++refused;
  });
  std::this_thread::sleep_for(50ms);
  queue.PostEnd();
  producer.join();
  EXPECT_EQ(refused.load(), 1);
  // What was handed over before the end is still taken...
  ASSERT_TRUE(queue.Take().has_value());
  EXPECT_FALSE(queue.Take().has_value());

  // ...unless the worker is given up.
  CEventWorkQueue given(8);
  ASSERT_TRUE(given.Post(Numbered(0)));
  ASSERT_TRUE(given.Post(Numbered(1)));
  given.Abandon();
  EXPECT_FALSE(given.Take().has_value());
  EXPECT_FALSE(given.Post(Numbered(2)));
}

TEST(ScreenCompletionsTest, TasksRunAtTheirTimeInOrderAndShutdownFinishesThem) {
  // One thread: the order of the tasks is the order they ran in.
  CScreenCompletions completions(1, 100);
  std::mutex m;
  std::vector<int> order;
  std::vector<std::chrono::steady_clock::duration> late;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    const auto due = start + std::chrono::milliseconds(20 + 5 * i);
    ASSERT_TRUE(completions.Schedule(due, [&, i, due] {
      std::lock_guard<std::mutex> lock(m);
      late.push_back(std::chrono::steady_clock::now() - due);
      order.push_back(i);
    }));
  }
  completions.Drain();
  {
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(order.size(), 20u);
    for (size_t i = 0; i < late.size(); ++i) EXPECT_GE(late[i].count(), 0) << i;
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i));
  }
  // Several threads: every task runs once, none before its time.
  CScreenCompletions several(4, 1000);
  std::atomic<int> count{0};
  std::atomic<int> early{0};
  const auto now = std::chrono::steady_clock::now();
  for (int i = 0; i < 500; ++i) {
    const auto due = now + std::chrono::microseconds(100 * i);
    ASSERT_TRUE(several.Schedule(due, [&, due] {
      if (std::chrono::steady_clock::now() < due) ++early;
      ++count;
    }));
  }
  several.Drain();
  EXPECT_EQ(count.load(), 500);
  EXPECT_EQ(early.load(), 0);

  // A full queue refuses; a shutdown runs what waits, at its time.
  CScreenCompletions small(1, 2);
  std::atomic<int> ran{0};
  const auto later = std::chrono::steady_clock::now() + 100ms;
  EXPECT_TRUE(small.Schedule(later, [&] { ++ran; }));
  EXPECT_TRUE(small.Schedule(later, [&] { ++ran; }));
  EXPECT_FALSE(small.Schedule(later, [&] { ++ran; }));
  small.Shutdown();
  EXPECT_EQ(ran.load(), 2);
  EXPECT_GE(std::chrono::steady_clock::now(), later);
  EXPECT_FALSE(small.Schedule(later, [&] { ++ran; }));
}

}  // namespace
