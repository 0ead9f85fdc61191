#pragma once
// A bounded pool of worker threads for the work a call starts and does not
// wait for (the screen workers): at most `threads` tasks run at once and at
// most `queueLimit` wait. A task that finds the pool full is refused at once,
// as a thread that could not be started was.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::fpolicy {

class CallPool {
 public:
  CallPool(size_t threads, size_t queueLimit);
  ~CallPool();  // runs what is queued, then joins
  CallPool(const CallPool&) = delete;
  CallPool& operator=(const CallPool&) = delete;

  // False when the pool is full or shut down; the task is then not run.
  bool TrySubmit(std::function<void()> task);

  // Waits until nothing is queued and no task runs.
  void Drain();

  // Refuses new tasks, runs what is queued and joins the threads.
  void Shutdown();

 private:
  void WorkerLoop();

  const size_t threadCount_;
  const size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;
  bool shutdown_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace platform::fpolicy
