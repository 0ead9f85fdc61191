#pragma once
// Screen requests waiting out the screen delay before their completion.
// A worker that slept through the delay would hold its thread for it, so a
// busy filer (10,000 requests a second and a delay of 10 ms keep 100
// requests waiting at any time) would fill the screen pool and see its
// requests refused. Here they wait in a queue ordered by due time (the delay
// is fixed, so arrival order is due order) that a few threads serve: each
// takes the first request once it is due, completes it and hands its event
// over.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CScreenCompletions {
 public:
  using Clock = std::chrono::steady_clock;
  using Task = std::function<void()>;

  // `threads` serve the queue; at most `limit` tasks wait.
  CScreenCompletions(size_t threads, size_t limit);
  ~CScreenCompletions();  // Shutdown()
  CScreenCompletions(const CScreenCompletions&) = delete;
  CScreenCompletions& operator=(const CScreenCompletions&) = delete;

  // Runs `task` at `due` or soon after. False when the queue is full or shut
  // down; the task is then not taken (the caller waits and runs it itself).
  bool Schedule(Clock::time_point due, Task task);

  // Waits until nothing waits and nothing runs.
  void Drain();

  // Takes nothing more; runs what waits, each at its time, then joins.
  void Shutdown();

 private:
  struct Entry {
    Clock::time_point due;
    Task task;
  };
  void Serve();

  const size_t limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable idle_;
  std::deque<Entry> queue_;
  size_t running_ = 0;
  bool shutdown_ = false;
  // One thread at a time waits for the first request's time; the others
  // wait to be called, so a due request wakes one thread, not all.
  bool leaderWaiting_ = false;
  std::vector<std::thread> threads_;
};
