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
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "auditdb/ConnectionString.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/tests/AuditTestSupport.h"
#include "common/IniFile.h"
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
#include "reportconsole/data/dialogs/ArchiveDataController.h"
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

// The console started as its program starts it on a system root of its
// own, the "Archive Data" dialog from its Tools menu, and the scheduler's
// tick. Root only: the run-as accounts are made with useradd.
class ArchiveConsoleTest : public ::testing::Test {
 protected:
  // After the report database is chosen (WriteReportDbChoice).
  void StartConsole() {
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

  // A daily archive of the rows older than a day, run as `account`; the
  // archive database on `server`, with SQL authentication when a login is
  // given.
  void FillSchedule(CArchiveDataDlg* dialog, const QDateTime& due, const std::string& server,
                    const std::string& login, const std::string& password, const std::string& archive,
                    const std::string& account, const std::string& accountPassword,
                    const std::string& deleteDays = {}) {
    // First: checking it shows a saved schedule, which the entries replace.
    if (!Ctl<QCheckBox>(dialog, 1022)->isChecked()) Click(dialog, 1022);
    Type(dialog, 1147, "1");
    Ctl<QComboBox>(dialog, 1149)->setCurrentIndex(0);
    auto* serverEdit = Ctl<QLineEdit>(dialog, 1095);
    serverEdit->clear();
    QTest::keyClicks(serverEdit, QString::fromStdString(server));
    if (login.empty()) {
      Click(dialog, 1074);
    } else {
      Click(dialog, 1075);
      Type(dialog, 1055, login);
      Type(dialog, 1033, password);
    }
    Ctl<QComboBox>(dialog, 1076)->setEditText(QString::fromStdString(archive));
    Ctl<QComboBox>(dialog, 1138)->setEditText(kSchedule);
    Click(dialog, 1100);  // Daily
    Ctl<QDateEdit>(dialog, 1063)->setDate(due.date());
    Ctl<QDateTimeEdit>(dialog, 1102)->setTime(QTime(due.time().hour(), due.time().minute(), 0));
    Type(dialog, 1108, ".\\" + account);
    Type(dialog, 1110, accountPassword);
    if (!deleteDays.empty()) {
      if (!Ctl<QCheckBox>(dialog, 1161)->isChecked()) Click(dialog, 1161);
      Type(dialog, 1148, deleteDays);
    }
  }

  std::vector<ScopedMessageBoxAnswers::Shown> PressOk(CArchiveDataDlg* dialog) {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    EXPECT_TRUE(guitest::WaitUntil([&] { return !dialog->Busy(); }, 60000));
    return boxes.shown();
  }

  // The real SchedulerTick at the job's due time; the job once its run ended.
  sch::Job Tick(const std::string& runtime) {
    sch::Job job;
    EXPECT_TRUE(sch::JobStore().Read(kSchedule, job).ok());
    EXPECT_TRUE(job.nextRun.has_value());
    if (!job.nextRun) return job;
    std::string printed;
    svc::SpawnOptions o;
    o.program = VARNEL_SCHEDULER_TICK;
    o.arguments = {"--now", std::to_string(*job.nextRun + 5)};
    o.environment = Environment(runtime);
    int code = -1;
    EXPECT_TRUE(svc::RunAndCapture(o, std::chrono::seconds(120), printed, code));
    EXPECT_EQ(code, 0) << printed;
    EXPECT_EQ(printed, std::string("started ") + kSchedule + "\n");
    return e2etest::WaitForRunEnd(kSchedule);
  }

  std::vector<std::string> Environment(const std::string& runtime) const {
    return {"VARNEL_SYSROOT=" + root_.path(), "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp_,
            "XDG_RUNTIME_DIR=" + runtime};
  }

  // A folder of the account's own for XDG_RUNTIME_DIR, and the shared TMPDIR.
  void MakeRunFolders(const std::string& account, const std::string& runtime) {
    for (const std::string& folder : {tmp_, runtime}) fs::create_directories(folder);
    fs::permissions(tmp_, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    ASSERT_EQ(::chown(runtime.c_str(), IdsOf(account).uid, IdsOf(account).gid), 0);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  }

  platform::paths::TestSysRoot root_;
  svct::ThrowawayGroupMembership group_;
  std::string tmp_ = root_.path() + "/tmp";
  std::unique_ptr<ScopedMessageBoxAnswers> answers_;
  std::unique_ptr<ReportConsoleWindow> window_;
};

class ArchiveRunAsTest : public ArchiveConsoleTest {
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
    MakeRunFolders(kFirst, runtimeFirst_);
    MakeRunFolders(kSecond, runtimeSecond_);
    StartConsole();
  }

  void FillSchedule(CArchiveDataDlg* dialog, const QDateTime& due) {
    const pgtest::Cluster& cluster = pgtest::GetCluster();
    ArchiveConsoleTest::FillSchedule(dialog, due, cluster.TcpServer(), cluster.sqlUser, cluster.sqlPassword,
                                     archive_.name(), kSecond, second_.password());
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

  AuditTestDatabase source_{reporttest::Schema::Current, "vrarun"};
  archivetest::ArchiveName archive_{"vrarch"};
  svct::ThrowawayAccount first_;
  svct::ThrowawayAccount second_;
  std::string runtimeFirst_ = root_.path() + "/run-a";
  std::string runtimeSecond_ = root_.path() + "/run-b";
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

// README's grant lines for a schedule with Windows authentication, as
// README prints them: the indented lines from the one that connects to the
// audit database on, with the placeholders filled in.
std::vector<std::string> ReadmeGrantLines(const std::string& account, const std::string& audit,
                                          const std::string& archive) {
  std::istringstream in(ReadAll(VARNEL_SOURCE_DIR "/README.md"));
  std::vector<std::string> lines;
  std::string line;
  bool inBlock = false;
  while (std::getline(in, line)) {
    if (!inBlock && line == "    \\c \"<audit database>\"") inBlock = true;
    if (!inBlock) continue;
    if (line.rfind("    ", 0) != 0) break;
    line = line.substr(4);
    for (const auto& [placeholder, value] :
         {std::pair<std::string, std::string>{"<account>", account}, {"<audit database>", audit},
          {"<archive database>", archive}}) {
      for (size_t at = line.find(placeholder); at != std::string::npos; at = line.find(placeholder, at)) {
        line.replace(at, placeholder.size(), value);
        at += value.size();
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// Runs psql-style lines as the cluster's own OS account (the owner of what
// the console made): "\c" and a quoted name opens that database.
void ApplyGrantLines(const std::vector<std::string>& lines) {
  OdbcConnection db;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    if (line.rfind("\\c ", 0) == 0) {
      std::string name = line.substr(3);
      ASSERT_GE(name.size(), 2u);
      name = name.substr(1, name.size() - 2);
      db.Close();
      ASSERT_TRUE(db.Open(BuildConnectionString(AuditTestDatabase::Server(), name, false, "", "")))
          << db.GetErrorText();
      continue;
    }
    ASSERT_TRUE(db.IsOpen());
    ASSERT_TRUE(db.Execute(line)) << db.GetErrorText();
  }
}

// An archive schedule whose databases are reached with Windows
// authentication: the run-as account logs on over the local socket as the
// role of its own name (peer authentication), while the console's own
// account made, and owns, the archive database.
class WindowsArchiveTest : public ArchiveConsoleTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root: the run-as account is made with useradd and checked by PAM, and logs on to the "
                      "cluster by peer authentication as itself";
    }
    VARNEL_REQUIRE_PG();
    guitest::App();
    UseProgramsFolder();
    ASSERT_TRUE(source_.ok()) << source_.error();
    ASSERT_TRUE(archivetest::AddDays(source_, 5));  // 2024-01-01 .. 05
    const platform::Result made = account_.Create(name_, "Varnel archive tests");
    ASSERT_TRUE(made) << made.error();
    std::string error;
    ASSERT_TRUE(WriteReportDbChoice({reportServer_, source_.name(), "", "", 0, 0}, error)) << error;
    MakeRunFolders(name_, runtime_);
    GrantThroughTheGroup(name_);
    StartConsole();
  }

  std::vector<ScopedMessageBoxAnswers::Shown> Schedule(const QDateTime& due) {
    std::vector<ScopedMessageBoxAnswers::Shown> shown;
    RunArchiveDialog([&](CArchiveDataDlg* dialog) {
      FillSchedule(dialog, due, archiveServer_, "", "", archive_.name(), name_, account_.password(), deleteDays_);
      shown = PressOk(dialog);
    });
    return shown;
  }

  std::vector<std::string> Grants() const { return ReadmeGrantLines(name_, source_.name(), archive_.name()); }

  // The schedule made as README says: the dialog makes the archive database
  // and is refused for the missing role, then README's lines are applied.
  void MakeSchedule(const QDateTime& due) {
    ASSERT_FALSE(Schedule(due).empty());
    ASSERT_TRUE(archive_.Exists());
    ApplyGrantLines(Grants());
    const auto shown = Schedule(due);
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.back().text.toStdString(), "Archive schedule created successfully.");
  }

  // The source's marker in Qvrasettings.ini.
  std::string ProgressMarker() const {
    CIniFile progress(platform::paths::Join(ReportSettingsFolder(), "Qvrasettings.ini"), true);
    return progress.GetKeyValue("DataArchive", AuditTestDatabase::Server() + "|" + source_.name());
  }

  // The role's rows out of the cluster when the test ends.
  struct RoleDrop {
    std::string role;
    ~RoleDrop() { pgtest::AdminExecute("DROP ROLE IF EXISTS " + sqldialect::QuoteIdentifier(role)); }
  };

  // A name of this test's own: the account and its role. Members go in
  // reverse order: the databases (their grants with them) before the role.
  std::string name_ = "varnel-aw" + std::to_string(::getpid());
  RoleDrop role_{name_};
  AuditTestDatabase source_{reporttest::Schema::Current, "vrwin"};
  archivetest::ArchiveName archive_{"vrwarch"};
  svct::ThrowawayAccount account_;
  std::string runtime_ = root_.path() + "/run-w";
  // The servers the console's settings and the dialog name.
  std::string reportServer_ = AuditTestDatabase::Server();
  std::string archiveServer_ = AuditTestDatabase::Server();
  // The purge keeps the archive's days from within 2024-01-03 on.
  std::string deleteDays_ = std::to_string(QDate(2024, 1, 3).daysTo(QDate::currentDate()));
};

TEST_F(WindowsArchiveTest, ArchiveScheduleWithWindowsAuthenticationArchives) {
  const QDateTime due = QDateTime::currentDateTime().addSecs(90);
  const std::string rows = "SELECT count(*) || '/' || string_agg(num::text, ',' ORDER BY num) FROM tblVarnelReportLogs";
  const std::string sourceRows = source_.Scalar(rows);

  // ---- No role yet: the dialog makes the archive database (Yes), then
  // names the logons the account cannot make, with README's lines.
  {
    const auto shown = Schedule(due);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().text.toStdString(), "Selected database does not exist. Do you want to create it now?");
    const std::string text = shown.back().text.toStdString();
    EXPECT_NE(text.find("- it cannot log on to the report database " + source_.name()), std::string::npos) << text;
    EXPECT_NE(text.find("    CREATE ROLE " + sqldialect::QuoteIdentifier(name_) + " LOGIN;\n"), std::string::npos)
        << text;
  }
  ASSERT_TRUE(archive_.Exists());
  EXPECT_FALSE(sch::JobStore().Exists(kSchedule));

  // ---- README's lines but one: the dialog names what the run could not do
  // and the missing line, and makes no job or file.
  const std::vector<std::string> grants = Grants();
  ASSERT_GE(grants.size(), 6u) << "README's grant lines were not found";
  const auto archiveStart = std::find(grants.begin(), grants.end(), "\\c \"" + archive_.name() + "\"");
  ASSERT_NE(archiveStart, grants.end());
  const auto tables = std::find_if(archiveStart, grants.end(),
                                   [](const std::string& l) { return l.find("ON ALL TABLES") != std::string::npos; });
  ASSERT_NE(tables, grants.end());
  std::vector<std::string> allButOne(grants.begin(), tables);
  allButOne.insert(allButOne.end(), tables + 1, grants.end());
  ApplyGrantLines(allButOne);
  {
    const auto shown = Schedule(due);
    ASSERT_FALSE(shown.empty());
    const std::string text = shown.back().text.toStdString();
    EXPECT_EQ(shown.back().icon, MsgIcon::kError);
    EXPECT_NE(text.find("- it cannot archive into the archive database " + archive_.name() + " on " +
                        AuditTestDatabase::Server() + " (no DELETE on tblvarnelreportlogs)."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    " + *tables + "\n"), std::string::npos) << text;
  }
  EXPECT_FALSE(sch::JobStore().Exists(kSchedule));
  EXPECT_FALSE(fs::exists(ScheduleFilePath(kSchedule)));

  // ---- The missing line too: the schedule is made, and the tick's run as
  // the account copies the window's rows; the source keeps them.
  ApplyGrantLines({*archiveStart, *tables});
  {
    const auto shown = Schedule(due);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text.toStdString(), "Archive schedule created successfully.");
  }
  const sch::Job ran = Tick(runtime_);
  EXPECT_EQ(ran.lastError, "") << ReadAll(ReportLogFilePath());
  ASSERT_TRUE(ran.lastExitStatus.has_value());
  EXPECT_EQ(*ran.lastExitStatus, 0) << ReadAll(ReportLogFilePath());
  // Copied, then purged to the days the schedule keeps (2024-01-03 lies on
  // the purge's edge, at this time of day); the source keeps every row.
  archivetest::Looker archive(archive_.name());
  const std::string kept = rows + " WHERE LOG_TIME_STAMP >= '2024-01-04'";
  const std::string purged = "SELECT count(*) FROM tblVarnelReportLogs WHERE LOG_TIME_STAMP < '2024-01-03'";
  EXPECT_EQ(archive.Scalar(kept), source_.Scalar(kept)) << ReadAll(ReportLogFilePath());
  EXPECT_EQ(archive.Scalar("SELECT count(*) FROM tblVarnelReportLogs WHERE LOG_TIME_STAMP >= '2024-01-04'"), "6");
  EXPECT_EQ(archive.Scalar(purged), "0");
  EXPECT_EQ(source_.Scalar(rows), sourceRows);
  EXPECT_EQ(source_.Scalar(purged), "6");
}

TEST_F(WindowsArchiveTest, FailedArchiveRunKeepsItsReason) {
  const QDateTime due = QDateTime::currentDateTime().addSecs(90);
  ASSERT_NO_FATAL_FAILURE(MakeSchedule(due));
  // The archive database refuses the account's logon from now on.
  const std::string database = sqldialect::QuoteIdentifier(archive_.name());
  ASSERT_TRUE(pgtest::AdminExecute("REVOKE CONNECT ON DATABASE " + database + " FROM PUBLIC, " +
                                   sqldialect::QuoteIdentifier(name_)));
  const sch::Job ran = Tick(runtime_);
  ASSERT_TRUE(ran.lastExitStatus.has_value());
  EXPECT_NE(*ran.lastExitStatus, 0);
  EXPECT_NE(ran.lastError.find("permission denied for database \"" + archive_.name() + "\""), std::string::npos)
      << ran.lastError;
  EXPECT_EQ(ran.lastError.rfind("Archive failed: ", 0), 0u) << ran.lastError;
}

// The archive refuses every deletion of its events (a trigger that raises)
// while copying into it works: the purge after a good copy fails the run.
TEST_F(WindowsArchiveTest, AFailedPurgeFailsTheArchiveRun) {
  const QDateTime due = QDateTime::currentDateTime().addSecs(90);
  ASSERT_NO_FATAL_FAILURE(MakeSchedule(due));
  ApplyGrantLines({"\\c \"" + archive_.name() + "\"",
                   "CREATE FUNCTION varnel_refuse_purge() RETURNS trigger LANGUAGE plpgsql AS "
                   "$f$BEGIN RAISE EXCEPTION 'the archive keeps its events'; END$f$",
                   "CREATE TRIGGER refuse_purge BEFORE DELETE ON tblVarnelReportLogs "
                   "FOR EACH STATEMENT EXECUTE FUNCTION varnel_refuse_purge()"});
  const std::string copied = "SELECT count(*) FROM tblVarnelReportLogs";

  // ---- The tick's run: the window is copied and its marker written, the
  // purge's reason is the job's last error.
  const sch::Job ran = Tick(runtime_);
  ASSERT_TRUE(ran.lastExitStatus.has_value());
  EXPECT_NE(*ran.lastExitStatus, 0) << ReadAll(ReportLogFilePath());
  EXPECT_EQ(ran.lastError.rfind("Archive failed: The archived records older than " + deleteDays_ +
                                    " days could not be deleted: ",
                                0),
            0u)
      << ran.lastError;
  EXPECT_NE(ran.lastError.find("the archive keeps its events"), std::string::npos) << ran.lastError;
  EXPECT_NE(ReadAll(ReportLogFilePath()).find(ran.lastError), std::string::npos) << ReadAll(ReportLogFilePath());
  const std::string marker = ProgressMarker();
  EXPECT_EQ(marker.size(), 19u) << marker;
  archivetest::Looker archive(archive_.name());
  EXPECT_EQ(archive.Scalar(copied), source_.Scalar(copied));

  // ---- "Archive now" in the dialog, with the same purge: it fails as a
  // failed copy does, and the reason is in the report log.
  fs::remove(ReportLogFilePath());
  std::vector<ScopedMessageBoxAnswers::Shown> shown;
  RunArchiveDialog([&](CArchiveDataDlg* dialog) {
    if (Ctl<QCheckBox>(dialog, 1022)->isChecked()) Click(dialog, 1022);
    if (!Ctl<QCheckBox>(dialog, 1021)->isChecked()) Click(dialog, 1021);
    Type(dialog, 1147, "1");
    auto* serverEdit = Ctl<QLineEdit>(dialog, 1095);
    serverEdit->clear();
    QTest::keyClicks(serverEdit, QString::fromStdString(AuditTestDatabase::Server()));
    Click(dialog, 1074);
    Ctl<QComboBox>(dialog, 1076)->setEditText(QString::fromStdString(archive_.name()));
    if (!Ctl<QCheckBox>(dialog, 1161)->isChecked()) Click(dialog, 1161);
    Type(dialog, 1148, deleteDays_);
    shown = PressOk(dialog);
    EXPECT_TRUE(dialog->isVisible());
  });
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text.toStdString(), kMsgArchiveNotDone);
  const std::string log = ReadAll(ReportLogFilePath());
  EXPECT_NE(log.find("Archive failed: The archived records older than " + deleteDays_ + " days could not be deleted: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("the archive keeps its events"), std::string::npos) << log;
  EXPECT_EQ(ProgressMarker().size(), 19u);
}

// The console started as README prints it: PGHOST and PGPORT name the
// cluster, and both the report database of its settings and the archive
// server the dialog shows are "(Local)". The tick runs without either.
class LocalServerArchiveTest : public WindowsArchiveTest {
 protected:
  LocalServerArchiveTest() {
    reportServer_ = "(Local)";
    archiveServer_ = "(Local)";
  }
  void SetUp() override {
    const pgtest::Cluster& cluster = pgtest::GetCluster();
    host_.emplace("PGHOST", cluster.socketDir);
    port_.emplace("PGPORT", cluster.port);
    WindowsArchiveTest::SetUp();
  }
  void DropTheConsolesVariables() {
    host_.reset();
    port_.reset();
  }
  std::optional<platform::paths::ScopedEnv> host_;
  std::optional<platform::paths::ScopedEnv> port_;
};

TEST_F(LocalServerArchiveTest, ScheduledRunReachesTheServerItWasCheckedOn) {
  const QDateTime due = QDateTime::currentDateTime().addSecs(90);
  ASSERT_NO_FATAL_FAILURE(MakeSchedule(due));
  // Kept as the server the dialog checked.
  CIniFile own(ScheduleFilePath(kSchedule), true);
  EXPECT_EQ(own.GetKeyValue("DataArchive", "REPORT Server Name"), AuditTestDatabase::Server());
  CIniFile list(ArchiveListFilePath(), true);
  EXPECT_EQ(list.GetKeyValue(kSchedule, "REPORT Server Name"), AuditTestDatabase::Server());

  DropTheConsolesVariables();
  ASSERT_EQ(std::getenv("PGHOST"), nullptr);
  ASSERT_EQ(std::getenv("PGPORT"), nullptr);
  const sch::Job ran = Tick(runtime_);
  EXPECT_EQ(ran.lastError, "") << ReadAll(ReportLogFilePath());
  ASSERT_TRUE(ran.lastExitStatus.has_value());
  EXPECT_EQ(*ran.lastExitStatus, 0) << ReadAll(ReportLogFilePath());
  archivetest::Looker archive(archive_.name());
  const std::string kept = "SELECT count(*) FROM tblVarnelReportLogs WHERE LOG_TIME_STAMP >= '2024-01-04'";
  EXPECT_EQ(archive.Scalar(kept), "6") << ReadAll(ReportLogFilePath());
  EXPECT_EQ(ProgressMarker().size(), 19u);
}

}  // namespace archiverunas
