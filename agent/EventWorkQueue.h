#pragma once
// The event worker's queue: the screen threads hand records over without
// waiting for anyone; the one worker takes them in order. An end marker,
// queued behind everything already handed over, tells the worker to finish;
// records offered after it are refused.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "agent/EventRecords.h"

class CEventWorkQueue {
 public:
  // Any thread. False once the end marker is queued; the record is then
  // left with the caller.
  bool Post(TmpEventNode&& node);
  // Any thread; later calls do nothing.
  void PostEnd();
  // Worker: the next record, waiting for one; nullopt at the end marker.
  std::optional<TmpEventNode> Take();

  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<TmpEventNode> items_;
  bool ended_ = false;
};
