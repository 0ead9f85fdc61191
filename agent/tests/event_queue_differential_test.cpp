// The duplicate index and the grouped merge of parked reads against the walk
// and the pairwise merge they replaced (ReferencePipeline.h): generated
// streams of events over a few paths, users and clients, with invalid times,
// empty users, copies, owner changes and reads mixed in, flushes that merge
// the parked reads and write what is due, failed writes that put events
// back, and hold times short enough that windows cross the flushes. Every
// verdict, every flush's spooled events and the queue after each flush must
// be the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "agent/EventPipeline.h"
#include "agent/EventQueue.h"
#include "agent/EventSpoolFile.h"
#include "agent/EventTime.h"
#include "agent/MonitoringTime.h"
#include "agent/PendingReads.h"
#include "agent/tests/ReferencePipeline.h"

namespace {

using namespace EventOperation;

constexpr double kSecond = 1.0 / 86400.0;
const double kDay = MakeOleDate(CivilDate{2026, 3, 14}, 9, 0, 0).value();

bool SameNode(const ST_EVENT_NODE& a, const ST_EVENT_NODE& b) {
  return a.eventTime.value == b.eventTime.value && a.eventTime.status == b.eventTime.status &&
         a.userName == b.userName && a.isFolder == b.isFolder && a.path == b.path && a.newPath == b.newPath &&
         a.operation == b.operation && a.result == b.result && a.isShared == b.isShared &&
         a.processName == b.processName && a.clientHost == b.clientHost && a.ruleId == b.ruleId &&
         a.securityText == b.securityText;
}

std::string Describe(const ST_EVENT_NODE& n) {
  return std::to_string(n.operation) + " " + n.path + " " + n.userName + " " + n.clientHost + " " + n.processName +
         " t=" + std::to_string(std::llround((n.eventTime.value - kDay) * 86400.0));
}

template <class A, class B>
void ExpectSameNodes(const A& expected, const B& got, const std::string& where) {
  ASSERT_EQ(got.size(), expected.size()) << where;
  size_t i = 0;
  auto e = expected.begin();
  for (auto g = got.begin(); g != got.end(); ++g, ++e, ++i)
    ASSERT_TRUE(SameNode(*e, *g)) << where << " at " << i << ": expected " << Describe(*e) << ", got " << Describe(*g);
}

class Stream {
 public:
  explicit Stream(uint32_t seed) : rng_(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Int(0, 99) < percent; }

  // A read record for the merge, on a few objects.
  ST_EVENT_INFO Read(int second) {
    static const int32_t kOps[] = {kRead, kRead, kReadBasicInfo, kContentView, kOpenFail};
    static const char* kProcesses[] = {"explorer.exe", "Explorer.EXE", "winword.exe", "system", "excel.exe"};
    ST_EVENT_INFO e;
    e.operation = kOps[Int(0, 4)];
    e.path = "\\\\f\\v\\doc" + std::to_string(Int(0, 2)) + ".doc";
    e.userName = Int(0, 3) == 0 ? "D\\b" : "D\\a";
    e.clientHost = Int(0, 3) == 0 ? "c2" : "c1";
    e.processName = kProcesses[Int(0, 4)];
    e.result = 111;
    e.isFolder = Int(0, 5) == 0 ? 1 : 0;
    e.eventTime.value = kDay + second * kSecond;
    if (Chance(3)) e.eventTime.status = EventDateTime::kInvalid;
    return e;
  }

  // Any event of the pipeline.
  ST_EVENT_INFO Event(int second) {
    static const int32_t kOps[] = {kCreate, kDelete, kRename, kModify, kModify, kCopy, kSecurityOwner,
                                   kSecurityPermissions, kRead, kRead, kOpenFail, kReadBasicInfo, kContentView};
    ST_EVENT_INFO e = Read(second);
    e.operation = kOps[Int(0, 12)];
    if (e.operation == kRename) e.newPath = "\\\\f\\v\\new" + std::to_string(Int(0, 1)) + ".doc";
    e.processName = Int(0, 1) == 0 ? "system" : "explorer.exe";
    if (Chance(10)) e.result = 112;
    if (Chance(4)) e.userName.clear();
    return e;
  }

 private:
  std::mt19937 rng_;
};

ST_EVENT_NODE NodeOf(const ST_EVENT_INFO& r, const std::string& ruleId) {
  ST_EVENT_NODE n;
  n.eventTime = r.eventTime;
  n.userName = r.userName;
  n.isFolder = r.isFolder;
  n.path = r.path;
  n.newPath = r.newPath;
  n.operation = r.operation;
  n.result = r.result;
  n.isShared = 1;
  n.processName = r.processName;
  n.clientHost = r.clientHost;
  n.ruleId = ruleId;
  if (r.operation == kSecurityPermissions || r.operation == kSecurityOwner) n.securityText = "s";
  return n;
}

TEST(PendingReadMergeDifferentialTest, SameSurvivorsInTheSameOrder) {
  Stream g(7);
  for (int batch = 0; batch < 2000; ++batch) {
    const int count = batch % 50 == 0 ? 3000 : g.Int(0, 40);
    const int span = g.Int(1, 90);
    reference::PendingReads expected;
    CPendingReads pending;
    for (int i = 0; i < count; ++i) {
      // Mostly in time order, some out of it.
      const int second = g.Chance(80) ? i * span / std::max(count, 1) : g.Int(0, span);
      const ST_EVENT_INFO r = g.Read(second);
      const std::string rule = "R" + std::to_string(i);
      expected.Park(r, rule);
      pending.Park(r, rule);
    }
    reference::Queue want;
    expected.Reduce(want);
    const CPackedEvents got = pending.TakeMerged();
    ExpectSameNodes(want, got, "batch " + std::to_string(batch));
    EXPECT_TRUE(pending.empty());
  }
}

// One stream through both: the reference queue with the walk, the product's
// queue with the index.
void RunStream(uint32_t seed, int32_t hold, int events) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " hold " + std::to_string(hold));
  Stream g(seed);
  const std::chrono::seconds copyWindow(25);
  reference::Queue refQueue;
  reference::PendingReads refPending;
  CEventQueue queue;
  CPendingReads pending;
  int now = 0;  // seconds after kDay
  int duplicates = 0;
  for (int i = 0; i < events; ++i) {
    now += g.Int(0, 1);
    if (g.Chance(6)) {
      // A flush: merge, then write what is due; sometimes the write fails
      // after a part.
      const double nowOle = kDay + now * kSecond;
      refPending.Reduce(refQueue);
      queue.Append(pending.TakeMerged());
      const size_t due = CountDueForSpool(queue, hold, nowOle);
      ASSERT_EQ(due, CountDueForSpool(refQueue, hold, nowOle));
      const CPackedEvents taken = queue.TakeFront(due, false);
      size_t written = taken.size();
      if (g.Chance(15)) {
        written = static_cast<size_t>(g.Int(0, static_cast<int>(taken.size())));
        queue.PutBackFront(taken, written);
      }
      reference::Queue spooled(refQueue.begin(), refQueue.begin() + static_cast<long>(written));
      refQueue.erase(refQueue.begin(), refQueue.begin() + static_cast<long>(written));
      std::vector<ST_EVENT_NODE> wrote;
      for (size_t k = 0; k < written; ++k) wrote.push_back(taken[k]);
      ExpectSameNodes(spooled, wrote, "spooled at event " + std::to_string(i));
      ExpectSameNodes(refQueue, queue, "queue after the flush at event " + std::to_string(i));
      continue;
    }
    ST_EVENT_INFO e = g.Event(now + g.Int(-3, 1));
    const bool want = reference::IsDuplicateEvent(refQueue, e, hold, copyWindow);
    const bool got = queue.IsDuplicate(e, hold, copyWindow);
    ASSERT_EQ(got, want) << "event " << i << ": " << Describe(NodeOf(e, ""));
    if (want) {
      ++duplicates;
      continue;
    }
    const std::string rule = "R" + std::to_string(i % 7);
    if (CPendingReads::IsPendingOperation(e.operation)) {
      refPending.Park(e, rule);
      pending.Park(e, rule);
    } else {
      refQueue.push_back(NodeOf(e, rule));
      queue.push_back(NodeOf(e, rule));
    }
  }
  ExpectSameNodes(refQueue, queue, "queue at the end");
  // The stream must have repeats in it to mean something.
  EXPECT_GT(duplicates, events / 50);
}

TEST(DuplicateIndexDifferentialTest, SameVerdictsOnGeneratedStreams) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    RunStream(seed, seed % 3 == 0 ? 10 : 3, 4000);
    if (HasFatalFailure()) return;
  }
}

// Nodes that leave before their hold time keep their index entries until
// their window has passed, so a repeat is still caught; then they go.
TEST(DuplicateIndexTest, EntriesOfEventsSpooledEarlyCatchRepeatsUntilTheirWindowPasses) {
  CEventQueue queue;
  ST_EVENT_INFO e;
  e.operation = kModify;
  e.result = 111;
  e.path = "\\\\f\\v\\a.doc";
  e.userName = "D\\a";
  e.processName = "system";
  e.eventTime.value = kDay;
  queue.push_back(NodeOf(e, "R"));
  e.path = "\\\\f\\v\\b.doc";
  queue.push_back(NodeOf(e, "R"));
  const CPackedEvents taken = queue.TakeFront(2, /*early=*/true);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.SpooledEntries(), 2u);

  e.eventTime.value = kDay + 5 * kSecond;
  EXPECT_TRUE(queue.IsDuplicate(e, 10, std::chrono::seconds(25)));
  // A node leaving in order behind them keeps its entry too.
  e.path = "\\\\f\\v\\c.doc";
  queue.push_back(NodeOf(e, "R"));
  queue.pop_front();
  EXPECT_EQ(queue.SpooledEntries(), 3u);
  EXPECT_TRUE(queue.IsDuplicate(e, 10, std::chrono::seconds(25)));

  queue.ExpireSpooled(kDay + 20 * kSecond, std::chrono::seconds(25), 1000);
  EXPECT_EQ(queue.SpooledEntries(), 3u);
  queue.ExpireSpooled(kDay + 26 * kSecond, std::chrono::seconds(25), 1000);
  EXPECT_EQ(queue.SpooledEntries(), 1u);  // c.doc, 5 s younger, stays
  queue.ExpireSpooled(kDay + 31 * kSecond, std::chrono::seconds(25), 1000);
  EXPECT_EQ(queue.SpooledEntries(), 0u);
  EXPECT_FALSE(queue.IsDuplicate(e, 10, std::chrono::seconds(25)));
  // Beyond the cap the oldest go whatever their age.
  queue.push_back(NodeOf(e, "R"));
  queue.push_back(NodeOf(e, "R"));
  queue.TakeFront(2, /*early=*/true);
  queue.ExpireSpooled(kDay, std::chrono::seconds(25), 1);
  EXPECT_EQ(queue.SpooledEntries(), 1u);
}

// Events the worker finishes while the flush merges outside the lock wait,
// and go in after the merged reads and the spool writer, as if the worker
// had waited: the same queue as a pipeline whose flush ran all at once.
TEST(PipelineMergeTest, EventsFinishedDuringTheMergeAreJudgedAsIfTheWorkerHadWaited) {
  AgentTimings timings;
  auto rules = [] {
    CRulesSet set;
    CUserPolicy* p = set.AddRules()->AddUserPolicy();
    p->userName = "Any Live User";
    p->policyName = "Audit All";
    p->ruleId = "R1";
    return set;
  };
  CEventPipeline concurrent(timings, {}, {});
  CEventPipeline waited(timings, {}, {});
  for (CEventPipeline* p : {&concurrent, &waited}) {
    std::lock_guard<std::mutex> lock(p->AgentLock());
    p->SetRuleSetLocked(rules());
    p->SetCommSettingsLocked(10, 0);
  }
  const FileTime base = CurrentFileTime() / 10000000ULL * 10000000ULL - 3600ULL * 10000000ULL;
  auto event = [&](int32_t op, const std::string& name, int second, const std::string& process = "system") {
    TmpEventNode n;
    n.operation = op;
    n.processName = process;
    n.isFile = 1;
    n.result = EventResult::kAllowed;
    n.path = "\\\\f\\v\\" + name;
    n.userName = "D\\a";
    n.clientHost = "c1";
    n.eventTime = base + static_cast<FileTime>(second) * 10000000ULL;
    return n;
  };
  const std::vector<TmpEventNode> before = {event(kRead, "a.doc", 0, "winword.exe"), event(kModify, "b.doc", 1),
                                            event(kRead, "a.doc", 2), event(kCreate, "c.doc", 3)};
  // A repeat of the read (caught only with the merged read in the queue), a
  // repeat of the modify (the merged reads' old times end the walk first)
  // and a new event.
  const std::vector<TmpEventNode> during = {event(kRead, "a.doc", 6), event(kModify, "b.doc", 7),
                                            event(kDelete, "d.doc", 8)};
  for (const TmpEventNode& n : before) {
    concurrent.ProcessEvent(n);
    waited.ProcessEvent(n);
  }
  // The flush's clock: 12 s after the first event, with a hold time of 10 s.
  const double now = FileTimeToLocalDateTime(base + 12ULL * 10000000ULL).value;
  auto flushTakes = [&](CEventPipeline& p) {
    CEventQueue& q = p.QueueLocked();
    return q.TakeFront(CountDueForSpool(q, p.HoldSecondsLocked(), now), false);
  };
  CPackedEvents spooledConcurrent, spooledWaited;
  {
    ParkedReads parked;
    {
      std::lock_guard<std::mutex> lock(concurrent.AgentLock());
      parked = concurrent.BeginMergeLocked();
    }
    for (const TmpEventNode& n : during) concurrent.ProcessEvent(n);
    CPackedEvents merged = MergePendingReads(std::move(parked), timings.pendingReadMergeWindow);
    std::lock_guard<std::mutex> lock(concurrent.AgentLock());
    EXPECT_TRUE(concurrent.PendingReadsLocked().empty());
    concurrent.FinishMergeLocked(std::move(merged));
    spooledConcurrent = flushTakes(concurrent);
    concurrent.AdmitWaitingLocked();
  }
  {
    {
      std::lock_guard<std::mutex> lock(waited.AgentLock());
      waited.FinishMergeLocked(MergePendingReads(waited.BeginMergeLocked(), timings.pendingReadMergeWindow));
      spooledWaited = flushTakes(waited);
      waited.AdmitWaitingLocked();
    }
    for (const TmpEventNode& n : during) waited.ProcessEvent(n);
  }
  ExpectSameNodes(spooledWaited, spooledConcurrent, "spooled");
  std::lock_guard<std::mutex> a(concurrent.AgentLock());
  std::lock_guard<std::mutex> b(waited.AgentLock());
  ExpectSameNodes(waited.QueueLocked(), concurrent.QueueLocked(), "queue");
  EXPECT_EQ(waited.PendingReadsLocked().size(), concurrent.PendingReadsLocked().size());
  // The modify at 1 s went to the spool; the create at 3 s stopped the
  // writer, so the merged read stays behind it. The read at 6 s repeats the
  // merged read; the modify at 7 s does not repeat the spooled one.
  ASSERT_EQ(spooledConcurrent.size(), 1u);
  EXPECT_EQ(spooledConcurrent[0].path, "\\\\f\\v\\b.doc");
  std::vector<std::string> queued;
  for (const ST_EVENT_NODE& n : concurrent.QueueLocked()) queued.push_back(std::to_string(n.operation) + n.path);
  EXPECT_EQ(queued, (std::vector<std::string>{"1\\\\f\\v\\c.doc", "5\\\\f\\v\\a.doc",
                                              "6\\\\f\\v\\b.doc", "2\\\\f\\v\\d.doc"}));
  EXPECT_TRUE(concurrent.PendingReadsLocked().empty());
}

}  // namespace
