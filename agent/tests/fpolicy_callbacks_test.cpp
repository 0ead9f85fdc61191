// The callback interface without a network: what the screen operations
// refuse, the handle calls, and a worker whose completion fails.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "agent/EventJournal.h"
#include "agent/EventSpoolFile.h"
#include "agent/FpolicyCallbacks.h"
#include "agent/JournalFiles.h"
#include "agent/PackedEvents.h"
#include "agent/FpolicyLog.h"
#include "agent/ScreenCompletions.h"
#include "agent/ScreenLookups.h"
#include "agent/tests/AgentRunFixture.h"
#include "agent/tests/AgentTestFiles.h"
#include "platform/fpolicy/CallPool.h"
#include "platform/fpolicy/FilerFacts.h"
#include "platform/fpolicy/Interfaces.h"
#include "platform/fpolicy/StatusCodes.h"
#include "platform/net/TcpListener.h"
#include "platform/security/AccountResolver.h"
#include "platform/security/DaclReader.h"
#include "platform/security/ObjectProbe.h"

namespace {

using namespace agent_testing;
namespace fp = platform::fpolicy;
namespace sec = platform::security;

// A filer that answers nothing.
class NoFiler : public fp::FilerFacts {
 public:
  // Each call here only returns a status and leaves its out parameters unwritten.
  uint32_t TimeOfDay(int64_t*, int32_t*) override { return fp::Status::kServerUnavailable; }
  uint32_t LookupSid(const std::string&, std::string*, std::string*) override { return fp::Status::kServerUnavailable; }
  uint32_t GetAttributes(const std::string&, uint32_t*) override { return fp::Status::kServerUnavailable; }
  uint32_t GetSecurity(const std::string&, uint32_t, std::string*) override { return fp::Status::kServerUnavailable; }
  uint32_t AddConnection(const std::string&, const std::string&, const std::string&) override {
    return fp::Status::kServerUnavailable;
  }
};

// A DACL read that waits until released: it holds a screen worker.
class HeldDaclReader : public sec::DaclReader {
 public:
  // The entry is counted before the wait, so a test can tell that a worker is inside. Waiting
  // gives up the mutex, which lets WaitEntered and Release take it. Once released, the flag stays
  // set and later reads pass straight through.
  bool ReadDacl(const std::string&, std::string* sddl, uint32_t*) override {
    std::unique_lock<std::mutex> lock(m_);
    ++entered_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_; });
    *sddl = "D:(A;;FA;;;WD)";
    return true;
  }
  // The count is compared under the lock, so a read that entered before this call is not missed.
  void WaitEntered(int n) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return entered_ >= n; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int entered_ = 0;
  bool released_ = false;
};

FpolicyParameters Params() {
  FpolicyParameters p;
  // This name is 7 characters long; the path length limits tested below count it in.
  p.filerUncName = "\\\\FAS01";
  p.policyName = "pol";
  p.callbackPipeName = "ntapfprq_pol";
  p.version2 = true;
  p.operationMask = 0x30062F7;
  return p;
}

// lookups is built from filer and accounts, and callbacks is given pointers to members above it,
// so those are declared first and destroyed later.
struct CallbackRig {
  AgentFolderFixture folder;
  NoFiler filer;
  sec::TableAccountResolver accounts;
  sec::TableObjectProbe objects;
  HeldDaclReader dacls;
  CFpolicyConnection connection{Params()};
  CScreenLookups lookups{filer, accounts, std::chrono::minutes(1), std::chrono::minutes(1)};
  // One worker and no waiting place: a single held request fills the pool.
  fp::CallPool pool{1, 0};
  std::mutex m;
  std::vector<TmpEventNode> nodes;
  std::unique_ptr<CFpolicyCallbacks> callbacks;
  bool shutdownCalled = false;

  CallbackRig() {
    // The log folder is set through a free function, not per object, so each rig points it at its
    // own folder before its callbacks exist.
    SetFpolicyLogFolder(folder.folder());
    CFpolicyCallbacks::Services s;
    s.connection = &connection;
    s.lookups = &lookups;
    s.objects = &objects;
    s.namedSecurity = &dacls;
    s.pool = &pool;
    s.screenDelay = std::chrono::milliseconds(0);
    // This can run on the pool's worker, hence the lock. Tests that read nodes without it drain
    // the pool first.
    s.handOver = [this](TmpEventNode n) {
      std::lock_guard<std::mutex> lock(m);
      nodes.push_back(std::move(n));
      return true;
    };
    s.onFilerShutdown = [this] { shutdownCalled = true; };
    callbacks = std::make_unique<CFpolicyCallbacks>(std::move(s));
  }
  // A worker held in ReadDacl cannot return until released, so the release must come before the
  // shutdown. Both come before the callbacks and the members they point to are destroyed.
  ~CallbackRig() {
    dacls.Release();
    pool.Shutdown();
  }
  std::string Log() { return ReadBytes(folder.File(kFpolicyLogFileName)); }
};

// The display path is built from the argument with the filer's name in front. A test that changes
// path afterwards leaves the display path as it was, so the two lengths can be tried separately.
fp::ScreenRequestV2Params Request(const std::string& path) {
  fp::ScreenRequestV2Params r;
  r.requestId = 5;
  r.clientAddress = "10.1.2.3";
  r.clientSid = {0, "S-1-5-21-1-2-3-1001"};
  r.path = path;
  r.displayPath = "\\\\FAS01" + path;
  r.operation = 0x2;
  return r;
}

TEST(FpolicyCallbacksTest, TextsTooLongForTheRecordAreRefusedWith14) {
  CallbackRig rig;
  // With a backslash put in front this makes 586 characters, one more than the rename display path
  // accepted at the end of the test.
  const std::string n585(585, 'x');
  struct Case {
    const char* what;
    std::function<void(fp::ScreenRequestV2Params&)> change;
    const char* logged;  // nullptr: written to standard output instead
  } cases[] = {
      {"client address of 50", [](auto& r) { r.clientAddress = std::string(50, '1'); }, "Error: client IP is too long\n"},
      {"SID of 1024", [](auto& r) { r.clientSid.sid = "S-1-" + std::string(1020, '5'); }, nullptr},
      {"display path of 586", [&](auto& r) { r.displayPath = "\\" + n585; }, "Error: display path too long for buffer\n"},
      // 571 + the UNC name's 7 + 8 > 585.
      {"path of 571", [](auto& r) { r.path = std::string(571, 'p'); }, "Error: access path name too long for buffer\n"},
      {"rename display path of 586",
       [&](auto& r) {
         r.operation = 0x4;
         r.renameDisplayPath = "\\" + n585;
       },
       "Error: rename display path too long for buffer\n"},
      {"rename path of 586",
       [&](auto& r) {
         r.operation = 0x40;
         r.renamePath = "\\" + n585;
       },
       "Error: rename path too long for buffer"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh request that is otherwise acceptable, so a refusal points to
    // the text that case changed.
    fp::ScreenRequestV2Params r = Request("\\vol\\a.txt");
    c.change(r);
    EXPECT_EQ(rig.callbacks->ScreenRequestV2(r), 14) << c.what;
    if (c.logged) {
      // The log grows over the cases and is searched whole, so the expected texts must differ.
      // Starting the search at ": Error: " keeps the rename display line from being taken for the
      // display path line.
      EXPECT_NE(rig.Log().find(std::string(": ") + c.logged), std::string::npos) << c.what;
    }
  }
  // At the limits the requests are taken: 49 characters, a path of 570.
  fp::ScreenRequestV2Params r = Request(std::string(570, 'p'));
  r.clientAddress = std::string(49, '1');
  r.operation = 0x4;
  r.renameDisplayPath = "\\" + std::string(584, 'x');
  // The path just fits: 570 + 7 + 8 = 585. An answer of 0 also needs the one worker to be free, so
  // the refused requests cannot have left it busy.
  EXPECT_EQ(rig.callbacks->ScreenRequestV2(r), 0);
}

TEST(FpolicyCallbacksTest, AFullPoolAnswers1450AndAFailedCompletionIsStillRecorded) {
  CallbackRig rig;
  fp::ScreenRequestV2Params dacl = Request("\\vol\\a.txt");
  // This operation with these flags takes the worker into the DACL reader, where it stays held.
  // The request itself is already answered with 0, since the screening runs on the pool.
  dacl.operation = 0x200;
  dacl.securityFlags = 0x8;
  EXPECT_EQ(rig.callbacks->ScreenRequestV2(dacl), 0);
  // Waiting for the entry makes the full pool certain instead of a matter of thread timing.
  rig.dacls.WaitEntered(1);  // the one worker is busy, nothing may wait
  EXPECT_EQ(rig.callbacks->ScreenRequestV2(Request("\\vol\\b.txt")), 1450);
  EXPECT_NE(rig.Log().find(": Warning: Unable to create a server thread to screen\n"), std::string::npos);
  EXPECT_NE(rig.Log().find(":      \\\\FAS01\\vol\\b.txt. Continuing...\n"), std::string::npos);
  rig.dacls.Release();
  rig.pool.Drain();
  // No binding: the completion cannot be made; the operation, which
  // happened on the filer all the same, becomes an event.
  EXPECT_NE(rig.Log().find(": Invalid binding handle exception reported while trying to register "),
            std::string::npos);
  // One node, not two: the request answered with 1450 left no event behind.
  ASSERT_EQ(rig.nodes.size(), 1u);
  EXPECT_EQ(rig.nodes[0].path, "\\\\FAS01\\vol\\a.txt");
  EXPECT_EQ(rig.nodes[0].operation, EventOperation::kSecurityPermissions);

  // A filer that cannot be reached for the completion.
  uint16_t closedPort = 0;
  {
    // Port 0 lets the system choose a free port. The listener closes at the end of this block, so
    // the number is kept as one on which nothing listens any more.
    platform::net::TcpListener l;
    ASSERT_TRUE(l.Listen("127.0.0.1", 0, 1).ok());
    closedPort = l.LocalPort();
  }
  // With a binding set, the completion gets as far as connecting, so the failure logged is a
  // different one from the missing binding above.
  rig.connection.SetBinding(std::make_shared<fp::Binding>("127.0.0.1", closedPort, fp::FilerInterface(2)));
  EXPECT_EQ(rig.callbacks->ScreenRequestV2(Request("\\vol\\c.txt")), 0);
  rig.pool.Drain();
  EXPECT_NE(rig.Log().find(": Exception 0x6BA reported while trying\n"), std::string::npos);
  EXPECT_NE(rig.Log().find(":   to return request 5 "), std::string::npos);
  // The logged path is the long-path prefix, the filer's name without its two backslashes, a
  // separator, and the request's path with its own leading backslash; hence the doubled backslash
  // after FAS01.
  EXPECT_NE(rig.Log().find(": on file '\\\\?\\UNC\\FAS01\\\\vol\\c.txt'\n"), std::string::npos);
  ASSERT_EQ(rig.nodes.size(), 2u);
  EXPECT_EQ(rig.nodes[1].path, "\\\\FAS01\\vol\\c.txt");
}

// A second callbacks object shares the rig's pool and look-ups but has a real delay and a
// completions queue. It gets no handOver, so the test judges by the log and the clock alone.
TEST(FpolicyCallbacksTest, TheScreenDelayIsWaitedOutWithoutHoldingAWorker) {
  CallbackRig rig;
  CScreenCompletions completions(2, 16);
  CFpolicyCallbacks::Services s;
  s.connection = &rig.connection;
  s.lookups = &rig.lookups;
  s.objects = &rig.objects;
  s.namedSecurity = &rig.dacls;
  s.pool = &rig.pool;
  s.screenDelay = std::chrono::milliseconds(1500);
  s.completions = &completions;
  CFpolicyCallbacks callbacks(std::move(s));

  // Taken before the first request, so the check for 1500 ms at the end is a lower bound that
  // holds for both completions.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(callbacks.ScreenRequestV2(Request("\\vol\\a.txt")), 0);
  // The one worker is free again long before the delay has passed...
  rig.pool.Drain();
  // Were the delay slept out on the worker, Drain could not return before the 1500 ms were over.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(rig.Log().find("Invalid binding handle"), std::string::npos);
  // With no waiting place in the pool, this is taken only because the worker is free while the
  // first completion is still pending.
  EXPECT_EQ(callbacks.ScreenRequestV2(Request("\\vol\\b.txt")), 0);
  rig.pool.Drain();
  // ...and the completions are made once it has (here without a binding).
  completions.Drain();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  const std::string log = rig.Log();
  size_t attempts = 0;
  // Counts every occurrence, stepping one character past each find. Two requests must give exactly
  // two attempts: none dropped at the drain, none made twice.
  for (size_t at = log.find("Invalid binding handle"); at != std::string::npos; at = log.find("Invalid binding handle", at + 1))
    ++attempts;
  EXPECT_EQ(attempts, 2u);
}

TEST(FpolicyCallbacksTest, HandleCallsAndMalformedCallsAreAnswered) {
  CallbackRig rig;
  // Two registrations make 1 an outdated handle and 2 the current one, so both answers can be
  // checked.
  rig.connection.NextRegistrationId();
  rig.connection.NextRegistrationId();  // the registration id is 2
  // Going through Dispatch with raw fields also covers the choice of operation and the decoding,
  // which direct calls to ScreenRequestV2 bypass.
  auto call = [&](uint16_t opnum, fp::FieldList in) { return rig.callbacks->Dispatch({fp::CallbackInterface(), opnum}, in); };

  EXPECT_EQ(call(fp::CallbackOp::kCheckHandle, {fp::Field::Int32(2)}).ReturnValue(), 0);
  EXPECT_EQ(call(fp::CallbackOp::kCheckHandle, {fp::Field::Int32(1)}).ReturnValue(), 109);
  fp::CallResult zero = call(fp::CallbackOp::kZeroReply, {fp::Field::Int32(1), fp::Field::Int32(2), fp::Field::String("x")});
  ASSERT_EQ(zero.out.size(), 2u);
  EXPECT_EQ(zero.out[0].number, 0);
  EXPECT_EQ(zero.out[1].number, 0);
  EXPECT_EQ(call(fp::CallbackOp::kNoOp, {fp::Field::Int32(1), fp::Field::Int32(2), fp::Field::Int32(3)}).ReturnValue(), 0);

  // A shutdown with another handle is answered and ignored.
  EXPECT_EQ(call(fp::CallbackOp::kShutdown, {fp::Field::Int32(1)}).ReturnValue(), 0);
  EXPECT_FALSE(rig.shutdownCalled);
  EXPECT_EQ(call(fp::CallbackOp::kShutdown, {fp::Field::Int32(2)}).ReturnValue(), 0);
  EXPECT_TRUE(rig.shutdownCalled);

  // Truncated parameters and unknown operations are refused with a log line.
  EXPECT_EQ(call(fp::CallbackOp::kScreenRequestV2, {fp::Field::Int32(1)}).code, fp::Status::kBadStubData);
  EXPECT_EQ(call(fp::CallbackOp::kScreenRequestV1, {}).code, fp::Status::kBadStubData);
  // The field's type counts, not only its content: the text "2" is refused although the number 2
  // is the valid handle.
  EXPECT_EQ(call(fp::CallbackOp::kCheckHandle, {fp::Field::String("2")}).code, fp::Status::kBadStubData);
  EXPECT_EQ(call(9, {}).code, fp::Status::kProcNumOutOfRange);
  EXPECT_NE(rig.Log().find(": FPolicy call 4 refused: its parameters do not decode\n"), std::string::npos);
  EXPECT_NE(rig.Log().find(": FPolicy call 9 refused: no such operation\n"), std::string::npos);
}

// An event whose look-ups fail must still have its journal record settled. A record left open
// would remain the oldest unsettled one and keep its segment, and those after it, from being
// trimmed at any later checkpoint.
TEST(FpolicyCallbacksTest, JournalTrimsAfterAFailedEvent) {
  CallbackRig rig;
  // Used in place of the rig's resolver: it fails for the SID ending in 666 and names the one that
  // Request sets.
  FailingResolver accounts;
  CScreenLookups lookups{rig.filer, accounts, std::chrono::minutes(1), std::chrono::minutes(1)};
  AgentEventSpoolFile spool(rig.folder.folder());
  CEventJournal journal(rig.folder.folder(), std::chrono::milliseconds(0));
  // Recovery is run before the callbacks exist, so no event of this test has been recorded yet.
  journal.Recover(spool.Path());
  CFpolicyCallbacks::Services s;
  s.connection = &rig.connection;
  s.lookups = &lookups;
  s.objects = &rig.objects;
  s.namedSecurity = &rig.dacls;
  s.pool = &rig.pool;
  s.journal = &journal;
  s.screenDelay = std::chrono::milliseconds(0);
  s.handOver = [&](TmpEventNode n) {
    std::lock_guard<std::mutex> lock(rig.m);
    rig.nodes.push_back(std::move(n));
    return true;
  };
  CFpolicyCallbacks callbacks(std::move(s));

  // Each round: one operation whose look-ups fail after its record, one
  // that is named, both spooled, then the flush's checkpoint.
  for (int round = 0; round < 5; ++round) {
    fp::ScreenRequestV2Params failing = Request("\\vol\\failed" + std::to_string(round) + ".txt");
    failing.clientSid = {0, "S-1-5-21-1-2-3-666"};
    EXPECT_EQ(callbacks.ScreenRequestV2(failing), 0);
    // Draining between the requests is needed twice over: a busy worker would turn the next one
    // away with 1450, and the checks below rely on the failed event being handed over first.
    rig.pool.Drain();  // the one worker
    EXPECT_EQ(callbacks.ScreenRequestV2(Request("\\vol\\kept" + std::to_string(round) + ".txt")), 0);
    rig.pool.Drain();
    std::vector<TmpEventNode> nodes;
    {
      std::lock_guard<std::mutex> lock(rig.m);
      // Swapping leaves the rig's list empty, so each round sees just its own two events.
      nodes.swap(rig.nodes);
    }
    // The failed one is kept as the filer sent it: its SID for the name.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_NE(nodes[0].path.find("failed"), std::string::npos) << nodes[0].path;
    EXPECT_EQ(nodes[0].userName, "S-1-5-21-1-2-3-666");
    EXPECT_EQ(nodes[1].userName, "CORP\\ann");
    CPackedEvents taken;
    for (const TmpEventNode& n : nodes) {
      EventNodeView v;
      v.path = n.path;
      v.userName = n.userName;
      // The sequence number ties the packed event to its journal record; without it the append
      // could not tell which record has been spooled.
      v.journalSeq = n.journalSeq;
      taken.push_back(v);
    }
    size_t written = 0;
    ASSERT_TRUE(AppendJournaled(spool, journal, taken, written));
    // The checkpoint follows the append because only records already settled by spooling can be
    // let go.
    journal.Checkpoint();
  }
  EXPECT_NE(rig.Log().find("its look-ups failed, the event keeps what the filer sent: no memory for the name"),
            std::string::npos);
  // Nothing is left unsettled, and the segments before the current one went.
  const uint64_t oldest = journal.OldestUnsettled();
  // With nothing open, the oldest unsettled number is the one the next record will get. It is read
  // beforehand because this very call adds an open record. Had one failed event stayed open, its
  // lower number would show here.
  EXPECT_EQ(oldest, journal.Record(TmpEventNode{}));
  EXPECT_EQ(CJournalFiles::List(rig.folder.folder(), kEventJournalPrefix).size(), 1u);
}

// A display path that already starts with the filer's name is kept whole. Otherwise the name is
// put in front, and a leading \vol component is dropped: \vol\vol0\a.txt becomes
// \\FAS01\vol0\a.txt. No separator is added, and an empty path gives the name alone.
TEST(FpolicyCallbacksTest, ObjectPathsJoinTheFilerNameAndTheDisplayPath) {
  struct Case {
    const char* display;
    const char* path;
  } cases[] = {
      {"\\\\FAS01\\vol\\vol0\\docs\\a.txt", "\\\\FAS01\\vol\\vol0\\docs\\a.txt"},
      {"\\vol\\vol0\\a.txt", "\\\\FAS01\\vol0\\a.txt"},
      {"a.txt", "\\\\FAS01a.txt"},
      {"\\x", "\\\\FAS01\\x"},
      {"", "\\\\FAS01"},
  };
  for (const Case& c : cases) EXPECT_EQ(EventObjectPath("\\\\FAS01", c.display), c.path) << c.display;
}

}  // namespace
