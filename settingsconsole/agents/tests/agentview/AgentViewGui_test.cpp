// The Agent Configuration view on the real main window (offscreen): its rows,
// their state images and the context menu of each row class, the grid
// printed to PDF files (read back with pdftotext), the audit-status task from
// "Alt.ndr", the "Port Settings" task through the port dialog to the
// registry, the supervisor and the firewall, the service log-on dialog, and
// the console over a root set up as scripts/demo sets it up. The port task
// and the demo root run the console as its program starts it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "auditdb/SqlDialect.h"
#include "auditdb/tests/PgTestCluster.h"
#include "common/ServerSideFiles.h"
#include "demo/DemoOptions.h"
#include "demo/DemoSettings.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/firewall/Firewall.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"
#include "settingsconsole/agents/AgentPortSetting.h"
#include "settingsconsole/agents/gui/AgentDialogs.h"
#include "settingsconsole/agents/gui/AgentManagementView.h"
#include "settingsconsole/agents/gui/AgentViewRegistration.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/tests/PrintedPages.h"
#include "settingsconsole/shell/ConsoleStartup.h"
#include "settingsconsole/shell/ServerService.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsstore/AlertNotifyFile.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

namespace svc = platform::service;
// The macro has to expand to a string literal, since QStringLiteral accepts nothing else. Both the
// screenshots and the printed PDFs land in this folder.
const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
// The text for Installed_Status 7. It is far longer than its column, so the print test also uses
// it to show that a wrapped cell reads back as one text.
const char* kOld =
    "Installed (Old version of agent already installed on selected file server. Please uninstall and reinstall.)";

// Takes the place of the host's firewall and keeps each request as "name/port", in call order, for
// example "ZYR_PORT/4000". It reports success every time, so the code under test follows its
// normal path and no rule is made on the machine.
class RecordingFirewall : public platform::firewall::IFirewall {
 public:
  platform::Result OpenPort(const std::string& name, long port) override {
    // Guards the vector against calls from more than one thread. The port test reads opened
    // without the lock, so it does so only after the dialog has closed and the restart was seen.
    std::lock_guard lock(mu);
    opened.push_back(name + "/" + std::to_string(port));
    return platform::Result::Ok();
  }
  std::mutex mu;
  std::vector<std::string> opened;
};

// Gives each test its own system root and one of two consoles: MakeFrame builds the bare main
// frame, StartProgram goes through the program's start-up with the recording firewall in place.
// The other helpers reach either one through Frame(), so a test picks one of the two first and
// then adds hosts and shows the view.
class AgentViewGuiTest : public ::testing::Test {
 protected:
  // The application object comes first because Qt widgets cannot be made without it, and the views
  // are registered before a frame exists. The current file server is process-wide state, so it is
  // cleared here and again in TearDown to keep one test's choice out of the next.
  void SetUp() override {
    guitest::App();
    RegisterAgentViewAndDialogs();
    SetCurrentFileServer(QString());
    std::filesystem::create_directories(platform::paths::DbSettingFolder());
  }
  // The windows go first, so no console code is still running when the firewall is taken away and
  // the database is dropped.
  void TearDown() override {
    frame_.reset();
    window_.reset();
    platform::firewall::SetFirewall(nullptr);
    SetCurrentFileServer(QString());
    if (!database_.empty()) {
      // FORCE ends sessions still connected to the database, which would otherwise make the drop
      // fail. IF EXISTS covers a test that stopped after choosing the name but before the database
      // was made.
      pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(database_) + " WITH (FORCE)");
    }
  }
  void MakeFrame() {
    frame_ = std::make_unique<CMainFrame>();
    frame_->resize(1100, 760);
    frame_->show();
  }
  // The console as its program starts it; the host's firewall is played by
  // a recorder.
  void StartProgram() {
    // Has to come before the start-up: starting the console already opens the default port, and
    // the port test expects that call as the first one recorded.
    platform::firewall::SetFirewall(firewall_);
    InstallSettingsConsoleStartup();
    window_ = StartSettingsConsoleWindow();
    window_->frame.resize(1100, 760);
  }
  // Needs MakeFrame or StartProgram to have run; with neither, this would dereference a null
  // pointer.
  CMainFrame& Frame() { return window_ ? window_->frame : *frame_; }
  // Selects the view by its id and then fetches it from the handler view under number 16. The
  // result is null if that slot holds nothing or another type, which callers assert on. The short
  // wait runs the event loop so that pending layout and paint work is done before a test clicks or
  // takes a picture.
  CTovikAgentManagementView* ShowAgentView() {
    Frame().OnSelectView(CTovikAgentManagementView::kViewId);
    auto* view = dynamic_cast<CTovikAgentManagementView*>(Frame().HandlerView()->View(16));
    if (view != nullptr) QTest::qWait(50);
    return view;
  }
  // Writes the host in three steps: the entry itself, its two status codes, and the agent-system
  // record, which names "agenthost" for host type 1 and nothing for the others. The helper does
  // not touch the view, so tests add hosts before selecting it, or select it again afterwards. A
  // failed ASSERT here ends only this helper; the calling test runs on.
  void AddHost(const std::string& name, int installed, int audit, int hostType) {
    CSettingDBManagement& store = Frame().Store();
    ASSERT_TRUE(store.AddHosts({name}, {"CORP"})) << store.GetErrorText();
    ASSERT_TRUE(store.UpdateHost(name, "CORP", installed, audit, "", "", "12/01/2026"));
    ASSERT_TRUE(store.SaveAgentHostInfo(name, hostType, hostType == 1 ? "agenthost" : "", 0, "", "", ""));
  }
  // Compares the first column exactly and passes over group rows, whose text is not a server name.
  // The row found becomes the grid's current row, which is the one the context menu then works on.
  bool SelectRow(CTovikExpPlainGrid* grid, const QString& server) {
    for (int i = 0; i < grid->GetRowCount(); ++i) {
      CGridRow* row = grid->GetRow(i);
      if (row != nullptr && !row->IsGroup() && row->text(0) == server) {
        grid->SetCurSel(row);
        return true;
      }
    }
    return false;
  }

  // Declared first, so it is built before the windows and destroyed after them; the console's
  // files keep their root for as long as a window lives.
  platform::paths::TestSysRoot root_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<SettingsConsoleWindow> window_;
  // Shared ownership lets a test read the recorded calls while the firewall layer holds the same
  // object.
  std::shared_ptr<RecordingFirewall> firewall_ = std::make_shared<RecordingFirewall>();
  // Stays empty unless a test chooses a database name; TearDown drops a database only when it is
  // set.
  std::string database_;
};

// The items of the context menu as "text+" (enabled) or "text-" (greyed),
// and its object name; the menu is closed without a choice.
struct ShownMenu {
  QString name;
  QStringList items;
};
// The handler is armed before the message is sent, because the menu opens and closes inside
// SendUserMessage. That is also why the lambda may fill a local variable. If no menu appears, the
// name and the list stay empty and the caller's comparisons fail.
ShownMenu OpenContextMenu(CTovikAgentManagementView* view) {
  ShownMenu shown;
  guitest::OnNextMenu([&](QMenu* menu) {
    shown.name = menu->objectName();
    for (QAction* action : menu->actions()) shown.items << action->text() + (action->isEnabled() ? "+" : "-");
    menu->close();
  }, 3000);
  SendUserMessage(view, 23, 0, 0);
  return shown;
}

TEST_F(AgentViewGuiTest, ContextMenuOfEachRowClass) {
  MakeFrame();
  // Installed_Status, Audit_Status, HostType per row; the texts come from the frame's fill.
  AddHost("fs-a", 0, 0, 0);
  AddHost("fs-b", 6, 0, 0);
  AddHost("fs-c", 3, 3, 0);
  AddHost("fs-d", 7, 1, 0);
  AddHost("filer-e", 4, 0, 1);
  AddHost("fs-f", 1, 1, 0);
  AddHost("filer-g", 1, 0, 1);
  CTovikAgentManagementView* view = ShowAgentView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->Grid()->GetRowCount(), 7);
  guitest::SaveScreenshot(&Frame(), kShots, "agent-view");

  const QStringList all = {"Install Agent", "Uninstall Agent", "Start Auditing", "Stop Auditing",
                           "Update Agent",  "Refresh",         "Properties"};
  // Turns a pattern into the expected items, one digit per entry of the list above. "01000111"
  // gives "Uninstall Agent+", "Refresh+" and "Properties+", with the other four greyed. The eighth
  // digit stands for "Agent Properties" and is read only for filers, so it has no effect in the
  // other rows.
  auto expect = [&](const QString& pattern, bool filer) {
    QStringList items;
    for (int i = 0; i < all.size(); ++i) items << all[i] + (pattern[i] == '1' ? "+" : "-");
    if (filer) items << QString("Agent Properties") + (pattern[7] == '1' ? "+" : "-");
    return items;
  };
  // The last two rows share Installed_Status 1 and differ in Audit_Status: with 1 the menu offers
  // Stop Auditing, with 0 Start Auditing. The old agent of fs-d can be uninstalled or stopped but
  // not updated, in line with its text, which asks for a reinstall.
  struct Case {
    const char* server;
    const char* agentText;
    const char* pattern;
    bool filer;
  } cases[] = {
      {"fs-a", "Not Installed", "10000111", false},
      {"fs-b", "File Server IP Conflict", "00000111", false},
      {"fs-c", "Installed Via Foreign Server", "01000111", false},
      {"fs-d", kOld, "01010111", false},
      {"filer-e", "File\\Agent Server: Logon Failure", "00000100", true},
      {"fs-f", "Installed", "01011111", false},
      {"filer-g", "Installed", "01101111", true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SelectRow(view->Grid(), c.server)) << c.server;
    QStringList texts;
    // Reads the five visible columns of the current row; index 2 is the agent status.
    ASSERT_TRUE(view->Grid()->GetRowTexts(texts, view->Grid()->IndexOfRow(view->Grid()->GetCurSel()), 5));
    EXPECT_EQ(texts[2], c.agentText) << c.server;
    const ShownMenu menu = OpenContextMenu(view);
    // Filers get a menu object of their own, not the common one with an item added at run time, so
    // the name is checked as well as the items.
    EXPECT_EQ(menu.name, c.filer ? "id577" : "id438") << c.server;
    EXPECT_EQ(menu.items, expect(c.pattern, c.filer)) << c.server;
    // Opening the menu must also leave the view pointing at this row's server.
    EXPECT_EQ(view->ClickedServer(), c.server);
  }

  // The state image of each row's first cell: 1 not installed or failing,
  // 0 installed by another console, 2 auditing, 3 auditing stopped.
  const std::pair<const char*, int> images[] = {{"fs-a", 1}, {"fs-b", 1}, {"fs-c", 0}, {"fs-f", 2}, {"filer-g", 3}};
  ASSERT_EQ(view->Grid()->GetImageList().GetCount(), 4);
  for (const auto& [server, image] : images) {
    ASSERT_TRUE(SelectRow(view->Grid(), server));
    // Compared as images because QPixmap has no equality operator, while QImage compares the
    // pixels.
    const QPixmap shown = view->Grid()->GetCurSel()->data(0, Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(shown.toImage(), view->Grid()->GetImageList().Image(image).toImage()) << server;
  }
  for (const char* button : {"id333", "id177", "id176"}) {
    EXPECT_FALSE(view->findChild<QAbstractButton*>(button)->icon().isNull()) << button;
  }
  // Every task shows its picture of the tasks strip; start and stop differ.
  for (int task = 0; task < 9; ++task) EXPECT_FALSE(view->TasksPane()->GetTaskIcon(0, task).isNull()) << task;
  EXPECT_NE(view->TasksPane()->GetTaskIcon(0, 4).toImage(), view->TasksPane()->GetTaskIcon(0, 5).toImage());
  EXPECT_EQ(view->TasksPane()->GetTaskIcon(0, 8).toImage(), view->TasksPane()->GetTaskIcon(0, 5).toImage());

  // WM_USER+13 with 127 prints the grid after the print dialog.
  bool printDialog = false;
  guitest::OnNextModal([&](QWidget* dialog) {
    printDialog = true;
    qobject_cast<QDialog*>(dialog)->reject();
  }, 5000);
  // The result is 1 even though the dialog was rejected, so it tells only that the command was
  // handled. The flag set in the handler is what proves that the dialog came up.
  EXPECT_EQ(SendUserMessage(view, 13, 127, 0), 1);
  EXPECT_TRUE(printDialog);

  // The hidden buttons exist; Save does nothing.
  EXPECT_FALSE(view->findChild<QPushButton*>("id99")->isVisible());
  EXPECT_FALSE(view->findChild<QPushButton*>("id249")->isVisible());
}

// The grid printed as the view prints it: each HostsList row's texts in
// their columns, and on a long grid the header again on top of page 2.
TEST_F(AgentViewGuiTest, PrintedGridKeepsTheColumnsAndRepeatsTheHeader) {
  if (!printtest::HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
  MakeFrame();
  AddHost("fs-print-a", 1, 1, 0);
  AddHost("fs-print-b", 0, 0, 0);
  AddHost("filer-print-c", 4, 0, 1);
  AddHost("fs-print-d", 7, 1, 0);
  CTovikAgentManagementView* view = ShowAgentView();
  ASSERT_NE(view, nullptr);
  CTovikExpPlainGrid* grid = view->Grid();
  ASSERT_EQ(grid->GetRowCount(), 4);
  const QStringList headers = {"File Server Name/IP", "Domain/Workgroup", "Agent Status", "Auditing Status",
                               "Last Update"};
  // Prints straight through OnPrint, without the dialog, and returns the text of the PDF, one
  // string per page. The folder is made first, since a run that took no screenshots may not have
  // it yet.
  auto print = [&](const QString& name) {
    const QString pdf = QDir(kShots).filePath(name);
    QDir().mkpath(kShots);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    EXPECT_TRUE(view->OnPrint(printer));
    return printtest::PdfPages(pdf);
  };
  // The expected texts come from the grid on screen, so the comparison holds the paper against
  // what the user sees. The fixed strings further down guard against both being wrong in the same
  // way.
  auto rowTexts = [&](int row) {
    QStringList texts;
    grid->GetRowTexts(texts, row, 5);
    return texts;
  };

  const QStringList pages = print("agent-view-grid.pdf");
  ASSERT_EQ(pages.size(), 1);
  const QStringList texts0 = rowTexts(0);
  for (int r = 0; r < grid->GetRowCount(); ++r) {
    const QStringList texts = rowTexts(r);
    EXPECT_EQ(printtest::CellTexts(pages[0], headers, texts[0]), texts) << pages[0].toStdString();
  }
  // The states as the frame wrote them from HostsList, the long ones wrapped in their cells.
  EXPECT_EQ(printtest::CellTexts(pages[0], headers, "filer-print-c").value(2), "File\\Agent Server: Logon Failure");
  EXPECT_EQ(printtest::CellTexts(pages[0], headers, "fs-print-d").value(2), kOld);
  EXPECT_EQ(printtest::CellTexts(pages[0], headers, "fs-print-b").value(2), "Not Installed");

  // Command 127 prints the same after the print dialog.
  const QString viaDialog = QDir(kShots).filePath("agent-view-print-dialog.pdf");
  // A PDF left by an earlier run would otherwise satisfy the checks even if nothing was printed
  // this time.
  QFile::remove(viaDialog);
  guitest::OnNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QPrintDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // Only the dialog's own printer is redirected to a file; the view then prints with it as it
    // would after a user's choice. Calling done() accepts the dialog without going through its
    // buttons.
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(viaDialog);
    dialog->done(QDialog::Accepted);
  }, 5000);
  EXPECT_EQ(SendUserMessage(view, 13, 127, 0), 1);
  const QStringList printed = printtest::PdfPages(viaDialog);
  ASSERT_EQ(printed.size(), 1);
  EXPECT_EQ(printtest::CellTexts(printed[0], headers, texts0[0]), texts0);

  // The number is padded to two digits, so 7 gives "fs-long-07". Without the padding "fs-long-1"
  // would be the beginning of "fs-long-10", and finding a printed row by its name could hit the
  // wrong one.
  for (int i = 0; i < 60; ++i) AddHost(QString("fs-long-%1").arg(i, 2, 10, QChar('0')).toStdString(), 1, 0, 0);
  // Selecting the view again fills in the new hosts. The grid pointer taken earlier stays in use:
  // 4 rows plus 60 make the 64 expected.
  Frame().OnSelectView(CTovikAgentManagementView::kViewId);
  QTest::qWait(50);
  ASSERT_EQ(grid->GetRowCount(), 64);
  const QStringList long_ = print("agent-view-long-grid.pdf");
  ASSERT_GE(long_.size(), 2);
  const QString second = long_[1];
  // The first line of text on page 2 must be the header row. simplified() reduces the gaps between
  // columns to single spaces, so the line can be compared with the headers joined by spaces.
  EXPECT_EQ(second.trimmed().section('\n', 0, 0).simplified(), headers.join(' ')) << second.toStdString();
  int onSecond = 0;
  for (int r = 0; r < grid->GetRowCount(); ++r) {
    const QStringList texts = rowTexts(r);
    // An empty result means that the row was printed on another page. The counter makes sure that
    // at least one row was compared, as the loop would otherwise pass on a page holding nothing
    // but the header.
    if (printtest::CellTexts(second, headers, texts[0]).isEmpty()) continue;
    EXPECT_EQ(printtest::CellTexts(second, headers, texts[0]), texts);
    ++onSecond;
  }
  EXPECT_GT(onSecond, 0) << second.toStdString();
}

TEST_F(AgentViewGuiTest, ChosenItemsReachTheFrame) {
  MakeFrame();
  AddHost("fs-f", 1, 1, 0);
  CTovikAgentManagementView* view = ShowAgentView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(SelectRow(view->Grid(), "fs-f"));
  // "Properties" opens the file-server properties dialog over the row.
  QString shownServer;
  // Both handlers are armed before the message: choosing "Properties" in the menu opens the dialog
  // within the same call, so there is no later moment to arm the second one.
  guitest::OnNextMenu([](QMenu* menu) { guitest::ChooseMenuItem(menu, "Properties"); }, 3000);
  guitest::OnNextModal([&](QWidget* dialog) {
    shownServer = dialog->findChild<QLineEdit*>("id1405")->text();
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("id1439")->isChecked());  // no user: current credentials
    EXPECT_FALSE(dialog->findChild<QWidget*>("id1506")->isVisible());
    guitest::SaveScreenshot(dialog, kShots, "file-server-properties");
    // Rejecting the dialog lets SendUserMessage return, without saving anything.
    qobject_cast<QDialog*>(dialog)->reject();
  }, 5000);
  SendUserMessage(view, 23, 0, 0);
  EXPECT_EQ(shownServer, "fs-f");
}

TEST_F(AgentViewGuiTest, AuditStatusTaskFollowsAltNdr) {
  MakeFrame();
  CTovikAgentManagementView* view = ShowAgentView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->AuditStatusTask(), "Audit Status: OFF");  // no file
  ASSERT_TRUE(WriteAlertNotifyAddress(AlertNotifyFilePath(), "ops@corp.example", 1));
  // Message 21 makes the view read the file again; writing the file alone is not expected to
  // change the task.
  SendUserMessage(view, 21, 0, 0);
  EXPECT_EQ(view->AuditStatusTask(), "Audit Status: ON");
  guitest::SaveScreenshot(view, kShots, "audit-status-on");
  // The file still holds 1 at this point, so the OFF comes from message 25 itself and not from a
  // new reading.
  SendUserMessage(view, 25, 0, 0);
  EXPECT_EQ(view->AuditStatusTask(), "Audit Status: OFF");
  ASSERT_TRUE(WriteAlertNotifyAddress(AlertNotifyFilePath(), "", 0));
  // The task was already OFF, but reading the former content would have turned it ON again. That
  // it stays OFF shows that the new file was read.
  SendUserMessage(view, 21, 0, 0);
  EXPECT_EQ(view->AuditStatusTask(), "Audit Status: OFF");
}

TEST_F(AgentViewGuiTest, PortSettingsTaskStoresRestartsAndOpensTheFirewall) {
  ::setenv(svc::kManagerEnv, "supervisor", 1);
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  const std::string starts = platform::paths::Join(platform::paths::SystemRoot(), "starts.txt");
  svc::ServiceConfig c;
  c.name = kServerServiceName;
  c.programPath = "/bin/sh";
  // Each start adds one line to the file, so the number of lines is the number of starts. exec
  // replaces the shell with sleep, which leaves a single process for the supervisor to stop.
  c.arguments = {"-c", "echo started >> '" + starts + "'; exec sleep 600"};
  svc::SupervisorManager manager;
  ASSERT_TRUE(manager.Install(c).ok());
  ASSERT_EQ(StartServiceAndWait(kServerServiceName), 0u);
  // A successful start does not mean that the shell has written its line yet. Waiting for exactly
  // one line gives a firm base for counting the restart later.
  ASSERT_TRUE(svc::testsupport::WaitUntil([&] { return svc::testsupport::ReadText(starts) == "started\n"; }));

  StartProgram();
  AddHost("fs1", 1, 1, 0);  // the view's tasks need a file server
  CTovikAgentManagementView* view = ShowAgentView();
  ASSERT_NE(view, nullptr);
  const QRect portTask = view->TasksPane()->GetTaskRect(0, 0);
  ScopedMessageBoxAnswers boxes;

  // 70000 is refused and the dialog stays; 4000 then goes through.
  QString shownPort;
  guitest::OnNextModal([&](QWidget* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>("id1419");
    shownPort = edit->text();
    // 65535 is the highest port number there is, so 70000 must be refused. The dialog still being
    // visible after OK shows that the refusal did not close it, and the same dialog then takes
    // 4000.
    edit->setText("70000");
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    edit->setText("4000");
    guitest::SaveScreenshot(dialog, kShots, "communication-port");
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  }, 5000);
  // The dialog runs inside this click, so its handler has finished when the call returns. The 3000
  // it found is the default, as no port had been stored before.
  QTest::mouseClick(view->TasksPane(), Qt::LeftButton, {}, portTask.center());
  EXPECT_EQ(shownPort, "3000");

  std::string stored;
  ASSERT_TRUE(agentport::ReadAgentCommunicationPort(stored));
  EXPECT_EQ(stored, "4000");
  // Stopped and started again; the start is noted once the program runs.
  EXPECT_TRUE(svc::testsupport::WaitUntil([&] { return svc::testsupport::ReadText(starts) == "started\nstarted\n"; }));
  // The start-up opened the default port, the dialog the new one.
  EXPECT_EQ(firewall_->opened, (std::vector<std::string>{"ZYR_PORT/3000", "ZYR_PORT/4000"}));
  // The only message is the one for 70000; storing 4000, restarting the service and opening the
  // port bring up none.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text.toStdString(), agentport::kPortRangeText);

  // The console is closed while the supervisor process and the environment variable are still
  // there. Left to TearDown, it would outlive both, because the test's locals are destroyed first.
  window_.reset();
  ::unsetenv(svc::kManagerEnv);
}

TEST_F(AgentViewGuiTest, ServiceLogOnDialogChecksAndApplies) {
  ::setenv(svc::kManagerEnv, "supervisor", 1);
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  svc::ServiceConfig c;
  c.name = kServerServiceName;
  c.programPath = "/bin/sh";
  c.arguments = {"-c", "exec sleep 600"};
  svc::SupervisorManager manager;
  ASSERT_TRUE(manager.Install(c).ok());
  // Gives the service a named account, so the dialog has something to show when it opens and the
  // empty account at the end is a real change.
  ASSERT_EQ(SetServiceLogOnAccount(kServerServiceName, "nobody", ""), 0u);

  MakeFrame();
  CSvcLogOnDlg dialog(&Frame());
  auto* thisUser = dialog.findChild<QRadioButton*>("id1526");
  auto* user = dialog.findChild<QLineEdit*>("id1510");
  auto* password = dialog.findChild<QLineEdit*>("id1404");
  EXPECT_TRUE(thisUser->isChecked());
  EXPECT_EQ(user->text(), "nobody");
  std::vector<std::string> tested;
  // Both checks are replaced. The log-on passes, while the rights test notes the account and
  // returns a non-zero code, which leads to the insufficient-rights message.
  dialog.checks.logon = [](const std::string&, const std::string&, const std::string&) { return 0; };
  dialog.checks.tester = [&](const std::string& account, const std::string&) {
    tested.push_back(account);
    return 5;
  };
  // Shown with show() and not exec(), so the test keeps control, clicks step by step and reads
  // result() at the end.
  dialog.show();
  guitest::SaveScreenshot(&dialog, kShots, "service-log-on");
  ScopedMessageBoxAnswers boxes;
  // A bare name fails the format check before the rights test is reached, which is why the list of
  // tested accounts holds only the second spelling.
  user->setText("nobody");
  password->setText("pw");
  QTest::mouseClick(dialog.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  user->setText(".\\nobody");
  QTest::mouseClick(dialog.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  // Switching away from the named user greys the name box, and OK then applies without another
  // rights test.
  QTest::mouseClick(dialog.findChild<QRadioButton*>("id1525"), Qt::LeftButton);
  EXPECT_FALSE(user->isEnabled());
  QTest::mouseClick(dialog.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  std::vector<std::string> texts;
  for (const auto& shown : boxes.shown()) texts.push_back(shown.text.toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{servicelogon::kUserFormatText, servicelogon::kInsufficientRightsText,
                                             servicelogon::kChangedText}));
  EXPECT_EQ(tested, (std::vector<std::string>{".\\nobody"}));
  svc::ServiceConfig config;
  ASSERT_TRUE(manager.QueryConfig(kServerServiceName, config).ok());
  EXPECT_EQ(config.account, "");
  ::unsetenv(svc::kManagerEnv);
}

TEST_F(AgentViewGuiTest, ServiceCredentialsListFromTheNotice) {
  MakeFrame();
  ASSERT_TRUE(Frame().Store().AddHosts({"fs1"}, {"CORP"}));
  // Written before the dialog is made, because the dialog fills its list from this file while it
  // is constructed.
  ASSERT_TRUE(WriteDbErrorState(platform::paths::Join(platform::paths::SystemRoot(), "dbErr.db"), "fs1(agenthost)",
                                "10.0.0.9", "SHOW"));
  CServiceConfgDlg dialog(&Frame());
  ASSERT_EQ(dialog.List()->count(), 1);
  EXPECT_EQ(dialog.List()->item(0)->text(), "fs1(agenthost)");
  ScopedMessageBoxAnswers boxes;
  dialog.List()->setCurrentRow(0);
  dialog.OnEdit();
  // The edit command and the link must both refuse an entry that names an agent system, and with
  // the same text.
  dialog.OnLinkClicked();
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, boxes.shown()[1].text);
  EXPECT_TRUE(boxes.shown()[0].text.startsWith("Selected file server is install on selected agent system."));
}

TEST_F(AgentViewGuiTest, ConsoleOverTheDemoRootShowsItsFileServer) {
  VARNEL_REQUIRE_PG();
  const char* pgEnv = std::getenv("VARNEL_PG_ENV");
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(pgEnv, nullptr);
  ASSERT_NE(bin, nullptr);
  // Stored in the fixture before the set-up runs, so TearDown removes the database even if the
  // set-up fails halfway.
  database_ = pgtest::UniqueDatabaseName("vagents");
  DemoOptions options;
  options.pgEnvFile = pgEnv;
  options.database = database_;
  options.serverPort = 3998;
  options.smtpPort = 2525;
  options.agentSystem = "agenthost";
  options.programFolder = bin;
  std::string error;
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_TRUE(ConfigureDemoSettings(options, error, sink)) << error;
  std::fclose(sink);

  // Started only after the root is configured, so the console comes up over finished settings.
  StartProgram();
  auto* tree = Frame().findChild<QTreeWidget*>("id1");
  ASSERT_NE(tree, nullptr);
  // The tree's root item shows the agent view.
  const auto items = tree->findItems("VarnelAuditor for File Server", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(items.size(), 1);
  // A real click tests the way from the tree to the view, which the other tests skip by calling
  // OnSelectView. visualItemRect gives viewport coordinates, so the click goes to the viewport and
  // not to the tree widget.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(items.front()).center());
  ASSERT_EQ(Frame().HandlerView()->ShownViewId(), 16);
  auto* view = dynamic_cast<CTovikAgentManagementView*>(Frame().HandlerView()->View(16));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->Grid()->GetRowCount(), 1);
  QStringList texts;
  ASSERT_TRUE(view->Grid()->GetRowTexts(texts, 0, 5));
  // The test does not set these two options; the row must show the defaults that the demo set-up
  // stored.
  EXPECT_EQ(texts[0], QString::fromStdString(options.filer));
  EXPECT_EQ(texts[1], QString::fromStdString(options.filerDomain));
  guitest::SaveScreenshot(&Frame(), kShots, "demo-root-agent-view");
}

}  // namespace

namespace {

TEST_F(AgentViewGuiTest, FileServerPropertiesRefusesBadInputAndSavesThroughTheFrame) {
  MakeFrame();
  AddHost("fs1", 1, 1, 0);
  AddHost("filer1", 1, 1, 1);
  // Stored so that the empty credentials read back at the end prove an overwrite.
  ASSERT_TRUE(Frame().Store().SetHostCredentials("fs1", "CORP", "CORP\\olduser", "old-pw"));
  ScopedMessageBoxAnswers boxes;

  // A NetApp filer: the connection type shows, the current logon is not offered.
  CTovikDlgAgentMgtHostProperty filer(&Frame());
  console::HostPropertyDialogValues values;
  values.server = "filer1";
  values.domain = "CORP";
  values.user = "admin";
  values.password = "pw";
  values.connectionType = 1;
  filer.SetValues(values);
  filer.show();
  EXPECT_TRUE(filer.findChild<QRadioButton*>("id1513")->isChecked());
  EXPECT_FALSE(filer.findChild<QRadioButton*>("id1439")->isEnabled());
  auto click = [](QWidget* dialog) { QTest::mouseClick(dialog->findChild<QPushButton*>("id1357"), Qt::LeftButton); };
  // Three clicks, three refusals. "admin" lacks the filer's name; then the name is right but the
  // confirmation differs; then the user is empty while the confirmation is still wrong. The last
  // message is about the user, so that check comes before the password comparison.
  click(&filer);
  filer.findChild<QLineEdit*>("id1402")->setText("filer1\\admin");
  filer.findChild<QLineEdit*>("id1419")->setText("other");
  click(&filer);
  filer.findChild<QLineEdit*>("id1402")->clear();
  click(&filer);
  EXPECT_TRUE(filer.isVisible());
  std::vector<std::string> texts;
  for (const auto& shown : boxes.shown()) texts.push_back(shown.text.toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Please use \"NetApp Filer Name\\User Name\" format.",
                                             "Password and Confirm Password are not same.",
                                             "Please enter user name."}));
  for (const auto& shown : boxes.shown()) EXPECT_EQ(shown.caption, "File Server Properties");

  // A filer whose ONTAPI interface does not answer: the failure is shown and
  // the dialog stays.
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
    CTovikDlgAgentMgtHostProperty closed(&Frame());
    console::HostPropertyDialogValues refused;
    refused.server = "filer1";
    refused.user = "filer1\\admin";
    refused.password = "pw";
    closed.SetValues(refused);
    closed.show();
    click(&closed);
    EXPECT_TRUE(closed.isVisible());
    // Asserted first because back() on an empty list is undefined.
    ASSERT_FALSE(answers.shown().empty());
    EXPECT_EQ(answers.shown().back().icon, MsgIcon::kError);
    EXPECT_FALSE(answers.shown().back().text.isEmpty());
  }

  // A server that does not answer: No stays; Yes goes on to the write test,
  // whose failure is shown.
  {
    // The answers are used in order, one per question: the first click gets No and stops there,
    // the second gets Yes and goes on to the write test. That makes two questions and one error
    // box, three in all.
    ScopedMessageBoxAnswers answers({MsgAnswer::kNo, MsgAnswer::kYes});
    CTovikDlgAgentMgtHostProperty gone(&Frame());
    console::HostPropertyDialogValues missing;
    // The address in brackets belongs to a range reserved for documentation, so no host is
    // expected to answer there.
    missing.server = "fs9 [192.0.2.1]";
    missing.user = "CORP\\someone";
    missing.password = "pw";
    gone.SetValues(missing);
    gone.show();
    click(&gone);
    click(&gone);
    EXPECT_TRUE(gone.isVisible());
    ASSERT_EQ(answers.shown().size(), 3u);
    EXPECT_EQ(answers.shown()[0].text, "File Server unavailable. Do you want to continue?");
    EXPECT_EQ(answers.shown()[1].text, "File Server unavailable. Do you want to continue?");
    EXPECT_EQ(answers.shown()[2].icon, MsgIcon::kError);
    // The button has to be usable again after the failed test, or the user could not correct the
    // input and retry.
    EXPECT_TRUE(gone.findChild<QPushButton*>("id1357")->isEnabled());
  }

  // A Windows file server switched to the current logon: no test, empty
  // credentials stored through the frame, the dialog closes.
  CTovikDlgAgentMgtHostProperty windows(&Frame());
  // Clears what the filer case left behind, the connection type above all.
  values = {};
  values.server = "fs1";
  values.domain = "CORP";
  values.user = "CORP\\olduser";
  values.password = "old-pw";
  windows.SetValues(values);
  windows.show();
  EXPECT_TRUE(windows.findChild<QRadioButton*>("id1440")->isChecked());
  EXPECT_FALSE(windows.findChild<QWidget*>("id1506")->isVisible());
  // Choosing the current logon greys the user box, and the old name and password must not be saved
  // with it.
  QTest::mouseClick(windows.findChild<QRadioButton*>("id1439"), Qt::LeftButton);
  EXPECT_FALSE(windows.findChild<QLineEdit*>("id1402")->isEnabled());
  click(&windows);
  EXPECT_EQ(windows.result(), QDialog::Accepted);
  std::string logon, password, lastUpdate;
  ASSERT_TRUE(Frame().Store().GetHostCredentials("fs1", "CORP", logon, password, lastUpdate));
  EXPECT_EQ(logon, "");
  EXPECT_EQ(password, "");
}

}  // namespace
