#pragma once
// Read-type events (read, open (fail), read (basic information), content
// view) wait here until the next flush, so that repeated reads of one object
// collapse into one event. The caller holds the agent lock.
#include <chrono>
#include <deque>
#include <string>

#include "agent/EventRecords.h"

class CPendingReads {
 public:
  // Records of one object closer in time than mergeWindow merge.
  explicit CPendingReads(std::chrono::seconds mergeWindow = std::chrono::seconds(15)) : mergeWindow_(mergeWindow) {}

  // True for the operations that wait here instead of going to the queue.
  static bool IsPendingOperation(int32_t operation);

  // Parks a kept event with the id of the rule that let it through.
  void Park(const ST_EVENT_INFO& event, const std::string& ruleId);

  // Merges the parked records, appends the survivors (newest first) to the
  // tail of `queue` and empties the list.
  void Reduce(std::deque<ST_EVENT_NODE>& queue);

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }

 private:
  struct Record {
    ST_EVENT_INFO info;  // newPath carries the rule id
    bool removed = false;
  };
  std::chrono::seconds mergeWindow_;
  std::deque<Record> records_;  // newest first
};
