/*
 * Passes records from many producers to one worker through two vectors: producers fill items_
 * under the mutex, and the worker swaps it for its emptied batch_, which it then reads without
 * locking.
 */
#include "agent/EventWorkQueue.h"

bool CEventWorkQueue::Post(TmpEventNode&& node) {
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ended_ && items_.size() >= limit_) {
      ++producersWaiting_;
      // Testing ended_ too lets PostEnd or Abandon release a producer blocked on a full queue; it
      // then returns false with its node unmoved.
      space_.wait(lock, [&] { return ended_ || items_.size() < limit_; });
      --producersWaiting_;
    }
    if (ended_) return false;
    items_.push_back(std::move(node));
    wake = workerWaiting_;
  }
  if (wake) ready_.notify_one();
  return true;
}

void CEventWorkQueue::PostEnd() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  ready_.notify_all();
  space_.notify_all();
}

void CEventWorkQueue::Abandon() {
  std::vector<TmpEventNode> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    ended_ = true;
    // Swapped out so that the records are destroyed after the mutex is released.
    dropped.swap(items_);
  }
  ready_.notify_all();
  space_.notify_all();
}

std::optional<TmpEventNode> CEventWorkQueue::Take() {
  if (abandoned_) return std::nullopt;
  if (next_ == batch_.size()) {
    batch_.clear();
    next_ = 0;
    bool wakeProducers = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      workerWaiting_ = true;
      ready_.wait(lock, [&] { return !items_.empty() || ended_; });
      workerWaiting_ = false;
      // The end marker comes after every record.
      if (items_.empty() || abandoned_) return std::nullopt;
      // The two vectors trade places, each keeping its capacity.
      batch_.swap(items_);
      inBatch_ = batch_.size();
      wakeProducers = producersWaiting_ > 0;
    }
    if (wakeProducers) space_.notify_all();
  }
  // Counts what stays behind this record: in a batch of 3 with next_ 0, 2 are left.
  inBatch_ = batch_.size() - next_ - 1;
  return std::move(batch_[next_++]);
}

size_t CEventWorkQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.size() + inBatch_.load();
}
