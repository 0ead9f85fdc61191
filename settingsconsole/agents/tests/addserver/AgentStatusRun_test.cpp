// The status page's run without widgets: a scripted engine answers each
// server, the states land in a real settings store.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/agents/AgentStatusRun.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

// Answers each host with a fixed outcome and records what it was asked.
class ScriptedRunner : public IServerOperationRunner {
 public:
  std::map<std::string, OperationOutcome> answers;
  // Needs no lock, unlike a runner on another thread: the tests read it after RunAll has returned.
  std::vector<std::string> asked;
  // Optional hook called in mid-operation, after the progress report and before the outcome is
  // returned. A test uses it to cancel at a known point.
  std::function<void(const std::string& host, IAgentProgressOwner* owner)> during;

  OperationOutcome Run(int, int, int, const StatusServer& s, IAgentProgressOwner* owner) override {
    asked.push_back(s.host);
    owner->OnAgentProgress(50);
    if (during) during(s.host, owner);
    // A host without an answer gets a default-constructed outcome, so a test sets one for each
    // host it runs.
    return answers[s.host];
  }
};

// Fixture with a new settings database per test and recorders for what the run reports through its
// hooks.
class StatusRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = platform::paths::Join(root_.path(), "FSDB.db");
    ASSERT_TRUE(CreateSettingsDatabase(path_).ok());
    ASSERT_TRUE(store_.OpenDatabase(path_)) << store_.GetErrorText();
  }
  // Writes no account or date, so credentials found later for such a host were put there by the
  // run.
  void AddHost(const std::string& name, int type = 0) {
    ASSERT_TRUE(store_.AddHosts({name}, {"CORP"})) << store_.GetErrorText();
    ASSERT_TRUE(store_.SaveAgentHostInfo(name, type, "", 0, "", "", ""));
  }
  // The clock is fixed so that stored dates can be compared exactly. The lambdas capture the
  // fixture, so a run must not outlive it; each test keeps its run as a local.
  CAgentStatusRun::Hooks Hooks() {
    CAgentStatusRun::Hooks h;
    h.now = [] { return std::string("Dec 18 2026 02:45AM"); };
    h.cancelConnections = [this](const std::string& host) { cancelled_.push_back(host); };
    // Joins both values, so a removed agent on fs1 is recorded as "Agent Uninstalled:fs1".
    h.activity = [this](const std::string& a, const std::string& item) { activities_.push_back(a + ":" + item); };
    return h;
  }
  // Maps each host to its installed and audit states, kept as the strings the store returns.
  std::map<std::string, std::pair<std::string, std::string>> States() {
    StringArray names, domains, installed, audit, users, passwords, updates;
    EXPECT_TRUE(store_.GetAllHosts(names, domains, installed, audit, users, passwords, updates));
    std::map<std::string, std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < names.size(); ++i) out[names[i]] = {installed[i], audit[i]};
    return out;
  }

  // Declared before store_ and therefore destroyed after it, as the database lies under this
  // directory.
  platform::paths::TestSysRoot root_;
  std::string path_;
  CSettingDBManagement store_;
  std::vector<std::string> cancelled_, activities_;
};

// Checks the mapping from one finished operation to what is stored. The same status means
// different things by flow and result: 127 gives 7/0 with a retry for a failed install, 7/1 for a
// successful start of auditing, and 1/0 for a successful stop.
TEST(StatusTables, StatesByGroupResultAndStatus) {
  using F = AgentWizardFlow;
  // The first three fields are the input, the rest the expected outcome.
  struct Row {
    F flow;
    bool ok;
    int status;
    int installed, audit;
    bool retry;
    // Empty where the operation leaves no activity to log.
    const char* activity;
    // Two separate flags: a successful install with 114 stamps the last update but adds no result
    // time, while 112 and 113 do both.
    bool stamp, time;
  };
  // A failure with 112 shows why the flow matters: an install gives 0 and a retry, an uninstall 4
  // and a retry, a stop of auditing 0 and no retry. A success can also leave 0/0, as an install
  // with status 0 does.
  const Row rows[] = {
      {F::kInstall, true, 112, 1, 1, false, "", true, true},
      {F::kInstall, true, 113, 1, 1, false, "Auditing Started", true, true},
      {F::kInstall, true, 114, 1, 0, false, "", true, false},
      {F::kInstall, true, 122, 3, 3, false, "", false, false},
      {F::kInstall, true, 126, 1, 1, false, "Agent Installed", false, false},
      {F::kInstall, true, 0, 0, 0, false, "", false, false},
      {F::kInstall, false, 125, 5, 0, true, "", false, false},
      {F::kInstall, false, 115, 2, 0, false, "", false, false},
      {F::kInstall, false, 127, 7, 0, true, "", false, false},
      {F::kInstall, false, 112, 0, 0, true, "", false, false},
      {F::kUninstall, true, 115, 0, 0, false, "Agent Uninstalled", false, false},
      {F::kUninstall, false, 125, 5, 0, false, "", false, false},
      {F::kUninstall, false, 115, 2, 0, false, "", false, false},
      {F::kUninstall, false, 112, 4, 0, true, "", false, false},
      {F::kStartAuditing, true, 127, 7, 1, false, "Auditing Started", false, false},
      {F::kStartAuditing, true, 0, 1, 1, false, "Auditing Started", false, false},
      {F::kStopAuditing, true, 127, 1, 0, false, "Auditing Stopped", false, false},
      {F::kStartAuditing, false, 125, 5, 0, false, "", false, false},
      {F::kStopAuditing, false, 115, 2, 0, false, "", false, false},
      {F::kStopAuditing, false, 112, 0, 0, false, "", false, false},
  };
  for (const Row& r : rows) {
    // The checks below are shared by all rows, so the trace names the row that failed by flow,
    // result and status.
    SCOPED_TRACE(std::to_string(static_cast<int>(r.flow)) + " " + std::to_string(r.ok) + " " +
                 std::to_string(r.status));
    const StatusAfterRun got = StatusAfterOperation(r.flow, r.ok, r.status);
    EXPECT_EQ(got.installed, r.installed);
    EXPECT_EQ(got.audit, r.audit);
    EXPECT_EQ(got.retry, r.retry);
    EXPECT_EQ(got.activity, r.activity);
    EXPECT_EQ(got.stampLastUpdate, r.stamp);
    EXPECT_EQ(got.appendResultTime, r.time);
  }
}

// Operation numbers outside the known ones, such as 42 and 0 here, give empty texts.
TEST(StatusTables, TextsPercentAndConnectionNames) {
  EXPECT_EQ(StatusTaskPrefix(119), "Installing Agent for ");
  EXPECT_EQ(StatusTaskPrefix(120), "Uninstalling Agent for ");
  EXPECT_EQ(StatusTaskPrefix(117), "Auditing start for ");
  EXPECT_EQ(StatusTaskPrefix(114), "Auditing stop for ");
  EXPECT_EQ(StatusTaskPrefix(42), "");
  EXPECT_EQ(StatusCancelCaption(119), "Install Agent");
  EXPECT_EQ(StatusCancelCaption(116), "Uninstall Agent");
  EXPECT_EQ(StatusCancelCaption(0), "");
  EXPECT_EQ(PercentLabelText(100), "100%");
  EXPECT_EQ(PercentLabelText(0), "0%");
  EXPECT_EQ(PercentLabelText(37), "37%");
  // Apart from exactly 100, the last two digits are shown: 130 becomes 30% and 200 becomes 0%.
  EXPECT_EQ(PercentLabelText(130), "30%");
  EXPECT_EQ(PercentLabelText(200), "0%");
  // A name that already starts with two backslashes is kept; a bare one gets them, so the prefix
  // is not doubled.
  EXPECT_EQ(HostConnectionName("\\\\srv"), "\\\\srv");
  EXPECT_EQ(HostConnectionName("srv"), "\\\\srv");
}

// A first run with a permanent failure, a retryable one and a success, then a second run on the
// same object that must pick up the retryable server alone.
TEST_F(StatusRunTest, InstallOutcomesGiveStatesAndOnlyTheOldVersionIsRetried) {
  for (const char* h : {"fs1", "fs2", "fs3"}) AddHost(h);
  ScriptedRunner runner;
  runner.answers["fs1"] = {false, 115, "The file server is unavailable or access denied."};
  runner.answers["fs2"] = {false, 127, "Old version of agent already installed on selected file server."};
  runner.answers["fs3"] = {true, 112, "The operation completed successfully."};
  CAgentStatusRun run(&store_, runner, Hooks());
  // The order is Prepare, BeginRun, RunAll, and the repeat run below goes through all three again.
  run.Prepare(kOpInstallAll, {{"fs1", "CORP", "CORP\\a", "p1"}, {"fs2", "CORP", "CORP\\a", "p2"},
                              {"fs3", "CORP", "CORP\\a", "p3"}});
  run.BeginRun(-1);
  EXPECT_EQ(run.RunAll(), CAgentStatusRun::kWizBackFinish);

  const auto states = States();
  EXPECT_EQ(states.at("fs1"), std::make_pair(std::string("2"), std::string("0")));
  EXPECT_EQ(states.at("fs2"), std::make_pair(std::string("7"), std::string("0")));
  EXPECT_EQ(states.at("fs3"), std::make_pair(std::string("1"), std::string("1")));
  // One entry per server, in the order they were given to Prepare.
  EXPECT_EQ(run.m_arrResultInstalled, (std::vector<std::string>{"2", "7", "1"}));
  EXPECT_EQ(run.m_arrResultAudit, (std::vector<std::string>{"0", "0", "1"}));
  // Shorter than the state lists, since just the success added a time. Its index therefore does
  // not match the host's index.
  EXPECT_EQ(run.m_arrResultTimes, (std::vector<std::string>{"Dec 18 2026 02:45AM"}));
  ASSERT_EQ(run.Failed().size(), 1u);
  EXPECT_EQ(run.Failed()[0].host, "fs2");
  // The connection is dropped for failed servers as well as for the successful one, under the name
  // with leading backslashes.
  EXPECT_EQ(cancelled_, (std::vector<std::string>{"\\\\fs1", "\\\\fs2", "\\\\fs3"}));

  // The served account became the stored one (scrambled by the store), the
  // install stamped Last_Update.
  std::string user, password, last;
  ASSERT_TRUE(store_.GetHostCredentials("fs3", "CORP", user, password, last));
  EXPECT_EQ(user, "CORP\\a");
  EXPECT_EQ(password, "p3");
  EXPECT_EQ(last, "Dec 18 2026 02:45AM");

  // The repeat run (Back gives 121) covers the failed server only.
  runner.asked.clear();
  // All three servers are passed in again. The one-entry failed list of the last run is shorter
  // than that, so it takes their place.
  run.Prepare(kOpInstallMovedFiler, {{"fs1", "CORP", "", ""}, {"fs2", "CORP", "", ""}, {"fs3", "CORP", "", ""}});
  ASSERT_EQ(run.Tasks(), (std::vector<std::string>{"Installing Agent for fs2"}));
  run.BeginRun(-1);
  // Changed after BeginRun but in time, as the answer is looked up when RunAll reaches the server.
  runner.answers["fs2"] = {true, 112, "The operation completed successfully."};
  // Nothing failed this time, so Back is no longer offered.
  EXPECT_EQ(run.RunAll(), CAgentStatusRun::kWizFinish);
  EXPECT_EQ(runner.asked, (std::vector<std::string>{"fs2"}));
  EXPECT_EQ(States().at("fs2"), std::make_pair(std::string("1"), std::string("1")));
}

// The failed list replaces the given servers when it is shorter than they are. Here both have two
// entries, so the given ones stay, even though one name differs.
TEST_F(StatusRunTest, ARetryListAsLongAsTheHostListKeepsTheHosts) {
  for (const char* h : {"fs1", "fs2"}) AddHost(h);
  ScriptedRunner runner;
  runner.answers["fs1"] = {false, 127, ""};
  // A failed install with status 0 counts as retryable too, which brings the failed list up to
  // two.
  runner.answers["fs2"] = {false, 0, ""};
  CAgentStatusRun run(&store_, runner, Hooks());
  run.Prepare(kOpInstallAll, {{"fs1", "CORP", "", ""}, {"fs2", "CORP", "", ""}});
  run.BeginRun(-1);
  run.RunAll();
  ASSERT_EQ(run.Failed().size(), 2u);
  run.Prepare(kOpInstallMovedFiler, {{"other", "CORP", "", ""}, {"fs2", "CORP", "", ""}});
  // Would be fs1 if the failed list had been taken.
  EXPECT_EQ(run.Servers()[0].host, "other");
}

TEST_F(StatusRunTest, CancelDuringTheSecondServerLeavesTheThirdUntouched) {
  for (const char* h : {"fs1", "fs2", "fs3"}) AddHost(h);
  // State 4, another account and another date are stored first, so an fs3 touched by the run would
  // differ from these values.
  ASSERT_TRUE(store_.UpdateHost("fs3", "CORP", 4, 0, "CORP\\old", "old", "Jan 01 2026 10:00AM"));
  ScriptedRunner runner;
  for (const char* h : {"fs1", "fs2", "fs3"}) runner.answers[h] = {true, 112, "ok"};
  runner.during = [](const std::string& host, IAgentProgressOwner* owner) {
    // The cast holds because the run passes itself to the engine as the progress owner. The
    // request comes while fs2 is still being worked on.
    if (host == "fs2") static_cast<CAgentStatusRun*>(owner)->RequestCancel();
  };
  CAgentStatusRun run(&store_, runner, Hooks());
  run.Prepare(kOpInstallAll, {{"fs1", "CORP", "u", "p"}, {"fs2", "CORP", "u", "p"}, {"fs3", "CORP", "u", "p"}});
  run.BeginRun(-1);
  run.RunAll();
  // The cancel takes effect before the next server starts, so fs2 ends normally and fs3 is not
  // asked.
  EXPECT_EQ(runner.asked, (std::vector<std::string>{"fs1", "fs2"}));
  const auto states = States();
  EXPECT_EQ(states.at("fs2"), std::make_pair(std::string("1"), std::string("1")));  // finished and stored
  EXPECT_EQ(states.at("fs3"), std::make_pair(std::string("4"), std::string("0")));
  std::string user, password, last;
  ASSERT_TRUE(store_.GetHostCredentials("fs3", "CORP", user, password, last));
  EXPECT_EQ(user, "CORP\\old");
  EXPECT_EQ(last, "Jan 01 2026 10:00AM");
}

// One uninstall succeeds and one fails with 112. The failure is stored as state 4 and kept for a
// retry, so Back is offered.
TEST_F(StatusRunTest, UninstallFailureIsRetriedAsTwentyAndActivitiesAreLogged) {
  for (const char* h : {"fs1", "fs2"}) AddHost(h);
  ScriptedRunner runner;
  runner.answers["fs1"] = {true, 0, "done"};
  runner.answers["fs2"] = {false, 112, "failed"};
  CAgentStatusRun run(&store_, runner, Hooks());
  run.Prepare(kOpUninstallAll, {{"fs1", "CORP", "", ""}, {"fs2", "CORP", "", ""}});
  run.BeginRun(-1);
  EXPECT_EQ(run.RunAll(), CAgentStatusRun::kWizBackFinish);
  EXPECT_EQ(States().at("fs2").first, "4");
  // The failed uninstall of fs2 leaves no activity.
  EXPECT_EQ(activities_, (std::vector<std::string>{"Agent Uninstalled:fs1"}));
  ASSERT_EQ(run.Failed().size(), 1u);
  EXPECT_EQ(run.Failed()[0].host, "fs2");
}

// SaveAddedServers takes the insert of the host rows as a callback and writes the agent rows only
// when that succeeds, returning the hosts that were kept.
TEST_F(StatusRunTest, AddFileServerRunWritesTheAgentHostRowsAndOffersBack) {
  ScriptedRunner runner;
  CAgentStatusRun run(&store_, runner, Hooks());
  CAgentStatusRun::AddedServers added;
  added.hosts = {"filer1"};
  added.domains = {"N/A"};
  added.hostType = 1;
  added.connectionType = 1;
  added.agentServer = "agentsys";
  added.agentUser = "CORP\\svc";
  added.agentPassword = "secret";
  // A refused HostsList insert writes no AgentHostsInfo row.
  EXPECT_TRUE(run.SaveAddedServers(kOpAddFileServer, added, [] { return false; }).empty());
  // The result of the lookup is ignored on purpose: the -1 stays in place when no row is found,
  // and that is what is checked.
  int type = -1;
  store_.GetHostType("filer1", type);
  EXPECT_EQ(type, -1);

  const auto kept = run.SaveAddedServers(kOpAddFileServer, added, [&] { return store_.AddHosts({"filer1"}, {"N/A"}); });
  EXPECT_EQ(kept, (std::vector<std::string>{"filer1"}));
  // Both start at 0, so the expected 1 must have been read from the store.
  int hostType = 0, connection = 0;
  std::string agent, user, password, extra;
  ASSERT_TRUE(store_.GetAgentHostInfo("filer1", hostType, agent, connection, user, password, extra));
  EXPECT_EQ(hostType, 1);
  EXPECT_EQ(connection, 1);
  EXPECT_EQ(agent, "agentsys");
  EXPECT_EQ(password, "secret");

  // An empty run still ends with Back and Finish in the add-file-server wizard.
  run.Prepare(kOpAddFileServer, {});
  run.BeginRun(1);
  // There are no failed servers here, yet Back is offered, whereas the clean repeat install above
  // ended with Finish alone. The operation makes the difference, not the retry list.
  EXPECT_EQ(run.RunAll(), CAgentStatusRun::kWizBackFinish);
  EXPECT_TRUE(run.m_arrResultHosts.empty());
}

}  // namespace
