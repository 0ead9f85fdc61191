#pragma once
// Read-type events (read, open (fail), read (basic information), content
// view) wait here until the next flush, so that repeated reads of one object
// collapse into one event. The list is guarded by the agent lock; the flush
// takes it out and merges it outside the lock (MergePendingReads).
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "agent/EventRecords.h"
#include "agent/PackedEvents.h"

// The merge of parked reads, given oldest first (as parked). Records of one
// object (same path, user and client) merge: a content view absorbs the
// reads and basic-information reads, a read the basic-information reads, a
// failed open the content views, and records closer in time than
// `mergeWindow` merge into the newest. The survivors come back newest
// first, as they join the queue. Records are grouped by object first, so
// the work grows with the number of records, not with its square.
using ParkedReads = std::deque<ST_EVENT_INFO>;
CPackedEvents MergePendingReads(ParkedReads parked, std::chrono::seconds mergeWindow);

class CPendingReads {
 public:
  // Records of one object closer in time than mergeWindow merge.
  explicit CPendingReads(std::chrono::seconds mergeWindow = std::chrono::seconds(15)) : mergeWindow_(mergeWindow) {}

  // True for the operations that wait here instead of going to the queue.
  static bool IsPendingOperation(int32_t operation);

  // Parks a kept event with the id of the rule that let it through (the
  // record carries it in newPath).
  void Park(ST_EVENT_INFO event, const std::string& ruleId);

  // The parked records, oldest first; the list is empty afterwards.
  ParkedReads TakeAll();
  // TakeAll and MergePendingReads in one.
  CPackedEvents TakeMerged() { return MergePendingReads(TakeAll(), mergeWindow_); }

  std::chrono::seconds MergeWindow() const { return mergeWindow_; }
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // Estimated memory of the parked records.
  size_t Bytes() const { return bytes_; }

 private:
  std::chrono::seconds mergeWindow_;
  ParkedReads records_;  // oldest first
  size_t bytes_ = 0;
};

// Estimated memory of a record and its texts.
size_t EstimatedBytes(const ST_EVENT_INFO& record);
