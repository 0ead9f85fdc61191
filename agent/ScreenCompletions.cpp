#include "agent/ScreenCompletions.h"

#include <pthread.h>

CScreenCompletions::CScreenCompletions(size_t threads, size_t limit) : limit_(limit) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
}

CScreenCompletions::~CScreenCompletions() { Shutdown(); }

bool CScreenCompletions::Schedule(Clock::time_point due, Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutdown_ || threads_.empty() || queue_.size() >= limit_) return false;
    queue_.push_back(Entry{due, std::move(task)});
  }
  changed_.notify_one();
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
      changed_.wait_until(lock, due);
      continue;
    }
    Task task = std::move(queue_.front().task);
    queue_.pop_front();
    ++running_;
    // Another thread may take the next one meanwhile.
    if (!queue_.empty()) changed_.notify_one();
    lock.unlock();
    task();
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}
