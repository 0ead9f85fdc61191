// The agent actions on real settings files: which wizard runs or which
// message shows for each status, what the state probes store, and the
// agent update's decisions. The probe is played by a table of answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/paths/Paths.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "settingsconsole/shell/AgentActions.h"
#include "settingsconsole/shell/AgentRefreshWorker.h"
#include "settingsconsole/shell/AgentSettingsFiles.h"
#include "settingsconsole/shell/tests/hub/HubFixture.h"

namespace {

using console::AgentProbeOutcome;
using console::AgentProbeTarget;
using console::AgentWizardRequest;
using console::CAgentActions;
using console::MessageIcon;

// Stands in for the console window: it keeps each message and wizard request, so a test can check
// both what was shown and that nothing else was. Assigning an empty frame clears both lists
// between cases.
class RecordingActionsFrame : public console::IAgentActionsFrame {
 public:
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    messages.push_back({text, caption, icon});
  }
  void RunAgentWizard(const AgentWizardRequest& request) override { wizards.push_back(request); }

  std::vector<ShownMessage> messages;
  std::vector<AgentWizardRequest> wizards;
};

class AgentActionsTest : public SysRootStoreTest {
 protected:
  // Each server's probe answer by name; others are unreachable (115).
  console::AgentProber Prober() {
    // The lock covers recording the target as well as the lookup, so the two stay consistent if
    // calls come from different threads. The lambda captures the fixture and must not outlive it.
    return [this](const AgentProbeTarget& target) {
      std::lock_guard<std::mutex> lock(mu_);
      targets.push_back(target);
      auto it = answers.find(target.host);
      return it == answers.end() ? AgentProbeOutcome{true, 115, ""} : it->second;
    };
  }
  CAgentActions Actions() { return CAgentActions(store_, frame_, Prober()); }

  // Adding a host sets only its name and domain, so a second call fills in statuses, logon and
  // last update. The password is built from the name, as in "pw-srv1", which lets a test see whose
  // logon ended up in a row.
  void AddHost(const std::string& name, int installed, int audit, const std::string& lastUpdate = "01/02/2026") {
    ASSERT_TRUE(store_.AddHosts({name}, {"CORP"})) << store_.GetErrorText();
    ASSERT_TRUE(store_.UpdateHost(name, "CORP", installed, audit, "CORP\\admin", "pw-" + name, lastUpdate));
  }
  // Reads the row with plain SQL instead of going through the store, so the check does not depend
  // on the code under test. The codes come back as text in the order installed, audit; an unknown
  // host gives an empty list.
  std::vector<std::string> Statuses(const std::string& name) {
    auto rows = Rows(peek_, "SELECT Installed_Status, Audit_Status FROM HostsList WHERE Host_Name='" + name + "'");
    return rows.empty() ? std::vector<std::string>{} : rows[0];
  }

  RecordingActionsFrame frame_;
  std::map<std::string, AgentProbeOutcome> answers;
  std::vector<AgentProbeTarget> targets;
  std::mutex mu_;
};

TEST_F(AgentActionsTest, OneRowActionsRunTheirWizardOrSayWhy) {
  // Three hosts for three server kinds: filer1 is saved with kind 1, win1 with kind 0, and plain1
  // has no agent record at all, which the install wizard receives as -1.
  ASSERT_TRUE(store_.AddHosts({"filer1", "win1", "plain1"}, {"CORP", "CORP", "CORP"}));
  ASSERT_TRUE(store_.SaveAgentHostInfo("filer1", 1, "agentsys", 0, "CORP\\svc", "secret", ""));
  ASSERT_TRUE(store_.SaveAgentHostInfo("win1", 0, "", 0, "", "", ""));
  // This text begins with "Installed" but is not equal to it, so installing is still offered. A
  // prefix comparison would wrongly refuse it as already installed.
  const std::string old =
      "Installed (Old version of agent already installed on selected file server. Please uninstall and reinstall.)";
  // An operation of 0 means that a message is expected and no wizard. The kind is looked up for
  // install and uninstall only; start and stop pass -1 even for filer1, whose record says 1.
  struct Case {
    const char* action;  // install, uninstall, start, stop
    StringArray row;
    int operation;        // 0: a message instead
    int serverKind;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"install", {}, 0, 0, "Please select file server from the list."},
      {"stop", {}, 0, 0, "Please select file server from the list."},
      {"install", {"win1", "CORP", "Not Installed", "Auditing Stopped", ""}, kOpInstallSelected, 0, ""},
      {"install", {"filer1", "CORP", old, "Auditing Started", ""}, kOpInstallSelected, 1, ""},
      {"install", {"plain1", "CORP", "File Server Logon Failure", "Auditing Stopped", ""}, kOpInstallSelected, -1,
       ""},
      // Texts are compared exactly, case included.
      {"install", {"win1", "CORP", "installed", "Auditing Stopped", ""}, kOpInstallSelected, 0, ""},
      {"install", {"win1", "CORP", "Installed", "Auditing Stopped", ""}, 0, 0,
       "Agent already installed on selected file server."},
      {"install", {"filer1", "CORP", "Installed", "Auditing Stopped", ""}, 0, 0,
       "Agent is already installed on selected file server."},
      {"uninstall", {"win1", "CORP", "Not Installed", "Auditing Stopped", ""}, 0, 0,
       "Agent is not installed on selected file server."},
      {"uninstall", {"filer1", "CORP", "Installed Via Foreign Server", "Auditing Stopped", ""}, kOpUninstallSelected,
       1, ""},
      {"start", {"win1", "CORP", "Not Installed", "Auditing Stopped", ""}, 0, 0,
       "Agent is not installed on selected file server."},
      {"start", {"win1", "CORP", "Installed", "Auditing Started (No rule applied)", ""}, 0, 0,
       "Auditing is already started for selected file server."},
      {"start", {"win1", "CORP", "Installed", "Auditing Started", ""}, 0, 0,
       "Auditing is already started for selected file server."},
      {"start", {"filer1", "CORP", "Installed", "Auditing Stopped", ""}, kOpStartSelected, -1, ""},
      {"stop", {"win1", "CORP", "Installed", "Auditing Stopped", ""}, 0, 0,
       "Auditing already stopped for selected file server."},
      {"stop", {"filer1", "CORP", "Installed", "Auditing Started", ""}, kOpStopSelected, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + (c.row.empty() ? "(no row)" : c.row[0] + " " + c.row[2]));
    frame_ = {};
    CAgentActions actions = Actions();
    // An empty row in the table stands for no selection, which the actions receive as a null
    // pointer.
    const StringArray* row = c.row.empty() ? nullptr : &c.row;
    const std::string action = c.action;
    if (action == "install") actions.InstallAgentOnSelected(row);
    if (action == "uninstall") actions.UninstallAgentOnSelected(row);
    if (action == "start") actions.StartAuditingOnSelected(row);
    if (action == "stop") actions.StopAuditingOnSelected(row);
    if (c.operation == 0) {
      EXPECT_TRUE(frame_.wizards.empty());
      ASSERT_EQ(frame_.messages.size(), 1u);
      EXPECT_EQ(frame_.messages[0].text, c.message);
      EXPECT_EQ(frame_.messages[0].icon, MessageIcon::Information);
    } else {
      EXPECT_TRUE(frame_.messages.empty());
      ASSERT_EQ(frame_.wizards.size(), 1u);
      EXPECT_EQ(frame_.wizards[0].operation, c.operation);
      EXPECT_EQ(frame_.wizards[0].serverKind, c.serverKind);
      // The wizard gets the selected row unchanged, status texts included, and a third selection
      // of 0. The actions for all servers pass an empty row and -1 instead.
      EXPECT_EQ(frame_.wizards[0].hostRow, c.row);
      EXPECT_EQ(frame_.wizards[0].thirdSelection, 0);
    }
  }
  // The install wrote the console's CommSett.txt for the agents first.
  EXPECT_TRUE(std::filesystem::exists(platform::paths::Join(AgentStagingFolder(), "CommSett.txt")));
}

TEST_F(AgentActionsTest, AllServersActionsPickTheServersOrSayAllAreDone) {
  // Which codes count depends on the action. For install, 1 and 3 are done and 4 still needs it;
  // for uninstall, 0 and 2 are done and 7 still needs it. For start, 3 does not count as
  // installed, so the pair 0 and 3 leads to "Please install agent."
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> statuses;  // per server: installed, audit
    const char* action;
    int operation;  // 0: message
    const char* message;
    const char* caption;
  };
  const std::vector<Case> cases = {
      {"install, all installed", {{1, 1}, {3, 3}}, "install", 0, "Agent is installed on all file server(s).",
       "Install Agent"},
      {"install, one logon failure", {{1, 1}, {4, 0}}, "install", kOpInstallAll, "", ""},
      {"uninstall, none installed", {{0, 0}, {2, 0}}, "uninstall", 0,
       "Agent already uninstalled on all file server(s).", "Uninstall Agent"},
      {"uninstall, old version", {{0, 0}, {7, 1}}, "uninstall", kOpUninstallAll, "", ""},
      {"start, nothing installed", {{0, 0}, {3, 3}}, "start", 0, "Please install agent.", ""},
      {"start, all started", {{1, 1}, {1, 1}}, "start", 0, "Auditing already started on all file server(s).",
       "Start Auditing"},
      {"start, one stopped", {{1, 1}, {1, 0}}, "start", kOpStartAll, "", ""},
      {"stop, all stopped", {{1, 0}, {0, 0}}, "stop", 0, "Auditing already stopped on all file server(s).",
       "Stop Auditing"},
      {"stop, one running", {{1, 0}, {1, 1}}, "stop", kOpStopAll, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows left from the previous case would take part in the decision, so each case starts with
    // an empty table.
    Run("DELETE FROM HostsList");
    // The pseudo-entry never takes part, whatever its statuses.
    Run("INSERT INTO HostsList (Host_Name, Doamain_Name, Installed_Status, Audit_Status) "
        "VALUES ('Any File Server', '', '0', '0')");
    // In the first case both real servers are installed while the pseudo-entry holds 0. If it were
    // counted, the wizard would run where the message is expected.
    for (std::size_t i = 0; i < c.statuses.size(); ++i) {
      AddHost("srv" + std::to_string(i), c.statuses[i].first, c.statuses[i].second);
    }
    frame_ = {};
    CAgentActions actions = Actions();
    const std::string action = c.action;
    if (action == "install") actions.InstallAgentOnAll();
    if (action == "uninstall") actions.UninstallAgentOnAll();
    if (action == "start") actions.StartAuditingOnAll();
    if (action == "stop") actions.StopAuditingOnAll();
    if (c.operation == 0) {
      EXPECT_TRUE(frame_.wizards.empty());
      ASSERT_EQ(frame_.messages.size(), 1u);
      EXPECT_EQ(frame_.messages[0].text, c.message);
      // The caption differs by action and is empty for "Please install agent.", so it is compared
      // as well as the text.
      EXPECT_EQ(frame_.messages[0].caption, c.caption);
    } else {
      EXPECT_TRUE(frame_.messages.empty());
      ASSERT_EQ(frame_.wizards.size(), 1u);
      EXPECT_EQ(frame_.wizards[0].operation, c.operation);
      EXPECT_EQ(frame_.wizards[0].thirdSelection, -1);
      EXPECT_TRUE(frame_.wizards[0].hostRow.empty());
      const bool installOrUninstall = c.operation == kOpInstallAll || c.operation == kOpUninstallAll;
      // For all servers the kind is the fixed value 5 when installing or uninstalling, and -1 when
      // starting or stopping.
      EXPECT_EQ(frame_.wizards[0].serverKind, installOrUninstall ? 5 : -1);
    }
  }
}

TEST_F(AgentActionsTest, AFailedHostsListReadShowsTheStoresTextNotAllDone) {
  AddHost("srv1", 0, 0);
  // Renaming the table makes the hosts query fail while the database stays open. A failed read can
  // look like a list without servers, for which "all done" would be a false answer.
  Run("ALTER TABLE HostsList RENAME TO HostsGone");
  using Action = void (CAgentActions::*)();
  for (Action action : {&CAgentActions::InstallAgentOnAll, &CAgentActions::UninstallAgentOnAll,
                        &CAgentActions::StartAuditingOnAll, &CAgentActions::StopAuditingOnAll}) {
    frame_ = {};
    CAgentActions actions = Actions();
    (actions.*action)();
    EXPECT_TRUE(frame_.wizards.empty());
    ASSERT_EQ(frame_.messages.size(), 1u);
    EXPECT_EQ(frame_.messages[0].text, store_.GetErrorText());
    EXPECT_EQ(frame_.messages[0].icon, MessageIcon::Error);
    // These two checks hold whatever the wording of the store's error: none of the texts claiming
    // that the work is already done may appear.
    EXPECT_EQ(frame_.messages[0].text.find("already"), std::string::npos);
    EXPECT_EQ(frame_.messages[0].text.find("on all file server"), std::string::npos);
  }
}

TEST_F(AgentActionsTest, RefreshOfOneRowStoresTheProbeAndGivesTheNewTexts) {
  AddHost("win1", 1, 1);
  AddHost("filer1", 0, 0);
  ASSERT_TRUE(store_.SaveAgentHostInfo("filer1", 1, "agentsys", 0, "AGDOM\\svc", "agent-pw", ""));
  // Each case gives the probe's answer, the two codes expected in the database, the four texts for
  // the grid row and the image of its first column.
  struct Case {
    const char* host;
    AgentProbeOutcome answer;
    std::vector<std::string> stored;
    StringArray texts;
    int image;
  };
  // Code 115 is stored as 2 and 0, 124 as 0 and 0, 113 as 1 and 1, 123 as 4 and 0, 114 as 1 and 0,
  // and 122 as 3 and 3. The logon failure text also names the agent server when the host is a
  // filer. An audit code of 3 is shown as stopped.
  const std::vector<Case> cases = {
      {"win1", {true, 115, ""}, {"2", "0"},
       {"win1", "CORP", "File Server Unavailable or Access Denied", "Auditing Stopped"}, 1},
      {"win1", {true, 124, ""}, {"0", "0"}, {"win1", "CORP", "Not Installed", "Auditing Stopped"}, 1},
      {"win1", {true, 113, ""}, {"1", "1"}, {"win1", "CORP", "Installed", "Auditing Started (No rule applied)"}, 2},
      {"filer1", {true, 123, ""}, {"4", "0"},
       {"filer1", "CORP", "File\\Agent Server: Logon Failure", "Auditing Stopped"}, 1},
      {"filer1", {false, 114, ""}, {"1", "0"}, {"filer1", "CORP", "Installed", "Auditing Stopped"}, 3},
      {"filer1", {true, 122, ""}, {"3", "3"}, {"filer1", "CORP", "Installed Via Foreign Server", "Auditing Stopped"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.answer.code));
    answers[c.host] = c.answer;
    targets.clear();
    CAgentActions actions = Actions();
    // The status texts in the row are deliberately meaningless: the new texts have to come from
    // the probe's result, and only the name and domain identify the server.
    const StringArray row{c.host, "CORP", "whatever", "whatever", ""};
    console::FileServerRowUpdate update;
    ASSERT_TRUE(actions.RefreshFileServerStatus(&row, update));
    EXPECT_EQ(Statuses(c.host), c.stored);
    EXPECT_EQ(update.texts, c.texts);
    // Only the first column carries an image; -1 stands for none in the other three.
    EXPECT_EQ(update.images, (std::vector<int>{c.image, -1, -1, -1}));
    // Whether the probe completed is passed on separately from its code. With false and 114 the
    // row is still stored as 1 and 0, but the caller learns that the probe did not complete.
    EXPECT_EQ(update.probeOk, c.answer.completed);
    ASSERT_EQ(targets.size(), 1u);
    if (std::string(c.host) == "filer1") {
      // The filer's agent runs on its agent system, reached with that system's account.
      EXPECT_EQ(targets[0].hostType, 1);
      EXPECT_EQ(targets[0].agentSystem, "agentsys");
      EXPECT_EQ(targets[0].agentDomain, "AGDOM");
      EXPECT_EQ(targets[0].agentUser, "AGDOM\\svc");
      // The target carries both accounts side by side: the agent system's logon above and here the
      // file server's own.
      EXPECT_EQ(targets[0].user, "CORP\\admin");
    } else {
      EXPECT_EQ(targets[0].password, "pw-win1");
    }
    // The row keeps its logon and last update whatever came back.
    std::string user, password, lastUpdate;
    ASSERT_TRUE(store_.GetHostCredentials(c.host, "CORP", user, password, lastUpdate));
    EXPECT_EQ(password, std::string("pw-") + c.host);
    EXPECT_EQ(lastUpdate, "01/02/2026");
  }
  frame_ = {};
  console::FileServerRowUpdate update;
  // Without a row there is nothing to probe, so the result is false and the user is asked to
  // select a server.
  EXPECT_FALSE(Actions().RefreshFileServerStatus(nullptr, update));
  ASSERT_EQ(frame_.messages.size(), 1u);
  EXPECT_EQ(frame_.messages[0].text, "Please select file server from the list.");
}

TEST_F(AgentActionsTest, StopDuringARefreshOfFiveServersLeavesTheLastTwoUnchanged) {
  for (int i = 1; i <= 5; ++i) AddHost("srv" + std::to_string(i), 0, 0);
  // Atomic because a Stop button sets the flag from another thread than the one that refreshes.
  // Here the prober sets it itself, which makes the moment of stopping exact.
  std::atomic<bool> stop{false};
  std::vector<std::string> probed;
  CAgentActions actions(store_, frame_, [&](const AgentProbeTarget& target) {
    probed.push_back(target.host);
    if (target.host == "srv3") stop.store(true);  // Stop pressed while the third is probed
    return AgentProbeOutcome{true, 113, ""};
  });
  ASSERT_TRUE(actions.RefreshAgentStates(stop));
  // The flag ends the loop between servers and does not drop the answer in progress: srv3 is
  // probed and stored although the stop came during its probe, and srv4 is not started.
  EXPECT_EQ(probed, (std::vector<std::string>{"srv1", "srv2", "srv3"}));
  for (const char* done : {"srv1", "srv2", "srv3"}) EXPECT_EQ(Statuses(done), (std::vector<std::string>{"1", "1"}));
  for (const char* left : {"srv4", "srv5"}) EXPECT_EQ(Statuses(left), (std::vector<std::string>{"0", "0"}));
}

TEST_F(AgentActionsTest, RefreshRewritesTheResolvedRowButNotForUnreachableServers) {
  // Each row gets its own last update text, and AddHost gives it its own password, so any copying
  // from one row to another can be seen afterwards.
  AddHost("srv1", 0, 0, "old-1");
  AddHost("10.0.0.1", 0, 0, "old-ip");
  AddHost("srv2", 1, 1, "old-2");
  AddHost("10.0.0.2", 0, 0, "old-ip2");
  // The third value is the other name the probe resolved for the server. The first pair has a
  // reachable server and the second has 115, unreachable, which decides whether the resolved row
  // is rewritten.
  answers["srv1"] = {true, 114, "10.0.0.1"};
  answers["srv2"] = {true, 115, "10.0.0.2"};
  answers["10.0.0.1"] = {false, 112, "srv1"};
  answers["10.0.0.2"] = {true, 112, ""};
  std::atomic<bool> stop{false};
  CAgentActions actions = Actions();
  ASSERT_TRUE(actions.RefreshAgentStates(stop));
  // srv1's probe rewrote the row of its resolved name with srv1's logon and
  // last update; that row's own probe then stored its codes only.
  std::string user, password, lastUpdate;
  ASSERT_TRUE(store_.GetHostCredentials("10.0.0.1", "CORP", user, password, lastUpdate));
  EXPECT_EQ(password, "pw-srv1");
  EXPECT_EQ(lastUpdate, "old-1");
  EXPECT_EQ(Statuses("10.0.0.1"), (std::vector<std::string>{"0", "0"}));
  // srv2 was unreachable: its resolved row kept its own values.
  EXPECT_EQ(Statuses("srv2"), (std::vector<std::string>{"2", "0"}));
  ASSERT_TRUE(store_.GetHostCredentials("10.0.0.2", "CORP", user, password, lastUpdate));
  EXPECT_EQ(password, "pw-10.0.0.2");
  EXPECT_EQ(lastUpdate, "old-ip2");

  // With the table gone the list of servers cannot be read. The refresh must report false without
  // having probed a server, which the emptied target list shows.
  Run("ALTER TABLE HostsList RENAME TO HostsGone");
  targets.clear();
  EXPECT_FALSE(actions.RefreshAgentStates(stop));
  EXPECT_TRUE(targets.empty());
}

TEST(FileServerRowRewrites, MatchesTheServerWithoutCaseAndKeepsItsSpelling) {
  // "SRV1" must match "srv1" despite its case, while "srv10" must not match although it begins
  // with the same letters.
  const std::vector<StringArray> grid = {
      {"SRV1", "CORP", "Not Installed", "Auditing Stopped", "x"},
      {"srv10", "CORP", "Not Installed", "Auditing Stopped", "y"},
      {"agentsys", "CORP", "Installed", "Auditing Started", "z"},
  };
  const StringArray texts{"srv1", "CORP", "Installed", "Auditing Started"};
  // Each rewrite pairs a grid row index with its new texts. The fifth column is not part of them,
  // and the name keeps the grid's spelling. Passing "agentsys" changes nothing here because the
  // texts do not say that the server is unavailable.
  auto rewrites = console::FileServerRowRewrites(grid, texts, "agentsys", true);
  ASSERT_EQ(rewrites.size(), 1u);
  EXPECT_EQ(rewrites[0].first, 0u);
  EXPECT_EQ(rewrites[0].second, (StringArray{"SRV1", "CORP", "Installed", "Auditing Started"}));

  // The server is not in the grid, but its audit text says it is unavailable. With the last
  // argument true, the row of its agent system is rewritten and keeps its own name; with false no
  // row is touched.
  const StringArray unavailable{"filerx", "CORP", "installed", "File Server Unavailable or Access Denied"};
  rewrites = console::FileServerRowRewrites(grid, unavailable, "agentsys", true);
  ASSERT_EQ(rewrites.size(), 1u);
  EXPECT_EQ(rewrites[0].first, 2u);
  EXPECT_EQ(rewrites[0].second[0], "agentsys");
  EXPECT_TRUE(console::FileServerRowRewrites(grid, unavailable, "agentsys", false).empty());
}

TEST_F(AgentActionsTest, PropertiesComeFromTheStore) {
  AddHost("filer1", 1, 1);
  // The fourth value, 1, is the one that comes back as the connection type. The account saved here
  // differs from the host's own, and the properties must show the host's.
  ASSERT_TRUE(store_.SaveAgentHostInfo("filer1", 1, "agentsys", 1, "CORP\\svc", "secret", ""));
  const StringArray row{"filer1", "CORP", "Installed", "Auditing Started", ""};
  console::HostPropertyDialogValues values;
  ASSERT_TRUE(Actions().FileServerProperties(&row, values));
  EXPECT_EQ(values.server, "filer1");
  EXPECT_EQ(values.agentStatus, "Installed");
  EXPECT_EQ(values.auditStatus, "Auditing Started");
  EXPECT_EQ(values.user, "CORP\\admin");
  EXPECT_EQ(values.password, "pw-filer1");
  EXPECT_EQ(values.connectionType, 1);
  EXPECT_FALSE(Actions().FileServerProperties(nullptr, values));
}

TEST_F(AgentActionsTest, AgentUpdateDecisions) {
  using console::AgentUpdateStep;
  // No agent anywhere: the message whatever the origin, once past the grid checks.
  EXPECT_EQ(console::DecideAgentUpdate(store_, 1, false, true), AgentUpdateStep::Nothing);
  EXPECT_EQ(console::DecideAgentUpdate(store_, 2, true, false), AgentUpdateStep::Nothing);
  for (long origin : {0L, 1L, 2L}) {
    EXPECT_EQ(console::DecideAgentUpdate(store_, origin, true, true), AgentUpdateStep::NoAgentMessage);
  }
  // Status 3 does not count as an agent that can be updated, so the answer remains the message
  // until srv2 is added with status 1.
  AddHost("srv1", 3, 3);
  EXPECT_EQ(console::DecideAgentUpdate(store_, 0, false, false), AgentUpdateStep::NoAgentMessage);
  AddHost("srv2", 1, 0);
  EXPECT_EQ(console::DecideAgentUpdate(store_, 0, false, false), AgentUpdateStep::RunWizard);
  EXPECT_EQ(console::DecideAgentUpdate(store_, 1, false, true), AgentUpdateStep::Nothing);
  EXPECT_EQ(console::DecideAgentUpdate(store_, 1, true, false), AgentUpdateStep::RunWizard);
}

// Qt keeps references to argc and argv for the life of the application object, so they are static.
// An existing application is reused because a process may have only one; the one made here is not
// deleted.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "shell_agent_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

TEST_F(AgentActionsTest, WorkerStopsAfterTheServerItProbesAndReportsByQueuedSignals) {
  App();
  for (int i = 1; i <= 5; ++i) AddHost("srv" + std::to_string(i), 0, 0);
  std::mutex mu;
  std::condition_variable cv;
  bool thirdStarted = false, released = false;
  std::thread::id probeThread;
  // Runs on the worker's thread. It records that thread's id and then holds the third probe open
  // until the test releases it, so the stop falls inside a probe without relying on timing.
  CAgentRefreshWorker worker(store_, [&](const AgentProbeTarget& target) {
    std::unique_lock<std::mutex> lock(mu);
    probeThread = std::this_thread::get_id();
    if (target.host == "srv3") {
      thirdStarted = true;
      cv.notify_all();
      // Waiting gives up the mutex, which lets the main thread see that the third probe has
      // started and later set the release flag. The predicate guards against waking too early.
      cv.wait(lock, [&] { return released; });
    }
    return AgentProbeOutcome{true, 114, ""};
  });
  std::vector<QString> reported;
  std::vector<bool> reportedOnMain;
  bool finished = false, readOk = false;
  // Without a receiver object the lambda runs in whichever thread emits the signal. Recording the
  // current thread therefore shows that the worker emits on the main thread and not on the probing
  // one.
  QObject::connect(&worker, &CAgentRefreshWorker::serverProbed, [&](const QString& host) {
    reported.push_back(host);
    reportedOnMain.push_back(QThread::currentThread() == App().thread());
  });
  QEventLoop loop;
  QObject::connect(&worker, &CAgentRefreshWorker::finished, [&](bool ok) {
    finished = true;
    readOk = ok;
    loop.quit();
  });
  ASSERT_TRUE(worker.Start());
  // The first refresh is still running, so a second start must be refused and must not disturb it.
  EXPECT_FALSE(worker.Start());  // one refresh at a time
  {
    std::unique_lock<std::mutex> lock(mu);
    // The predicate also covers a probe that got there before this wait began. The time limit
    // turns a worker that never reaches srv3 into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return thirdStarted; }));
  }
  // This call must return without waiting for the thread: the probe is released only below, so a
  // Stop that waited for it would block forever.
  worker.Stop();  // the Stop button while the third server is probed
  {
    std::lock_guard<std::mutex> lock(mu);
    released = true;
  }
  cv.notify_all();
  // A safety limit: if the finished signal does not arrive, the loop still ends after ten seconds
  // and the next check fails. The loop is also what delivers the worker's reports to this thread.
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(readOk);
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_NE(probeThread, std::this_thread::get_id());
  // The third server is both reported and stored because its probe was allowed to finish. Code 114
  // becomes 1 and 0, while the last two servers keep the 0 and 0 they were added with.
  EXPECT_EQ(reported, (std::vector<QString>{"srv1", "srv2", "srv3"}));
  for (bool onMain : reportedOnMain) EXPECT_TRUE(onMain);
  for (const char* done : {"srv1", "srv2", "srv3"}) EXPECT_EQ(Statuses(done), (std::vector<std::string>{"1", "0"}));
  for (const char* left : {"srv4", "srv5"}) EXPECT_EQ(Statuses(left), (std::vector<std::string>{"0", "0"}));
}

}  // namespace
