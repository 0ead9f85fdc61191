// A daily PDF schedule from the dialog to the mailbox and back out: the
// dialog opened through the main frame makes the job and both INI files, the
// scheduler's tick at the due minute starts the real ReportConsole as the
// run-as account against smtp-peer and the private cluster, the monitor lists
// the sending and the delete dialog removes the job and both entries. The
// run-as account is a throw-away local account, so this needs root.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QDateTimeEdit>
#include <QDateEdit>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "auditdb/SqlDialect.h"
#include "common/DbSQLite.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "gui/CheckListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "mail/tests/MimeReader.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/testing/ThrowawayAccount.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportDbSettings.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/export/ReportScheduleController.h"
#include "reportconsole/export/gui/DeleteScheduleDlg.h"
#include "reportconsole/export/tests/e2e/E2eSupport.h"
#include "reportconsole/export/gui/DlgEmailAddress.h"
#include "reportconsole/export/gui/DlgSchedular.h"
#include "reportconsole/export/gui/RepMonDlg.h"
#include "reportconsole/export/gui/ScheduleDialogs.h"
#include "reportconsole/export/gui/ScheduleMonitorDialogs.h"
#include "reportconsole/export/tests/pdf/PdfReaders.h"
#include "reportconsole/shell/ReportLog.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

namespace fs = std::filesystem;
namespace sch = platform::scheduler;
namespace svc = platform::service;
using Strings = std::vector<std::string>;

// Puts one daily schedule through separate processes that share a temporary system root, a test
// database and a mail peer. The fixture's members build those in declaration order, SetUp fills
// the settings and shows the main frame, and MakeDailySchedule drives the dialog that stores the
// job. LetTheAccountWrite has to run before the dialog, which tries the account's access, and
// again afterwards for the files the dialog made. RunTick then hands the scheduler a pretended
// time, and the end of the run is read from the job store, not from the tick's exit.
constexpr const char* kAccountName = "varnel-sched-e2e";
constexpr const char* kReport = "All Changes";
constexpr const char* kSchedule = "DailyE2E";
constexpr const char* kMailPassword = "Pw-4kT!mail";

using e2etest::Ctl;
using e2etest::ReadAll;

// A folder that cannot be opened gives an empty list instead of an exception, so the caller's size
// check reports it. The names are sorted because directory iteration has no defined order.
Strings FilesIn(const std::string& folder) {
  Strings out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A file that does not open, or one without the section, counts as not having the key. The test
// can therefore ask the same question before the deletion and after it, when the section may have
// gone with its last key. The value is not looked at.
bool HasKey(const std::string& path, const std::string& section, const std::string& key) {
  CIniFile file(path, true);
  CIniFile::CIniSection* s = file.IsOpen() ? file.FindSection(section) : nullptr;
  if (s == nullptr) return false;
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  s->GetKeyList(keys);
  return std::any_of(keys.begin(), keys.end(), [&](auto* k) { return k->GetName() == key; });
}

void Click(QWidget* dialog, const QString& name) { QTest::mouseClick(Ctl<QAbstractButton>(dialog, name), Qt::LeftButton); }
// Builds the same object name as Ctl does for numeric ids: 1113 becomes "id1113". Named buttons
// such as IDOK go straight to the overload above.
void Click(QWidget* dialog, int id) { Click(dialog, QStringLiteral("id%1").arg(id)); }
void SetText(QWidget* dialog, int id, const std::string& text) {
  Ctl<QLineEdit>(dialog, id)->setText(QString::fromStdString(text));
}

class DailyScheduleEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is then left out. The fixture's members have
    // been constructed by this point, and TearDown still runs with frame_ empty.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the run-as account is made with useradd and checked by PAM";
    VARNEL_REQUIRE_PG();
    guitest::App();
    ASSERT_TRUE(audit_->ok()) << audit_->error();
    const platform::Result made = account_.Create(kAccountName, "Varnel schedule tests");
    ASSERT_TRUE(made) << made.error();
    // getpwnam returns a pointer to storage that a later lookup may overwrite, so the two ids are
    // copied into the fixture at once.
    const passwd* pw = ::getpwnam(kAccountName);
    ASSERT_NE(pw, nullptr);
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;

    ASSERT_TRUE(peer_.running()) << peer_.error();
    fs::create_directories(platform::paths::DbSettingFolder());
    const std::string settingsDb = platform::paths::DbSettingFolder() + "/FSDB.db";
    const platform::Result created = CreateSettingsDatabase(settingsDb);
    ASSERT_TRUE(created.ok()) << created.error();
    {
      CSettingDBManagement store;
      ASSERT_TRUE(store.OpenDatabase(settingsDb));
      // The login and password must be the ones peer_ was started with below, and the port is the
      // one the peer reports, so it cannot be a fixed number here.
      ASSERT_TRUE(store.SaveEmailServerSettings("127.0.0.1", std::to_string(peer_.port()), 0, "mailer",
                                                kMailPassword, "reports@example.com", "Reports"));
      ASSERT_TRUE(store.AddHosts({"FAS01"}, {"CORP"}));
    }
    {
      CDbSQLite activity;
      ASSERT_TRUE(activity.Open(platform::paths::DbSettingFolder() + "/FSActDB.db"));
      // The table starts without rows, so the test itself plants no sending that the monitor could
      // list later.
      ASSERT_TRUE(activity.ExecuteDirect(
          "CREATE TABLE ScheduleLogs (Report_Name TEXT, Schedule_Name TEXT, Sent_Time TEXT, Extra_Info TEXT)"));
    }
    const std::string recent = audit_->Scalar("SELECT to_char(now() - interval '1 hour', 'YYYY-MM-DD HH24:MI:SS')");
    // Two deletions by one user: the check of the mailed PDF later expects both file names and
    // counts the user name twice.
    for (const char* path : {"\\\\FAS01\\share\\budget-2030.xlsx", "\\\\FAS01\\share\\plan.docx"}) {
      reporttest::Event e;
      e.time = recent;
      e.host = "FAS01";
      e.user = "CORP\\anna";
      e.path = path;
      e.code = "DE";
      ASSERT_TRUE(audit_->AddEvent(e));
    }
    // The report database as the console records it: a password login over TCP.
    const pgtest::Cluster& cluster = pgtest::GetCluster();
    // In PostgreSQL this grant reaches the tables that exist when it is executed, so it has to
    // come after the test database has its schema. Tables added later would need a grant of their
    // own.
    ASSERT_TRUE(audit_->Execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " +
                                sqldialect::QuoteIdentifier(cluster.sqlUser)));
    fs::create_directories(ReportSettingsFolder());
    {
      CIniFile ini(ReportDbSettingsFilePath(), false, 0600);
      ASSERT_TRUE(ini.IsOpen());
      ini.SetKeyValue(kReportDbSection, "REPORT Server Name", cluster.TcpServer());
      ini.SetKeyValue(kReportDbSection, "REPORT Database Name", audit_->name());
      ini.SetKeyValue(kReportDbSection, "REPORT Authentication", "1");
      ini.SetKeyValue(kReportDbSection, "REPORT Login Name", cluster.sqlUser);
      ini.SetKeyValue(kReportDbSection, "REPORT Password", ScrambleStoredPassword(cluster.sqlPassword));
      ASSERT_TRUE(ini.Save().ok());
    }
    fs::create_directories(saved_);
    fs::create_directories(tmp_);
    fs::create_directories(runtime_);
    // XDG_RUNTIME_DIR is expected to have mode 0700 and to belong to the user of the process. The
    // mode is set here and the owner by LetTheAccountWrite.
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    frame_ = std::make_unique<CMainFrame>(false);
    // The console's path given here is what the dialog puts into the job; the first test finds it
    // again as job.program.
    InstallReportScheduleDialog(*frame_, VARNEL_REPORT_CONSOLE);
    InstallScheduleMonitorDialogs(*frame_);
    ST_REPORT_HEADER header;
    // This title is more than a heading: it is the section of the schedule list that holds the
    // schedule's key, the start of the saved copy's file name and the first column in the monitor.
    header.title = kReport;
    frame_->Logic().SetReportHeader(header);
    frame_->resize(1000, 700);
    frame_->show();
  }
  // Drops the window while the database, the account and the system root still exist; they are
  // members and go after TearDown.
  void TearDown() override { frame_.reset(); }

  // The run works as the account: it writes its log in the system root, the
  // activity log, the copy and its temporary files.
  void LetTheAccountWrite() {
    // This changes the folders themselves, not what lies in them. SQLite creates its journal
    // beside the database, so the account needs the settings folder as well as the database files,
    // which the next loop hands over.
    for (const std::string& path : {root_.path(), platform::paths::DbSettingFolder(), saved_, tmp_, runtime_}) {
      ASSERT_EQ(::chown(path.c_str(), uid_, gid_), 0) << path;
    }
    for (const auto& entry : fs::directory_iterator(platform::paths::DbSettingFolder())) {
      ASSERT_EQ(::chown(entry.path().c_str(), uid_, gid_), 0) << entry.path();
    }
    // The report settings folder keeps its owner; the account may list and enter it, while the
    // files inside keep their own modes.
    fs::permissions(ReportSettingsFolder(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }

  void MakeDailySchedule(const QDateTime& due);

  // Starts the scheduler with the given time as its clock, so the test need not wait for the due
  // minute. The code starts at -1, so a tick that could not be run is not taken for one that ended
  // with 0.
  int RunTick(std::int64_t now, std::string& printed) {
    svc::SpawnOptions o;
    o.program = VARNEL_SCHEDULER_TICK;
    o.arguments = {"--now", std::to_string(now)};
    // The tick has to look into the test's system root to find the job, and the offscreen platform
    // lets Qt run without a display. PGHOST and PGPORT are not among these settings, which the
    // second test depends on.
    o.environment = {"VARNEL_SYSROOT=" + root_.path(), "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp_,
                     "XDG_RUNTIME_DIR=" + runtime_};
    int code = -1;
    auto r = svc::RunAndCapture(o, std::chrono::seconds(120), printed, code);
    EXPECT_TRUE(r) << r.error();
    return code;
  }

  // Declared first on purpose: the initialisers below take their paths from it, and members are
  // destroyed in reverse order, so it outlives them.
  platform::paths::TestSysRoot root_;
  // The comma expression calls UseProgramsFolder while the fixture is being constructed, after
  // root_ and before the members below; the stored true carries no information.
  bool programs_ = (UseProgramsFolder(), true);
  std::unique_ptr<reporttest::AuditTestDatabase> audit_ =
      std::make_unique<reporttest::AuditTestDatabase>(reporttest::Schema::Current, "vre2e");
  platform::service::testsupport::ThrowawayAccount account_;
  std::string saved_ = root_.path() + "/saved reports";
  std::string tmp_ = root_.path() + "/tmp";
  std::string runtime_ = root_.path() + "/runtime";
  std::string mails_ = root_.path() + "/mails";
  // The initialiser is here for its effect: the mail folder must exist before peer_, declared
  // next, is started with it. Moving it below peer_ would break that order.
  bool mailsMade_ = fs::create_directories(mails_);
  smtppeer::testing::SmtpPeerProcess peer_{{mails_, "none", {}, "mailer", kMailPassword, {}}};
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::unique_ptr<CMainFrame> frame_;
};

// The dialog: a daily PDF schedule due in a minute (30 to 90 s ahead). The
// dialog tries the account's access before it makes the job.
void DailyScheduleEndToEndTest::MakeDailySchedule(const QDateTime& due) {
  {
    ScopedMessageBoxAnswers boxes;
    bool seen = false, accepted = false;
    // The handler is registered first because OpenScheduleDialog does not return until its modal
    // dialog closes. A failed ASSERT inside the lambda leaves just the lambda, so seen and
    // accepted carry the result out to the checks below.
    guitest::OnNextModal([&](QWidget* w) {
      auto* dialog = qobject_cast<CDlgSchedular*>(w);
      ASSERT_NE(dialog, nullptr);
      seen = true;
      SetText(dialog, 1034, kSchedule);
      SetText(dialog, 1108, std::string(".\\") + kAccountName);
      SetText(dialog, 1110, account_.password());
      SetText(dialog, 1109, "Daily changes");
      SetText(dialog, 1123, saved_);
      // The address dialog opens from within the click on 1113, so its handler must be waiting
      // before that click.
      guitest::OnNextModal([](QWidget* a) {
        auto* address = qobject_cast<CDlgEmailAddress*>(a);
        ASSERT_NE(address, nullptr);
        Ctl<QLineEdit>(address, 1055)->setText("boss@example.com");
        Click(address, "IDOK");
      });
      Click(dialog, 1113);
      Click(dialog, 1100);  // Daily
      Ctl<QDateEdit>(dialog, 1063)->setDate(due.date());
      // The seconds are cut off. Started at 14:04:17, the test gets a due time of 14:05:47, enters
      // 14:05:00 and so is 43 seconds ahead.
      Ctl<QDateTimeEdit>(dialog, 1102)->setTime(QTime(due.time().hour(), due.time().minute(), 0));
      guitest::SaveScreenshot(dialog, VARNEL_SCREENSHOT_DIR, "daily-schedule");
      Click(dialog, "IDOK");
      accepted = !dialog->isVisible() && dialog->result() == QDialog::Accepted;
      // If a check kept the dialog open after IDOK, it is cancelled here. Otherwise the modal call
      // would not return and the test would hang instead of failing with the text of the message
      // box.
      if (dialog->isVisible()) Click(dialog, "IDCANCEL");
    });
    frame_->Logic().OpenScheduleDialog("");
    ASSERT_TRUE(seen);
    ASSERT_TRUE(accepted) << (boxes.shown().empty() ? "" : boxes.shown()[0].text.toStdString());
  }
}

TEST_F(DailyScheduleEndToEndTest, ADailyPdfScheduleIsMailedSavedMonitoredAndDeleted) {
  LetTheAccountWrite();
  const QDateTime due = QDateTime::currentDateTime().addSecs(90);
  // A fatal failure inside a helper ends just that helper; this macro makes it end the test too,
  // before the job is read.
  ASSERT_NO_FATAL_FAILURE(MakeDailySchedule(due));
  const std::string listFile = ReportScheduleController::ScheduleListPath();
  const std::string scheduleFile = ScheduleFilePath(kSchedule);
  sch::Job job;
  ASSERT_TRUE(sch::JobStore().Read(kSchedule, job).ok());
  EXPECT_EQ(job.program, VARNEL_REPORT_CONSOLE);
  // With the C++ escaping undone the arguments are \s and \DailyE2E, with a single backslash each.
  EXPECT_EQ(job.arguments, (Strings{"\\s", std::string("\\") + kSchedule}));
  EXPECT_EQ(job.trigger.type, sch::TriggerType::Daily);
  ASSERT_TRUE(job.nextRun.has_value());
  EXPECT_TRUE(HasKey(listFile, kReport, kSchedule));
  EXPECT_TRUE(HasKey(scheduleFile, kSchedule, "Report Format"));
  // Due at the chosen minute, within the next two.
  const std::int64_t nowSeconds = QDateTime::currentSecsSinceEpoch();
  // The due time was at most 90 seconds ahead when it was chosen and the clock has moved on since,
  // so the upper bound holds. The lower one leaves room for a slow dialog: 40 seconds past the due
  // minute still passes.
  EXPECT_GT(*job.nextRun, nowSeconds - 60);
  EXPECT_LE(*job.nextRun, nowSeconds + 90);

  // ---- The tick at the due time starts the real ReportConsole; what the
  // dialog wrote is the account's too.
  LetTheAccountWrite();
  std::string printed;
  // Five seconds past the due time on the tick's pretended clock, so the job is due whatever the
  // real time is.
  EXPECT_EQ(RunTick(*job.nextRun + 5, printed), 0) << printed;
  EXPECT_EQ(printed, std::string("started ") + kSchedule + "\n");
  const sch::Job ran = e2etest::WaitForRunEnd(kSchedule);
  EXPECT_EQ(ran.lastError, "");
  EXPECT_EQ(ran.lastExitStatus, 0) << ReadAll(ReportLogFilePath());

  // The mail carries a sound PDF.
  const Strings stored = peer_.Messages();
  ASSERT_EQ(stored.size(), 1u) << ReadAll(ReportLogFilePath());
  const mailtest::StoredMessage mail = mailtest::ReadStoredMessage(stored[0]);
  EXPECT_EQ(mail.rcptTo, (Strings{"<boss@example.com>"}));
  EXPECT_EQ(mailtest::DecodeEncodedWords(mail.Header("subject")), "Daily changes");
  std::string attached;
  for (const mailtest::Part& p : mail.parts) {
    // The attachment is picked by its file name, DailyE2E.pdf. If no part has it, attached stays
    // empty and the "%PDF" check after the loop fails.
    if (mailtest::Parameter(p.Header("content-disposition"), "filename") == std::string(kSchedule) + ".pdf")
      attached = p.body;
  }
  ASSERT_EQ(attached.rfind("%PDF", 0), 0u);
  pdftest::ScratchFolder scratch;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // qpdf opens the file.
  std::ofstream(scratch.File("mailed.pdf"), std::ios::binary) << attached;
  std::string reason, report;
  ASSERT_TRUE(pdftest::HaveProgram("qpdf", reason)) << reason;
  EXPECT_TRUE(pdftest::QpdfCheck(scratch.File("mailed.pdf"), report)) << report;
  // Unlike qpdf, which the test insists on, pdftotext may be missing; the checks of the text are
  // then left out and the rest goes on.
  if (pdftest::HaveProgram("pdftotext", reason)) {
    const std::string text = pdftest::Squeeze(pdftest::PdfText(scratch.File("mailed.pdf")));
    // Long names wrap inside their cells: the rows by their start.
    for (const char* file : {"budget-2030", "plan.docx"}) EXPECT_NE(text.find(file), std::string::npos) << text;
    size_t rows = 0;
    for (size_t at = text.find("CORP\\anna"); at != std::string::npos; at = text.find("CORP\\anna", at + 1)) ++rows;
    EXPECT_EQ(rows, 2u) << text;
  }

  // The dated copy in the save folder is the mailed file.
  const Strings copies = FilesIn(saved_);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].rfind(kReport, 0), 0u) << copies[0];
  EXPECT_TRUE(copies[0].ends_with(".pdf")) << copies[0];
  EXPECT_EQ(ReadAll(saved_ + "/" + copies[0]), attached);

  // ---- The monitor lists it under "Reports sent today".
  Strings sentToday;
  guitest::OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<CRepMonDlg*>(w);
    ASSERT_NE(dialog, nullptr);
    QTreeWidget* grid = dialog->Grid();
    // Groups are the top-level items and sendings their children. A child becomes report and
    // schedule joined by a bar, "All Changes|DailyE2E", and the exact comparison below also fails
    // on a second sending.
    for (int g = 0; g < grid->topLevelItemCount(); ++g) {
      QTreeWidgetItem* group = grid->topLevelItem(g);
      if (group->text(0) != "Reports sent today") continue;
      for (int r = 0; r < group->childCount(); ++r)
        sentToday.push_back(group->child(r)->text(0).toStdString() + "|" + group->child(r)->text(1).toStdString());
    }
    guitest::SaveScreenshot(dialog, VARNEL_SCREENSHOT_DIR, "daily-schedule-monitor");
    Click(dialog, "IDOK");
  });
  frame_->Logic().OnReportMonitor();
  EXPECT_EQ(sentToday, (Strings{std::string(kReport) + "|" + kSchedule}));

  // ---- The delete dialog removes the job and both entries.
  {
    ScopedMessageBoxAnswers boxes;
    Strings listed;
    guitest::OnNextModal([&](QWidget* w) {
      auto* dialog = qobject_cast<CDeleteScheduleDlg*>(w);
      ASSERT_NE(dialog, nullptr);
      CCheckListCtrl* list = dialog->List();
      for (int r = 0; r < list->GetItemCount(); ++r) listed.push_back(list->GetItemText(r, 0).toStdString());
      // The list is tested for rows first, so an empty one shows up as a mismatch of listed below.
      if (list->GetItemCount() > 0) list->SetCheck(0, true);
      Click(dialog, "IDOK");
      if (dialog->isVisible()) Click(dialog, "IDCANCEL");
    });
    EXPECT_TRUE(frame_->Logic().DeleteReportSchedules(false))
        << (boxes.shown().empty() ? "" : boxes.shown()[0].text.toStdString());
    EXPECT_EQ(listed, (Strings{kSchedule}));
  }
  std::vector<sch::Job> jobs;
  ASSERT_TRUE(sch::JobStore().List(jobs).ok());
  EXPECT_TRUE(jobs.empty());
  EXPECT_FALSE(HasKey(listFile, kReport, kSchedule));
  EXPECT_FALSE(fs::exists(scheduleFile));
}

// The report database of the console's settings is "(Local)", which the
// console started as README prints it reaches through PGHOST and PGPORT; the
// tick runs without either, and its run still reads the report database.
TEST_F(DailyScheduleEndToEndTest, ScheduledRunReachesTheServerItWasCheckedOn) {
  const pgtest::Cluster& cluster = pgtest::GetCluster();
  {
    CIniFile ini(ReportDbSettingsFilePath(), false, 0600);
    ASSERT_TRUE(ini.IsOpen());
    // Changes the server name alone; the database, login and password keep the values SetUp wrote.
    // It must be done before the dialog reads the settings.
    ini.SetKeyValue(kReportDbSection, "REPORT Server Name", "(Local)");
    ASSERT_TRUE(ini.Save().ok());
  }
  LetTheAccountWrite();
  const QDateTime due = QDateTime::currentDateTime().addSecs(90);
  {
    // Both variables exist just for the time the dialog is open. The block ends before the tick is
    // started, and the two getenv checks below confirm that neither is left for a child process to
    // inherit.
    platform::paths::ScopedEnv host("PGHOST", cluster.host);
    platform::paths::ScopedEnv port("PGPORT", cluster.port);
    ASSERT_NO_FATAL_FAILURE(MakeDailySchedule(due));
  }
  // Kept as the server the dialog checked.
  CIniFile own(ScheduleFilePath(kSchedule), true);
  EXPECT_EQ(own.GetKeyValue(kSchedule, "REPORT Server Name"), cluster.TcpServer());

  ASSERT_EQ(std::getenv("PGHOST"), nullptr);
  ASSERT_EQ(std::getenv("PGPORT"), nullptr);
  sch::Job job;
  ASSERT_TRUE(sch::JobStore().Read(kSchedule, job).ok());
  ASSERT_TRUE(job.nextRun.has_value());
  LetTheAccountWrite();
  std::string printed;
  EXPECT_EQ(RunTick(*job.nextRun + 5, printed), 0) << printed;
  const sch::Job ran = e2etest::WaitForRunEnd(kSchedule);
  EXPECT_EQ(ran.lastError, "") << ReadAll(ReportLogFilePath());
  EXPECT_EQ(ran.lastExitStatus, 0) << ReadAll(ReportLogFilePath());
  EXPECT_EQ(peer_.Messages().size(), 1u) << ReadAll(ReportLogFilePath());
}

}  // namespace
