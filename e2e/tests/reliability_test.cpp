// The main road under failures, with the filer screening a steady stream the
// whole time:
//  - the agent killed at several moments of its work (its service host
//    starts it again, it registers with the filer again, and its crash
//    journal brings back what the filer had completed and the spool did not
//    hold);
//  - the database server stopped for a while (the central server keeps the
//    batches aside and acknowledges them; once the database is back, the
//    sender's next batch replays what was set aside);
//  - the central server killed while it is storing batches it acknowledged
//    (a table lock holds them; its service host starts it again, and is held
//    until the agent's uploads have met the outage).
//
// The filer's journal is the ground truth. Afterwards: no completed event is
// lost, nothing the rule set drops or the agent never completed is stored,
// and an event is stored twice only when the database's own stop cut off
// the commit's answer. A batch an agent sends again because the kill cut
// off its answer is known by the server and stored once. Each alerting
// event is mailed once.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "auditdb/OdbcConnection.h"
#include "e2e/testing/PgLocalCluster.h"
#include "e2e/tests/E2eTestSupport.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;

size_t StoredCount(const Installation& system) {
  std::vector<StoredEvent> stored;
  return system.StoredEvents(stored) ? stored.size() : 0;
}

void Print(const std::string& line) {
  std::printf("[ reliability ] %s\n", line.c_str());
  std::fflush(stdout);
}

std::string Counts(const StreamOutcome& o) {
  return "screened " + std::to_string(o.screened) + " (kept " + std::to_string(o.kept) + "), stored " +
         std::to_string(o.stored) + " rows; never spooled: " + std::to_string(o.neverSpooled) +
         "; duplicates: " + std::to_string(o.duplicates);
}

std::string AgentLog(const Installation& system) {
  std::ifstream in(system.AgentFolder() + "/ZyrAgentLog.txt");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Freezes a process and waits until every thread of it has stopped, so that
// its files stand still (a write under way ends before the stop).
bool Freeze(pid_t pid) {
  if (::kill(pid, SIGSTOP) != 0) return false;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  return WaitUntil(
      [&] {
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
          std::ifstream in(task.path() / "stat");
          std::string text;
          std::getline(in, text);
          const size_t close = text.rfind(')');
          if (close == std::string::npos || close + 2 >= text.size()) return false;
          const char state = text[close + 2];
          if (state != 'T' && state != 't') return false;
        }
        return !ec;
      },
      10s);
}

// The last part of every script: after the stream, a few more operations
// that end with a kept one, which the quiet wait looks for.
void AddTail(FilerScriptBuilder& script) {
  AddStream(script, "tail", 6, 20);
  script.Screen("create", "\\vol\\vol0\\tail\\last.txt", kAnn, true);
}

long long FileBytes(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(size);
}

// The alert mails of the alerting operations the filer had completed: one
// each, none for anything else.
void ExpectOneAlertEach(const FilerScriptBuilder& script, const Installation& system) {
  size_t alerting = 0;
  for (const ScriptedOperation& op : script.Operations())
    if (op.alert && system.Journal().completed.count(op.requestId)) ++alerting;
  EXPECT_GT(alerting, 0u);
  EXPECT_TRUE(WaitUntil([&] { return AlertMails(system).size() >= alerting; }, 30s)) << system.Diagnostics();
  std::this_thread::sleep_for(2s);  // a second mail for a batch sent again would come now
  EXPECT_EQ(AlertMails(system).size(), alerting);
}

TEST(ReliabilityTest, AgentKilledLosesNothing) {
  // The agent is killed four times, each time at another moment of its work;
  // the filer waits for the new agent's registration before it goes on.
  constexpr int kKills = 4;
  FilerScriptBuilder script;
  AddAccounts(script);
  script.Line("wait-register 1");
  for (int k = 0; k < kKills; ++k) {
    AddStream(script, "stream" + std::to_string(k), 120, 25);
    script.Screen("delete", "\\vol\\vol0\\finance\\kill" + std::to_string(k) + ".xlsx", kBob, true, true);
    script.Line("wait-register " + std::to_string(k + 2));
  }
  AddTail(script);

  Installation system({"", script.Text(), 1});
  ASSERT_TRUE(system.Start()) << system.error() << system.Diagnostics();
  const std::string spool = system.AgentFolder() + "/EventInfo.ini";
  const std::string side = system.AgentFolder() + "/EventInfo.ini.upload";
  for (int k = 0; k < kKills; ++k) {
    const size_t completedBefore = system.Journal().completed.size();
    const long long spoolBefore = FileBytes(spool);
    const auto flushed = [&] {
      const long long now = FileBytes(spool);
      return now > 0 && now != spoolBefore;
    };
    const char* moment = "";
    switch (k) {
      case 0:  // completed events wait out their hold time in memory
        moment = "in the hold time";
        ASSERT_TRUE(WaitUntil([&] { return system.Journal().completed.size() >= completedBefore + 40; }, 60s))
            << system.Diagnostics();
        break;
      case 1:
        moment = "just after a flush";
        ASSERT_TRUE(WaitUntil(flushed, 60s)) << system.Diagnostics();
        break;
      case 2:  // the flush period is half a second
        moment = "just before a flush";
        ASSERT_TRUE(WaitUntil(flushed, 60s)) << system.Diagnostics();
        std::this_thread::sleep_for(420ms);
        break;
      default:
        moment = "during an upload";
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(side); }, 60s)) << system.Diagnostics();
        break;
    }
    const pid_t agent = system.AgentPid();
    ASSERT_GT(agent, 0);
    ASSERT_EQ(::kill(agent, SIGKILL), 0);
    Print(std::string("agent killed ") + moment + " after " + std::to_string(system.Journal().completed.size()) +
          " completions");
    ASSERT_TRUE(WaitUntil(
        [&] {
          const pid_t p = system.AgentPid();
          return p > 0 && p != agent;
        },
        30s))
        << system.Diagnostics();
    ASSERT_TRUE(WaitUntil([&] { return system.Journal().registrations >= k + 2; }, 60s)) << system.Diagnostics();
  }

  std::vector<StoredEvent> stored;
  ASSERT_TRUE(WaitUntilQuiet(system, script, stored, 120s)) << Describe(stored) << system.Diagnostics();
  // A batch whose answer the kill cut off is sent again and known by the
  // server: every event is stored exactly once.
  const StreamOutcome o = CheckStream(script, system.Journal(), stored, {}, {}, /*lossAllowed=*/false);
  Print("agent kills: " + Counts(o));
  EXPECT_EQ(o.neverSpooled, 0u);
  EXPECT_EQ(o.duplicates, 0u);
  EXPECT_EQ(o.kept, o.stored);
  EXPECT_NE(AgentLog(system).find("taken back from the crash journal"), std::string::npos);
  ExpectOneAlertEach(script, system);
}

TEST(ReliabilityTest, DatabaseServerStoppedForAWhileLosesNothingAndTheNextBatchReplaysWhatWasSetAside) {
  // A cluster of this test's own: the others' stays up.
  PgLocalCluster cluster;
  ASSERT_TRUE(cluster.Create()) << cluster.error();

  FilerScriptBuilder script;
  AddAccounts(script);
  script.Line("wait-register 1");
  AddStream(script, "stream", 360, 25);
  AddTail(script);

  Installation system({cluster.envFile(), script.Text(), 1});
  ASSERT_TRUE(system.Start()) << system.error() << system.Diagnostics();
  ASSERT_TRUE(WaitUntil([&] { return system.Journal().completed.size() >= 60 && StoredCount(system) >= 10; }, 60s))
      << system.Diagnostics();

  ASSERT_TRUE(cluster.Stop()) << cluster.error();
  // What was in flight when the database went away may have been committed
  // without the server hearing it: those batches are aside now.
  const std::vector<std::string> asideAtStop = SavedBatchKeys(system);
  const size_t completedAtStop = system.Journal().completed.size();
  // The agent's uploads go on and are acknowledged; the server keeps them
  // aside and says so in dbErr.db.
  ASSERT_TRUE(WaitUntil(
      [&] { return !SavedBatchKeys(system).empty() && system.Journal().completed.size() >= completedAtStop + 60; },
      60s))
      << system.Diagnostics();
  EXPECT_NE(DbErrorState(system).find("SHOW"), std::string::npos);
  const size_t asideWhileDown = SavedBatchKeys(system).size();
  ASSERT_TRUE(cluster.Start()) << cluster.error();

  std::vector<StoredEvent> stored;
  ASSERT_TRUE(WaitUntilQuiet(system, script, stored, 90s)) << Describe(stored) << system.Diagnostics();
  const StreamOutcome o =
      CheckStream(script, system.Journal(), stored, {}, std::set<std::string>(asideAtStop.begin(), asideAtStop.end()),
                  /*lossAllowed=*/false);
  Print("database stop: " + std::to_string(asideAtStop.size()) + " events in flight at the stop, " +
        std::to_string(asideWhileDown) + " set aside while the database was down; " + Counts(o) +
        " (duplicates: from the batches in flight at the stop)");
  EXPECT_EQ(o.neverSpooled, 0u);
  // The replay cleared the warning the console shows.
  EXPECT_NE(DbErrorState(system).find("CLOSE"), std::string::npos) << DbErrorState(system);
}

TEST(ReliabilityTest, ServerKilledLosesNothing) {
  FilerScriptBuilder script;
  AddAccounts(script);
  script.Line("wait-register 1");
  AddStream(script, "stream", 180, 25);
  script.Screen("delete", "\\vol\\vol0\\finance\\before.xlsx", kBob, true, true);
  AddStream(script, "more", 180, 25);
  script.Screen("delete", "\\vol\\vol0\\finance\\after.xlsx", kBob, true, true);
  AddTail(script);

  Installation system({"", script.Text(), 1});
  ASSERT_TRUE(system.Start()) << system.error() << system.Diagnostics();
  ASSERT_TRUE(WaitUntil([&] { return system.Journal().completed.size() >= 90 && StoredCount(system) >= 10; }, 60s))
      << system.Diagnostics();

  // A slow database: the server acknowledges the next batches and is still
  // storing them at the kill.
  OdbcConnection blocker;
  ASSERT_TRUE(blocker.Open(system.ConnectionString())) << blocker.GetErrorText();
  ASSERT_TRUE(blocker.BeginTransaction());
  ASSERT_TRUE(blocker.Execute("LOCK TABLE tblVarnelReportLogs IN ACCESS EXCLUSIVE MODE")) << blocker.GetErrorText();
  // A batch that committed just before the lock leaves its saved file for a
  // moment; one that waits for the lock keeps it: wait for a file that stays.
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (SavedBatchKeys(system).empty()) return false;
        std::this_thread::sleep_for(300ms);
        return !SavedBatchKeys(system).empty();
      },
      30s))
      << system.Diagnostics();

  const pid_t server = system.ServerPid();
  const pid_t host = system.ServerHostPid();
  ASSERT_GT(server, 0);
  ASSERT_GT(host, 0);
  ASSERT_TRUE(Freeze(server));
  // Batches the server acknowledged and had not stored; a kill before its
  // "ACKNOW" reached the agent, or between its commit and the removal of the
  // saved file, would store them twice.
  const std::vector<std::string> aside = SavedBatchKeys(system);
  const size_t completedAtCut = system.Journal().completed.size();
  // Its service host is held until the agent has met the outage (its watchdog
  // may otherwise start the server again between two uploads).
  ASSERT_TRUE(Freeze(host));
  ASSERT_EQ(::kill(server, SIGKILL), 0);
  ASSERT_TRUE(blocker.Rollback());
  blocker.Close();
  EXPECT_LT(completedAtCut, 360u) << "the stream had ended before the kill";
  EXPECT_FALSE(aside.empty());
  const bool outageSeen = WaitUntil(
      [&] {
        return AgentLog(system).find("Event upload failed, the events stay for the next attempt") != std::string::npos;
      },
      30s);
  ASSERT_EQ(::kill(host, SIGCONT), 0);
  EXPECT_TRUE(outageSeen) << system.Diagnostics();

  ASSERT_TRUE(WaitUntil(
      [&] {
        const pid_t p = system.ServerPid();
        return p > 0 && p != server;
      },
      30s))
      << system.Diagnostics();
  std::vector<StoredEvent> stored;
  ASSERT_TRUE(WaitUntilQuiet(system, script, stored, 90s)) << Describe(stored) << system.Diagnostics();
  // The server answered those batches before their commit; it had saved
  // them first, and stores each once after its start.
  const StreamOutcome o = CheckStream(script, system.Journal(), stored, {}, {}, /*lossAllowed=*/false);
  Print("server kill: at the kill " + std::to_string(aside.size()) +
        " acknowledged events not yet stored (kept aside); " + Counts(o));
  EXPECT_EQ(o.neverSpooled, 0u);
  EXPECT_EQ(o.duplicates, 0u);
  ExpectOneAlertEach(script, system);
  // The events waited in the agent's spool while the server was down; what
  // the server had acknowledged was stored after its start (CheckStream:
  // nothing is lost).
  EXPECT_NE(AgentLog(system).find("Event upload works again"), std::string::npos) << system.Diagnostics();
}

}  // namespace
