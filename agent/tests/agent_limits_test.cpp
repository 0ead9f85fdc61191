// The agent's bounds, in-process: past the memory limit events reach the
// spool before their hold time is up, each once and in order, and repeats
// are still dropped; a worker that does not finish within the stop's wait
// is given up and the process ends with exit code 99; what it had not taken
// comes back from the crash journal at the next start.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "agent/tests/AgentRunFixture.h"

namespace {

using namespace agent_testing;
using namespace EventOperation;

class AgentLimitsTest : public ::testing::Test {
 protected:
  AgentLimitsTest() {
    WriteFilerInfo(f_.folder(), "10.20.30.40", "fas01");
    WriteBytes(f_.File(kAgentUpdateMarkerFileName), "");
    EXPECT_TRUE(StoreRuleSetFile(f_.File(kAgentRuleSetFileName), AuditAllRules("R1")));
  }
  void Hold(int32_t seconds) {
    WriteBytes(f_.File(kAgentCommSettingsFileName), CommSettBytes("", "127.0.0.1", "9", seconds, 0));
  }
  std::vector<std::string> Spooled() { return SpoolTexts(ReadBytes(f_.File(kAgentEventSpoolFileName))); }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  AgentFolderFixture f_;
};

std::string FilePath(int i) { return "\\\\fas01\\vol0\\docs\\f" + std::to_string(i) + ".doc"; }

TEST_F(AgentLimitsTest, PastTheMemoryLimitEventsAreSpooledEarlyOnceEachInOrderAndRepeatsStillDropped) {
  Hold(3600);  // nothing is due before the stop
  AgentTimings t = FastTimings();
  t.flushPeriod = std::chrono::hours(1);  // only the limit makes the flush run
  t.heldEventBytesLimit = 256 * 1024;
  InProcessAgent agent(f_, t);
  agent.Start();
  ASSERT_TRUE(WaitUntil([&] { return agent.Frame().View().IsStarted(); }));

  constexpr int kEvents = 3000;
  for (int i = 0; i < kEvents; ++i) agent.Post(FileEvent(kCreate, FilePath(i), SecondsAgo(0)));
  // Written long before the hold time is up.
  ASSERT_TRUE(WaitUntil([&] { return Spooled().size() > 1000; }));
  ASSERT_TRUE(WaitUntil([&] { return agent.QueuedEvents() + Spooled().size() == kEvents; }));
  // The last events past the limit asked for a flush, which brings what is
  // held below it.
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(agent.Pipeline().AgentLock());
    return agent.Pipeline().HeldBytesLocked() <= t.heldEventBytesLimit;
  }));
  // A repeat of an event already spooled, and of one still queued.
  const std::vector<std::string> early = Spooled();
  const std::string last = early.back();
  int lastSpooled = -1;
  for (int i = 0; i < kEvents; ++i)
    if (last.find("|" + FilePath(i) + "|") != std::string::npos) lastSpooled = i;
  ASSERT_GE(lastSpooled, 0);
  agent.Post(FileEvent(kCreate, FilePath(lastSpooled), SecondsAgo(0)));
  agent.Post(FileEvent(kCreate, FilePath(kEvents - 1), SecondsAgo(0)));
  agent.Stop();

  const std::vector<std::string> texts = Spooled();
  ASSERT_EQ(texts.size(), static_cast<size_t>(kEvents));
  for (int i = 0; i < kEvents; ++i)
    ASSERT_NE(texts[static_cast<size_t>(i)].find("|" + FilePath(i) + "|"), std::string::npos) << i;
  EXPECT_EQ(Count(f_.Log(), "Events held in memory passed"), 1u) << f_.Log();
}

TEST_F(AgentLimitsTest, ASpoolThatCannotBeWrittenKeepsTheEventsQueuedUntilItCan) {
  Hold(10);
  // A folder where the spool should be: every append fails.
  std::filesystem::create_directories(f_.File(kAgentEventSpoolFileName));
  InProcessAgent agent(f_);  // flushes every 30 ms
  agent.Start();
  for (int i = 0; i < 50; ++i) agent.Post(FileEvent(kCreate, FilePath(i), SecondsAgo(60)));
  ASSERT_TRUE(WaitUntil([&] { return f_.Log().find("Events kept in memory, the spool cannot be written") != std::string::npos; }));
  // Every flush fails and puts them back.
  EXPECT_TRUE(WaitUntil([&] { return agent.QueuedEvents() == 50u; }));
  std::filesystem::remove(f_.File(kAgentEventSpoolFileName));
  ASSERT_TRUE(WaitUntil([&] { return Spooled().size() == 50u; }));
  agent.Stop();
  const std::vector<std::string> texts = Spooled();
  ASSERT_EQ(texts.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_NE(texts[static_cast<size_t>(i)].find("|" + FilePath(i) + "|"), std::string::npos) << i;
}

// A DACL reader that does not answer until it is released.
class StuckDaclReader : public platform::security::DaclReader {
 public:
  bool ReadDacl(const std::string&, std::string* sddl, uint32_t*) override {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    *sddl = "D:";
    return true;
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return entered_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

TEST_F(AgentLimitsTest, AWorkerThatDoesNotFinishWithinTheStopWaitIsGivenUp) {
  Hold(10);
  StuckDaclReader stuck;
  bool forcedEnd = false;
  {
    AgentTimings t = FastTimings();
    t.flushPeriod = std::chrono::hours(1);
    t.workerStopWait = std::chrono::milliseconds(300);
    InProcessAgent agent(f_, t);
    agent.daclReader = &stuck;
    const std::string budget = "\\\\fas01\\vol0\\budget.xls";
    agent.objects.Set(budget, platform::security::ObjectKind::kFile);
    agent.Start();
    agent.Frame().View().SetForcedEnd([&] {
      // Instead of ending the test's process: let the worker go.
      forcedEnd = true;
      stuck.Release();
    });

    agent.PostScreened(FileEvent(kCreate, FilePath(1), SecondsAgo(1)));
    TmpEventNode permissions = FileEvent(kSecurityPermissions, budget, SecondsAgo(1));
    permissions.daclChange = 1;
    permissions.securityText = "D:(A;;FA;;;WD)";
    permissions.securityText2 = "fas01";
    agent.PostScreened(permissions);
    agent.PostScreened(FileEvent(kCreate, FilePath(2), SecondsAgo(1)));
    ASSERT_TRUE(stuck.WaitEntered());

    const auto stopAt = std::chrono::steady_clock::now();
    agent.Stop();
    EXPECT_GE(std::chrono::steady_clock::now() - stopAt, std::chrono::milliseconds(300));
    EXPECT_EQ(agent.ExitCode(), 99);
    EXPECT_TRUE(agent.Frame().View().WorkerGivenUp());
    EXPECT_FALSE(forcedEnd);  // only when the view goes
  }
  EXPECT_TRUE(forcedEnd);
  // What the worker had queued was written; what it had not taken waits in
  // the crash journal.
  ASSERT_EQ(Spooled().size(), 1u);
  EXPECT_NE(Spooled()[0].find(FilePath(1)), std::string::npos);
  EXPECT_NE(f_.Log().find("The event worker did not finish within 300 ms of the stop"), std::string::npos) << f_.Log();

  // The next start takes it back: each event once.
  {
    InProcessAgent again(f_);
    again.Start();
    again.Stop();
  }
  EXPECT_NE(f_.Log().find("completed events that had not reached the spool are taken back"), std::string::npos)
      << f_.Log();
  size_t first = 0;
  size_t second = 0;
  for (const std::string& text : Spooled()) {
    first += text.find(FilePath(1)) != std::string::npos;
    second += text.find(FilePath(2)) != std::string::npos;
  }
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 1u);
}

}  // namespace
