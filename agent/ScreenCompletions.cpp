#include "agent/ScreenCompletions.h"

#include <pthread.h>

CScreenCompletions::CScreenCompletions(size_t threads, size_t limit) : limit_(limit) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
}

CScreenCompletions::~CScreenCompletions() { Shutdown(); }

bool CScreenCompletions::Schedule(Clock::time_point due, Task task) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutdown_ || threads_.empty() || queue_.size() >= limit_) return false;
    queue_.push_back(Entry{due, std::move(task)});
    // A thread waiting for an earlier request's time comes to this one
    // after it; only without one is a thread called.
    wake = !leaderWaiting_;
  }
  if (wake) changed_.notify_one();
  return true;
}

void CScreenCompletions::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
}

void CScreenCompletions::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutdown_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

void CScreenCompletions::Serve() {
  pthread_setname_np(pthread_self(), "screen-complete");
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (shutdown_) return;
      changed_.wait(lock);
      continue;
    }
    const Clock::time_point due = queue_.front().due;
    if (Clock::now() < due) {
      if (leaderWaiting_) {
        changed_.wait(lock);
        continue;
      }
      leaderWaiting_ = true;
      changed_.wait_until(lock, due);
      leaderWaiting_ = false;
      continue;
    }
    Task task = std::move(queue_.front().task);
    queue_.pop_front();
    ++running_;
    // Another thread takes over the next one meanwhile; at the end of a
    // shutdown the waiting threads are told that nothing is left.
    if (!queue_.empty() && !leaderWaiting_) changed_.notify_one();
    if (queue_.empty() && shutdown_) changed_.notify_all();
    lock.unlock();
    task();
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}
