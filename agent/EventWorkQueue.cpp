#include "agent/EventWorkQueue.h"

bool CEventWorkQueue::Post(TmpEventNode&& node) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return false;
    items_.push_back(std::move(node));
  }
  ready_.notify_one();
  return true;
}

void CEventWorkQueue::PostEnd() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  ready_.notify_all();
}

std::optional<TmpEventNode> CEventWorkQueue::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [&] { return !items_.empty() || ended_; });
  if (items_.empty()) return std::nullopt;  // the end marker comes after every record
  TmpEventNode node = std::move(items_.front());
  items_.pop_front();
  return node;
}

size_t CEventWorkQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.size();
}
