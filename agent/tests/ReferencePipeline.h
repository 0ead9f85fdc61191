/*
 * Tells whether an event repeats one already queued, and folds parked reads of one path, user and
 * client into fewer queue nodes. PendingReads collects reads until Reduce merges them in three
 * passes and appends the survivors to a queue of the kind IsDuplicateEvent searches from its back.
 * Both measure time in whole seconds, rounded from values in days. Nothing here takes a lock, so
 * callers must serialize access to the queue and the parked reads.
 */
#pragma once
// The duplicate check and the pending-read merge as they were before the
// index and the grouped merge: a walk over the queue from the newest node,
// and passes that compare every parked read with every other one. Kept here
// only as the reference the product's versions are compared with.
#include <chrono>
#include <cmath>
#include <deque>
#include <string>

#include "agent/EventRecords.h"
#include "platform/text/Text.h"

namespace reference {

using Queue = std::deque<ST_EVENT_NODE>;

// Rounding absorbs the error of day fractions in a double. The result is negative when `later` is
// in fact the earlier one.
inline long long SecondsBetween(const EventDateTime& later, const EventDateTime& earlier) {
  return std::llround((later.value - earlier.value) * 86400.0);
}

// Relies on the queue being roughly in time order: the walk ends at the first node outside the
// window, and nodes behind it are not looked at.
inline bool IsDuplicateEvent(const Queue& queue, const ST_EVENT_INFO& event, int32_t holdSeconds,
                             std::chrono::seconds copyWindow) {
  using namespace EventOperation;
  if (event.operation == kSecurityOwner) return false;
  if (!event.eventTime.valid()) return false;
  const long long window = event.operation == kCopy ? copyWindow.count() : holdSeconds;
  for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
    const ST_EVENT_NODE& node = *it;
    // A node without a valid time or a user ends the search as "no duplicate"; it is not skipped.
    if (!node.eventTime.valid() || node.userName.empty()) return false;
    // The limit is inclusive: with a hold of 10 s, a node 10 s older can still match and one 11 s
    // older ends the walk.
    if (SecondsBetween(event.eventTime, node.eventTime) > window) return false;
    // User and client are not compared, so the same operation by another user counts as a
    // duplicate.
    if (node.operation == event.operation && node.result == event.result && node.path == event.path &&
        node.processName == event.processName && node.newPath == event.newPath)
      return true;
  }
  return false;
}

class PendingReads {
 public:
  explicit PendingReads(std::chrono::seconds mergeWindow = std::chrono::seconds(15)) : mergeWindow_(mergeWindow) {}

  void Park(const ST_EVENT_INFO& event, const std::string& ruleId) {
    Record record;
    record.info = event;
    // While parked, newPath carries the rule id; Reduce moves it to the node's ruleId.
    record.info.newPath = ruleId;
    records_.push_front(std::move(record));
  }

  void Reduce(Queue& queue) {
    using namespace EventOperation;
    // Tests only `other` for removal; each pass checks `q` itself first.
    auto sameLive = [](const Record& q, const Record& other) {
      return &q != &other && !other.removed && q.info.path == other.info.path &&
             q.info.userName == other.info.userName && q.info.clientHost == other.info.clientHost;
    };
    // First pass, whatever the time between them: a content view absorbs reads and basic-info
    // reads, and a read absorbs basic-info reads.
    for (Record& q : records_) {
      if (q.removed) continue;
      for (Record& other : records_) {
        if (!sameLive(q, other)) continue;
        const int32_t op = other.info.operation;
        if (q.info.operation == kContentView && (op == kRead || op == kReadBasicInfo)) {
          other.removed = true;
          if (op == kRead) ApplyExplorerRule(q.info, other.info);
        } else if (q.info.operation == kRead && op == kReadBasicInfo) {
          other.removed = true;
        }
      }
    }
    // Second pass: a failed open drops the content views of its group, whichever of the two comes
    // first in the list. Reads that such a view absorbed in the first pass stay gone.
    for (Record& q : records_) {
      if (q.removed) continue;
      if (q.info.operation == kOpenFail) {
        for (Record& other : records_)
          if (sameLive(q, other) && other.info.operation == kContentView) other.removed = true;
      } else if (q.info.operation == kContentView) {
        for (const Record& other : records_) {
          if (sameLive(q, other) && other.info.operation == kOpenFail) {
            q.removed = true;
            break;
          }
        }
      }
    }
    // Third pass, for any operations: the read parked last survives, and distances are taken from
    // it, not along a chain. With 15 s and reads at 0, 10 and 20 s, the one at 20 removes the one
    // at 10, and the one at 0 stays. Exactly 15 s apart, both stay.
    for (Record& q : records_) {
      if (q.removed) continue;
      for (Record& other : records_) {
        if (!sameLive(q, other)) continue;
        const long long apart = std::llround(std::fabs(q.info.eventTime.value - other.info.eventTime.value) * 86400.0);
        if (apart < mergeWindow_.count()) {
          other.removed = true;
          ApplyExplorerRule(q.info, other.info);
        }
      }
    }
    // Survivors are appended in list order, the last parked first. Their strings are moved out,
    // which is why the records are cleared afterwards.
    for (Record& r : records_) {
      if (r.removed) continue;
      ST_EVENT_NODE node;
      node.eventTime = r.info.eventTime;
      node.userName = std::move(r.info.userName);
      node.isFolder = r.info.isFolder;
      node.path = std::move(r.info.path);
      node.operation = r.info.operation;
      node.result = r.info.result;
      node.isShared = 1;
      node.processName = std::move(r.info.processName);
      node.clientHost = std::move(r.info.clientHost);
      node.ruleId = std::move(r.info.newPath);
      queue.push_back(std::move(node));
    }
    records_.clear();
  }

  size_t size() const { return records_.size(); }

 private:
  struct Record {
    ST_EVENT_INFO info;
    bool removed = false;
  };
  // A survivor named explorer.exe takes the name of a removed read by another process:
  // explorer.exe absorbing app.exe becomes app.exe.
  static void ApplyExplorerRule(ST_EVENT_INFO& survivor, const ST_EVENT_INFO& removed) {
    if (platform::text::EqualsNoCaseAscii(survivor.processName, "explorer.exe") &&
        !platform::text::EqualsNoCaseAscii(removed.processName, "explorer.exe"))
      survivor.processName = removed.processName;
  }
  std::chrono::seconds mergeWindow_;
  std::deque<Record> records_;  // newest first
};

}  // namespace reference
