#pragma once
// Readiness of many descriptors on one thread (epoll, level-triggered): one
// thread can watch thousands of connections, and only the ones with bytes to
// read (or room to write) cost it anything. Wake() interrupts a Wait from
// another thread.
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/base/Result.h"
#include "platform/net/FdWait.h"

namespace platform::net {

class ReadinessPoller {
 public:
  enum Interest : uint32_t { kRead = 1, kWrite = 2 };

  struct Ready {
    uint64_t key = 0;
    bool readable = false;  // also set for a closed or failed descriptor: the read tells
    bool writable = false;
  };

  ReadinessPoller();
  ~ReadinessPoller();
  ReadinessPoller(const ReadinessPoller&) = delete;
  ReadinessPoller& operator=(const ReadinessPoller&) = delete;

  bool Valid() const { return epoll_ >= 0 && wake_.Valid(); }

  // `interest` is a mask of Interest; 0 keeps the descriptor registered but
  // silent. `key` comes back in Ready.
  platform::Result Add(int fd, uint32_t interest, uint64_t key);
  platform::Result Change(int fd, uint32_t interest, uint64_t key);
  // Before the descriptor is closed.
  void Remove(int fd);

  // Waits up to `timeout` (negative: no limit) and fills `ready` (cleared
  // first) with at most `max` descriptors. True also for a time-out or a
  // wake-up (ready empty); false on failure.
  bool Wait(std::vector<Ready>& ready, std::chrono::milliseconds timeout, size_t max = 256);

  // Any thread: the current or next Wait returns at once.
  void Wake();

 private:
  int epoll_ = -1;
  detail::StopSignal wake_;
};

}  // namespace platform::net
