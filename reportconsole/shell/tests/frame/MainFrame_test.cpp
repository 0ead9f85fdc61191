// The main window offscreen on the private cluster: record deletion on a
// worker behind a stand-in progress window, Stop, Configure Database
// through the frame, the frame's message entry and looks, and the window of
// a scheduled run.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/XEditPrompt.h"
#include "gui/Looks.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportDbSettings.h"
#include "reportconsole/data/dialogs/TovikDatabaseSetting.h"
#include "reportconsole/data/dialogs/TovikDlgDeleteRecords.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/data/tests/StandInReportShell.h"
#include "reportconsole/shell/gui/MainFrame.h"

namespace {

namespace fs = std::filesystem;
using reporttest::AuditTestDatabase;

// Controls are found by the object name built from their number, so 1084 looks for "id1084". T may
// be a base class of the real widget, but findChild gives null if the type does not match.
template <typename T>
T* Control(QWidget* dialog, int id) {
  return dialog->findChild<T*>(QStringLiteral("id%1").arg(id));
}

void Screenshot(QWidget* widget, const QString& name) {
  guitest::SaveScreenshot(widget, QStringLiteral(VARNEL_SCREENSHOT_DIR), name);
}

// The progress window the console panes will bring; this one records and
// may press Stop as soon as it shows.
struct ProgressLog {
  std::vector<QString> texts;
  int shown = 0;
  int closed = 0;
  bool hadStop = false;
  bool pressStop = false;
};

// Each window is handed over to the frame, so what it records goes to a log owned by the test,
// which can still be read once the window is gone.
class RecordingProgress : public FrameProgressWindow {
 public:
  explicit RecordingProgress(ProgressLog& log) : log_(log) {}
  void SetText(const QString& text) override { log_.texts.push_back(text); }
  void Show(std::function<void()> onStop) override {
    ++log_.shown;
    log_.hadStop = static_cast<bool>(onStop);
    // Stop is pressed from within Show, before it returns, so the caller must cope with a stop
    // that comes this early.
    if (log_.pressStop && onStop) onStop();
  }
  void Close() override { ++log_.closed; }

 private:
  ProgressLog& log_;
};

// Gives each test a main frame on its own database. The frame is held by pointer because a widget
// can be created only once the application object exists, and so that a test can replace it.
class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    guitest::App();
    UseProgramsFolder();
    ASSERT_TRUE(db_.ok()) << db_.error();
    fs::create_directories(ReportSettingsFolder());
    shell_.settings = {AuditTestDatabase::Server(), db_.name(), "0", "Nill", "Nill", "0"};
    // False stands for an interactive console; the scheduled run's test passes true.
    frame_ = std::make_unique<CMainFrame>(false);
    frame_->SetProgressFactory(
        [this](QWidget*) { return std::make_unique<RecordingProgress>(progress_); });
  }
  // Destroys the frame while the log, settings and database it works with are still there.
  void TearDown() override { frame_.reset(); }

  // Lists the hosts that still have log rows, such as "FS1,FS2". The join starts from the logs, so
  // a host whose rows were all deleted drops out even if its own host record stays.
  std::string Hosts() {
    return db_.Scalar(
        "SELECT string_agg(DISTINCT h.HOST_NAME, ',' ORDER BY h.HOST_NAME) FROM tblVarnelReportLogs l "
        "JOIN tblVarnelReportHost h ON h.HOST_ID = l.HOST_ID");
  }
  void AddEvents() {
    // FS2 gets two rows, so deleting its records has to remove more than one and leave the single
    // row of FS1.
    for (const char* host : {"FS1", "FS2", "FS2"}) {
      reporttest::Event e;
      e.time = "2024-03-01 10:00:00";
      e.host = host;
      ASSERT_TRUE(db_.AddEvent(e)) << db_.error();
    }
  }
  // "Delete Records" over the frame, set to the records of FS2, confirmed;
  // the boxes shown meanwhile go to shown.
  std::unique_ptr<CTovikDlgDeleteRecords> ConfirmDeletionOfFs2(std::vector<std::string>* shown = nullptr) {
    auto dialog = std::make_unique<CTovikDlgDeleteRecords>(frame_.get());
    dialog->m_fileServerNames = {"FS1", "FS2"};
    dialog->m_userNames = {"CORP\\user1"};
    dialog->show();
    EXPECT_TRUE(guitest::WaitUntil([&] { return dialog->isVisible(); }));
    Control<QRadioButton>(dialog.get(), 1084)->click();
    Control<QCheckBox>(dialog.get(), 1056)->setChecked(false);
    Control<QCheckBox>(dialog.get(), 1057)->setChecked(false);
    Control<QCheckBox>(dialog.get(), 1021)->setChecked(true);
    // Index 1 is the second of the two server names given above, FS2.
    Control<QComboBox>(dialog.get(), 1058)->setCurrentIndex(1);
    // These answers cover only the boxes shown during the click. A box that comes up later, when
    // the worker has finished, falls to the answers object the calling test holds.
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
    dialog->findChild<QPushButton*>("IDOK")->click();
    if (shown != nullptr) {
      // Copied out here because the record of boxes ends with this function.
      for (const auto& box : answers.shown()) shown->push_back(box.text.toStdString());
    }
    return dialog;
  }

  platform::paths::TestSysRoot root_;
  StandInReportShell shell_;
  AuditTestDatabase db_{reporttest::Schema::Current, "vmf"};
  ProgressLog progress_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(MainFrameTest, DeleteRecordsDeletesTheChosenRowsOnAWorker) {
  AddEvents();
  bool ended = false;
  // Connected before the deletion starts, so that even a very quick one cannot end unnoticed.
  QObject::connect(frame_.get(), &CMainFrame::deletionEnded, [&] { ended = true; });
  ScopedMessageBoxAnswers errors;
  auto dialog = ConfirmDeletionOfFs2();
  // The deletion is under way and the GUI thread is free to take events.
  ASSERT_TRUE(guitest::WaitUntil([&] { return ended; }));
  EXPECT_EQ(progress_.texts, std::vector<QString>{kDeletionInProgress});
  // A deletion hands the progress window a stop callback, unlike the connection at start-up.
  EXPECT_TRUE(progress_.hadStop);
  EXPECT_EQ(progress_.closed, 1);
  EXPECT_TRUE(errors.shown().empty());
  EXPECT_EQ(Hosts(), "FS1");
  EXPECT_FALSE(dialog->isVisible());  // closed after a deletion that succeeded
  EXPECT_EQ(frame_->RunningDeletion(), nullptr);
}

// A stop by the user counts neither as success, which would close the dialog, nor as failure,
// which would show a box: the dialog stays up with its button enabled for another try.
TEST_F(MainFrameTest, StopKeepsTheDeleteDialogOpenWithoutAnError) {
  AddEvents();
  progress_.pressStop = true;
  bool ended = false;
  QObject::connect(frame_.get(), &CMainFrame::deletionEnded, [&] { ended = true; });
  ScopedMessageBoxAnswers errors;
  auto dialog = ConfirmDeletionOfFs2();
  ASSERT_TRUE(guitest::WaitUntil([&] { return ended; }));
  EXPECT_EQ(progress_.closed, 1);
  EXPECT_TRUE(errors.shown().empty());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->Deleting());
  EXPECT_TRUE(dialog->findChild<QPushButton*>("IDOK")->isEnabled());
  Screenshot(dialog.get(), "delete_records_stopped");
}

TEST_F(MainFrameTest, DeleteRecordsWithoutSettingsAsksToConfigure) {
  // The frame was built in SetUp while the settings were still readable, so the refusal shows that
  // they are read when the deletion is asked for.
  shell_.settingsReadable = false;
  shell_.settings.clear();
  std::vector<std::string> shown;
  auto dialog = ConfirmDeletionOfFs2(&shown);
  ASSERT_EQ(shown.size(), 2u);  // the question, then the refusal
  EXPECT_EQ(shown[1], kMsgPleaseConfigureDatabase);
  // The refusal comes before any progress window is shown.
  EXPECT_EQ(progress_.shown, 0);
  EXPECT_TRUE(dialog->isVisible());
}

// Configure Database through the frame: the six keys stored (password
// scrambled, "Nill" for the empty login and password), the file 0600, the
// time-outs kept, the frame's connection made.
TEST_F(MainFrameTest, ConfigureDatabaseStoresTheSixKeysAndKeepsTheTimeouts) {
  // Values other than the 30 and 300 used when nothing is stored, so that kept time-outs can be
  // told from defaults.
  ASSERT_TRUE(SaveReportDbSettings("45", "600"));
  shell_.settingsReadable = false;
  shell_.settings.clear();
  bool filled = false;
  // Has to be set up before the command is sent, because Send returns only after the modal dialog
  // has closed.
  guitest::OnNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<CTovikDatabaseSetting*>(modal);
    // With any other modal, filled stays false and the assertion after Send reports it.
    if (dialog == nullptr) return;
    QTest::keyClicks(Control<CXEditPrompt>(dialog, 1095), QString::fromStdString(AuditTestDatabase::Server()));
    Control<CTTComboBox>(dialog, 1076)->setEditText(QString::fromStdString(db_.name()));
    Screenshot(dialog, "frame_configure_database");
    filled = true;
    QTest::mouseClick(Control<QAbstractButton>(dialog, 1077), Qt::LeftButton);
  });
  ScopedMessageBoxAnswers answers;
  frame_->Dispatcher().Send(RpmReceiver::Frame, RPM_LINK_COMMAND, kCmdConfigureDatabase);
  ASSERT_TRUE(filled);
  // The streamed text is evaluated only if the expectation fails, which is when there is a first
  // box to read.
  EXPECT_TRUE(answers.shown().empty()) << answers.shown()[0].text.toStdString();
  EXPECT_TRUE(frame_->Logic().Database().IsConnected());
  CIniFile ini(ReportDbSettingsFilePath(), true);
  ASSERT_TRUE(ini.IsOpen());
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "REPORT Server Name"), AuditTestDatabase::Server());
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "REPORT Database Name"), db_.name());
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "REPORT Authentication"), "0");
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "REPORT Login Name"), "Nill");
  // The expected value is computed with the same scrambling function; the next check makes sure
  // that the result really differs from the plain text.
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "REPORT Password"), ScrambleStoredPassword(std::string("Nill")));
  EXPECT_NE(ini.GetKeyValue("REPORT DBINFO", "REPORT Password"), "Nill");
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "REPORT Startup"), "0");
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "Connection Timeout"), "45");
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "Query Timeout"), "600");
  struct stat info {};
  ASSERT_EQ(::stat(ReportDbSettingsFilePath().c_str(), &info), 0);
  // The mask drops the file type bits: a regular file's 0100600 becomes 0600, read and write for
  // the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// ConfigureAtStartup returns only when the worker is done, so the results are checked straight
// after it, without waiting.
TEST_F(MainFrameTest, StartupConnectsOnAWorkerBehindTheProgressWindow) {
  frame_->show();
  int tabs = 0;
  // Stands in for the tab pane and keeps the tab number it is sent.
  frame_->Dispatcher().Register(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, [&](const RpmParams& p) {
    tabs = static_cast<int>(p.wParam);
    return intptr_t{1};
  });
  ScopedMessageBoxAnswers answers;
  frame_->ConfigureAtStartup();
  EXPECT_TRUE(answers.shown().empty());
  EXPECT_EQ(progress_.texts, std::vector<QString>{kMsgConfiguring});
  // The connection offers no Stop, so the window gets an empty callback.
  EXPECT_FALSE(progress_.hadStop);
  EXPECT_EQ(progress_.closed, 1);
  EXPECT_TRUE(frame_->Logic().Database().IsConnected());
  EXPECT_EQ(frame_->FilterBoxText(kFilterBoxTimeSpan), "The last 24 hours");
  EXPECT_EQ(frame_->FilterBoxText(kFilterBoxUsers), "All Users");
  EXPECT_EQ(tabs, 2);
  Screenshot(frame_.get(), "main_frame");
}

TEST_F(MainFrameTest, DeleteRecordsCommandReadsTheNamesOnAWorker) {
  AddEvents();
  // The frame's own delete dialog, given the names; cancelled.
  int opened = 0;
  std::vector<std::string> servers, users;
  // Serves both halves of the test. An unexpected modal is closed as well as reported, since the
  // trigger call would otherwise not return.
  auto cancelDialog = [&](QWidget* modal) {
    auto* dialog = qobject_cast<CTovikDlgDeleteRecords*>(modal);
    if (dialog == nullptr) {
      ADD_FAILURE() << "not the delete dialog";
      modal->close();
      return;
    }
    ++opened;
    // The names are copied while the dialog is up, as it is not available once the command has
    // returned.
    servers = dialog->m_fileServerNames;
    users = dialog->m_userNames;
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
  };
  guitest::OnNextModal(cancelDialog, 10000);
  frame_->findChild<QAction*>("id32840")->trigger();
  ASSERT_EQ(opened, 1);
  // The order in which the names arrive is not part of the check. FS2 has two events but must be
  // listed once.
  std::sort(servers.begin(), servers.end());
  EXPECT_EQ(servers, (std::vector<std::string>{"FS1", "FS2"}));
  // AddEvents sets no user, so this is the name a test event carries by default.
  EXPECT_EQ(users, std::vector<std::string>{"CORP\\user1"});

  // A new console on a database that is not there: its error, no dialog.
  shell_.settings[1] = db_.name() + "_gone";
  // The progress factory is not set again for this frame, so progress_ records nothing from here
  // on.
  frame_ = std::make_unique<CMainFrame>(false);
  ScopedMessageBoxAnswers answers;
  guitest::OnNextModal(cancelDialog, 2000);
  frame_->findChild<QAction*>("id32840")->trigger();
  // Still 1 from the first half: the handler was armed again, but no delete dialog reached it.
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kError);
}

TEST(MainFrameWindowTest, TheScheduleMenuListsTheShownReportsSchedules) {
  guitest::App();
  platform::paths::TestSysRoot root;
  StandInReportShell shell;
  CMainFrame frame(false);
  std::vector<FrameDialogRequest> opened;
  // The hook takes the place of the real dialog, so triggering a menu item returns at once and
  // leaves its request to be examined.
  frame.SetDialogHook(FrameDialog::Schedule, [&](const FrameDialogRequest& request, QWidget*) {
    opened.push_back(request);
    return false;
  });
  QMenu menu;
  frame.FillScheduleMenu(&menu);
  EXPECT_EQ(menu.actions().size(), 2);  // no report shown: no items

  fs::create_directories(ReportSettingsFolder());
  {
    CIniFile list(ReportSettingsFolder() + "/ScheduleReport.ini", false);
    // Item ids start at 501 for s1, so s51 gets 551, the first id past the range the frame
    // handles.
    for (int i = 1; i <= 51; ++i) list.SetKeyValue("Weekly", "s" + std::to_string(i), "");
    ASSERT_TRUE(list.Save().ok());
  }
  // The part in angle brackets is not in the section name: schedules are looked up under "Weekly",
  // which is also the title the request carries.
  frame.Logic().m_reportHeader.title = "Weekly <Event Based Report>";
  frame.FillScheduleMenu(&menu);
  // The second fill replaces the first: 2 + 1 + 51 = 54 entries, where appending would have left
  // 56.
  ASSERT_EQ(menu.actions().size(), 2 + 1 + 51);
  ASSERT_NE(menu.findChild<QAction*>("id551"), nullptr);
  menu.findChild<QAction*>("id551")->trigger();  // past the handled range
  EXPECT_TRUE(opened.empty());
  menu.findChild<QAction*>("id501")->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].scheduleName, "s1");
  EXPECT_EQ(opened[0].reportTitle, "Weekly");
  EXPECT_EQ(frame.Logic().m_scheduleName, "s1");

  // The scheduled run's progress reaches the alert.
  QString alert;
  frame.SetAlertHook([&](const QString& text, const QString& title) { alert = title + "|" + text; });
  RpmParams params;
  // The first text is the message and the second the title, which the hook receives in that order.
  params.text = "Report generated.";
  params.text2 = "Weekly";
  EXPECT_EQ(frame.Dispatcher().Send(RpmReceiver::Frame, RPM_ALERT_POPUP, params), 0);
  EXPECT_EQ(alert, "Weekly|Report generated.");
}

TEST(MainFrameWindowTest, MessagesLooksSizeAndClosing) {
  guitest::App();
  QStandardPaths::setTestModeEnabled(true);  // the look goes to the test's settings
  platform::paths::TestSysRoot root;
  StandInReportShell shell;
  CMainFrame frame(false);
  EXPECT_EQ(frame.windowTitle().toStdString(), "VarnelAuditor for File Server - Report Console");
  EXPECT_GE(frame.minimumWidth(), kMinimumFrameWidth);
  EXPECT_GE(frame.minimumHeight(), kMinimumFrameHeight);
  for (int id : {109, 32789, 32840, 32798, 32855, 32876, 32881, 32796}) {
    EXPECT_NE(frame.findChild<QAction*>(QStringLiteral("id%1").arg(id)), nullptr) << id;
  }
  EXPECT_FALSE(frame.findChild<QAction*>("id32796")->isEnabled());  // no custom report shown

  // The panes' user messages reach the frame's handlers synchronously.
  int shownTab = 0;
  frame.Dispatcher().Register(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, [&](const RpmParams& p) {
    shownTab = static_cast<int>(p.wParam);
    return intptr_t{1};
  });
  // SendUserMessage takes the number without the 1024 that the message constants include. It
  // returns the handler's result, so the tab can be checked on the next line.
  EXPECT_EQ(SendUserMessage(&frame, RPM_RELAY_SHOW_RESULT_TAB - 1024, 3, 0), 1);
  EXPECT_EQ(shownTab, 3);
  EXPECT_EQ(SendUserMessage(&frame, RPM_DIALOG_CONFIRM - 1024, 4242, 0), 1);

  frame.OnApplicationLook(213);
  EXPECT_EQ(QSettings().value("ApplicationLook").toInt(), 213);
  EXPECT_TRUE(frame.findChild<QAction*>("id213")->isChecked());
  // The look is read back from the stored settings, which is how a later start finds it.
  EXPECT_EQ(CMainFrame::StoredApplicationLook(), 213);
  // Every look fills the panes white here (the settings console's are off-white).
  for (int look : {210, 213, 217}) {
    frame.OnApplicationLook(look);
    auto* manager = qobject_cast<CMyVisualManager*>(QApplication::style());
    ASSERT_NE(manager, nullptr) << look;
    QImage pane(8, 8, QImage::Format_RGB32);
    // Starts black, so a white pixel afterwards can only come from the fill under test.
    pane.fill(Qt::black);
    QPainter painter(&pane);
    manager->OnFillPaneBackground(painter, pane.rect());
    painter.end();
    EXPECT_EQ(pane.pixelColor(4, 4), QColor(255, 255, 255)) << look;
  }
  // The style belongs to the whole application, so the default is put back for whatever runs next
  // in this process.
  frame.OnApplicationLook(kDefaultApplicationLook);

  frame.show();
  {
    // Answering No has to cancel the close. The inner scope ends these answers before the second
    // attempt gets its Yes.
    ScopedMessageBoxAnswers answers({MsgAnswer::kNo});
    frame.close();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text.toStdString(), kMsgCloseConsole);
    EXPECT_TRUE(frame.isVisible());
  }
  ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
  frame.close();
  EXPECT_FALSE(frame.isVisible());
}

// Goes through three steps that could open a window or ask something: start-up without settings,
// deleting a report and closing. In a scheduled run nobody is there to answer, so each must pass
// without a box.
TEST(MainFrameWindowTest, AScheduledRunsFrameIsNeverSeenAndNeverAsks) {
  guitest::App();
  platform::paths::TestSysRoot root;
  StandInReportShell shell;
  shell.scheduled = true;
  shell.settingsReadable = false;
  CMainFrame frame(true);
  int progressWindows = 0;
  // Only counts the requests; null is never put to use as long as the count stays 0.
  frame.SetProgressFactory([&](QWidget*) {
    ++progressWindows;
    return nullptr;
  });
  ScopedMessageBoxAnswers answers;
  frame.ConfigureAtStartup();
  frame.Logic().OnDeleteReport();
  frame.close();
  EXPECT_EQ(progressWindows, 0);
  EXPECT_TRUE(answers.shown().empty());
  EXPECT_FALSE(frame.isVisible());
  EXPECT_TRUE(frame.Logic().SilentRun());
}

}  // namespace
