#include "platform/fpolicy/CallPool.h"

namespace platform::fpolicy {

CallPool::CallPool(size_t threads, size_t queueLimit) : threadCount_(threads == 0 ? 1 : threads), queueLimit_(queueLimit) {}

CallPool::~CallPool() { Shutdown(); }

bool CallPool::TrySubmit(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (shutdown_) return false;
  // A task is taken when a thread is free or a queue place is left.
  const size_t busy = running_ + queue_.size();
  if (busy >= threadCount_ + queueLimit_) return false;
  queue_.push_back(std::move(task));
  // Threads start as the load needs them, up to the bound.
  if (threads_.size() < threadCount_ && busy >= threads_.size()) {
    threads_.emplace_back(&CallPool::WorkerLoop, this);
  }
  work_.notify_one();
  return true;
}

void CallPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return shutdown_ || !queue_.empty(); });
    if (queue_.empty()) return;  // shut down and nothing left
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    --running_;
    if (running_ == 0 && queue_.empty()) idle_.notify_all();
  }
}

void CallPool::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0 && queue_.empty(); });
}

void CallPool::Shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutdown_ = true;
    work_.notify_all();
    threads.swap(threads_);
  }
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
}

}  // namespace platform::fpolicy
