#include "agent/PendingReads.h"

#include <cmath>

#include "platform/text/Text.h"

namespace {

using namespace EventOperation;

bool SameObject(const ST_EVENT_INFO& a, const ST_EVENT_INFO& b) {
  return a.path == b.path && a.userName == b.userName && a.clientHost == b.clientHost;
}

// A read that explorer.exe reports for a user's program keeps the program's
// name: the survivor takes the name of the record it absorbs.
void ApplyExplorerRule(ST_EVENT_INFO& survivor, const ST_EVENT_INFO& removed) {
  if (platform::text::EqualsNoCaseAscii(survivor.processName, "explorer.exe") &&
      !platform::text::EqualsNoCaseAscii(removed.processName, "explorer.exe"))
    survivor.processName = removed.processName;
}

}  // namespace

bool CPendingReads::IsPendingOperation(int32_t operation) {
  return operation == kRead || operation == kOpenFail || operation == kReadBasicInfo || operation == kContentView;
}

void CPendingReads::Park(const ST_EVENT_INFO& event, const std::string& ruleId) {
  Record record;
  record.info = event;
  record.info.newPath = ruleId;
  records_.push_front(std::move(record));
}

void CPendingReads::Reduce(std::deque<ST_EVENT_NODE>& queue) {
  // A removed record is no longer "the same object" as anything, in either
  // role.
  auto sameLive = [](const Record& q, const Record& other) {
    return &q != &other && !other.removed && SameObject(q.info, other.info);
  };

  // A: a content view absorbs the reads of its object; a read absorbs the
  // basic-information reads.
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

  // B: a failed open makes the content views of its object moot.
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

  // C: records of one object close in time merge into the newest.
  for (Record& q : records_) {
    if (q.removed) continue;
    for (Record& other : records_) {
      if (!sameLive(q, other)) continue;
      // Event times are whole seconds; rounding keeps 15 s from reading as 14.999.
      const long long apart = std::llround(std::fabs(q.info.eventTime.value - other.info.eventTime.value) * 86400.0);
      if (apart < mergeWindow_.count()) {
        other.removed = true;
        ApplyExplorerRule(q.info, other.info);
      }
    }
  }

  // D: the survivors join the queue, newest first.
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
