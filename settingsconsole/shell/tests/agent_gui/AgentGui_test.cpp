// The agent commands on the real main window (offscreen): the refresh of all
// file servers behind its "Refreshing..." dialog and its Stop button, the
// refresh of one row, the wizards the actions start, the agent update
// request and its end. The state probe is played by a table; the wizards
// by recorders. (The firewall step of start-up is the agent view's test,
// through the program's own start-up.)
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/paths/TestSysRoot.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "settingsconsole/shell/ConsoleStartup.h"
#include "settingsconsole/shell/ProductRegistry.h"
#include "settingsconsole/shell/gui/DatabaseSettingsView.h"
#include "settingsconsole/shell/tests/agent_gui/AgentViewFixture.h"

namespace {

using console::AgentProbeOutcome;
using console::AgentProbeTarget;

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// Tests fill answers_ with the outcome a host's probe should return and read the probed hosts back
// from probed_ in probe order. Wizards are replaced in the individual tests, through the frame's
// AgentCommands().
class AgentGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    RegisterFixtureAgentView();
    // The current file server is set outside the frame, so a value left by an earlier test would
    // otherwise carry over into the new window.
    SetCurrentFileServer(QString());
    std::filesystem::create_directories(platform::paths::DbSettingFolder());
    frame_ = std::make_unique<CMainFrame>();
    frame_->resize(1000, 700);
    // A host without an entry in answers_ gets code 115, which the grid shows as unavailable or
    // access denied; 114 shows as installed with auditing stopped. The lock is there because a
    // refresh can call this away from the GUI thread, as the Stop test depends on.
    frame_->AgentCommands().prober = [this](const AgentProbeTarget& target) {
      std::lock_guard<std::mutex> lock(mu_);
      probed_.push_back(target.host);
      auto it = answers_.find(target.host);
      return it == answers_.end() ? AgentProbeOutcome{true, 115, ""} : it->second;
    };
  }
  // The prober stored in the frame captures this fixture and uses answers_, probed_ and mu_. These
  // are declared after frame_ and would be destroyed before it, so the frame is dropped here while
  // they still exist.
  void TearDown() override { frame_.reset(); }

  CSettingDBManagement& Store() { return frame_->Store(); }
  // The two codes become the status texts of the row: 0 and 0 read "Not Installed" and "Auditing
  // Stopped", 1 and 1 read "Installed" and "Auditing Started (No rule applied)". A failed ASSERT
  // leaves only this helper, and the calling test goes on.
  void AddHost(const std::string& name, int installed, int audit, const std::string& lastUpdate = "12/01/2026") {
    ASSERT_TRUE(Store().AddHosts({name}, {"CORP"})) << Store().GetErrorText();
    ASSERT_TRUE(Store().UpdateHost(name, "CORP", installed, audit, "", "", lastUpdate));
  }
  FixtureAgentView* View() { return AgentView(*frame_); }

  platform::paths::TestSysRoot root_;
  std::unique_ptr<CMainFrame> frame_;
  std::map<std::string, AgentProbeOutcome> answers_;
  std::vector<std::string> probed_;
  std::mutex mu_;
};

// All five hosts start as not installed and would answer as installed, so the grid shows which
// probes were stored. Stop arrives during the third: srv1 to srv3 change, because the running
// probe still finishes and counts, while srv4 and srv5 keep their old status.
TEST_F(AgentGuiTest, StopDuringRefreshAgentLeavesTheLastTwoAndRefillsTheGrid) {
  for (int i = 1; i <= 5; ++i) AddHost("srv" + std::to_string(i), 0, 0);
  for (int i = 1; i <= 5; ++i) answers_["srv" + std::to_string(i)] = {true, 114, ""};
  frame_->show();
  frame_->OnSelectView(console::kViewAgentConfiguration);
  ASSERT_EQ(View()->RowTexts().size(), 5u);

  // The third server's probe waits until Stop was pressed in the dialog.
  std::mutex gate;
  std::condition_variable cv;
  bool thirdProbing = false, released = false;
  // This has to be a copy, since the wrapper assigned next replaces the frame's prober and then
  // calls the old one through it.
  auto table = frame_->AgentCommands().prober;
  frame_->AgentCommands().prober = [&](const AgentProbeTarget& target) {
    if (target.host == "srv3") {
      std::unique_lock<std::mutex> lock(gate);
      thirdProbing = true;
      // Waiting gives up the gate, so the timer callback can take it. The predicate covers
      // spurious wakeups, and the 20 second limit turns a Stop that never came into a failed check
      // on released instead of a hang.
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
    }
    return table(target);
  };
  QString dialogText;
  QTimer presser;
  presser.setInterval(10);
  // The callback runs on the GUI thread while ViewCommand is still busy with the refresh, and
  // polls every 10 ms. It does nothing until the dialog exists and srv3 is being probed, and
  // nothing again once released is set.
  QObject::connect(&presser, &QTimer::timeout, [&] {
    QDialog* dialog = frame_->AgentCommands().RefreshDialog();
    {
      std::lock_guard<std::mutex> lock(gate);
      if (dialog == nullptr || !thirdProbing || released) return;
    }
    dialogText = dialog->findChild<QLabel*>("id1093")->text();
    guitest::SaveScreenshot(dialog, kShots, "refreshing-dialog");
    // Stop is clicked before released is set. In the other order the third probe could return
    // first and the refresh could move on to srv4. The gate is not held during the click, so the
    // dialog's handlers run without it.
    dialog->findChild<QPushButton*>("IDCANCEL")->click();
    {
      std::lock_guard<std::mutex> lock(gate);
      released = true;
    }
    cv.notify_all();
  });
  presser.start();
  ViewCommand(*frame_, console::kViewAgentConfiguration, 319);
  presser.stop();

  EXPECT_TRUE(released);
  EXPECT_EQ(dialogText, "Refreshing...");
  // The command returns only after the refresh has ended, so the dialog must be gone and probed_
  // can be read without the lock.
  EXPECT_EQ(frame_->AgentCommands().RefreshDialog(), nullptr);
  EXPECT_EQ(probed_, (std::vector<std::string>{"srv1", "srv2", "srv3"}));
  const std::vector<StringArray> rows = View()->RowTexts();
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(rows[i][0]);
    EXPECT_EQ(rows[i][2], i < 3 ? "Installed" : "Not Installed");
    EXPECT_EQ(rows[i][3], "Auditing Stopped");
  }
  guitest::SaveScreenshot(frame_.get(), kShots, "agent-grid-after-stop");
}

// The name srv1 is a prefix of srv10, so matching a row by the start of its name would also change
// the second row.
TEST_F(AgentGuiTest, RefreshOfTheSelectedRowRewritesThatRowOnly) {
  AddHost("srv1", 1, 1, "12/01/2026");
  AddHost("srv10", 1, 1, "12/02/2026");
  answers_["srv1"] = {true, 115, ""};
  frame_->OnSelectView(console::kViewAgentConfiguration);
  // With the selection cleared, the refresh command must ask for a file server.
  View()->Grid()->SetCurSel(nullptr);
  {
    ScopedMessageBoxAnswers boxes;
    ViewCommand(*frame_, console::kViewAgentConfiguration, 32792);
    EXPECT_EQ(ShownTexts(boxes), (std::vector<std::string>{"Please select file server from the list."}));
  }
  ASSERT_TRUE(View()->Select("srv1"));
  ScopedMessageBoxAnswers boxes;
  ViewCommand(*frame_, console::kViewAgentConfiguration, 32792);
  EXPECT_TRUE(boxes.shown().empty());
  // The failed probe changes both status texts of srv1 but keeps its last update date.
  EXPECT_EQ(View()->RowTexts(),
            (std::vector<StringArray>{
                {"srv1", "CORP", "File Server Unavailable or Access Denied", "Auditing Stopped", "12/01/2026"},
                {"srv10", "CORP", "Installed", "Auditing Started (No rule applied)", "12/02/2026"}}));
  StringArray installed, audit, names, domains, logons, passwords, updates;
  ASSERT_TRUE(Store().GetAllHosts(names, domains, installed, audit, logons, passwords, updates));
  std::map<std::string, std::string> codes;
  // Both codes are joined as text: srv1 goes from 1 and 1 to 2 and 0, giving "20", while the
  // untouched srv10 stays "11".
  for (std::size_t i = 0; i < names.size(); ++i) codes[names[i]] = installed[i] + audit[i];
  EXPECT_EQ(codes["srv1"], "20");
  EXPECT_EQ(codes["srv10"], "11");
}

TEST_F(AgentGuiTest, FileServerPaneCommandsActOnItsOneRowWithoutASelection) {
  AddHost("srv1", 1, 1, "12/01/2026");
  answers_["srv1"] = {true, 114, ""};
  // The pane lists just this server, so it is set before the grid is filled, and the commands
  // below need no selected row.
  SetCurrentFileServer("srv1");
  auto* view = static_cast<CTovikDatabaseSettingsView*>(frame_->HandlerView()->View(console::kViewConfigureDatabase));
  view->OnRefreshGrids(0);
  CTovikExpPlainGrid* grid = view->StatusGrid();
  ASSERT_EQ(grid->GetRowCount(), 1);
  grid->SetCurSel(nullptr);
  ScopedMessageBoxAnswers boxes;
  ViewCommand(*frame_, console::kViewConfigureDatabase, 1101);  // Refresh
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(probed_, (std::vector<std::string>{"srv1"}));
  EXPECT_EQ(grid->GetRow(0)->text(2), "Installed");
  EXPECT_EQ(grid->GetRow(0)->text(3), "Auditing Stopped");
  // This relies on the refresh above: the host began as audited, and only the 114 answer turned it
  // to stopped, which is why the command now refuses.
  ViewCommand(*frame_, console::kViewConfigureDatabase, 1105);  // Stop Auditing: stopped already
  EXPECT_EQ(ShownTexts(boxes), (std::vector<std::string>{"Auditing already stopped for selected file server."}));
  // The properties test does not use this fixture and never clears the current server, so it is
  // cleared here too.
  SetCurrentFileServer(QString());
}

// Five commands give three wizard runs. Installing on win1 and stopping on all servers are refused
// with a message, as win1 already has an agent and no host is audited.
TEST_F(AgentGuiTest, ActionsHandTheirRowAndServerKindToTheAgentWizard) {
  AddHost("filer1", 0, 0);
  AddHost("win1", 1, 0);
  // The kind saved here, 1, comes back as serverKind in the request for filer1. The request for
  // all servers carries 5 instead and no single row's kind.
  ASSERT_TRUE(Store().SaveAgentHostInfo("filer1", 1, "agentsys", 0, "", "", ""));
  std::vector<console::AgentWizardRequest> runs;
  frame_->AgentCommands().agentWizard = [&](const console::AgentWizardRequest& r) { runs.push_back(r); };
  frame_->OnSelectView(console::kViewAgentConfiguration);
  ASSERT_TRUE(View()->Select("filer1"));
  ScopedMessageBoxAnswers boxes;
  ViewCommand(*frame_, console::kViewAgentConfiguration, 32787);
  ASSERT_TRUE(View()->Select("win1"));
  ViewCommand(*frame_, console::kViewAgentConfiguration, 32789);  // start auditing
  ViewCommand(*frame_, console::kViewAgentConfiguration, 32787);  // installed already
  ViewCommand(*frame_, console::kViewAgentConfiguration, 121);    // stop on all: none audited
  ViewCommand(*frame_, console::kViewAgentConfiguration, 118);    // install on all: filer1
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].operation, kOpInstallSelected);
  EXPECT_EQ(runs[0].title, "Install Agent");
  EXPECT_EQ(runs[0].serverKind, 1);
  EXPECT_EQ(runs[0].hostRow, (StringArray{"filer1", "CORP", "Not Installed", "Auditing Stopped", "12/01/2026"}));
  EXPECT_EQ(runs[1].operation, kOpStartSelected);
  EXPECT_EQ(runs[2].operation, kOpInstallAll);
  EXPECT_EQ(runs[2].serverKind, 5);
  EXPECT_EQ(runs[2].thirdSelection, -1);
  EXPECT_EQ(ShownTexts(boxes), (std::vector<std::string>{"Agent already installed on selected file server.",
                                                         "Auditing already stopped on all file server(s)."}));
  EXPECT_EQ(boxes.shown()[1].caption, "Stop Auditing");
}

// Message 110 asks for the update and 111 reports its end. A 111 with 1 hides the banner and
// writes FALSE to the registry value; with 0 it leaves the banner up.
TEST_F(AgentGuiTest, UpdateAgentRequestAndItsEnd) {
  int wizardRuns = 0;
  frame_->AgentCommands().updateWizard = [&] {
    ++wizardRuns;
    // Sent from inside the wizard call, so the banner is already gone when message 110 returns to
    // the test.
    SendUserMessage(frame_.get(), 111, 1, 0);  // the wizard's last page: agents updated
  };
  frame_->OnSelectView(console::kViewAgentConfiguration);
  {
    // No agent anywhere: said whatever the origin, and the notice goes.
    ScopedMessageBoxAnswers boxes;
    EXPECT_EQ(SendUserMessage(frame_.get(), 110, 0, 0), 1);
    ASSERT_EQ(ShownTexts(boxes), (std::vector<std::string>{"Agent is not installed on any file server."}));
    EXPECT_EQ(boxes.shown()[0].caption, "Update Agent");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kInformation);
    EXPECT_EQ(console::ReadProductRegistryValue("Agent Update Status"), "FALSE");
  }
  AddHost("srv1", 1, 1);
  frame_->OnSelectView(console::kViewAgentConfiguration);
  frame_->ShowAgentUpdateNotice(true, false);
  ASSERT_TRUE(View()->UpdateBanner()->isVisibleTo(frame_.get()));
  ASSERT_EQ(console::ReadProductRegistryValue("Agent Update Status"), "TRUE");
  ScopedMessageBoxAnswers boxes;
  View()->Grid()->SetCurSel(nullptr);
  // Nothing may start here and no message may appear either: boxes spans both calls and is checked
  // as empty after the second.
  SendUserMessage(frame_.get(), 110, 16, 1);  // the view's command without a selected row
  EXPECT_EQ(wizardRuns, 0);
  ASSERT_TRUE(View()->Select("srv1"));
  SendUserMessage(frame_.get(), 110, 16, 1);
  EXPECT_EQ(wizardRuns, 1);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_FALSE(View()->UpdateBanner()->isVisibleTo(frame_.get()));
  EXPECT_EQ(console::ReadProductRegistryValue("Agent Update Status"), "FALSE");
  // A cancelled wizard changes nothing.
  frame_->ShowAgentUpdateNotice(true, false);
  SendUserMessage(frame_.get(), 111, 0, 0);
  EXPECT_TRUE(View()->UpdateBanner()->isVisibleTo(frame_.get()));
}

// The properties dialog (442) as the agent configuration's: it records what
// the frame preset.
class RecordingDialog : public console::ISettingsDialog {
 public:
  // The frame gets its dialog from a factory and the test never holds it, so the presets go into
  // the test's own vector, which must outlive the dialog.
  explicit RecordingDialog(std::vector<console::DialogValues>& presets) : presets_(presets) {}
  void SetValues(const console::DialogValues& values) override { presets_.push_back(values); }
  console::DialogValues GetValues() const override { return {}; }
  void SetModifyFlag(int) override {}
  int ModifyFlag() const override { return 0; }
  // Returns at once as cancelled, so no modal loop waits for input.
  int RunModal() override { return console::kIdCancel; }

 private:
  std::vector<console::DialogValues>& presets_;
};

TEST(AgentGuiPropertiesTest, PropertiesOpenWithTheStoredLogonAndConnectionType) {
  // Declared before the frame so that it is destroyed after it.
  platform::paths::TestSysRoot root;
  guitest::App();
  RegisterFixtureAgentView();
  std::filesystem::create_directories(platform::paths::DbSettingFolder());
  CMainFrame frame;
  ASSERT_TRUE(frame.Store().AddHosts({"filer1"}, {"CORP"}));
  ASSERT_TRUE(frame.Store().UpdateHost("filer1", "CORP", 1, 0, "CORP\\filer-admin", "filer-secret", "x"));
  // The logon strings of this record are empty, so the account expected in the dialog can only
  // come from the UpdateHost row above.
  ASSERT_TRUE(frame.Store().SaveAgentHostInfo("filer1", 1, "agentsys", 1, "", "", ""));
  std::vector<console::DialogValues> presets;
  frame.Dialogs().Register(console::dialog::kHostProperties,
                           [&presets] { return std::make_unique<RecordingDialog>(presets); });
  frame.OnSelectView(console::kViewAgentConfiguration);
  ASSERT_TRUE(AgentView(frame)->Select("filer1"));
  ScopedMessageBoxAnswers boxes;
  ViewCommand(frame, console::kViewAgentConfiguration, 32791);
  EXPECT_TRUE(boxes.shown().empty());
  ASSERT_EQ(presets.size(), 1u);
  // get_if gives null when the frame preset another kind of dialog values, which the next check
  // reports before anything is read through the pointer.
  const auto* values = std::get_if<console::HostPropertyDialogValues>(&presets[0]);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->server, "filer1");
  EXPECT_EQ(values->agentStatus, "Installed");
  EXPECT_EQ(values->auditStatus, "Auditing Stopped");
  EXPECT_EQ(values->user, "CORP\\filer-admin");
  EXPECT_EQ(values->password, "filer-secret");
  EXPECT_EQ(values->connectionType, 1);
}

}  // namespace
