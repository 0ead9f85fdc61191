// The agent update run: which ticked servers it takes, what it shows per
// server, where it writes Last_Update, its progress and its Cancel, over a
// real settings store and this machine's agent folder.
#include "settingsconsole/agents/AgentUpdateRun.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include "settingsconsole/agents/tests/update/UpdateFixture.h"
#include "common/DbSQLite.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/AgentSettingsFiles.h"

namespace {

TEST(AgentUpdateServers, TickedRowsAreCollectedOncePerNameAndDomain) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> ticked;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{{"FS1", "CORP"}, {"fs1", "corp"}}, {"FS1"}},                   // same server in another case
      {{{"FS1", "CORP"}, {"fs1", "LAB"}}, {"FS1", "fs1"}},             // same name, other domain
      {{{"FS1", "CORP"}, {"FS2", "CORP"}, {"fs2", "Corp"}}, {"FS1", "FS2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names, domains;
    for (const auto& [name, domain] : c.ticked) AppendUpdateServer(names, domains, name, domain);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(domains.size(), names.size());
  }
}

TEST(AgentUpdateServers, LastUpdateTextAndOneLineStatus) {
  struct Case {
    int month, day, hour, minute;
    const char* text;
  };
  const Case cases[] = {{0, 5, 0, 7, "Jan 05 2026 12:07 AM"},
                        {11, 18, 12, 0, "Dec 18 2026 12:00 PM"},
                        {6, 30, 13, 30, "Jul 30 2026 01:30 PM"}};
  for (const Case& c : cases) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = c.month;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    EXPECT_EQ(FormatLastUpdate(t), c.text);
  }
  EXPECT_EQ(OneLineStatus("Error: 53\r\nThe network path\nwas not found.\r"), "Error: 53The network pathwas not found.");
}

class AgentUpdateRunTest : public UpdateStoreFixture {
 protected:
  std::tm Fixed() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 18;
    t.tm_hour = 15;
    t.tm_min = 4;
    return t;
  }
  struct Recorded {
    std::vector<int> progress;
    std::map<int, std::pair<bool, std::string>> rows;
    bool hidden = false;
  };
  CAgentUpdateRun::Callbacks Record(Recorded& r) {
    CAgentUpdateRun::Callbacks callbacks;
    callbacks.progress = [&r](int p) { r.progress.push_back(p); };
    callbacks.rowDone = [&r](int i, bool ok, const std::string& s) { r.rows[i] = {ok, s}; };
    callbacks.hideProgress = [&r] { r.hidden = true; };
    return callbacks;
  }
};

// One reachable server (this machine, no account) and one that cannot be
// reached: the real update writes the agent folder of the first only.
TEST_F(AgentUpdateRunTest, ReachableAndUnreachableServerGiveOneSuccessfulAndOneFailedRow) {
  AddHost("localhost", "WORKGROUP");
  AddHost("192.0.2.1", "CORP", "CORP\\admin", "pw");
  AddRule({"localhost", "192.0.2.1"});
  console::CActivityDBManagement activityLog;
  ASSERT_TRUE(activityLog.OpenDatabase(console::ActivityDbPath()));
  CAgentUpdateRun run(store_, {"localhost", "192.0.2.1"}, {"WORKGROUP", "CORP"});
  run.clock = [this] { return Fixed(); };
  Recorded r;
  EXPECT_TRUE(run.Run(Record(r)));
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0], std::make_pair(true, std::string(kUpdateSuccessful)));
  EXPECT_FALSE(r.rows[1].first);
  EXPECT_FALSE(r.rows[1].second.empty());
  EXPECT_NE(r.rows[1].second, kUpdateSuccessful);
  EXPECT_EQ(run.m_bAnyUpdated, 1);
  EXPECT_TRUE(r.hidden);
  EXPECT_EQ(LastUpdate("localhost", "WORKGROUP"), "Dec 18 2026 03:04 PM");
  EXPECT_EQ(LastUpdate("192.0.2.1", "CORP"), "");
  EXPECT_TRUE(std::filesystem::exists(platform::paths::Join(platform::paths::AgentRoot(), "Sett.ndr")));
  CDbSQLite activity;
  ASSERT_TRUE(activity.Open(console::ActivityDbPath()));
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(activity.ExecuteWithRows("SELECT What, Apply_To FROM ActivityLogs", rows)) << activity.GetLastError();
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"Agent updated", "localhost"}}));
}

TEST_F(AgentUpdateRunTest, ProgressHalvesTheTotalBeforeEachServerAndStatusTextsFollowTheResult) {
  AddHost("fs1", "CORP", "CORP\\a", "pw1");
  AddHost("fs2", "CORP", "CORP\\b", "pw2");
  AddHost("fs3", "CORP", "CORP\\c", "pw3");
  AddHost("10.0.0.1", "CORP", "", "", 0);  // the row of fs1's address
  // fs4 is ticked but has no HostsList row: it is tried without an account.
  CAgentUpdateRun run(store_, {"fs1", "fs2", "fs3", "fs4"}, {"CORP", "CORP", "CORP", "CORP"});
  run.clock = [this] { return Fixed(); };
  run.resolver = [](const std::string& name) { return name == "fs1" ? "10.0.0.1" : ""; };
  std::vector<std::string> calls;
  run.updater = [&](std::string& address, const std::string& host, const std::string&, const std::string& user,
                    const std::string& password, const std::string&, std::string& error) {
    calls.push_back(host + "|" + address + "|" + user + "|" + password);
    if (host == "fs2") error = "Error: 5\r\nAccess is denied.";
    return host == "fs1";
  };
  Recorded r;
  EXPECT_TRUE(run.Run(Record(r)));
  EXPECT_EQ(r.progress, (std::vector<int>{0, 12, 25, 25, 50, 37, 75, 50, 100}));
  EXPECT_EQ(calls, (std::vector<std::string>{"fs1|10.0.0.1|CORP\\a|pw1", "fs2||CORP\\b|pw2", "fs3||CORP\\c|pw3", "fs4|||"}));
  EXPECT_EQ(r.rows[0].second, kUpdateSuccessful);
  EXPECT_EQ(r.rows[1].second, "Error: 5Access is denied.");
  EXPECT_EQ(r.rows[2].second, kUnableToUpdateAgent);
  EXPECT_EQ(r.rows[3], std::make_pair(false, std::string(kUnableToUpdateAgent)));
  EXPECT_EQ(LastUpdate("fs1", "CORP"), "Dec 18 2026 03:04 PM");
  EXPECT_EQ(LastUpdate("10.0.0.1", "CORP"), "Dec 18 2026 03:04 PM");
  EXPECT_EQ(LastUpdate("fs2", "CORP"), "");
  EXPECT_EQ(LastUpdate("fs3", "CORP"), "");
}

TEST_F(AgentUpdateRunTest, ThreeServersMoveTheBarAsTheWizardShowsIt) {
  for (const char* h : {"a", "b", "c"}) AddHost(h, "D");
  CAgentUpdateRun run(store_, {"a", "b", "c"}, {"D", "D", "D"});
  run.updater = [](std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&, std::string&) { return true; };
  run.resolver = [](const std::string&) { return std::string(); };
  Recorded r;
  EXPECT_TRUE(run.Run(Record(r)));
  EXPECT_EQ(r.progress, (std::vector<int>{0, 16, 33, 33, 66, 49, 99}));
  EXPECT_FALSE(LastUpdate("b", "D").empty());
}

// Cancel confirmed while the second of three servers is being written: that
// server is finished, its row keeps its in-progress state, the third is not
// touched.
TEST_F(AgentUpdateRunTest, CancelDuringAServerFinishesItAndTouchesNoFurtherServer) {
  for (const char* h : {"a", "b", "c"}) AddHost(h, "D");
  CAgentUpdateRun run(store_, {"a", "b", "c"}, {"D", "D", "D"});
  run.resolver = [](const std::string&) { return std::string(); };
  std::promise<void> inSecond;
  std::promise<void> cancelled;
  std::vector<std::string> updated;
  run.updater = [&](std::string&, const std::string& host, const std::string&, const std::string&,
                    const std::string&, const std::string&, std::string&) {
    updated.push_back(host);
    if (host == "b") {
      inSecond.set_value();
      cancelled.get_future().wait();
    }
    return true;
  };
  Recorded r;
  std::thread worker([&] { EXPECT_FALSE(run.Run(Record(r))); });
  inSecond.get_future().wait();
  // The user thread holds the worker while it asks, then cancels.
  run.Gate().Hold();
  cancelled.set_value();
  run.m_bCancel = 1;
  run.Gate().Release();
  worker.join();
  EXPECT_EQ(updated, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(run.m_nCurrent, 1);
  EXPECT_FALSE(LastUpdate("b", "D").empty());
  EXPECT_TRUE(LastUpdate("c", "D").empty());
}

}  // namespace
