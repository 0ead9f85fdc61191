#include "agent/PendingReads.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <string_view>

#include "platform/text/Text.h"

namespace {

using namespace EventOperation;

struct ObjectKey {
  std::string_view path;
  std::string_view user;
  std::string_view client;
  bool operator==(const ObjectKey&) const = default;
};

struct ObjectKeyHash {
  size_t operator()(const ObjectKey& k) const {
    const std::hash<std::string_view> h;
    size_t v = h(k.path);
    v = (v ^ (h(k.user) + 0x9e3779b97f4a7c15ULL + (v << 6) + (v >> 2)));
    v = (v ^ (h(k.client) + 0x9e3779b97f4a7c15ULL + (v << 6) + (v >> 2)));
    return v;
  }
};

bool IsExplorer(const std::string& processName) { return platform::text::EqualsNoCaseAscii(processName, "explorer.exe"); }

size_t HeapBytes(const std::string& s) {
  static const size_t kInline = std::string().capacity();
  if (s.capacity() <= kInline) return 0;
  return (s.capacity() + 1 + 8 + 15) & ~size_t{15};
}

// One object's records, by their places in the list (newest first).
class ObjectGroup {
 public:
  ObjectGroup(ParkedReads& list, std::vector<char>& removed, const uint32_t* members, size_t count, long long window)
      : list_(list), removed_(removed), members_(members), count_(count), window_(window) {}

  void Merge() {
    if (count_ < 2) return;
    ContentViewsAndReads();
    FailedOpens();
    CloseInTime();
  }

 private:
  // Members are numbered in list order (newest first); the list is kept
  // oldest first.
  ST_EVENT_INFO& At(size_t k) { return list_[list_.size() - 1 - members_[k]]; }
  bool Removed(size_t k) const { return removed_[members_[k]] != 0; }
  void Remove(size_t k) { removed_[members_[k]] = 1; }

  // A read that explorer.exe reports for a user's program keeps the
  // program's name: a survivor named explorer.exe takes the name of the
  // first record it absorbs (in list order) that is not.
  void TakeProgramName(size_t survivor, size_t firstOtherName) {
    if (firstOtherName != SIZE_MAX && IsExplorer(At(survivor).processName))
      At(survivor).processName = At(firstOtherName).processName;
  }

  // A content view absorbs the reads and basic-information reads of its
  // object (the first one takes them all); without one, a read absorbs the
  // basic-information reads.
  void ContentViewsAndReads() {
    size_t firstView = SIZE_MAX;
    bool anyRead = false;
    for (size_t k = 0; k < count_; ++k) {
      if (At(k).operation == kContentView && firstView == SIZE_MAX) firstView = k;
      if (At(k).operation == kRead) anyRead = true;
    }
    if (firstView == SIZE_MAX && !anyRead) return;
    size_t firstOtherName = SIZE_MAX;
    for (size_t k = 0; k < count_; ++k) {
      const int32_t op = At(k).operation;
      if (op == kReadBasicInfo) Remove(k);
      if (op == kRead && firstView != SIZE_MAX) {
        Remove(k);
        if (firstOtherName == SIZE_MAX && !IsExplorer(At(k).processName)) firstOtherName = k;
      }
    }
    if (firstView != SIZE_MAX) TakeProgramName(firstView, firstOtherName);
  }

  // A failed open makes the content views of its object moot.
  void FailedOpens() {
    bool anyFailedOpen = false;
    for (size_t k = 0; k < count_; ++k)
      if (At(k).operation == kOpenFail) anyFailedOpen = true;
    if (!anyFailedOpen) return;
    for (size_t k = 0; k < count_; ++k)
      if (At(k).operation == kContentView) Remove(k);
  }

  long long Apart(size_t a, size_t b) {
    // Event times are whole seconds; rounding keeps 15 s from reading as 14.999.
    return std::llround(std::fabs(At(a).eventTime.value - At(b).eventTime.value) * 86400.0);
  }

  // Records closer in time than the window merge into the newest: each
  // survivor, in list order, absorbs every live record within the window.
  // The live records are linked in order of time, so each survivor looks at
  // its neighbours only and each absorbed record is unlinked once.
  void CloseInTime() {
    std::vector<uint32_t> byTime;
    for (size_t k = 0; k < count_; ++k)
      if (!Removed(k)) byTime.push_back(static_cast<uint32_t>(k));
    if (byTime.size() < 2) return;
    std::stable_sort(byTime.begin(), byTime.end(), [&](uint32_t a, uint32_t b) {
      return At(a).eventTime.value < At(b).eventTime.value;
    });
    const size_t n = byTime.size();
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> prev(n), next(n), place(count_, kNone);
    for (size_t i = 0; i < n; ++i) {
      prev[i] = i == 0 ? kNone : static_cast<uint32_t>(i - 1);
      next[i] = i + 1 == n ? kNone : static_cast<uint32_t>(i + 1);
      place[byTime[i]] = static_cast<uint32_t>(i);
    }
    auto unlink = [&](uint32_t i) {
      if (prev[i] != kNone) next[prev[i]] = next[i];
      if (next[i] != kNone) prev[next[i]] = prev[i];
    };
    for (size_t q = 0; q < count_; ++q) {
      if (Removed(q)) continue;
      const uint32_t at = place[q];
      size_t firstOtherName = SIZE_MAX;
      auto absorb = [&](uint32_t i) {
        const size_t k = byTime[i];
        Remove(k);
        unlink(i);
        if (!IsExplorer(At(k).processName) && k < firstOtherName) firstOtherName = k;
      };
      for (uint32_t i = prev[at]; i != kNone && Apart(q, byTime[i]) < window_;) {
        const uint32_t before = prev[i];
        absorb(i);
        i = before;
      }
      for (uint32_t i = next[at]; i != kNone && Apart(q, byTime[i]) < window_;) {
        const uint32_t after = next[i];
        absorb(i);
        i = after;
      }
      TakeProgramName(q, firstOtherName);
    }
  }

  ParkedReads& list_;
  std::vector<char>& removed_;
  const uint32_t* members_;
  size_t count_;
  long long window_;
};

}  // namespace

size_t EstimatedBytes(const ST_EVENT_INFO& r) {
  return sizeof(ST_EVENT_INFO) + HeapBytes(r.userName) + HeapBytes(r.path) + HeapBytes(r.newPath) +
         HeapBytes(r.processName) + HeapBytes(r.clientHost);
}

CPackedEvents MergePendingReads(ParkedReads parked, std::chrono::seconds mergeWindow) {
  // The list runs newest first: place i is parked[n - 1 - i].
  const size_t n = parked.size();
  auto list = [&](size_t i) -> ST_EVENT_INFO& { return parked[n - 1 - i]; };

  // Group by object, keeping list order within each group. The table holds
  // a group's number and its first record, which stands for its key.
  std::vector<uint32_t> groupOf(n);
  std::vector<uint32_t> groupSize;
  std::vector<uint32_t> groupFirst;
  std::vector<size_t> groupHash;
  size_t slots = 16;
  while (slots < n * 2) slots *= 2;
  std::vector<uint32_t> table(slots, UINT32_MAX);
  const ObjectKeyHash hash;
  for (size_t i = 0; i < n; ++i) {
    const ObjectKey key{list(i).path, list(i).userName, list(i).clientHost};
    const size_t h = hash(key);
    size_t at = h & (slots - 1);
    for (;;) {
      const uint32_t g = table[at];
      if (g == UINT32_MAX) {
        table[at] = static_cast<uint32_t>(groupSize.size());
        groupOf[i] = table[at];
        groupSize.push_back(0);
        groupFirst.push_back(static_cast<uint32_t>(i));
        groupHash.push_back(h);
        break;
      }
      const ST_EVENT_INFO& first = list(groupFirst[g]);
      if (groupHash[g] == h && ObjectKey{first.path, first.userName, first.clientHost} == key) {
        groupOf[i] = g;
        break;
      }
      at = (at + 1) & (slots - 1);
    }
    ++groupSize[groupOf[i]];
  }
  std::vector<uint32_t> start(groupSize.size() + 1, 0);
  std::partial_sum(groupSize.begin(), groupSize.end(), start.begin() + 1);
  std::vector<uint32_t> members(n);
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i) members[fill[groupOf[i]]++] = static_cast<uint32_t>(i);
  }

  std::vector<char> removed(n, 0);
  for (size_t g = 0; g < groupSize.size(); ++g) {
    ObjectGroup(parked, removed, members.data() + start[g], groupSize[g], mergeWindow.count()).Merge();
  }

  // The survivors join the queue, newest first.
  CPackedEvents out;
  for (size_t i = 0; i < n; ++i) {
    if (removed[i]) continue;
    const ST_EVENT_INFO& r = list(i);
    EventNodeView node;
    node.eventTime = r.eventTime;
    node.userName = r.userName;
    node.isFolder = r.isFolder;
    node.path = r.path;
    node.operation = r.operation;
    node.result = r.result;
    node.isShared = 1;
    node.processName = r.processName;
    node.clientHost = r.clientHost;
    node.ruleId = r.newPath;
    node.journalSeq = r.journalSeq;
    out.push_back(node);
  }
  return out;
}

bool CPendingReads::IsPendingOperation(int32_t operation) {
  return operation == kRead || operation == kOpenFail || operation == kReadBasicInfo || operation == kContentView;
}

void CPendingReads::Park(ST_EVENT_INFO event, const std::string& ruleId) {
  event.newPath = ruleId;
  bytes_ += EstimatedBytes(event);
  records_.push_back(std::move(event));
}

ParkedReads CPendingReads::TakeAll() {
  ParkedReads taken;
  taken.swap(records_);
  bytes_ = 0;
  return taken;
}
