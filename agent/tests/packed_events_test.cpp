// Packed event sequences: every field comes back as it went in, across
// block boundaries, through taking from the front (whole blocks and parts of
// one), appending and putting back, with records larger than a block.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

#include "agent/PackedEvents.h"

namespace {

ST_EVENT_NODE Numbered(int i, size_t securityLength = 0) {
  ST_EVENT_NODE n;
  // The value counts days, so dividing by 86400 puts consecutive records one second apart.
  n.eventTime.value = 45000.0 + i / 86400.0;
  n.eventTime.status = i % 17 == 0 ? EventDateTime::kInvalid : EventDateTime::kValid;
  n.userName = i % 11 == 0 ? std::string() : "CORP\\user" + std::to_string(i);
  n.isFolder = i % 2;
  n.path = "\\\\fas01\\vol\\d" + std::to_string(i % 7) + "\\f" + std::to_string(i) + ".doc";
  n.newPath = i % 5 == 0 ? n.path + ".new" : std::string();
  n.operation = 1 + i % 18;
  n.result = i % 9 == 0 ? 112 : 111;
  n.isShared = i % 3 == 0 ? 0 : 1;
  n.processName = "proc" + std::to_string(i % 4);
  n.clientHost = "10.0.0." + std::to_string(i % 250);
  n.ruleId = std::to_string(i % 100);
  if (i % 13 == 0 || securityLength > 0) n.securityText = std::string(securityLength, 'S');
  return n;
}

// Compares the packed sequence with a plain deque that went through the same steps. The ASSERT
// macros leave only this helper, not the test that called it, so the caller has to look for a
// fatal failure itself.
void ExpectSame(const std::deque<ST_EVENT_NODE>& want, const CPackedEvents& got) {
  ASSERT_EQ(got.size(), want.size());
  size_t bytes = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const ST_EVENT_NODE n = got[i];
    const ST_EVENT_NODE& w = want[i];
    ASSERT_EQ(n.eventTime.value, w.eventTime.value) << i;
    ASSERT_EQ(n.eventTime.status, w.eventTime.status) << i;
    ASSERT_EQ(n.userName, w.userName) << i;
    ASSERT_EQ(n.isFolder, w.isFolder) << i;
    ASSERT_EQ(n.path, w.path) << i;
    ASSERT_EQ(n.newPath, w.newPath) << i;
    ASSERT_EQ(n.operation, w.operation) << i;
    ASSERT_EQ(n.result, w.result) << i;
    ASSERT_EQ(n.isShared, w.isShared) << i;
    ASSERT_EQ(n.processName, w.processName) << i;
    ASSERT_EQ(n.clientHost, w.clientHost) << i;
    ASSERT_EQ(n.ruleId, w.ruleId) << i;
    ASSERT_EQ(n.securityText, w.securityText) << i;
    // Adding up the single records checks the running total as well, which has to stay right when
    // records are taken, appended or put back.
    bytes += got.RecordBytes(i);
  }
  EXPECT_EQ(got.Bytes(), bytes);
}

TEST(PackedEventsTest, RecordsComeBackWholeThroughEveryOperation) {
  // The fixed seed makes a failing sequence of steps repeatable with the same standard library.
  std::mt19937 rng(5);
  // Both ends are included: pick(5) gives 0 to 5, so two of the six values add records and the
  // value 5 leaves the sequence as it is.
  auto pick = [&](int hi) { return std::uniform_int_distribution<int>(0, hi)(rng); };
  CPackedEvents packed;
  std::deque<ST_EVENT_NODE> model;
  int next = 0;
  for (int round = 0; round < 300; ++round) {
    switch (pick(5)) {
      case 0:
      case 1:
        // Thousands at once cross many blocks; now and then one larger than
        // a block.
        for (int k = pick(3000); k > 0; --k) {
          const size_t big = pick(200) == 0 ? CEventBlockPool::kBlockBytes + 1000 : 0;
          model.push_back(Numbered(next++, big));
          packed.push_back(model.back());
        }
        break;
      case 2:
        for (int k = pick(500); k > 0 && !model.empty(); --k) {
          model.pop_front();
          packed.pop_front();
        }
        break;
      case 3: {
        // The upper end is the full size, so taking nothing and taking everything both occur.
        const size_t count = static_cast<size_t>(pick(static_cast<int>(model.size())));
        CPackedEvents taken = packed.TakeFront(count);
        std::deque<ST_EVENT_NODE> wantTaken(model.begin(), model.begin() + static_cast<long>(count));
        model.erase(model.begin(), model.begin() + static_cast<long>(count));
        ExpectSame(wantTaken, taken);
        // Part of it goes back, as after a write that failed half-way.
        const size_t from = static_cast<size_t>(pick(static_cast<int>(count)));
        // The records before "from" count as done and stay out; the rest returns to the front in
        // its old order. With 10 taken and from = 4, records 4 to 9 go back, and with from = 10
        // none do.
        packed.PrependFrom(taken, from);
        model.insert(model.begin(), wantTaken.begin() + static_cast<long>(from), wantTaken.end());
        break;
      }
      case 4: {
        CPackedEvents more;
        std::deque<ST_EVENT_NODE> added;
        for (int k = pick(2000); k > 0; --k) {
          added.push_back(Numbered(next++));
          more.push_back(added.back());
        }
        // Taking one record off first means that Append also gets a sequence that no longer begins
        // where it was first filled.
        if (!more.empty()) {
          more.pop_front();
          added.pop_front();
        }
        packed.Append(std::move(more));
        EXPECT_TRUE(more.empty());
        model.insert(model.end(), added.begin(), added.end());
        break;
      }
      default:
        break;
    }
    ExpectSame(model, packed);
    // Stops at the first difference; later rounds would only repeat it with thousands of records.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
