#pragma once
// The event worker's queue: the screen threads hand records over without
// waiting for the agent lock; the one worker takes them in order, all that
// are there at once, so that the two sides meet on the queue's mutex once
// per batch rather than once per record. An end marker, queued behind
// everything already handed over, tells the worker to finish; records
// offered after it are refused. At most `limit` records wait; beyond that a
// hand-over waits for the worker, so a worker that falls behind slows its
// producers instead of growing without bound.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "agent/EventRecords.h"

class CEventWorkQueue {
 public:
  explicit CEventWorkQueue(size_t limit = 65536) : limit_(limit == 0 ? 1 : limit) {}

  // Any thread; waits while the queue is full. False once the end marker is
  // queued; the record is then left with the caller.
  bool Post(TmpEventNode&& node);
  // Any thread; later calls do nothing.
  void PostEnd();
  // Any thread: the worker is given up (the stop could not wait for it);
  // what it has not taken is dropped and Take ends it at its next call.
  void Abandon();
  // Worker: the next record, waiting for one; nullopt at the end marker.
  std::optional<TmpEventNode> Take();

  // Records handed over and not yet taken by the worker.
  size_t size() const;

 private:
  const size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;  // the worker waits for records
  std::condition_variable space_;  // producers wait for room
  std::vector<TmpEventNode> items_;
  bool ended_ = false;
  bool workerWaiting_ = false;
  size_t producersWaiting_ = 0;
  std::atomic<bool> abandoned_{false};
  std::atomic<size_t> inBatch_{0};

  // The worker's own: the batch it is working through.
  std::vector<TmpEventNode> batch_;
  size_t next_ = 0;
};
