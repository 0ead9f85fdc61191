// The report schedule dialog opened through the main frame's schedule
// command, over a private system root: each frequency's job trigger and both
// INI files, each refusal (nothing written), the replace question, a failed
// job that puts the files back, a re-save without grouping, an edited
// schedule loaded from older locale forms, and the address dialog. The
// run-as account is a throw-away local account checked through PAM, so the
// cases need root; it is given what a run needs (the group of the system
// root's files, a role in a report database of the private cluster), and the
// RunAsAccess cases take parts of it away again.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "common/SettingsFolderFiles.h"
#include "gui/CheckComboBox.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "platform/service/testing/ThrowawayAccount.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportDbSettings.h"
#include "reportconsole/data/ScheduleFiles.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/export/ReportScheduleController.h"
#include "reportconsole/export/gui/DlgEmailAddress.h"
#include "reportconsole/export/gui/DlgSchedular.h"
#include "reportconsole/export/tests/e2e/E2eSupport.h"
#include "reportconsole/export/gui/ScheduleDialogs.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

namespace fs = std::filesystem;
namespace sch = platform::scheduler;

constexpr const char* kAccountName = "varnel-schedtest";
constexpr const char* kReport = "All Changes";

template <typename T>
void OnNextDialog(std::function<void(T*)> act, int limitMs = 20000) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, act, limitMs] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if ((dialog == nullptr || !dialog->isVisible()) && (*waited += 10) < limitMs) return;
    timer->stop();
    timer->deleteLater();
    if (dialog != nullptr && dialog->isVisible()) act(dialog);
  });
  timer->start(10);
}

using e2etest::Ctl;

void Click(QWidget* dialog, int id) { QTest::mouseClick(Ctl<QAbstractButton>(dialog, id), Qt::LeftButton); }
void ClickOk(QWidget* dialog) { QTest::mouseClick(Ctl<QAbstractButton>(dialog, "IDOK"), Qt::LeftButton); }
void Cancel(QWidget* dialog) { QTest::mouseClick(Ctl<QAbstractButton>(dialog, "IDCANCEL"), Qt::LeftButton); }
void SetText(QWidget* dialog, int id, const std::string& text) {
  Ctl<QLineEdit>(dialog, id)->setText(QString::fromStdString(text));
}
void SetChecked(QWidget* dialog, int id, bool on) { Ctl<QCheckBox>(dialog, id)->setChecked(on); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Value(const std::string& path, const std::string& section, const std::string& key) {
  CIniFile file(path, true);
  const CIniFile::CIniSection* s = file.IsOpen() ? file.FindSection(section) : nullptr;
  return s ? s->GetKeyValue(key) : std::string("<missing>");
}

bool HasKey(const std::string& path, const std::string& section, const std::string& key) {
  CIniFile file(path, true);
  CIniFile::CIniSection* s = file.IsOpen() ? file.FindSection(section) : nullptr;
  if (s == nullptr) return false;
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  s->GetKeyList(keys);
  for (auto* k : keys) {
    if (k->GetName() == key) return true;
  }
  return false;
}

class ScheduleDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the run-as account is made with useradd and checked by PAM";
    VARNEL_REQUIRE_PG();
    guitest::App();
    const platform::Result made = account_.Create(kAccountName, "Varnel schedule tests");
    ASSERT_TRUE(made) << made.error();
    // The probe and the schema script lie in the programs' folder.
    UseProgramsFolder();
    audit_ = std::make_unique<reporttest::AuditTestDatabase>(reporttest::Schema::Current, "vrsd");
    ASSERT_TRUE(audit_->ok()) << audit_->error();
    std::string error;
    pgtest::AdminExecute(std::string("DROP ROLE IF EXISTS \"") + kAccountName + "\"", &error);
    GrantDatabaseRole();
    fs::create_directories(platform::paths::DbSettingFolder());
    const std::string settingsDb = platform::paths::DbSettingFolder() + "/FSDB.db";
    const platform::Result created = CreateSettingsDatabase(settingsDb);
    ASSERT_TRUE(created.ok()) << created.error();
    {
      // The frame opens the dialog only with a mail server to send through.
      CSettingDBManagement store;
      ASSERT_TRUE(store.OpenDatabase(settingsDb));
      ASSERT_TRUE(store.SaveEmailServerSettings("127.0.0.1", "25", 0, "", "", "reports@example.com", "Reports"));
    }
    WriteReportDbSettings();
    saveFolder_ = platform::paths::Join(root_.path(), "reports");
    fs::create_directories(saveFolder_);
    fs::create_directories(ReportSettingsFolder());
    GrantRunAccess();
    frame_ = std::make_unique<CMainFrame>(false);
    InstallReportScheduleDialog(*frame_, program_);
    ShowReport(kReport);
  }

  void TearDown() override {
    frame_.reset();
    if (audit_) {
      audit_.reset();
      std::string error;
      pgtest::AdminExecute(std::string("DROP ROLE IF EXISTS \"") + kAccountName + "\"", &error);
    }
  }

  // The report database as the run reaches it: Windows authentication,
  // which is the run-as account's own role over the socket.
  void WriteReportDbSettings() {
    fs::create_directories(ReportSettingsFolder());
    CIniFile ini(ReportDbSettingsFilePath(), false, 0600);
    ASSERT_TRUE(ini.IsOpen());
    ini.SetKeyValue(kReportDbSection, "REPORT Server Name", reporttest::AuditTestDatabase::Server());
    ini.SetKeyValue(kReportDbSection, "REPORT Database Name", audit_->name());
    ini.SetKeyValue(kReportDbSection, "REPORT Authentication", "0");
    ini.SetKeyValue(kReportDbSection, "REPORT Login Name", "Nill");
    ini.SetKeyValue(kReportDbSection, "REPORT Password", ScrambleStoredPassword(std::string("Nill")));
    ASSERT_TRUE(ini.Save().ok());
  }

  // The account's role in the report database, as README's "Scheduled
  // reports" grants it.
  void GrantDatabaseRole() {
    std::string error;
    const std::string role = std::string("\"") + kAccountName + "\"";
    ASSERT_TRUE(pgtest::AdminExecute("CREATE ROLE " + role + " LOGIN", &error)) << error;
    ASSERT_TRUE(audit_->Execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role));
  }

  // What README's "Scheduled reports" asks for, with the account's own
  // group: the files and folders a run reads and writes belong to it.
  void GrantRunAccess() {
    passwd* pw = ::getpwnam(kAccountName);
    ASSERT_NE(pw, nullptr);
    const gid_t group = pw->pw_gid;
    const std::pair<std::string, mode_t> grants[] = {
        {root_.path(), 0770},
        {ReportSettingsFolder(), 0750},
        {platform::paths::DbSettingFolder(), 0770},
        {platform::paths::DbSettingFolder() + "/FSDB.db", 0640},
        {saveFolder_, 0770},
    };
    for (const auto& [path, mode] : grants) {
      ASSERT_EQ(::chown(path.c_str(), 0, group), 0) << path;
      ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
  }

  void ShowReport(const std::string& title) {
    ST_REPORT_HEADER header;
    header.title = title;
    frame_->Logic().SetReportHeader(header);
  }

  std::string Account() const { return std::string(".\\") + kAccountName; }

  // A complete entry: name, run-as account, one address, the save folder.
  void FillGood(QWidget* dialog, const std::string& name) {
    SetText(dialog, 1034, name);
    SetText(dialog, 1108, Account());
    SetText(dialog, 1110, account_.password());
    SetText(dialog, 1109, "Nightly files");
    SetText(dialog, 1123, saveFolder_);
    AddAddress(dialog, "ann@example.com");
  }

  // Through "Add" and the address dialog.
  void AddAddress(QWidget* dialog, const std::string& address) {
    OnNextDialog<CDlgEmailAddress>([address](CDlgEmailAddress* d) {
      Ctl<QLineEdit>(d, 1055)->setText(QString::fromStdString("  " + address + " "));
      ClickOk(d);
      if (d->isVisible()) Cancel(d);
    });
    Click(dialog, 1113);
  }

  // Opens the dialog through the frame's command, lets `fill` act and then
  // presses OK; a dialog that stays open is cancelled. True when it ended
  // with OK.
  bool RunDialog(const std::function<void(CDlgSchedular*)>& fill, const std::string& scheduleName = "") {
    bool accepted = false, seen = false;
    OnNextDialog<CDlgSchedular>([&](CDlgSchedular* dialog) {
      seen = true;
      fill(dialog);
      ClickOk(dialog);
      accepted = !dialog->isVisible() && dialog->result() == QDialog::Accepted;
      if (dialog->isVisible()) Cancel(dialog);
    });
    frame_->Logic().OpenScheduleDialog(scheduleName);
    EXPECT_TRUE(seen);
    return accepted;
  }

  std::string ListPath() const { return ReportScheduleController::ScheduleListPath(); }

  bool JobOf(const std::string& name, sch::Job& job) const { return sch::JobStore().Read(name, job).ok(); }

  platform::paths::TestSysRoot root_;
  platform::service::testsupport::ThrowawayAccount account_;
  std::unique_ptr<reporttest::AuditTestDatabase> audit_;
  std::string program_ = "/usr/bin/true";
  std::string saveFolder_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(ScheduleDialogTest, FrequentlyEverySixHoursMakesTheJobAndBothFiles) {
  ScopedMessageBoxAnswers boxes;
  frame_->SetGroupColumnsHook([](std::vector<std::string>& out) {
    out = {"User Name", "File Server"};
    return true;
  });
  const bool ok = RunDialog([&](CDlgSchedular* dialog) {
    // The start state.
    EXPECT_EQ(Ctl<QLineEdit>(dialog, 1055)->text(), kReport);
    EXPECT_TRUE(Ctl<QLineEdit>(dialog, 1055)->isReadOnly());
    EXPECT_TRUE(Ctl<QRadioButton>(dialog, 1099)->isChecked());
    EXPECT_EQ(Ctl<QComboBox>(dialog, 1111)->currentText(), "Pdf");
    EXPECT_TRUE(Ctl<QCheckBox>(dialog, 1021)->isChecked());
    EXPECT_TRUE(Ctl<QCheckBox>(dialog, 1022)->isChecked());
    EXPECT_FALSE(Ctl<QWidget>(dialog, 1063)->isVisible());
    EXPECT_TRUE(Ctl<QWidget>(dialog, 1138)->isVisible());
    FillGood(dialog, "Every6");
    Ctl<QComboBox>(dialog, 1138)->setCurrentText("Every 6 hour");
    Ctl<QDateTimeEdit>(dialog, 1102)->setTime(QTime(13, 45, 0));
    guitest::SaveScreenshot(dialog, VARNEL_SCREENSHOT_DIR, "schedule-frequently");
  });
  ASSERT_TRUE(ok) << (boxes.shown().empty() ? "" : boxes.shown()[0].text.toStdString());
  EXPECT_TRUE(boxes.shown().empty());

  sch::Job job;
  ASSERT_TRUE(JobOf("Every6", job));
  EXPECT_EQ(job.program, program_);
  EXPECT_EQ(job.arguments, (std::vector<std::string>{"\\s", "\\Every6"}));
  EXPECT_EQ(job.workingDirectory, "/usr/bin/");
  EXPECT_EQ(job.account, Account());
  EXPECT_EQ(job.trigger.type, sch::TriggerType::Daily);
  EXPECT_EQ(job.trigger.minutesInterval, 360u);
  EXPECT_EQ(job.trigger.minutesDuration, 1440u);
  EXPECT_EQ(job.trigger.startHour, 13);
  EXPECT_EQ(job.trigger.startMinute, 45);
  const QDate today = QDate::currentDate();
  EXPECT_EQ(job.trigger.beginYear, today.year());
  EXPECT_EQ(job.trigger.beginDay, today.day());
  EXPECT_TRUE(job.nextRun.has_value());

  EXPECT_EQ(Value(ListPath(), kReport, "Every6"), kReport);
  const std::string file = ScheduleFilePath("Every6");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The account's, and readable by the group varnel-reports.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, ::getpwnam(kAccountName)->pw_uid);
  const struct {
    const char* key;
    std::string value;
  } kExpected[] = {
      {"Every Time", "Every 6 hour"},
      {"Time Span", "Every 6 hour"},
      {"Duration", "Last 30 Days"},
      {"Start Date", ""},
      {"Schedular Type", "Frequently"},
      {"Report Name", kReport},
      {"Schedular Exist", "0"},
      {"Email Address", "ann@example.com"},
      {"Subject", "Nightly files"},
      {"Report Format", "Pdf"},
      {"Is Data", "FALSE"},
      {"Account", Account()},
      {"Password", ""},
      {"SendMail", "TRUE"},
      {"SaveRep", "TRUE"},
      {"SavePath", saveFolder_},
      {"REPORT Server Name", reporttest::AuditTestDatabase::Server()},
      {"REPORT Database Name", audit_->name()},
      {"REPORT Authentication", "0"},
      {"REPORT Login Name", "Nill"},
      {"REPORT Password", ScrambleStoredPassword(std::string("Nill"))},
      {"ColCount", "2"},
      {"Col0", "User Name"},
      {"Col1", "File Server"},
  };
  for (const auto& e : kExpected) EXPECT_EQ(Value(file, "Every6", e.key), e.value) << e.key;
  EXPECT_EQ(Value(file, "Every6", "Start Time").substr(10), " 13:45:00");
  // The run-as password is nowhere on disk.
  EXPECT_EQ(ReadFile(file).find(account_.password()), std::string::npos);
  EXPECT_EQ(ReadFile(sch::JobStore().PathOf("Every6")).find(account_.password()), std::string::npos);

  // Saved again without grouping: the old columns go.
  frame_->SetGroupColumnsHook([](std::vector<std::string>& out) {
    out.clear();
    return true;
  });
  ScopedMessageBoxAnswers replace({MsgAnswer::kYes});
  ASSERT_TRUE(RunDialog([&](CDlgSchedular* dialog) { FillGood(dialog, "Every6"); }));
  ASSERT_EQ(replace.shown().size(), 1u);
  EXPECT_EQ(replace.shown()[0].text, kMsgReplaceSchedule);
  EXPECT_FALSE(HasKey(file, "Every6", "ColCount"));
  EXPECT_FALSE(HasKey(file, "Every6", "Col0"));
  EXPECT_FALSE(HasKey(file, "Every6", "Col1"));
}

TEST_F(ScheduleDialogTest, EachFrequencyGivesItsTriggerAndKeys) {
  struct Case {
    const char* name;
    std::function<void(CDlgSchedular*)> choose;
    std::function<void(const sch::Trigger&)> trigger;
    std::vector<std::pair<const char*, std::string>> keys;
  };
  const Case kCases[] = {
      {"Daily1",
       [](CDlgSchedular* d) {
         Click(d, 1100);
         EXPECT_TRUE(Ctl<QWidget>(d, 1063)->isVisible());
         EXPECT_EQ(Ctl<QComboBox>(d, 1139)->count(), 2);
         Ctl<QDateEdit>(d, 1063)->setDate(QDate(2031, 5, 6));
         Ctl<QComboBox>(d, 1139)->setCurrentText("Last Day");
         Ctl<QDateTimeEdit>(d, 1102)->setTime(QTime(6, 30, 0));
       },
       [](const sch::Trigger& t) {
         EXPECT_EQ(t.type, sch::TriggerType::Daily);
         EXPECT_EQ(t.daysInterval, 1);
         EXPECT_EQ(t.minutesInterval, 0u);
         EXPECT_EQ(t.beginYear, 2031);
         EXPECT_EQ(t.beginMonth, 5);
         EXPECT_EQ(t.beginDay, 6);
         EXPECT_EQ(t.startHour, 6);
         EXPECT_EQ(t.startMinute, 30);
       },
       {{"Schedular Type", "Daily"}, {"Start Date", "2031-05-06"}, {"Duration", "Last Day"},
        {"Time Span", "Last Day"}, {"Every Time", ""}, {"Weekdays", ""}}},
      {"Weekly1",
       [](CDlgSchedular* d) {
         Click(d, 1101);
         auto* days = Ctl<CCheckComboBox>(d, 1104);
         days->SetCheck(0, 1);  // Monday
         days->SetCheck(6, 1);  // Sunday
       },
       [](const sch::Trigger& t) {
         EXPECT_EQ(t.type, sch::TriggerType::Weekly);
         EXPECT_EQ(t.daysOfWeek, sch::kMonday | sch::kSunday);
         EXPECT_EQ(t.weeksInterval, 1);
       },
       {{"Schedular Type", "Weekly"}, {"Duration", "Last 7 Days"}, {"Time Span", "Last 7 Days"}, {"Start Date", ""}}},
      {"Monthly31",
       [](CDlgSchedular* d) {
         Click(d, 1114);
         Ctl<CCheckComboBox>(d, 1121)->CheckAll();
         SetText(d, 1116, "31");
       },
       [](const sch::Trigger& t) {
         EXPECT_EQ(t.type, sch::TriggerType::MonthlyDate);
         EXPECT_EQ(t.days, 0x40000000u);
         EXPECT_EQ(t.months, 0xFFF);
       },
       {{"Schedular Type", "Monthly"}, {"Schdualr Month Type", "Month Set Day"}, {"Month Set Day", "31"},
        {"Month Day Count", ""}, {"Duration", "Last 30 Days"}}},
      {"MonthlyLastSunday",
       [](CDlgSchedular* d) {
         Click(d, 1114);
         Click(d, 1118);
         EXPECT_FALSE(Ctl<QWidget>(d, 1116)->isEnabled());
         EXPECT_TRUE(Ctl<QWidget>(d, 1119)->isEnabled());
         Ctl<QComboBox>(d, 1119)->setCurrentText("Last");
         Ctl<QComboBox>(d, 1120)->setCurrentText("Sunday");
         Ctl<CCheckComboBox>(d, 1121)->SetCheck(0, 1);
         Ctl<CCheckComboBox>(d, 1121)->SetCheck(11, 1);
       },
       [](const sch::Trigger& t) {
         EXPECT_EQ(t.type, sch::TriggerType::MonthlyDow);
         EXPECT_EQ(t.whichWeek, 5);
         EXPECT_EQ(t.daysOfWeek, sch::kSunday);
         EXPECT_EQ(t.months, 0x801);
       },
       {{"Schdualr Month Type", "Month Day Count"}, {"Month Day Count", "Last"}, {"Month Weekday Name", "Sunday"},
        {"Month Set Day", ""}}},
      {"Once1",
       [](CDlgSchedular* d) {
         Click(d, 1098);
         EXPECT_TRUE(Ctl<QWidget>(d, 1141)->isVisible());
         EXPECT_FALSE(Ctl<QWidget>(d, 1139)->isVisible());
         Ctl<QDateEdit>(d, 1063)->setDate(QDate(2032, 1, 2));
         Ctl<QDateTimeEdit>(d, 1102)->setTime(QTime(23, 15, 0));
         Ctl<QDateEdit>(d, 1141)->setDate(QDate(2024, 3, 1));
         Ctl<QDateTimeEdit>(d, 1142)->setTime(QTime(8, 0, 0));
         Ctl<QDateEdit>(d, 1145)->setDate(QDate(2024, 3, 2));
         Ctl<QDateTimeEdit>(d, 1146)->setTime(QTime(17, 30, 5));
       },
       [](const sch::Trigger& t) {
         EXPECT_EQ(t.type, sch::TriggerType::Once);
         EXPECT_EQ(t.beginYear, 2032);
         EXPECT_EQ(t.beginDay, 2);
         EXPECT_EQ(t.startHour, 23);
         EXPECT_EQ(t.startMinute, 15);
         EXPECT_EQ(t.minutesInterval, 0u);
       },
       {{"Schedular Type", "One Time"}, {"Start Date", "2032-01-02"}, {"FromDate", "2024-03-01"},
        {"ToDate", "2024-03-02"}, {"FromTime", "08:00:00"}, {"ToTime", "17:30:05"},
        {"Time Span", "Friday, Mar 1, 2024 8:00:00 AM to Saturday, Mar 2, 2024 5:30:05 PM"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedMessageBoxAnswers boxes;
    ASSERT_TRUE(RunDialog([&](CDlgSchedular* d) {
      FillGood(d, c.name);
      c.choose(d);
      guitest::SaveScreenshot(d, VARNEL_SCREENSHOT_DIR, QString("schedule-") + c.name);
    })) << (boxes.shown().empty() ? "" : boxes.shown()[0].text.toStdString());
    sch::Job job;
    ASSERT_TRUE(JobOf(c.name, job));
    c.trigger(job.trigger);
    for (const auto& [key, value] : c.keys) EXPECT_EQ(Value(ScheduleFilePath(c.name), c.name, key), value) << key;
    EXPECT_EQ(Value(ListPath(), kReport, c.name), kReport);
  }
}

TEST_F(ScheduleDialogTest, EachRefusalKeepsTheDialogOpenAndWritesNothing) {
  const std::string aFile = platform::paths::Join(saveFolder_, "plain.txt");
  std::ofstream(aFile) << "x";
  struct Case {
    const char* expected;
    std::function<void(CDlgSchedular*)> spoil;
  };
  const Case kCases[] = {
      {"Please enter schedule name.", [](CDlgSchedular* d) { SetText(d, 1034, "   "); }},
      {"Please enter valid schedule name.", [](CDlgSchedular* d) { SetText(d, 1034, "a/b"); }},
      {"Please enter valid schedule name.", [](CDlgSchedular* d) { SetText(d, 1034, "[x]"); }},
      {"Please select options.",
       [](CDlgSchedular* d) {
         SetChecked(d, 1021, false);
         SetChecked(d, 1022, false);
       }},
      {"Please enter user name.", [](CDlgSchedular* d) { SetText(d, 1108, "  "); }},
      {kMsgRunAsFormat, [](CDlgSchedular* d) { SetText(d, 1108, "varnel-schedtest@example.com"); }},
      {"Please enter domain or workgroup name with user name.",
       [](CDlgSchedular* d) { SetText(d, 1108, " \\varnel-schedtest"); }},
      {"Logon failure - unknown user name or bad password.", [](CDlgSchedular* d) { SetText(d, 1110, "wrong"); }},
      {"Logon failure - unknown user name or bad password.",
       [](CDlgSchedular* d) { SetText(d, 1108, ".\\varnel-nosuchuser"); }},
      {"Please enter email address.", [](CDlgSchedular* d) { Ctl<QTreeWidget>(d, 1112)->clear(); }},
      {kMsgPathNotExist, [](CDlgSchedular* d) { SetText(d, 1123, ""); }},
      {kMsgPathNotExist, [](CDlgSchedular* d) { SetText(d, 1123, "/nonexistent/folder"); }},
      {kMsgPathNotFound, [&](CDlgSchedular* d) { SetText(d, 1123, aFile); }},
      {"Please select days.", [](CDlgSchedular* d) { Click(d, 1101); }},
      {"Please select months.", [](CDlgSchedular* d) { Click(d, 1114); }},
      {kMsgScheduleDay,
       [](CDlgSchedular* d) {
         Click(d, 1114);
         Ctl<CCheckComboBox>(d, 1121)->SetCheck(2, 1);
         SetText(d, 1116, "32");
       }},
      {kMsgScheduleDay,
       [](CDlgSchedular* d) {
         Click(d, 1114);
         Ctl<CCheckComboBox>(d, 1121)->SetCheck(2, 1);
         SetText(d, 1116, "0");
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    ScopedMessageBoxAnswers boxes;
    bool stayedOpen = false;
    RunDialog([&](CDlgSchedular* d) {
      FillGood(d, "Refused");
      c.spoil(d);
      ClickOk(d);
      stayedOpen = d->isVisible();
      // The input stays.
      EXPECT_EQ(Ctl<QLineEdit>(d, 1109)->text(), "Nightly files");
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown()[0].text.toStdString(), c.expected);
    EXPECT_FALSE(fs::exists(ListPath()));
    EXPECT_FALSE(fs::exists(ScheduleFilePath("Refused")));
    sch::Job job;
    EXPECT_FALSE(JobOf("Refused", job));
  }
}

TEST_F(ScheduleDialogTest, WrongPasswordCreatesNothingAndMissingDatabaseSettingsAreNamed) {
  {
    ScopedMessageBoxAnswers boxes;
    EXPECT_FALSE(RunDialog([&](CDlgSchedular* d) {
      FillGood(d, "Wrong");
      SetText(d, 1110, account_.password() + "x");
    }));
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown()[0].text, "Logon failure - unknown user name or bad password.");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  }
  // Without the report database settings the run could not connect.
  fs::remove(ReportDbSettingsFilePath());
  {
    ScopedMessageBoxAnswers boxes;
    EXPECT_FALSE(RunDialog([&](CDlgSchedular* d) { FillGood(d, "NoDb"); }));
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text, "Please configure database.");
  }
  std::vector<sch::Job> jobs;
  ASSERT_TRUE(sch::JobStore().List(jobs).ok());
  EXPECT_TRUE(jobs.empty());
  EXPECT_FALSE(fs::exists(ListPath()));
  EXPECT_FALSE(fs::exists(ScheduleFilePath("Wrong")));
  EXPECT_FALSE(fs::exists(ScheduleFilePath("NoDb")));
}

// An account that logs on but could not do the run is refused with what it
// lacks and how to grant it; nothing is made.
TEST_F(ScheduleDialogTest, RunAsAccessLackingIsNamedAndCreatesNothing) {
  const std::string root = root_.path();
  const std::string settingsDb = platform::paths::DbSettingFolder() + "/FSDB.db";
  const std::string role = std::string("\"") + kAccountName + "\"";
  struct Case {
    const char* what;
    std::function<void()> take;
    std::vector<std::string> named;  // in the message
  };
  const Case cases[] = {
      {"settings database unreadable", [&] { ::chmod(settingsDb.c_str(), 0600); },
       {"- it cannot read " + settingsDb + " (Permission denied).", "varnel-reports", "chmod g+r"}},
      {"report log folder not writable", [&] { ::chmod(root.c_str(), 0750); },
       {"- it cannot create files in " + root + " (Permission denied).", "varnel-reports"}},
      {"report log not writable",
       [&] { std::ofstream(root + "/ZyrRepLog.txt") << "earlier\n"; },
       {"- it cannot write " + root + "/ZyrRepLog.txt (Permission denied)."}},
      {"save folder not writable", [&] { ::chmod(saveFolder_.c_str(), 0750); },
       {"- it cannot create files in " + saveFolder_ + " (Permission denied)."}},
      {"no database role",
       [&] {
         std::string error;
         ASSERT_TRUE(audit_->Execute("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM " + role));
         ASSERT_TRUE(pgtest::AdminExecute("DROP ROLE " + role, &error)) << error;
       },
       {"- it cannot log on to the report database " + audit_->name() + " on " +
            reporttest::AuditTestDatabase::Server(),
        "    \\c \"" + audit_->name() + "\"\n    CREATE ROLE " + role + " LOGIN;\n    GRANT CONNECT ON DATABASE \"" +
            audit_->name() + "\" TO " + role + ";\n    GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role + ";\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.take();
    ScopedMessageBoxAnswers boxes;
    bool stayedOpen = false;
    RunDialog([&](CDlgSchedular* d) {
      FillGood(d, "Lacking");
      ClickOk(d);
      stayedOpen = d->isVisible();
      if (std::string(c.what) == "no database role") {
        guitest::SaveScreenshot(d, VARNEL_SCREENSHOT_DIR, "schedule-runas-access");
      }
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(boxes.shown().empty());
    const std::string text = boxes.shown()[0].text.toStdString();
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
    EXPECT_EQ(text.rfind(std::string("The account ") + Account() + " cannot run this schedule:\n", 0), 0u) << text;
    for (const std::string& part : c.named) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_FALSE(fs::exists(ListPath()));
    EXPECT_FALSE(fs::exists(ScheduleFilePath("Lacking")));
    sch::Job job;
    EXPECT_FALSE(JobOf("Lacking", job));
    // Given back, the same entries make the schedule.
    fs::remove(root + "/ZyrRepLog.txt");
    std::string error;
    if (pgtest::AdminExecute("CREATE ROLE " + role + " LOGIN", &error)) {
      ASSERT_TRUE(audit_->Execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role));
    }
    GrantRunAccess();
  }
  ScopedMessageBoxAnswers boxes;
  EXPECT_TRUE(RunDialog([&](CDlgSchedular* d) { FillGood(d, "Lacking"); }))
      << (boxes.shown().empty() ? "" : boxes.shown()[0].text.toStdString());
  sch::Job job;
  EXPECT_TRUE(JobOf("Lacking", job));
}

TEST_F(ScheduleDialogTest, ReplaceQuestionAndAFailedJobLeaveTheOldScheduleWhole) {
  {
    ScopedMessageBoxAnswers boxes;
    ASSERT_TRUE(RunDialog([&](CDlgSchedular* d) {
      FillGood(d, "Shared");
      Click(d, 1100);
    }));
  }
  const std::string file = ScheduleFilePath("Shared");
  const std::string listBefore = ReadFile(ListPath());
  const std::string fileBefore = ReadFile(file);
  const std::string jobBefore = ReadFile(sch::JobStore().PathOf("Shared"));

  // No: nothing changes.
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kNo});
    EXPECT_FALSE(RunDialog([&](CDlgSchedular* d) {
      FillGood(d, "Shared");
      Click(d, 1101);
      Ctl<CCheckComboBox>(d, 1104)->SetCheck(2, 1);
    }));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kMsgReplaceSchedule);
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::kYesNo);
  }
  EXPECT_EQ(ReadFile(ListPath()), listBefore);
  EXPECT_EQ(ReadFile(file), fileBefore);
  EXPECT_EQ(ReadFile(sch::JobStore().PathOf("Shared")), jobBefore);

  // Yes, but the job is refused (the program is no absolute path): the
  // files and the old job come back.
  frame_ = std::make_unique<CMainFrame>(false);
  InstallReportScheduleDialog(*frame_, "relative/ReportConsole");
  ShowReport("Other Report");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    EXPECT_FALSE(RunDialog([&](CDlgSchedular* d) {
      FillGood(d, "Shared");
      Click(d, 1101);
      Ctl<CCheckComboBox>(d, 1104)->SetCheck(2, 1);
    }));
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, kMsgReplaceSchedule);
  }
  EXPECT_EQ(ReadFile(ListPath()), listBefore);
  EXPECT_EQ(ReadFile(file), fileBefore);
  sch::Job job;
  ASSERT_TRUE(JobOf("Shared", job));
  EXPECT_EQ(job.trigger.type, sch::TriggerType::Daily);
  EXPECT_EQ(job.program, program_);

  // Another spelling of the name would be a second file and job beside the
  // first: refused, nothing changes.
  frame_ = std::make_unique<CMainFrame>(false);
  InstallReportScheduleDialog(*frame_, program_);
  ShowReport("Other Report");
  {
    ScopedMessageBoxAnswers boxes;
    EXPECT_FALSE(RunDialog([&](CDlgSchedular* d) { FillGood(d, "SHARED"); }));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kMsgScheduleNameTaken);
  }
  EXPECT_EQ(ReadFile(ListPath()), listBefore);
  EXPECT_FALSE(JobOf("SHARED", job));

  // Yes for another report: the name moves to that report's section.
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    EXPECT_TRUE(RunDialog([&](CDlgSchedular* d) {
      FillGood(d, "Shared");
      Click(d, 1101);
      Ctl<CCheckComboBox>(d, 1104)->SetCheck(2, 1);
    }));
  }
  EXPECT_FALSE(HasKey(ListPath(), kReport, "Shared"));
  EXPECT_EQ(Value(ListPath(), "Other Report", "Shared"), "Other Report");
  ASSERT_TRUE(JobOf("Shared", job));
  EXPECT_EQ(job.trigger.type, sch::TriggerType::Weekly);
  EXPECT_EQ(job.trigger.daysOfWeek, sch::kWednesday);
}

// A job file that no longer reads as a job is still the old schedule's: it
// is asked about, and a failed replacement puts its very bytes back.
TEST_F(ScheduleDialogTest, AFailedReplacementOfAnUnreadableJobPutsItsBytesBack) {
  {
    ScopedMessageBoxAnswers boxes;
    ASSERT_TRUE(RunDialog([&](CDlgSchedular* d) { FillGood(d, "Damaged"); }));
  }
  const std::string jobPath = sch::JobStore().PathOf("Damaged");
  const std::string damaged = "not a job\n\x01\x02";
  {
    std::ofstream out(jobPath, std::ios::binary | std::ios::trunc);
    out << damaged;
  }
  sch::Job job;
  ASSERT_FALSE(JobOf("Damaged", job));
  const std::string listBefore = ReadFile(ListPath());
  const std::string fileBefore = ReadFile(ScheduleFilePath("Damaged"));

  frame_ = std::make_unique<CMainFrame>(false);
  InstallReportScheduleDialog(*frame_, "relative/ReportConsole");
  ShowReport(kReport);
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    EXPECT_FALSE(RunDialog([&](CDlgSchedular* d) {
      FillGood(d, "Damaged");
      Click(d, 1100);
    }));
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, kMsgReplaceSchedule);
  }
  EXPECT_EQ(ReadFile(jobPath), damaged);
  EXPECT_EQ(ReadFile(ListPath()), listBefore);
  EXPECT_EQ(ReadFile(ScheduleFilePath("Damaged")), fileBefore);
}

// Names whose file would be one the system keeps in the settings folder, in
// any spelling, are refused before anything is written; so is an archive
// schedule's name. Every system file keeps its bytes.
TEST_F(ScheduleDialogTest, ReservedNamesAndAnArchiveScheduleNameAreRefused) {
  // Opening the dialog refreshes the mail settings copy: open it once first.
  OnNextDialog<CDlgSchedular>([](CDlgSchedular* d) { Cancel(d); });
  frame_->Logic().OpenScheduleDialog("");
  std::map<std::string, std::string> before;
  for (const char* file : settings_folder::kSystemFiles) {
    const std::string path = platform::paths::Join(ReportSettingsFolder(), file);
    if (!fs::exists(path)) {
      CIniFile ini(path, false, 0600);
      ASSERT_TRUE(ini.IsOpen()) << file;
      ini.SetKeyValue("Kept", "Owner", file);
      ASSERT_TRUE(ini.Save().ok()) << file;
    }
    before[path] = ReadFile(path);
  }
  {
    CIniFile archives(ArchiveListFilePath(), false, 0600);
    archives.SetKeyValue("Nightly Archive", "REPORT Server Name", "/tmp/pg:5432");
    ASSERT_TRUE(archives.Save().ok());
    before[ArchiveListFilePath()] = ReadFile(ArchiveListFilePath());
  }
  const auto spellings = [](const std::string& name) {
    QString q = QString::fromStdString(name);
    return std::vector<std::string>{name, q.toLower().toStdString(), q.toUpper().toStdString()};
  };
  struct Case {
    std::string name;
    const char* message;
  };
  std::vector<Case> cases;
  for (const char* reserved : {"DBSettingInfo", "VarnelZyrAuditDBInfo", "Qvrasettings", "DataArchive", "ScheduleReport"})
    for (const std::string& spelling : spellings(reserved)) cases.push_back({spelling, kMsgScheduleNameReserved});
  for (const std::string& spelling : spellings("Nightly Archive")) cases.push_back({spelling, kMsgScheduleNameTaken});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    EXPECT_FALSE(RunDialog([&](CDlgSchedular* d) { FillGood(d, c.name); }));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, c.message);
    sch::Job job;
    EXPECT_FALSE(JobOf(c.name, job));
    for (const auto& [path, bytes] : before) EXPECT_EQ(ReadFile(path), bytes) << path;
  }
  std::vector<sch::Job> jobs;
  ASSERT_TRUE(sch::JobStore().List(jobs).ok());
  EXPECT_TRUE(jobs.empty());
}

TEST_F(ScheduleDialogTest, AStoredScheduleInOlderLocaleFormsLoadsForEditing) {
  fs::create_directories(ReportSettingsFolder());
  {
    CIniFile ini(ScheduleFilePath("Legacy"), false, 0600);
    ASSERT_TRUE(ini.IsOpen());
    const std::pair<const char*, const char*> kKeys[] = {
        {"Schedular Type", "One Time"},  {"Start Time", "3/4/2030 9:05:00 PM"},
        {"Start Date", "3/4/2030"},      {"FromDate", "1/2/2024"},
        {"ToDate", "1/3/2024"},          {"FromTime", "1/2/2024 7:00:00 AM"},
        {"ToTime", "6:30:15 PM"},        {"Email Address", "a@x.org,b@y.org"},
        {"Subject", "Old one"},          {"Report Format", "Html"},
        {"Account", ".\\varnel-schedtest"}, {"Password", "stale"},
        {"SendMail", "TRUE"},            {"SaveRep", "FALSE"},
        {"SavePath", "/srv/old"},
    };
    for (const auto& [k, v] : kKeys) ini.SetKeyValue("Legacy", k, v);
    ASSERT_TRUE(ini.Save().ok());
  }
  bool seen = false;
  OnNextDialog<CDlgSchedular>([&](CDlgSchedular* d) {
    seen = true;
    EXPECT_EQ(Ctl<QLineEdit>(d, 1034)->text(), "Legacy");
    EXPECT_TRUE(Ctl<QRadioButton>(d, 1098)->isChecked());
    EXPECT_FALSE(Ctl<QRadioButton>(d, 1099)->isChecked());
    EXPECT_EQ(Ctl<QDateTimeEdit>(d, 1102)->time(), QTime(21, 5, 0));
    EXPECT_EQ(Ctl<QDateEdit>(d, 1063)->date(), QDate(2030, 3, 4));
    EXPECT_EQ(Ctl<QDateEdit>(d, 1141)->date(), QDate(2024, 1, 2));
    EXPECT_EQ(Ctl<QDateEdit>(d, 1145)->date(), QDate(2024, 1, 3));
    EXPECT_EQ(Ctl<QDateTimeEdit>(d, 1142)->time(), QTime(7, 0, 0));
    EXPECT_EQ(Ctl<QDateTimeEdit>(d, 1146)->time(), QTime(18, 30, 15));
    auto* list = Ctl<QTreeWidget>(d, 1112);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "a@x.org");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "b@y.org");
    EXPECT_EQ(Ctl<QComboBox>(d, 1111)->currentText(), "Html");
    EXPECT_EQ(Ctl<QLineEdit>(d, 1108)->text(), ".\\varnel-schedtest");
    // The password is asked again.
    EXPECT_TRUE(Ctl<QLineEdit>(d, 1110)->text().isEmpty());
    EXPECT_FALSE(Ctl<QCheckBox>(d, 1022)->isChecked());
    EXPECT_FALSE(Ctl<QWidget>(d, 1123)->isEnabled());
    EXPECT_EQ(Ctl<QLineEdit>(d, 1123)->text(), "/srv/old");
    guitest::SaveScreenshot(d, VARNEL_SCREENSHOT_DIR, "schedule-edit");
    Cancel(d);
  });
  frame_->Logic().OpenScheduleDialog("Legacy");
  EXPECT_TRUE(seen);
}

TEST_F(ScheduleDialogTest, AddressDialogRefusesBadAddressesAndTheListKeepsEachOnce) {
  bool seen = false;
  OnNextDialog<CDlgSchedular>([&](CDlgSchedular* d) {
    seen = true;
    ScopedMessageBoxAnswers boxes;
    OnNextDialog<CDlgEmailAddress>([&](CDlgEmailAddress* e) {
      EXPECT_EQ(e->windowTitle(), "Enter Email Address");
      for (const char* bad : {"", "ann@@x.org", "ann@x"}) {
        Ctl<QLineEdit>(e, 1055)->setText(bad);
        ClickOk(e);
        EXPECT_TRUE(e->isVisible()) << bad;
      }
      guitest::SaveScreenshot(e, VARNEL_SCREENSHOT_DIR, "email-address");
      Ctl<QLineEdit>(e, 1055)->setText(" Ann@X.org ");
      ClickOk(e);
      EXPECT_FALSE(e->isVisible());
    });
    Click(d, 1113);
    ASSERT_EQ(boxes.shown().size(), 3u);
    for (const auto& shown : boxes.shown()) {
      EXPECT_EQ(shown.text, "Please enter valid email address.");
      EXPECT_EQ(shown.caption, "Enter Email Address");
    }
    AddAddress(d, "ann@x.org");  // the same address in other case
    AddAddress(d, "bob@x.org");
    auto* list = Ctl<QTreeWidget>(d, 1112);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Ann@X.org");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "bob@x.org");
    list->setCurrentItem(list->topLevelItem(0));
    Click(d, 1025);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "bob@x.org");
    // "Email Report" off disables the list and its buttons.
    SetChecked(d, 1021, false);
    EXPECT_FALSE(Ctl<QWidget>(d, 1113)->isEnabled());
    EXPECT_FALSE(list->isEnabled());
    Cancel(d);
  });
  frame_->Logic().OpenScheduleDialog("");
  EXPECT_TRUE(seen);
}

}  // namespace
