// "Archive Data" on the private cluster: "Archive now" copies the report
// database's rows before the cut-off into an archive database made on Yes;
// "Schedule archive" makes the job (argv "\a", "\<name>") and the
// schedule's files, asks before replacing one, and shows a saved schedule;
// the report database itself is refused as archive.
#include <unistd.h>
#include <pwd.h>

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "common/IniFile.h"
#include "common/SettingsFolderFiles.h"
#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/XEditPrompt.h"
#include "gui/MessageBoxHelper.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "auditdb/ConnectionString.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/DBManagement.h"
#include "reportconsole/data/ExeFolder.h"
#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/data/ScheduledArchive.h"
#include "reportconsole/data/dialogs/ArchiveDataDlg.h"
#include "gui/CheckComboBox.h"
#include "reportconsole/data/dialogs/tests/DialogsTestSupport.h"
#include "reportconsole/data/dialogs/tests/ReportDialogFixture.h"
#include "platform/service/testing/ThrowawayAccount.h"
#include "reportconsole/export/RunAsAccess.h"

namespace {

namespace fs = std::filesystem;
using dialogtest::ArchiveName;
using dialogtest::AuditTestDatabase;
using dialogtest::Control;
namespace sch = platform::scheduler;

namespace svct = platform::service::testsupport;

// The run-as account of the schedules: a throw-away local account, checked
// by PAM and tried by the access probe as the dialog does.
constexpr const char* kRunAs = "varnel-arch-dlg";
std::string Me() { return kRunAs; }

// What the check combo puts between two checked names.
std::string Between() { return CCheckComboBox::LocaleListSeparator().toStdString() + " "; }

// Rows count from 0, so Monday and Friday in the weekday list come back as {0, 4}, and January and
// December in the month list as {0, 11}.
std::vector<int> CheckedRows(const CCheckComboBox* combo) {
  std::vector<int> rows;
  for (int row = 0; row < combo->count(); ++row) {
    if (combo->GetCheck(row) != 0) rows.push_back(row);
  }
  return rows;
}

// The bytes as they stand, without newline translation. A file that cannot be opened gives an
// empty string, so two missing files compare equal; a caller that needs the file to exist must
// check that separately.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives a test an open dialog on the base fixture's report database, source_, and helpers that
// work its controls by number. Questions reach the test by two ways: shell_.answerYes answers
// those recorded in shell_.Questions(), while message boxes are answered and recorded by
// ScopedMessageBoxAnswers.
class ArchiveDataTest : public dialogtest::ReportDialogFixture {
 protected:
  void SetUp() override {
    ReportDialogFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // looked at here before a dialog is opened.
    if (IsSkipped() || HasFatalFailure()) return;
    dialog_ = std::make_unique<CArchiveDataDlg>();
    // open() shows the dialog and returns, where exec() would block the test that has to click in
    // it.
    dialog_->open();
    ASSERT_TRUE(guitest::WaitUntil([&] { return dialog_->isVisible(); }));
  }
  void TearDown() override {
    dialog_.reset();
    if (made_) {
      std::string error;
      // PostgreSQL refuses to drop a role that still holds privileges, so the grants on the report
      // database are taken back first.
      source_.Execute(std::string("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM \"") + kRunAs + "\"");
      pgtest::AdminExecute(std::string("DROP ROLE IF EXISTS \"") + kRunAs + "\"", &error);
    }
  }

  // The schedules' run-as account, given what README's "Scheduled reports"
  // asks for: the group varnel-reports, the system root and the settings
  // folder writable through it, and a role (Windows authentication) that
  // may read the report database. False (the test skips) when not root.
  bool MakeRunAs() {
    // Creating the account and handing folders to another group need root.
    if (::geteuid() != 0) return false;
    const platform::Result made = account_.Create(kRunAs, "Varnel archive tests");
    EXPECT_TRUE(made) << made.error();
    const platform::Result joined = group_.Add(kReportsGroup, kRunAs);
    EXPECT_TRUE(joined) << joined.error();
    gid_t group = 0;
    EXPECT_TRUE(ReportsGroupId(group));
    fs::create_directories(ReportSettingsFolder());
    // Owner root, group varnel-reports, mode 0770: the run-as account gets in through its group
    // membership, and other accounts have no access through these bits.
    for (const std::string& path : {root_.path(), ReportSettingsFolder()}) {
      EXPECT_EQ(::chown(path.c_str(), 0, group), 0) << path;
      EXPECT_EQ(::chmod(path.c_str(), 0770), 0) << path;
    }
    std::string error;
    const std::string role = std::string("\"") + kRunAs + "\"";
    // Removes a role left over from a run that was cut short; its result is ignored because
    // normally there is none. The name holds hyphens, so SQL needs it in double quotes.
    pgtest::AdminExecute("DROP ROLE IF EXISTS " + role, &error);
    EXPECT_TRUE(pgtest::AdminExecute("CREATE ROLE " + role + " LOGIN", &error)) << error;
    EXPECT_TRUE(source_.Execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role));
    // Set once the role exists and has its grants; TearDown removes them on this flag.
    made_ = true;
    // EXPECT records a failure and goes on, so the return value is what keeps the test body from
    // running on a half-made account.
    return !::testing::Test::HasFailure();
  }

  // The archive database made before the dialog sees it, and the run-as
  // role given README's archive lines in it: these tests are about the
  // schedule the dialog saves, which it saves only when the run could work.
  void MakeArchiveForRunAs(const ArchiveName& archive) {
    CDBManagement made;
    made.SetConnectionFields(AuditTestDatabase::Server(), archive.name(), "", "", 0);
    // The database does not exist yet and is made on Yes to a question, so the answer has to be in
    // place before the call.
    shell_.answerYes = true;
    ASSERT_TRUE(made.ConnectOrCreateArchiveDatabase()) << made.GetLastErrorText();
    OdbcConnection db;
    ASSERT_TRUE(db.Open(BuildConnectionString(AuditTestDatabase::Server(), archive.name(), false, "", "")))
        << db.GetErrorText();
    // The lines are the ones the program itself gives out for this account, so the role gets what
    // an administrator following them would grant. "\c" is a command of the psql client, not SQL,
    // and the server would reject it.
    for (const std::string& line : ArchiveDatabaseGrantLines(kRunAs, archive.name())) {
      if (line.rfind("\\c ", 0) == 0) continue;  // the database is open already
      ASSERT_TRUE(db.Execute(line)) << line << ": " << db.GetErrorText();
    }
  }

  // Looks in dialog_ and nowhere else; tests that open a second dialog call Control with that one.
  template <typename T>
  T* C(int id) { return Control<T>(dialog_.get(), id); }
  // Near the left edge: check boxes and radios take clicks on their box and text only.
  void Click(int id) {
    QAbstractButton* button = C<QAbstractButton>(id);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }

  // The archive database on the cluster, chosen from the list or typed.
  void ChooseArchive(const std::string& name) {
    // The server goes in before the list is opened, because the list shows the databases of the
    // server in the field. Opening and closing the popup fills it without a choice being made.
    auto* server = C<CXEditPrompt>(1095);
    server->clear();
    QTest::keyClicks(server, QString::fromStdString(AuditTestDatabase::Server()));
    auto* combo = C<CTTComboBox>(1076);
    combo->showPopup();
    combo->hidePopup();
    // findText gives -1 for a name the server does not have. A database made beforehand is thus
    // picked from the list, and a new one is typed.
    const int index = combo->findText(QString::fromStdString(name));
    if (index >= 0) {
      combo->setCurrentIndex(index);
    } else {
      combo->setEditText(QString::fromStdString(name));
    }
  }
  // The unit is a row of the combo box, and the schedule file keeps count and row together: "6"
  // with row 1 is saved as "6|1".
  void SetOlderThan(const QString& count, int unit) {
    C<QLineEdit>(1147)->setText(count);
    C<QComboBox>(1149)->setCurrentIndex(unit);
  }
  // A weekly schedule on Monday and Friday at 02:30.
  void FillWeeklySchedule(const QString& name) {
    // Ticking "Schedule archive" brings up a saved schedule if there is one, so the box comes
    // first and the fields are filled after it. Rows 0 and 4 of the weekday list are Monday and
    // Friday.
    Click(1022);
    C<QComboBox>(1138)->setEditText(name);
    Click(1101);
    auto* days = C<CCheckComboBox>(1104);
    days->SetCheck(0, true);
    days->SetCheck(4, true);
    C<QTimeEdit>(1102)->setTime(QTime(2, 30));
    QTest::keyClicks(C<QLineEdit>(1108), QString::fromStdString(Me()));
    QTest::keyClicks(C<QLineEdit>(1110), QString::fromStdString(account_.password()));
  }
  // Presses OK in dialog_ and returns the message boxes of this one press, in order. The recorder
  // is set up before the click and lives until Busy() is over, so boxes shown late in the work are
  // answered too. Questions put through shell_ are not in the result.
  std::vector<ScopedMessageBoxAnswers::Shown> PressOk(std::vector<MsgAnswer> answers = {}) {
    ScopedMessageBoxAnswers boxes(std::move(answers));
    QTest::mouseClick(dialog_->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    EXPECT_TRUE(guitest::WaitUntil([&] { return !dialog_->Busy(); }));
    return boxes.shown();
  }

  std::unique_ptr<CArchiveDataDlg> dialog_;
  // Declared before group_, so it is destroyed after it: the membership goes while the account
  // object still exists.
  svct::ThrowawayAccount account_;
  svct::ThrowawayGroupMembership group_;
  bool made_ = false;
};

// A macro because GTEST_SKIP returns from the function it stands in. Inside a helper it would
// leave the helper and the test would carry on, so it belongs directly in the test body.
#define VARNEL_REQUIRE_RUN_AS() \
  if (!MakeRunAs()) GTEST_SKIP() << "needs root: the run-as account is made with useradd and checked by PAM"

// Runs a real archive and compares the new database with the source, row by row. No run-as account
// is involved, so this test needs no root.
TEST_F(ArchiveDataTest, ArchiveNowCopiesTheRowsBeforeTheCutOffIntoANewArchive) {
  ArchiveName archive;
  Click(1021);
  // The cut-off falls on 2024-01-04 at this time of day.
  const QDate cutDay(2024, 1, 4);
  // Unit row 0 counts days. The distance is worked out from today so that the cut-off day stays
  // fixed: on 2024-03-04 it would be 60 days, and it grows by one each day.
  SetOlderThan(QString::number(cutDay.daysTo(QDate::currentDate())), 0);
  ChooseArchive(archive.name());
  dialogtest::Screenshot(dialog_.get(), "archive_data_archive_now");
  shell_.answerYes = true;
  ScopedMessageBoxAnswers boxes;
  QTest::mouseClick(dialog_->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  ASSERT_TRUE(guitest::WaitUntil([&] { return !dialog_->Busy(); }));
  // One box: the completion message. The question about creating the database went through shell_
  // and is checked below.
  ASSERT_EQ(boxes.shown().size(), 1u) << boxes.shown()[0].text.toStdString();
  EXPECT_EQ(boxes.shown()[0].text.toStdString(), "Archive database completed  successfully.");
  EXPECT_FALSE(dialog_->isVisible());
  // 1 is QDialog::Accepted.
  EXPECT_EQ(dialog_->result(), 1);
  EXPECT_EQ(shell_.Questions(), std::vector<std::string>{kQuestionCreateArchiveDatabase});
  ASSERT_TRUE(archive.Exists());

  // Exactly the rows before the cut-off the run kept as its marker.
  CIniFile progress(ArchiveProgressFilePath(), true);
  // The cut-off's time of day depends on when the run started, so the test reads back the value
  // the run stored instead of working it out. The key combines server and source database.
  const std::string marker =
      progress.GetKeyValue(kArchiveProgressSection, CDBManagement::SourceKey(AuditTestDatabase::Server(), source_.name()));
  ASSERT_EQ(marker.size(), 19u) << marker;
  std::string cutOff = marker;
  // The marker has the 19 characters of a date and time. Overwriting positions 4, 7, 10, 13 and 16
  // gives the form "2024-01-04 HH:MM:SS", which SQL reads as a timestamp.
  cutOff[4] = cutOff[7] = '-';
  cutOff[10] = ' ';
  cutOff[13] = cutOff[16] = ':';
  EXPECT_EQ(cutOff.substr(0, 10), "2024-01-04");
  archivetest::Looker look(archive.name());
  const std::string times =
      "SELECT string_agg(to_char(LOG_TIME_STAMP, 'MM-DD HH24:MI:SS.MS'), ',' ORDER BY LOG_TIME_STAMP) "
      "FROM tblVarnelReportLogs";
  // The archive is read whole and the source with the condition, so a missing row and a surplus
  // one both show. The source is read after the run, so equality also means the copied rows are
  // still there.
  EXPECT_EQ(look.Scalar(times), source_.Scalar(times + " WHERE LOG_TIME_STAMP < '" + cutOff + "'"));
  // Two empty results would also be equal, so at least ten rows are required.
  EXPECT_EQ(look.Scalar("SELECT count(*) >= 10 FROM tblVarnelReportLogs"), "1");
}

// Saves a weekly schedule and follows it through three places: the job in the scheduler's store,
// the schedule's own file and the list of archive schedules. A new dialog must then show the same
// values again.
TEST_F(ArchiveDataTest, ScheduleArchiveMakesTheJobAndItsFilesWithoutThePassword) {
  VARNEL_REQUIRE_RUN_AS();
  ArchiveName archive;
  ASSERT_NO_FATAL_FAILURE(MakeArchiveForRunAs(archive));
  SetOlderThan("6", 1);
  ChooseArchive(archive.name());
  FillWeeklySchedule("Nightly Archive");
  dialogtest::Screenshot(dialog_.get(), "archive_data_schedule_weekly");
  shell_.answerYes = true;
  ScopedMessageBoxAnswers boxes;
  QTest::mouseClick(dialog_->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  ASSERT_TRUE(guitest::WaitUntil([&] { return !dialog_->Busy(); }));
  // The archive exists beforehand, so the message names the schedule alone.
  ASSERT_EQ(boxes.shown().size(), 1u) << boxes.shown()[0].text.toStdString();
  EXPECT_EQ(boxes.shown()[0].text.toStdString(), "Archive schedule created successfully.");
  EXPECT_FALSE(dialog_->isVisible());

  sch::Job job;
  ASSERT_TRUE(sch::JobStore().Read("Nightly Archive", job));
  EXPECT_EQ(job.program, GetExeFolder() + "ReportConsole");
  EXPECT_EQ(job.arguments, (std::vector<std::string>{"\\a", "\\Nightly Archive"}));
  EXPECT_EQ(job.account, Me());
  EXPECT_EQ(job.workingDirectory, GetModulePathOrError());
  EXPECT_EQ(job.trigger.type, sch::TriggerType::Weekly);
  // The two ticked rows arrive in the job as a mask of weekday bits, while the schedule file below
  // keeps the weekday names.
  EXPECT_EQ(job.trigger.daysOfWeek, sch::kMonday | sch::kFriday);
  EXPECT_EQ(job.trigger.startHour, 2);
  EXPECT_EQ(job.trigger.startMinute, 30);

  const std::string own = ScheduleFilePath("Nightly Archive");
  CIniFile ini(own, true);
  ASSERT_TRUE(ini.IsOpen());
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "REPORT Server Name"), AuditTestDatabase::Server());
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "REPORT Database Name"), archive.name());
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "REPORT Authentication"), "0");
  // With authentication "0" no login name was entered, and the file holds the word "Nill" in its
  // place instead of an empty value.
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "REPORT Login Name"), "Nill");
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "ArchiveNow"), "FALSE");
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "ScheduleArchive"), "TRUE");
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "OlderThen"), "6|1");
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "Schedular Type"), "Weekly");
  // The separator is taken from the check combo because it depends on the locale; a fixed comma
  // would tie the test to some of them.
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "Weekdays"), "Monday" + Between() + "Friday");
  // A weekly schedule has no start date, so the key is empty.
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "Start Date"), "");
  // "-1" stands for a deletion box left unticked; with the box ticked the number typed is saved
  // instead, as "400" in ArchiveNowAndScheduleTogether.
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "DeleteData"), "-1");
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "Account"), Me());
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "Password"), "");
  // An empty Password key does not rule out the password under another key, so the whole text of
  // the file is searched.
  EXPECT_EQ(FileText(own).find(account_.password()), std::string::npos);
  CIniFile list(ArchiveListFilePath(), true);
  // The list file names the report database as the source, whereas the schedule's own file holds
  // the archive's name under the same key.
  EXPECT_EQ(list.GetKeyValue("Nightly Archive", "REPORT Database Name"), source_.name());
  EXPECT_TRUE(archive.Exists());  // made on Yes, with nothing copied yet
  archivetest::Looker look(archive.name());
  EXPECT_EQ(look.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "0");

  // Opened again, "Schedule archive" lists and shows the saved schedule.
  auto again = std::make_unique<CArchiveDataDlg>();
  again->open();
  ASSERT_TRUE(guitest::WaitUntil([&] { return again->isVisible(); }));
  // Click() works on dialog_, so the second dialog's box is clicked directly, again near its left
  // edge.
  QTest::mouseClick(Control<QCheckBox>(again.get(), 1022), Qt::LeftButton, {}, QPoint(6, 5));
  EXPECT_EQ(Control<QComboBox>(again.get(), 1138)->currentText(), "Nightly Archive");
  EXPECT_TRUE(Control<QRadioButton>(again.get(), 1101)->isChecked());
  EXPECT_EQ(CheckedRows(Control<CCheckComboBox>(again.get(), 1104)), (std::vector<int>{0, 4}));
  EXPECT_EQ(Control<QLineEdit>(again.get(), 1147)->text(), "6");
  EXPECT_EQ(Control<QComboBox>(again.get(), 1149)->currentIndex(), 1);
  EXPECT_EQ(Control<QTimeEdit>(again.get(), 1102)->time(), QTime(2, 30));
  EXPECT_EQ(Control<QComboBox>(again.get(), 1076)->currentText().toStdString(), archive.name());
  EXPECT_EQ(Control<QLineEdit>(again.get(), 1108)->text().toStdString(), Me());
  // The password was not saved, so it cannot be shown and has to be typed for another save.
  EXPECT_EQ(Control<QLineEdit>(again.get(), 1110)->text(), "");
  dialogtest::Screenshot(again.get(), "archive_data_saved_schedule_shown");
}

// Saves a weekly schedule, then tries twice to turn it into a monthly one, answering No and then
// Yes. The order matters: after No the weekly schedule must still be there for the second round to
// replace.
TEST_F(ArchiveDataTest, SavingAnExistingScheduleAsksFirstAndNoKeepsIt) {
  VARNEL_REQUIRE_RUN_AS();
  ArchiveName archive;
  ASSERT_NO_FATAL_FAILURE(MakeArchiveForRunAs(archive));
  SetOlderThan("30", 0);
  ChooseArchive(archive.name());
  FillWeeklySchedule("Weekly Archive");
  shell_.answerYes = true;
  {
    // The inner scope ends this recorder before the loop sets up its own, so the box counts below
    // belong to one press each.
    ScopedMessageBoxAnswers boxes;
    QTest::mouseClick(dialog_->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    ASSERT_TRUE(guitest::WaitUntil([&] { return !dialog_->Busy(); }));
    ASSERT_EQ(boxes.shown().size(), 1u);
  }
  sch::Job before;
  ASSERT_TRUE(sch::JobStore().Read("Weekly Archive", before));

  for (MsgAnswer answer : {MsgAnswer::kNo, MsgAnswer::kYes}) {
    CArchiveDataDlg dialog;
    dialog.open();
    ASSERT_TRUE(guitest::WaitUntil([&] { return dialog.isVisible(); }));
    QTest::mouseClick(Control<QCheckBox>(&dialog, 1022), Qt::LeftButton, {}, QPoint(6, 5));  // shows the saved one
    Control<QLineEdit>(&dialog, 1110)->setText(QString::fromStdString(account_.password()));
    QTest::mouseClick(Control<QRadioButton>(&dialog, 1114), Qt::LeftButton, {}, QPoint(6, 5));  // now monthly
    Control<CCheckComboBox>(&dialog, 1121)->SetCheck(2, true);               // March
    Control<QLineEdit>(&dialog, 1116)->setText("15");
    // The one answer is for the question about saving. After Yes a second box follows with the
    // success message, after No there is none.
    ScopedMessageBoxAnswers boxes({answer});
    QTest::mouseClick(dialog.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    ASSERT_TRUE(guitest::WaitUntil([&] { return !dialog.Busy(); }));
    ASSERT_GE(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.toStdString(), "Do you want to save the changes?");
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::kYesNo);
    sch::Job job;
    ASSERT_TRUE(sch::JobStore().Read("Weekly Archive", job));
    CIniFile ini(ScheduleFilePath("Weekly Archive"), true);
    if (answer == MsgAnswer::kNo) {
      EXPECT_EQ(boxes.shown().size(), 1u);
      EXPECT_TRUE(dialog.isVisible());
      // The whole trigger is compared with the job read before the loop, so a change to the time
      // or the days would show as well as one to the type.
      EXPECT_EQ(job.trigger, before.trigger);
      EXPECT_EQ(ini.GetKeyValue("DataArchive", "Schedular Type"), "Weekly");
    } else {
      ASSERT_EQ(boxes.shown().size(), 2u);
      EXPECT_EQ(boxes.shown()[1].text.toStdString(), "Archive schedule created successfully.");
      EXPECT_EQ(job.trigger.type, sch::TriggerType::MonthlyDate);
      // Bit 0 is January, so March is 1 << 2 = 4. Days work the same way: the 15th is bit 14.
      EXPECT_EQ(job.trigger.months, 4u);
      EXPECT_EQ(job.trigger.days, 1u << 14);
      EXPECT_EQ(ini.GetKeyValue("DataArchive", "Schedular Type"), "Monthly");
      EXPECT_EQ(ini.GetKeyValue("DataArchive", "Schdualr Month Type"), "Month Set Day");
      EXPECT_EQ(ini.GetKeyValue("DataArchive", "Month Set Day"), "15");
      // Months are saved by short name, weekdays by full name.
      EXPECT_EQ(ini.GetKeyValue("DataArchive", "Months"), "Mar");
      EXPECT_EQ(ini.GetKeyValue("DataArchive", "Weekdays"), "");  // rewritten from scratch
    }
  }
}

// Takes one schedule through two further kinds, a weekday of the month and a single run, and opens
// a new dialog after each save to see that the controls come back as they were set.
TEST_F(ArchiveDataTest, MonthlyOnAWeekdayAndOneTimeSchedulesReadBackAsSaved) {
  VARNEL_REQUIRE_RUN_AS();
  ArchiveName archive;
  ASSERT_NO_FATAL_FAILURE(MakeArchiveForRunAs(archive));
  SetOlderThan("2", 2);
  ChooseArchive(archive.name());
  // Used for the name, time, account and password; the clicks that follow switch the kind from
  // weekly to monthly.
  FillWeeklySchedule("Year End");
  Click(1114);  // monthly: the last Sunday of January and December
  Click(1118);
  // Choosing a week and weekday enables those combo boxes and disables the day number, so one way
  // of naming the day is open at a time.
  EXPECT_TRUE(C<QComboBox>(1119)->isEnabled());
  EXPECT_FALSE(C<QLineEdit>(1116)->isEnabled());
  // Rows count from 0: row 4 is "Last", and row 6 is "Sunday" in a week that starts on Monday.
  C<QComboBox>(1119)->setCurrentIndex(4);
  C<QComboBox>(1120)->setCurrentIndex(6);
  C<CCheckComboBox>(1121)->SetCheck(0, true);
  C<CCheckComboBox>(1121)->SetCheck(11, true);
  dialogtest::Screenshot(dialog_.get(), "archive_data_schedule_monthly");
  shell_.answerYes = true;
  auto shown = PressOk();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.toStdString(), "Archive schedule created successfully.");
  sch::Job job;
  ASSERT_TRUE(sch::JobStore().Read("Year End", job));
  EXPECT_EQ(job.trigger.type, sch::TriggerType::MonthlyDow);
  EXPECT_EQ(job.trigger.whichWeek, sch::kLastWeek);
  EXPECT_EQ(job.trigger.daysOfWeek, sch::kSunday);
  // January is bit 0, so 1, and December is bit 11, so 2048.
  EXPECT_EQ(job.trigger.months, 1u | 2048u);
  CIniFile ini(ScheduleFilePath("Year End"), true);
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "Schdualr Month Type"), "Month Day Count");
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "Month Day Count"), "Last");
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "Month Weekday Name"), "Sunday");
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "Months"), "Jan" + Between() + "Dec");

  // Saved again as a one-time run on a day of its own.
  CArchiveDataDlg again;
  again.open();
  ASSERT_TRUE(guitest::WaitUntil([&] { return again.isVisible(); }));
  QTest::mouseClick(Control<QCheckBox>(&again, 1022), Qt::LeftButton, {}, QPoint(6, 5));
  EXPECT_TRUE(Control<QRadioButton>(&again, 1114)->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(&again, 1118)->isChecked());
  EXPECT_EQ(Control<QComboBox>(&again, 1119)->currentText(), "Last");
  EXPECT_EQ(Control<QComboBox>(&again, 1120)->currentText(), "Sunday");
  EXPECT_EQ(CheckedRows(Control<CCheckComboBox>(&again, 1121)), (std::vector<int>{0, 11}));
  QTest::mouseClick(Control<QRadioButton>(&again, 1098), Qt::LeftButton, {}, QPoint(6, 5));
  Control<QDateEdit>(&again, 1063)->setDate(QDate(2031, 2, 28));
  Control<QTimeEdit>(&again, 1102)->setTime(QTime(23, 5));
  // The password is never shown again: it is typed for every save.
  Control<QLineEdit>(&again, 1110)->setText(QString::fromStdString(account_.password()));
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  QTest::mouseClick(again.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  ASSERT_TRUE(guitest::WaitUntil([&] { return !again.Busy(); }));
  // Two boxes, because the name is taken now: the question about saving, answered Yes, and then
  // the success message.
  ASSERT_EQ(boxes.shown().size(), 2u);
  ASSERT_TRUE(sch::JobStore().Read("Year End", job));
  EXPECT_EQ(job.trigger.type, sch::TriggerType::Once);
  EXPECT_EQ(job.trigger.beginYear, 2031);
  EXPECT_EQ(job.trigger.beginMonth, 2);
  EXPECT_EQ(job.trigger.beginDay, 28);
  EXPECT_EQ(job.trigger.startHour, 23);
  EXPECT_EQ(job.trigger.startMinute, 5);
  // A third dialog reads the one-time schedule back. Date and time sit in separate controls, so
  // both are checked.
  CArchiveDataDlg third;
  third.open();
  ASSERT_TRUE(guitest::WaitUntil([&] { return third.isVisible(); }));
  QTest::mouseClick(Control<QCheckBox>(&third, 1022), Qt::LeftButton, {}, QPoint(6, 5));
  EXPECT_TRUE(Control<QRadioButton>(&third, 1098)->isChecked());
  EXPECT_EQ(Control<QDateEdit>(&third, 1063)->date(), QDate(2031, 2, 28));
  EXPECT_EQ(Control<QTimeEdit>(&third, 1102)->time(), QTime(23, 5));
}

// Presses OK twice in the same dialog, which works because a refused entry leaves it open. The
// weekly kind fails for lack of a day, the monthly kind for lack of a month.
TEST_F(ArchiveDataTest, WeeklyWithoutADayOrMonthlyWithoutAMonthMakesNothing) {
  VARNEL_REQUIRE_RUN_AS();
  ArchiveName archive;
  ASSERT_NO_FATAL_FAILURE(MakeArchiveForRunAs(archive));
  SetOlderThan("30", 0);
  ChooseArchive(archive.name());
  FillWeeklySchedule("Empty Days");
  // Takes back the two days that FillWeeklySchedule ticked and leaves the rest valid, so the
  // missing days are what is reported.
  C<CCheckComboBox>(1104)->SetCheck(0, false);
  C<CCheckComboBox>(1104)->SetCheck(4, false);
  shell_.answerYes = true;
  auto shown = PressOk();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.toStdString(), "Please select days.");
  Click(1114);
  shown = PressOk();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.toStdString(), "Please select months.");
  EXPECT_TRUE(dialog_->isVisible());
  // Neither job nor file may exist after the two refusals: the entries are checked before anything
  // is written.
  EXPECT_FALSE(sch::JobStore().Exists("Empty Days"));
  EXPECT_FALSE(fs::exists(ScheduleFilePath("Empty Days")));
}

// Picks the source database itself as the archive. The name does exist on the server, so the
// refusal rests on its being the report database.
TEST_F(ArchiveDataTest, TheReportDatabaseIsRefusedAsArchive) {
  Click(1021);
  SetOlderThan("0", 0);
  ChooseArchive(source_.name());
  auto shown = PressOk();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.toStdString(), "Please select existing archive database or enter name to create new database.");
  EXPECT_TRUE(dialog_->isVisible());
  // A run keeps its marker in this file, so its absence shows that no archiving was begun.
  EXPECT_FALSE(fs::exists(ArchiveProgressFilePath()));
}

// Ticks both boxes, so a single OK archives at once and saves the schedule; one message reports
// the two together.
TEST_F(ArchiveDataTest, ArchiveNowAndScheduleTogether) {
  VARNEL_REQUIRE_RUN_AS();
  ArchiveName archive;
  ASSERT_NO_FATAL_FAILURE(MakeArchiveForRunAs(archive));
  Click(1021);
  SetOlderThan("1", 2);
  // Ticks the deletion box; the number typed next is then saved under DeleteData in place of "-1".
  Click(1161);
  C<QLineEdit>(1148)->setText("400");
  ChooseArchive(archive.name());
  FillWeeklySchedule("Both");
  shell_.answerYes = true;
  auto shown = PressOk();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.toStdString(), "Archive database and schedule created  successfully.");
  CIniFile ini(ScheduleFilePath("Both"), true);
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "ArchiveNow"), "TRUE");
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "OlderThen"), "1|2");
  EXPECT_EQ(ini.GetKeyValue("DataArchive", "DeleteData"), "400");
  EXPECT_TRUE(sch::JobStore().Exists("Both"));
}

// The archive database's arrow, clicked as a user clicks it: the list drops
// down with the server's databases the first time already, for a server
// typed in and for the dialog's own "(Local)" (this machine's server, found
// as libpq finds it).
TEST_F(ArchiveDataTest, TheDatabaseArrowOpensTheListAtFirstUse) {
  // Host and port are taken apart here because the "(Local)" case hands them to libpq as two
  // environment variables.
  const ServerAddress cluster = ParseServerName(AuditTestDatabase::Server());
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "typed server" : "(Local)");
    auto* server = C<CXEditPrompt>(1095);
    // Left empty in the typed case. In the other they hold the variables until the end of that
    // pass, long enough for the list to be filled.
    std::optional<platform::paths::ScopedEnv> host, port;
    if (typed) {
      server->clear();
      QTest::keyClicks(server, QString::fromStdString(AuditTestDatabase::Server()));
    } else {
      ASSERT_EQ(server->text(), QStringLiteral("(Local)"));
      // libpq falls back to PGHOST and PGPORT when a connection names no host or port, which leads
      // "(Local)" to the test cluster.
      host.emplace("PGHOST", cluster.host);
      port.emplace("PGPORT", cluster.port);
    }
    auto* combo = C<CTTComboBox>(1076);
    // The style is asked where it draws the arrow, so the click lands there under whichever style
    // is active. The option must say editable: in an editable combo box a click beside the arrow
    // goes to the text field and opens no list.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
    QTest::mouseClick(combo, Qt::LeftButton, {}, arrow.center());
    EXPECT_TRUE(guitest::WaitUntil([&] { return combo->view()->isVisible(); }, 5000));
    EXPECT_NE(combo->findText(QString::fromStdString(source_.name())), -1);
    dialogtest::Screenshot(dialog_.get(), typed ? "archive_data_database_list" : "archive_data_database_list_local");
    combo->hidePopup();
    // The second case is the last one and needs no fresh dialog after it.
    if (!typed) break;
    // The next case starts from a dialog as it opens.
    dialog_ = std::make_unique<CArchiveDataDlg>();
    dialog_->open();
    ASSERT_TRUE(guitest::WaitUntil([&] { return dialog_->isVisible(); }));
  }
}

// An archive schedule named like one of the system's settings files, in any
// spelling, or like a report schedule is refused before anything is made;
// every system file keeps its bytes.
TEST_F(ArchiveDataTest, ReservedNamesAndAReportScheduleNameAreRefused) {
  VARNEL_REQUIRE_RUN_AS();
  ArchiveName archive;
  std::map<std::string, std::string> before;
  fs::create_directories(ReportSettingsFolder());
  // Creates the system files that are not there yet, with one entry each, so that the comparison
  // below has real contents to work on.
  for (const char* file : settings_folder::kSystemFiles) {
    const std::string path = platform::paths::Join(ReportSettingsFolder(), file);
    if (!fs::exists(path)) {
      CIniFile ini(path, false, 0600);
      ASSERT_TRUE(ini.IsOpen()) << file;
      ini.SetKeyValue("Kept", "Owner", file);
      ASSERT_TRUE(ini.Save().ok()) << file;
    }
  }
  {
    CIniFile reports(platform::paths::Join(ReportSettingsFolder(), settings_folder::kReportScheduleList), false);
    // Puts a report schedule called "Morning Report" in the list. The case "morning REPORT"
    // further down must collide with it despite the different capitals.
    reports.SetKeyValue("All Changes", "Morning Report", "All Changes");
    ASSERT_TRUE(reports.Save().ok());
  }
  // The bytes are taken after the report schedule was written, as that list may be among the files
  // compared; taken earlier, the test's own change would count as damage.
  for (const char* file : settings_folder::kSystemFiles) {
    const std::string path = platform::paths::Join(ReportSettingsFolder(), file);
    before[path] = FileText(path);
  }
  SetOlderThan("30", 0);
  ChooseArchive(archive.name());
  FillWeeklySchedule("placeholder");
  shell_.answerYes = true;
  struct Case {
    QString name;
    const char* message;
  };
  std::vector<Case> cases;
  // Five names in three spellings give 15 cases, such as DBSettingInfo, dbsettinginfo and
  // DBSETTINGINFO; the report schedule's name makes it 16.
  for (const char* reserved : {"DBSettingInfo", "VarnelZyrAuditDBInfo", "Qvrasettings", "DataArchive", "ScheduleReport"}) {
    const QString name = QString::fromLatin1(reserved);
    for (const QString& spelling : {name, name.toLower(), name.toUpper()}) cases.push_back({spelling, kMsgScheduleNameReserved});
  }
  cases.push_back({QStringLiteral("morning REPORT"), kMsgScheduleNameTaken});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    C<QComboBox>(1138)->setEditText(c.name);
    // Yes is held ready in case the dialog asks something. A single box with the refusal shows
    // that it did not get as far as a question.
    const auto shown = PressOk({MsgAnswer::kYes});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.toStdString(), c.message);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_FALSE(sch::JobStore().Exists(c.name.toStdString()));
    for (const auto& [path, bytes] : before) EXPECT_EQ(FileText(path), bytes) << path;
  }
  // shell_ would have agreed to creating the archive, so its absence shows that the name is
  // checked first.
  EXPECT_FALSE(archive.Exists());
}

// Replacing a schedule with a run-as account PAM refuses (an unknown one, or
// a wrong password) is stopped before anything is touched: the old job and
// both files stay as they were.
TEST_F(ArchiveDataTest, AFailedReplacementKeepsTheOldJobAndFiles) {
  // The account and its grants are complete, so the first save succeeds and the later refusals
  // come from the changed account name or password.
  VARNEL_REQUIRE_RUN_AS();
  ArchiveName archive;
  ASSERT_NO_FATAL_FAILURE(MakeArchiveForRunAs(archive));
  SetOlderThan("30", 0);
  ChooseArchive(archive.name());
  FillWeeklySchedule("Kept Archive");
  shell_.answerYes = true;
  ASSERT_EQ(PressOk().size(), 1u);
  const std::string jobPath = sch::JobStore().PathOf("Kept Archive");
  const std::string jobBefore = FileText(jobPath);
  const std::string ownBefore = FileText(ScheduleFilePath("Kept Archive"));
  const std::string listBefore = FileText(ArchiveListFilePath());
  // FileText gives an empty string for a missing file, and without this check the comparison below
  // could pass with no job at all.
  ASSERT_FALSE(jobBefore.empty());

  CArchiveDataDlg dialog;
  dialog.open();
  ASSERT_TRUE(guitest::WaitUntil([&] { return dialog.isVisible(); }));
  QTest::mouseClick(Control<QCheckBox>(&dialog, 1022), Qt::LeftButton, {}, QPoint(6, 5));  // shows the saved one
  // Does for this dialog what PressOk does for dialog_. Yes would let the replacement go ahead if
  // the dialog asked about saving.
  const auto tryOk = [&dialog] {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    QTest::mouseClick(dialog.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    EXPECT_TRUE(guitest::WaitUntil([&] { return !dialog.Busy(); }));
    return boxes.shown();
  };
  QTest::mouseClick(Control<QRadioButton>(&dialog, 1114), Qt::LeftButton, {}, QPoint(6, 5));  // now monthly
  Control<CCheckComboBox>(&dialog, 1121)->SetCheck(2, true);
  Control<QLineEdit>(&dialog, 1116)->setText("15");
  for (const char* account : {"varnel-no-such-account", kRunAs}) {
    SCOPED_TRACE(account);
    Control<QLineEdit>(&dialog, 1108)->setText(account);
    // The added "x" makes the password wrong for the real account; for the unknown one it makes no
    // difference.
    Control<QLineEdit>(&dialog, 1110)->setText(QString::fromStdString(account_.password() + "x"));
    const auto shown = tryOk();
    // The logon failure is the single box, so the refusal comes before the question about saving.
    // Both cases give the same text, which does not tell whether the account exists.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.toStdString(), kMsgLogonFailure);
    EXPECT_EQ(shown[0].icon, MsgIcon::kError);
    EXPECT_TRUE(dialog.isVisible());
    // Compared byte by byte, so even a rewrite that merely reordered or reformatted the job or one
    // of the two files would be noticed.
    EXPECT_EQ(FileText(jobPath), jobBefore);
    EXPECT_EQ(FileText(ScheduleFilePath("Kept Archive")), ownBefore);
    EXPECT_EQ(FileText(ArchiveListFilePath()), listBefore);
  }
}

}  // namespace
