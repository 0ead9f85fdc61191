// An archive schedule run as a second local account: the console started as
// its program starts it, "Archive Data" from the Tools menu, the run-as
// account refused with what it lacks until README's grants are made, then
// the scheduler's tick starts the real ReportConsole as that account, which
// archives the rows. The report log the runs of two accounts share stays
// writable for both. The accounts are throw-away local accounts (root only).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "auditdb/ConnectionString.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/tests/AuditTestSupport.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "platform/service/Account.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/testing/ThrowawayAccount.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/data/dialogs/ArchiveDataDlg.h"
#include "reportconsole/data/dialogs/ReportDbChoice.h"
#include "reportconsole/data/tests/ArchiveTestSupport.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/shell/ReportLog.h"
#include "reportconsole/export/tests/e2e/E2eSupport.h"
#include "reportconsole/shell/app/ReportConsoleProgram.h"

// Named: the test program is built as one unit with the daily schedule's test.
namespace archiverunas {

namespace fs = std::filesystem;
namespace sch = platform::scheduler;
namespace svc = platform::service;
namespace svct = platform::service::testsupport;
using reporttest::AuditTestDatabase;

constexpr const char* kFirst = "varnel-arch-a";
constexpr const char* kSecond = "varnel-arch-b";
constexpr const char* kSchedule = "NightlyRunAs";

using e2etest::Ctl;
using e2etest::ReadAll;

void Click(QWidget* dialog, int id) {
  auto* button = Ctl<QAbstractButton>(dialog, id);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

void Type(QWidget* dialog, int id, const std::string& text) {
  auto* edit = Ctl<QLineEdit>(dialog, id);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(text));
}

class ArchiveRunAsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the run-as accounts are made with useradd and checked by PAM";
    VARNEL_REQUIRE_PG();
    guitest::App();
    UseProgramsFolder();
    ASSERT_TRUE(source_.ok()) << source_.error();
    ASSERT_TRUE(archivetest::AddDays(source_, 5));  // 2024-01-01 .. 05
    for (const auto& [account, name] : {std::pair{&first_, kFirst}, std::pair{&second_, kSecond}}) {
      const platform::Result made = account->Create(name, "Varnel archive tests");
      ASSERT_TRUE(made) << made.error();
    }
    // The report and archive databases through the cluster's password login.
    const pgtest::Cluster& cluster = pgtest::GetCluster();
    ASSERT_TRUE(source_.Execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " +
                                sqldialect::QuoteIdentifier(cluster.sqlUser)));
    std::string error;
    ASSERT_TRUE(WriteReportDbChoice({cluster.TcpServer(), source_.name(), cluster.sqlUser, cluster.sqlPassword, 1, 0},
                                    error))
        << error;
    for (const std::string& folder : {tmp_, runtimeFirst_, runtimeSecond_}) fs::create_directories(folder);
    fs::permissions(tmp_, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    ASSERT_EQ(::chown(runtimeFirst_.c_str(), IdsOf(kFirst).uid, IdsOf(kFirst).gid), 0);
    ASSERT_EQ(::chown(runtimeSecond_.c_str(), IdsOf(kSecond).uid, IdsOf(kSecond).gid), 0);
    fs::permissions(runtimeFirst_, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(runtimeSecond_, fs::perms::owner_all, fs::perm_options::replace);

    answers_ = std::make_unique<ScopedMessageBoxAnswers>(std::vector<MsgAnswer>{MsgAnswer::kYes});
    window_ = BuildReportConsoleWindow(ReportCommandLine(std::vector<std::string>{"ReportConsole"}));
    StartReportConsoleWindow(*window_);
    ASSERT_TRUE(guitest::WaitUntil([&] { return window_->frame.isVisible(); }));
  }

  void TearDown() override {
    window_.reset();
    answers_.reset();
  }

  static svc::AccountIds IdsOf(const std::string& name) {
    svc::AccountIds ids;
    EXPECT_TRUE(svc::LookUpAccount(name, ids)) << name;
    return ids;
  }

  // What README's "Scheduled reports" grants: the group, and the system root
  // and the settings folder writable through it.
  void GrantThroughTheGroup(const std::string& account) {
    const platform::Result joined = group_.Add(kReportsGroup, account);
    ASSERT_TRUE(joined) << joined.error();
    gid_t group = 0;
    ASSERT_TRUE(ReportsGroupId(group));
    for (const std::string& path : {root_.path(), ReportSettingsFolder()}) {
      ASSERT_EQ(::chown(path.c_str(), 0, group), 0) << path;
      ASSERT_EQ(::chmod(path.c_str(), 0770), 0) << path;
    }
  }

  // "Archive Data" from the Tools menu as the user opens it; `fill` works in
  // the dialog, which stays open when OK was refused.
  void RunArchiveDialog(const std::function<void(CArchiveDataDlg*)>& fill) {
    bool seen = false;
    guitest::OnNextModal([&](QWidget* w) {
      auto* dialog = qobject_cast<CArchiveDataDlg*>(w);
      ASSERT_NE(dialog, nullptr);
      seen = true;
      fill(dialog);
      if (dialog->isVisible()) QTest::mouseClick(dialog->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
    });
    ASSERT_TRUE(RunMenuItem("Archive Data"));
    ASSERT_TRUE(seen);
  }

  bool RunMenuItem(const QString& text) {
    std::function<bool(QMenu*)> walk = [&](QMenu* menu) -> bool {
      emit menu->aboutToShow();
      for (QAction* action : menu->actions()) {
        if (action->text().remove('&') == text) {
          if (!action->isEnabled()) return false;
          action->trigger();
          return true;
        }
        if (action->menu() != nullptr && walk(action->menu())) return true;
      }
      return false;
    };
    for (QAction* top : window_->frame.menuBar()->actions()) {
      if (top->menu() != nullptr && walk(top->menu())) return true;
    }
    return false;
  }

  // A daily archive of the rows older than a day, as the second account.
  void FillSchedule(CArchiveDataDlg* dialog, const QDateTime& due) {
    const pgtest::Cluster& cluster = pgtest::GetCluster();
    // First: checking it shows a saved schedule, which the entries replace.
    if (!Ctl<QCheckBox>(dialog, 1022)->isChecked()) Click(dialog, 1022);
    Type(dialog, 1147, "1");
    Ctl<QComboBox>(dialog, 1149)->setCurrentIndex(0);
    auto* server = Ctl<QLineEdit>(dialog, 1095);
    server->clear();
    QTest::keyClicks(server, QString::fromStdString(cluster.TcpServer()));
    Click(dialog, 1075);
    Type(dialog, 1055, cluster.sqlUser);
    Type(dialog, 1033, cluster.sqlPassword);
    Ctl<QComboBox>(dialog, 1076)->setEditText(QString::fromStdString(archive_.name()));
    Ctl<QComboBox>(dialog, 1138)->setEditText(kSchedule);
    Click(dialog, 1100);  // Daily
    Ctl<QDateEdit>(dialog, 1063)->setDate(due.date());
    Ctl<QDateTimeEdit>(dialog, 1102)->setTime(QTime(due.time().hour(), due.time().minute(), 0));
    Type(dialog, 1108, std::string(".\\") + kSecond);
    Type(dialog, 1110, second_.password());
  }

  std::vector<ScopedMessageBoxAnswers::Shown> PressOk(CArchiveDataDlg* dialog) {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    EXPECT_TRUE(guitest::WaitUntil([&] { return !dialog->Busy(); }, 60000));
    return boxes.shown();
  }

  // The real program as the account, as the scheduler starts it.
  int RunConsoleAs(const std::string& account, const std::string& runtime, const std::vector<std::string>& args,
                   std::string& printed) {
    const svc::AccountIds ids = IdsOf(account);
    svc::SpawnOptions o;
    o.program = VARNEL_REPORT_CONSOLE;
    o.arguments = args;
    o.workingDirectory = "/";
    o.uid = ids.uid;
    o.gid = ids.gid;
    o.groups = ids.groups;
    o.environment = Environment(runtime);
    int code = -1;
    auto r = svc::RunAndCapture(o, std::chrono::seconds(120), printed, code);
    EXPECT_TRUE(r) << r.error();
    return code;
  }

  std::vector<std::string> Environment(const std::string& runtime) const {
    return {"VARNEL_SYSROOT=" + root_.path(), "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp_,
            "XDG_RUNTIME_DIR=" + runtime};
  }

  platform::paths::TestSysRoot root_;
  AuditTestDatabase source_{reporttest::Schema::Current, "vrarun"};
  archivetest::ArchiveName archive_{"vrarch"};
  svct::ThrowawayAccount first_;
  svct::ThrowawayAccount second_;
  svct::ThrowawayGroupMembership group_;
  std::string tmp_ = root_.path() + "/tmp";
  std::string runtimeFirst_ = root_.path() + "/run-a";
  std::string runtimeSecond_ = root_.path() + "/run-b";
  std::unique_ptr<ScopedMessageBoxAnswers> answers_;
  std::unique_ptr<ReportConsoleWindow> window_;
};

TEST_F(ArchiveRunAsTest, ArchiveRunAs) {
  const QDateTime due = QDateTime::currentDateTime().addSecs(90);
  // The group exists (the first account is in it); the second is not.
  const platform::Result joined = group_.Add(kReportsGroup, kFirst);
  ASSERT_TRUE(joined) << joined.error();

  // ---- Refused: the second account cannot reach what the run needs; the
  // dialog names each gap and how to grant it, and makes no job or file.
  RunArchiveDialog([&](CArchiveDataDlg* dialog) {
    FillSchedule(dialog, due);
    const auto shown = PressOk(dialog);
    ASSERT_FALSE(shown.empty());
    const std::string text = shown.back().text.toStdString();
    EXPECT_EQ(shown.back().icon, MsgIcon::kError);
    const std::string settings = ReportSettingsFolder();
    for (const std::string& part :
         {std::string("The account .\\") + kSecond + " cannot run this schedule:\n",
          "- it cannot open files in " + settings + " (Permission denied).",
          "- it cannot create files in " + root_.path() + " (Permission denied).",
          "- it cannot create files in " + settings + " (Permission denied).",
          "- it cannot read " + ArchiveListFilePath() + " (" + kSecond + " is not in the group varnel-reports).",
          std::string("Add ") + kSecond + " to the group varnel-reports"}) {
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    guitest::SaveScreenshot(dialog, VARNEL_SCREENSHOT_DIR, "archive-runas-refused");
    EXPECT_TRUE(dialog->isVisible());
  });
  EXPECT_FALSE(sch::JobStore().Exists(kSchedule));
  EXPECT_FALSE(fs::exists(ScheduleFilePath(kSchedule)));
  EXPECT_FALSE(fs::exists(ArchiveListFilePath()));

  // ---- Granted as README says: the same entries make the schedule, and
  // the files written for the run are the account's and the group's.
  GrantThroughTheGroup(kSecond);
  RunArchiveDialog([&](CArchiveDataDlg* dialog) {
    FillSchedule(dialog, due);
    const auto shown = PressOk(dialog);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text.toStdString(), "Archive schedule created successfully.");
    EXPECT_FALSE(dialog->isVisible());
  });
  sch::Job job;
  ASSERT_TRUE(sch::JobStore().Read(kSchedule, job).ok());
  ASSERT_TRUE(job.nextRun.has_value());
  gid_t group = 0;
  ASSERT_TRUE(ReportsGroupId(group));
  struct stat own {}, list {};
  ASSERT_EQ(::stat(ScheduleFilePath(kSchedule).c_str(), &own), 0);
  ASSERT_EQ(::stat(ArchiveListFilePath().c_str(), &list), 0);
  EXPECT_EQ(own.st_uid, IdsOf(kSecond).uid);
  EXPECT_EQ(own.st_mode & 07777, 0640u);
  EXPECT_EQ(list.st_gid, group);
  EXPECT_EQ(list.st_mode & 07777, 0640u);

  // ---- The tick at the due time: the real ReportConsole as the second
  // account archives the rows older than a day.
  std::string printed;
  {
    svc::SpawnOptions o;
    o.program = VARNEL_SCHEDULER_TICK;
    o.arguments = {"--now", std::to_string(*job.nextRun + 5)};
    o.environment = Environment(runtimeSecond_);
    int code = -1;
    ASSERT_TRUE(svc::RunAndCapture(o, std::chrono::seconds(120), printed, code));
    EXPECT_EQ(code, 0) << printed;
  }
  EXPECT_EQ(printed, std::string("started ") + kSchedule + "\n");
  const sch::Job ran = e2etest::WaitForRunEnd(kSchedule);
  EXPECT_EQ(ran.lastError, "");
  ASSERT_TRUE(ran.lastExitStatus.has_value()) << printed;
  EXPECT_EQ(*ran.lastExitStatus, 0) << ReadAll(ReportLogFilePath());
  // Seen as the password login that owns the archive database.
  const pgtest::Cluster& cluster = pgtest::GetCluster();
  OdbcConnection look;
  ASSERT_TRUE(look.Open(BuildConnectionString(cluster.TcpServer(), archive_.name(), true, cluster.sqlUser,
                                              cluster.sqlPassword)))
      << look.GetErrorText();
  const std::string archived = audittest::Scalar(look, "SELECT count(*) FROM tblVarnelReportLogs");
  EXPECT_EQ(archived, source_.Scalar("SELECT count(*) FROM tblVarnelReportLogs"));
  EXPECT_NE(archived, "0") << ReadAll(ReportLogFilePath()) << "\n"
                          << ReadAll(platform::paths::Join(ReportSettingsFolder(), "Qvrasettings.ini"));

  // ---- The report log, made by the first account's run, takes the second
  // account's lines too.
  fs::remove(ReportLogFilePath());
  for (const auto& [account, runtime] : {std::pair{kFirst, runtimeFirst_}, std::pair{kSecond, runtimeSecond_}}) {
    EXPECT_NE(RunConsoleAs(account, runtime, {"\\a", "\\NoSuchArchive"}, printed), 0) << printed;
  }
  struct stat made {};
  ASSERT_EQ(::stat(ReportLogFilePath().c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, IdsOf(kFirst).uid);
  EXPECT_EQ(made.st_gid, group);
  EXPECT_EQ(made.st_mode & 07777, 0660u);
  const std::string log = ReadAll(ReportLogFilePath());
  size_t lines = 0;
  const std::string line = "NoSuchArchive.ini not found.";
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << log;
}

}  // namespace archiverunas
