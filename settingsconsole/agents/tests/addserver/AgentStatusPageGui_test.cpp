// The status page in the agent wizard, clicked offscreen: a scripted engine
// answers each server, the states land in a real settings store, and the
// main window is a recorder of WM_USER+107.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>
#include <QTest>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "gui/CheckComboBox.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "remoteadmin/RemoteHost.h"
#include "settingsconsole/agents/gui/AddFileServerPages.h"
#include "settingsconsole/agents/gui/AddFileServerRegistration.h"
#include "settingsconsole/agents/gui/AgentInstallPages.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"
#include "settingsconsole/agents/gui/AgentStatusPage.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/tests/PgTestCluster.h"
#include "settingsconsole/agents/gui/AgentWizardRegistration.h"
#include "settingsconsole/agents/gui/DatabasePage.h"
#include "settingsconsole/rules/gui/AddWizardSheet.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "settingsconsole/shell/gui/MainFrame.h"

#include <QComboBox>
#include <algorithm>
#include <filesystem>

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// Answers by host; a host named in `holdUntilCancel` keeps working until
// the page's cancel flag is set.
class ScriptedRunner : public IServerOperationRunner {
 public:
  std::map<std::string, OperationOutcome> answers;
  // Run reads this without the lock, so a test sets it before its sheet starts the run.
  std::string holdUntilCancel;
  // Atomic because the run sets it while the test thread polls it to learn that the held server
  // has been reached.
  std::atomic<bool> holding{false};
  std::mutex mu;
  std::vector<std::string> asked;

  // The three integers are ignored, so the outcome depends on the host alone. Progress goes 40,
  // then the optional hold, then 100.
  OperationOutcome Run(int, int, int, const StatusServer& s, IAgentProgressOwner* owner) override {
    {
      // The lock ends with this block so that Asked() can still be called while a server is being
      // held.
      std::lock_guard lock(mu);
      asked.push_back(s.host);
    }
    owner->OnAgentProgress(40);
    if (s.host == holdUntilCancel) {
      holding = true;
      // The hold is capped at 1000 waits of 10 ms, about ten seconds, so a cancel that does not
      // arrive ends in failed checks and not in a hang. After the loop the scripted answer is
      // returned as usual: a cancelled server still completes, and the cancel test relies on that.
      for (int i = 0; i < 1000 && !owner->IsCancelRequested(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    owner->OnAgentProgress(100);
    // Indexing the map inserts a default outcome for a host without an answer, so even this lookup
    // may write and needs the lock.
    std::lock_guard lock(mu);
    return answers[s.host];
  }
  // Returns a copy made under the lock, so a test can compare it while a run is still adding
  // hosts.
  std::vector<std::string> Asked() {
    std::lock_guard lock(mu);
    return asked;
  }
};

// Fixture with a fresh settings database for each test. AppFirst stands first in the base list, so
// it is constructed before the test base and before members such as the recorder and the store.
class StatusPageGuiTest : public guitest::AppFirst, public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    RegisterAgentStatusAndAddPages();
    const std::string path = platform::paths::Join(root_.path(), "FSDB.db");
    // The database file has to exist with its schema before the store can open it.
    ASSERT_TRUE(CreateSettingsDatabase(path).ok());
    ASSERT_TRUE(store_.OpenDatabase(path)) << store_.GetErrorText();
    runner_ = new ScriptedRunner;
    // The first status page takes the scripted runner; any other gets its own.
    CTovikPageAgentInstallStatus::SetRunnerFactory([this, taken = false](CSettingDBManagement*) mutable {
      // `taken` lives inside the closure, which is why the lambda is mutable. Each page gets its
      // runner in a unique_ptr, so handing runner_ to two pages would delete it twice; a later
      // page therefore gets a new runner with no answers.
      IServerOperationRunner* runner = taken ? new ScriptedRunner : runner_;
      taken = true;
      return std::unique_ptr<IServerOperationRunner>(runner);
    });
  }
  // The factory captures this fixture and is static to the page class, so it is removed before the
  // fixture goes away and the next test installs its own.
  void TearDown() override { CTovikPageAgentInstallStatus::SetRunnerFactory(nullptr); }

  // Writes a host in three steps: its row, then state 0/0 with account and date, then the agent
  // details with type 0. The fixed date lets the cancel test prove that a server was left alone. A
  // failed ASSERT leaves just this helper, not the calling test.
  void AddHost(const std::string& name) {
    ASSERT_TRUE(store_.AddHosts({name}, {"CORP"})) << store_.GetErrorText();
    ASSERT_TRUE(store_.UpdateHost(name, "CORP", 0, 0, "CORP\\admin", "pw-" + name, "Dec 01 2026 10:00AM"));
    ASSERT_TRUE(store_.SaveAgentHostInfo(name, 0, "", 0, "", "", ""));
  }
  // Host type and operation are set before the operation pages are added, and the pages exist
  // before the sheet is shown. The short wait lets the show events run before a test clicks. The
  // caller owns the sheet, while the sheet refers to the fixture's store and recorder.
  std::unique_ptr<CProSheetAgentInstall> InstallSheet() {
    auto sheet = std::make_unique<CProSheetAgentInstall>("Install Agent", &store_, &mainWindow_);
    sheet->m_nHostType = 5;
    sheet->m_nOperation = 111;
    sheet->AddOperationPages();
    sheet->resize(640, 480);
    sheet->show();
    QTest::qWait(30);
    return sheet;
  }
  static void Click(CProSheetAgentInstall& sheet, QWizard::WizardButton which) {
    QTest::qWait(30);  // the posted wizard buttons
    QAbstractButton* b = sheet.button(which);
    ASSERT_NE(b, nullptr);
    // A disabled button ignores a simulated click, so without this check a test would fail later
    // on a page that did not change.
    ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::qWait(30);
  }
  CTovikPageAgentInstallStatus* StatusPage(CProSheetAgentInstall& sheet) {
    return dynamic_cast<CTovikPageAgentInstallStatus*>(sheet.m_pageStatus);
  }
  // Joins the two state columns into one string per host, so installed 2 with audit 0 reads "2/0".
  // The store fills parallel arrays, and index i is the same host in each of them.
  std::map<std::string, std::string> States() {
    StringArray names, domains, installed, audit, users, passwords, updates;
    EXPECT_TRUE(store_.GetAllHosts(names, domains, installed, audit, users, passwords, updates));
    std::map<std::string, std::string> out;
    for (size_t i = 0; i < names.size(); ++i) out[names[i]] = installed[i] + "/" + audit[i];
    return out;
  }

  // Declared before store_, and so destroyed after it: the database file lies under this
  // directory.
  platform::paths::TestSysRoot root_;
  CSettingDBManagement store_;
  // Sheets hold a pointer to this recorder. The tests keep their sheets as locals, which are gone
  // before the fixture's members are.
  guitest::UserMessageRecorder mainWindow_;
  // Usable only while the page that took it exists, since that page's unique_ptr deletes it.
  ScriptedRunner* runner_ = nullptr;  // owned by the page
};

// One run covers three endings: 115 fails for good (2/0), 127 fails but is worth a retry (7/0),
// and 112 succeeds (1/1). Back must then offer fs2 alone, and Finish must report the second run,
// not the first.
TEST_F(StatusPageGuiTest, InstallRunShowsEachServerAndBackRepeatsTheOldVersionOnly) {
  for (const char* h : {"fs1", "fs2", "fs3"}) AddHost(h);
  runner_->answers["fs1"] = {false, 115, "The file server is unavailable or access denied."};
  runner_->answers["fs2"] = {false, 127,
                             "Old version of agent already installed on selected file server. Please uninstall "
                             "agent and reinstall."};
  runner_->answers["fs3"] = {true, 112, "The operation completed successfully."};
  auto sheet = InstallSheet();
  Click(*sheet, QWizard::NextButton);  // the ticked servers
  ASSERT_EQ(sheet->currentPage(), sheet->m_pageLogin);
  Click(*sheet, QWizard::NextButton);
  CTovikPageAgentInstallStatus* page = StatusPage(*sheet);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(sheet->currentPage(), page);
  // The run goes on while events are processed, so the test waits up to ten seconds for it to end.
  // The extra 50 ms lets the page's closing updates reach the list and the buttons.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsRunning(); }, 10000));
  QTest::qWait(50);
  guitest::SaveScreenshot(sheet.get(), kShots, "status_install_111");

  QTableWidget* list = page->List();
  ASSERT_EQ(list->rowCount(), 3);
  // Column 1 holds the task text and column 2 the engine's result text, in the order the hosts
  // were added.
  EXPECT_EQ(list->item(0, 1)->text(), "Installing Agent for fs1");
  EXPECT_EQ(list->item(0, 2)->text(), "The file server is unavailable or access denied.");
  EXPECT_EQ(page->RowImageOf(0), CTovikPageAgentInstallStatus::kFailed);
  EXPECT_EQ(page->RowImageOf(1), CTovikPageAgentInstallStatus::kFailed);
  EXPECT_EQ(page->RowImageOf(2), CTovikPageAgentInstallStatus::kDone);
  EXPECT_EQ(list->item(2, 2)->text(), "The operation completed successfully.");
  EXPECT_FALSE(page->Progress()->isVisible());
  // With the run over there is nothing left to cancel. Back stays enabled because fs2 can be
  // retried; after the second run it is disabled.
  EXPECT_FALSE(sheet->button(QWizard::CancelButton)->isEnabled());
  EXPECT_TRUE(sheet->button(QWizard::BackButton)->isEnabled());
  EXPECT_TRUE(sheet->button(QWizard::FinishButton)->isEnabled());
  const auto states = States();
  EXPECT_EQ(states.at("fs1"), "2/0");
  EXPECT_EQ(states.at("fs2"), "7/0");
  EXPECT_EQ(states.at("fs3"), "1/1");

  // Back: a repeat install of the one server that is worth retrying.
  Click(*sheet, QWizard::BackButton);
  // Going back changes the operation from 111 to 121 and cuts the login grid down to the retry
  // list. fs1 failed too, but its state 2 does not ask for a retry.
  EXPECT_EQ(sheet->m_nOperation, 121);
  ASSERT_EQ(sheet->currentPage(), sheet->m_pageLogin);
  ASSERT_EQ(sheet->m_pageLogin->Grid()->rowCount(), 1);
  EXPECT_EQ(sheet->m_pageLogin->Grid()->item(0, 0)->text(), "fs2");
  EXPECT_TRUE(sheet->button(QWizard::CancelButton)->isEnabled());
  // The answers may be changed here without the lock because the first run has ended and the
  // second has not begun.
  runner_->answers["fs2"] = {true, 112, "The operation completed successfully."};
  // Column 3 gets the same password that AddHost stored for this server.
  sheet->m_pageLogin->Grid()->item(0, 3)->setText("pw-fs2");
  Click(*sheet, QWizard::NextButton);
  ASSERT_EQ(sheet->currentPage(), page);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsRunning(); }, 10000));
  QTest::qWait(50);
  // The same page and table serve both runs, so the three earlier rows must have been cleared for
  // this count to be 1.
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_EQ(list->item(0, 1)->text(), "Installing Agent for fs2");
  EXPECT_EQ(States().at("fs2"), "1/1");
  // No server is left to retry, so there is nothing to go back for.
  EXPECT_FALSE(sheet->button(QWizard::BackButton)->isEnabled());
  guitest::SaveScreenshot(sheet.get(), kShots, "status_retry_121");

  // Finish reports the run to the main window.
  Click(*sheet, QWizard::FinishButton);
  EXPECT_EQ(sheet->m_bFinished, 1);
  // The count covers the whole test: neither the end of the first run nor Back sent the message,
  // just Finish.
  ASSERT_EQ(mainWindow_.Count(CTovikPageAgentInstallStatus::kInstallStatusMessage), 1);
  const auto [n, w, l] = mainWindow_.Last();
  // The first parameter carries the operation of the last run and the second the page's address,
  // through which the receiver copies the results. The page must therefore still exist when the
  // message is handled.
  EXPECT_EQ(w, 121);
  EXPECT_EQ(l, reinterpret_cast<std::intptr_t>(page));
  std::vector<std::string> hosts, domains, installed, audit, times, copy;
  CopyInstallResultLists(page, hosts, domains, installed, audit, times, copy);
  // The lists describe the repeat run alone; fs1 and fs3 from the first run are no longer in them.
  EXPECT_EQ(hosts, (std::vector<std::string>{"fs2"}));
  EXPECT_EQ(installed, (std::vector<std::string>{"1"}));
  // A time is added for an install that succeeded with 112, so the one server gives one entry.
  EXPECT_EQ(times.size(), 1u);
}

// fs2 is held in mid-operation while the wizard is rejected twice, first answered No and then Yes.
// A cancel works between servers: the one in progress finishes and is stored, the next is not
// started.
TEST_F(StatusPageGuiTest, CancelDuringTheSecondServerLeavesTheThirdUntouched) {
  for (const char* h : {"fs1", "fs2", "fs3"}) AddHost(h);
  // Each server would succeed, so a state other than 1/1 at the end can come only from the cancel.
  for (const char* h : {"fs1", "fs2", "fs3"}) {
    runner_->answers[h] = {true, 112, "The operation completed successfully."};
  }
  runner_->holdUntilCancel = "fs2";
  auto sheet = InstallSheet();
  Click(*sheet, QWizard::NextButton);
  Click(*sheet, QWizard::NextButton);
  CTovikPageAgentInstallStatus* page = StatusPage(*sheet);
  // Once this flag is set, fs1 is done and fs2 is inside the engine, which is the moment the
  // cancel has to hit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return runner_->holding.load(); }, 10000));
  QTest::qWait(50);
  // Kept to show later that a result arriving after the cancel no longer changes the row.
  const QString secondText = page->List()->item(1, 2)->text();
  guitest::SaveScreenshot(sheet.get(), kShots, "status_cancel_before");

  {
    // No: the run goes on where it stood.
    ScopedMessageBoxAnswers answers({MsgAnswer::kNo});
    sheet->reject();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Are you sure to cancel this wizard?");
    EXPECT_EQ(answers.shown()[0].caption, "Install Agent");
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(page->IsRunning());
  }
  ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
  sheet->reject();
  // Checked with no wait in between, so reject() must return only after the run has ended,
  // including the held operation.
  EXPECT_FALSE(page->IsRunning());
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(runner_->Asked(), (std::vector<std::string>{"fs1", "fs2"}));
  const auto states = States();
  EXPECT_EQ(states.at("fs1"), "1/1");
  EXPECT_EQ(states.at("fs2"), "1/1");  // its operation completed and was stored
  // Still the 0/0 and, below, the date that AddHost wrote, so the run stored nothing for fs3
  // before reaching it.
  EXPECT_EQ(states.at("fs3"), "0/0");
  std::string user, password, last;
  ASSERT_TRUE(store_.GetHostCredentials("fs3", "CORP", user, password, last));
  EXPECT_EQ(last, "Dec 01 2026 10:00AM");
  // Nothing changed on the page after the question.
  QTest::qWait(50);
  // fs2 was stored as installed, yet its row keeps the text from before the question.
  EXPECT_EQ(page->List()->item(1, 2)->text(), secondText);
  EXPECT_EQ(page->RowImageOf(2), CTovikPageAgentInstallStatus::kPending);
  // Leaving by a confirmed cancel also tells the main window, and does so once.
  EXPECT_EQ(mainWindow_.Count(CTovikPageAgentInstallStatus::kInstallStatusMessage), 1);
}

// Adding a Windows file server on this machine: the add page checks the
// real host (current user), the audit-database page makes the database on
// the private cluster, and the status page records the install the engine
// reports. The console is the one its program starts, and the toolbar's
// command opens the wizard, so the add-rule offer for the new server follows
// Finish.
TEST_F(StatusPageGuiTest, AddWindowsFileServerOnThisMachineThroughTheFrame) {
  std::filesystem::create_directories(platform::paths::DbSettingFolder());
  std::string workgroup;
  // The machine's real workgroup serves twice: with a prefix as the wrong domain, and unchanged as
  // the right one.
  ASSERT_TRUE(OpenRemoteHost("localhost")->QueryWorkgroup(workgroup).ok());
  addserver::Network net = addserver::DefaultNetwork();
  // The default checks stay in use except for two: pauses return at once, and the ping below is
  // replaced.
  net.pause = [](std::chrono::milliseconds) {};
  // Where ICMP is refused the echo falls back to the SSH port, which a test
  // machine need not serve: this machine answers.
  net.ping = [](const std::string& host, bool) { return IsThisHost(host); };
  // The pages are given the address of a local, so it is cleared again before this test checks its
  // results and returns.
  CAddFileServerPageBase::SetNetworkForTests(&net);
  // A name of its own keeps this test from meeting a database left on the cluster by another one.
  const std::string database = pgtest::UniqueDatabaseName("vtadd");
  std::unique_ptr<SettingsConsoleWindow> window;
  {
    ScopedMessageBoxAnswers startup;  // the start-up's own notices
    InstallSettingsConsoleStartup();
    window = StartSettingsConsoleWindow();
  }
  CMainFrame& frame = window->frame;
  // The frame's own store is the one the pages write.
  CSettingDBManagement& store = frame.Store();
  // The fixture's page factory also serves the wizard opened by the frame, so runner_ answers here
  // too, though the fixture's store_ is not involved.
  runner_->answers["localhost"] = {true, 112, "The operation completed successfully."};
  std::vector<std::string> shown;
  QString offered;  // the servers the add-rule wizard is preset with
  // Registered before the click because the wizard is modal: the click near the end of the test
  // returns only when the wizard has closed, so this handler has to drive it from inside.
  // Capturing locals by reference works because it all runs during that click.
  guitest::OnNextModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<CProSheetAgentInstall*>(modal);
    ASSERT_NE(sheet, nullptr);
    auto* add = dynamic_cast<CAddWinFileServerPage*>(sheet->m_pageAddWinFileServer);
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->CurrentUserRadio()->isChecked());
    EXPECT_FALSE(add->UserEdit()->isEnabled());
    {
      // The domain is checked against the machine's workgroup.
      ScopedMessageBoxAnswers answers;
      add->ServerEdit()->setText("localhost");
      // For a workgroup named WORKGROUP this types NOT-WORKGROUP, which cannot match.
      add->DomainEdit()->setText("NOT-" + QString::fromStdString(workgroup));
      Click(*sheet, QWizard::NextButton);
      // The texts are copied out because the scoped answers end with this block; they are compared
      // after the wizard has closed.
      for (const auto& s : answers.shown()) shown.push_back(s.text.toStdString());
      EXPECT_EQ(sheet->currentPage(), add);
    }
    add->DomainEdit()->setText(QString::fromStdString(workgroup));
    guitest::SaveScreenshot(sheet, kShots, "add_windows_server");
    {
      ScopedMessageBoxAnswers answers;
      Click(*sheet, QWizard::NextButton);
      // No box is expected at this step, so one that appears is reported as a failure with its own
      // text, which says more than the page check that follows.
      for (const auto& s : answers.shown()) ADD_FAILURE() << s.text.toStdString();
    }
    auto* db = sheet->m_pageDatabase;
    ASSERT_EQ(sheet->currentPage(), db);
    // The folder needs its trailing slash, so a value of /opt/bin is passed as /opt/bin/. Without
    // the variable the page keeps its own folder.
    if (const char* bin = std::getenv("VARNEL_BIN_DIR"); bin != nullptr) db->SetProgramFolder(std::string(bin) + "/");
    auto* server = db->findChild<QComboBox*>("id1451");
    ASSERT_NE(server, nullptr);
    server->setEditText(QString::fromStdString(pgtest::GetCluster().SocketServer()));
    db->findChild<QLineEdit*>("id1461")->setText(QString::fromStdString(database));
    {
      ScopedMessageBoxAnswers answers;
      Click(*sheet, QWizard::NextButton);
      for (const auto& s : answers.shown()) ADD_FAILURE() << s.text.toStdString();
    }
    auto* status = dynamic_cast<CTovikPageAgentInstallStatus*>(sheet->m_pageStatus);
    ASSERT_EQ(sheet->currentPage(), status);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status->IsRunning(); }, 10000));
    QTest::qWait(50);
    guitest::SaveScreenshot(sheet, kShots, "add_windows_server_status");
    Click(*sheet, QWizard::FinishButton);
    // The add-rule wizard the program offers for the new server.
    guitest::OnNextModal([&](QWidget* modal) {
      // If some other dialog comes up, `offered` stays empty and the last check of the test fails.
      if (auto* rules = qobject_cast<CAddWizardSheet*>(modal)) {
        if (auto* servers = rules->findChild<CCheckComboBox*>("id1248")) offered = servers->GetWindowText();
        guitest::SaveScreenshot(rules, kShots, "add_rule_for_new_server");
      }
      // Stands outside the condition so that whatever dialog opened is closed; a modal left open
      // would keep the toolbar click from returning.
      static_cast<QDialog*>(modal)->reject();
    });
  });
  // The toolbar's Add File Server menu, Windows File Server.
  ScopedMessageBoxAnswers offer({MsgAnswer::kYes});
  // The menu handler is also set before the click, since the menu opens while the click is being
  // handled.
  guitest::OnNextMenu([](QMenu* menu) { EXPECT_TRUE(guitest::ChooseMenuItem(menu, "Windows File Server")); });
  // This one click runs the whole scenario: menu, add wizard, install, offer and rule wizard. When
  // it returns, the checks below can read the results.
  QTest::mouseClick(frame.findChild<QToolButton*>("id32834"), Qt::LeftButton);
  CAddFileServerPageBase::SetNetworkForTests(nullptr);
  // Dropped before the ASSERT lines, as a failing one would leave the test and the database
  // behind. FORCE ends sessions still connected, which would otherwise block the drop.
  pgtest::AdminExecute("DROP DATABASE IF EXISTS \"" + database + "\" WITH (FORCE)");

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], addserver::kNotMemberText);
  StringArray names, domains, installed, audit, users, passwords, updates;
  ASSERT_TRUE(store.GetAllHosts(names, domains, installed, audit, users, passwords, updates));
  const auto at = std::find(names.begin(), names.end(), "localhost");
  ASSERT_NE(at, names.end());
  // Exactly one row: neither the refused first attempt nor the status page's later write added a
  // second.
  ASSERT_EQ(std::count(names.begin(), names.end(), "localhost"), 1);
  const size_t i = static_cast<size_t>(at - names.begin());
  EXPECT_EQ(domains[i], workgroup);
  EXPECT_EQ(installed[i], "1");
  EXPECT_EQ(audit[i], "1");
  // Starts at -1 so that the expected 0 must have come from the store.
  int hostType = -1;
  ASSERT_TRUE(store.GetHostType("localhost", hostType));
  EXPECT_EQ(hostType, 0);
  AuditDbConnection stored;
  // The connection chosen on the database page is saved under the server's name and must point to
  // the database made above.
  ASSERT_TRUE(AuditDbInfoFile("localhost").ReadConnection(stored));
  EXPECT_EQ(stored.database, database);
  ASSERT_EQ(offer.shown().size(), 1u);
  EXPECT_EQ(offer.shown()[0].text, "Do you want to apply a rule to newly added file server?");
  EXPECT_EQ(offered, "localhost");
}

// The filer page: the domain is "N/A" and not edited, the account must name
// the filer before a backslash, and a picked computer keeps "N/A"; the
// Windows page takes the picked domain.
TEST_F(StatusPageGuiTest, AddPagesRefuseInputAndTakeThePickedComputer) {
  auto sheet = std::make_unique<CProSheetAgentInstall>("Add File Server", &store_, &mainWindow_);
  // The host type is set before the pages are added because it decides which add page is used: 1
  // gives the filer page here, 0 the Windows page further down.
  sheet->m_nHostType = 1;
  sheet->AddFileServerPages();
  sheet->m_nOperation = kOpAddFileServer;
  sheet->resize(640, 480);
  sheet->show();
  QTest::qWait(30);
  auto* filer = dynamic_cast<CAddFileServerPage*>(sheet->m_pageAddFileServer);
  ASSERT_NE(filer, nullptr);
  ASSERT_EQ(sheet->currentPage(), filer);
  EXPECT_EQ(filer->DomainEdit()->text(), "N/A");
  EXPECT_FALSE(filer->DomainEdit()->isEnabled());
  EXPECT_EQ(filer->ServerEdit()->maxLength(), 100);
  EXPECT_EQ(filer->UserEdit()->maxLength(), 50);
  EXPECT_EQ(filer->PasswordEdit()->maxLength(), 30);
  EXPECT_EQ(filer->PasswordEdit()->echoMode(), QLineEdit::Password);
  QTest::keyClicks(filer->ServerEdit(), "filer9");
  // The typed text is \root\x. It begins with a backslash, so no filer name stands before the
  // first one and the page refuses it.
  QTest::keyClicks(filer->UserEdit(), "\\root\\x");
  {
    ScopedMessageBoxAnswers answers;
    Click(*sheet, QWizard::NextButton);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text.toStdString(), addserver::kFilerUserFormatText);
    EXPECT_EQ(answers.shown()[0].caption, "Add File Server");
    EXPECT_EQ(sheet->currentPage(), filer);
  }
  // The pick replaces the typed filer9, while the CORP that comes with it is dropped.
  filer->ApplyPickedComputer("FILER10", "CORP");
  EXPECT_EQ(filer->ServerEdit()->text(), "FILER10");
  EXPECT_EQ(filer->DomainEdit()->text(), "N/A");
  guitest::SaveScreenshot(sheet.get(), kShots, "add_filer_page");
  // Cancel asks with the page's caption; No keeps the wizard.
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kNo});
    sheet->reject();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].caption, "Add File Server");
    EXPECT_TRUE(sheet->isVisible());
  }

  // This second sheet is never shown; its page can still be filled, clicked and read.
  CProSheetAgentInstall windowsSheet("Add File Server", &store_, &mainWindow_);
  windowsSheet.m_nHostType = 0;
  windowsSheet.AddFileServerPages();
  auto* windows = dynamic_cast<CAddWinFileServerPage*>(windowsSheet.m_pageAddWinFileServer);
  ASSERT_NE(windows, nullptr);
  windows->ApplyPickedComputer("FS20", "CORP");
  EXPECT_EQ(windows->DomainEdit()->text(), "CORP");
  // The click is aimed near the left edge, on the button's mark. The default is the centre, which
  // can lie beyond the label of a wide radio button, where a click does not count.
  QTest::mouseClick(windows->FollowingUserRadio(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_TRUE(windows->UserEdit()->isEnabled());
  QTest::mouseClick(windows->CurrentUserRadio(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_FALSE(windows->UserEdit()->isEnabled());
  EXPECT_FALSE(windows->PasswordEdit()->isEnabled());
}

}  // namespace
