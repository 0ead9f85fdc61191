#pragma once
// Waiting on one descriptor with a deadline, optionally woken by a stop
// descriptor; the building block of every time-out of the TCP sockets and of
// the named pipes (platform/pipe).
#include <chrono>

namespace platform::net::detail {

// A negative time-out means no deadline.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds timeout);
  bool Infinite() const { return infinite_; }
  // Milliseconds left for poll(): -1 for no deadline, 0 once passed.
  int RemainingMs() const;

 private:
  bool infinite_;
  std::chrono::steady_clock::time_point end_;
};

enum class WaitResult { kReady, kTimeout, kStopped, kError };

// Waits until `fd` reports one of `events` (or an error/hang-up), the deadline
// passes, or `stopFd` (when >= 0) becomes readable. EINTR is retried. On
// kError, *err holds the errno.
WaitResult WaitFd(int fd, short events, const Deadline& deadline, int stopFd, int* err);

// A descriptor that stays readable once signalled, for waking waits from
// another thread (eventfd).
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  bool Valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void Signal();
  bool Signalled() const;
  void Reset();

 private:
  int fd_;
};

}  // namespace platform::net::detail
