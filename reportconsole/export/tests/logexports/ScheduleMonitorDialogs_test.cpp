// The schedule monitor, the delete schedule dialog and the log exports in
// the real main window, offscreen, opened through the frame's commands over
// a real SQLite activity log, a real job store and real INI files.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/DbSQLite.h"
#include "common/IniFile.h"
#include "gui/CheckListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "platform/scheduler/ZoneClock.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ScheduledJobLists.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/RunningJobProgram.h"
#include "reportconsole/data/tests/StandInReportShell.h"
#include "reportconsole/export/LogExports.h"
#include "reportconsole/export/ScheduleDeletion.h"
#include "reportconsole/export/gui/DeleteScheduleDlg.h"
#include "reportconsole/export/gui/RepMonDlg.h"
#include "reportconsole/export/gui/ScheduleMonitorDialogs.h"
#include "reportconsole/export/tests/htmlrtf/Readers.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/views/gui/ReportExportDispatch.h"

namespace {

namespace fs = std::filesystem;
namespace sch = platform::scheduler;
using Strings = std::vector<std::string>;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScheduleMonitorDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    UseProgramsFolder();
    zone_ = sch::ZoneClock::Local();
    fs::create_directories(ReportSettingsFolder());
    fs::create_directories(platform::paths::DbSettingFolder());
    frame_ = std::make_unique<CMainFrame>(false);
    InstallScheduleMonitorDialogs(*frame_);
    frame_->resize(1000, 700);
    frame_->show();
    ASSERT_TRUE(guitest::WaitUntil([&] { return frame_->isVisible(); }));
  }
  void TearDown() override {
    ReportLogExportHook() = nullptr;
    CRepMonDlg::SavePathPromptHook() = nullptr;
    frame_.reset();
  }

  void WriteScheduleLog(const std::vector<Strings>& sent) {
    CDbSQLite db;
    ASSERT_TRUE(db.Open(ActivityLogDatabaseFile()));
    ASSERT_TRUE(db.ExecuteDirect(
        "CREATE TABLE IF NOT EXISTS ScheduleLogs (Report_Name TEXT, Schedule_Name TEXT, Sent_Time TEXT, "
        "Extra_Info TEXT)"));
    for (const Strings& row : sent) {
      std::unique_ptr<CSqlStatement> st = db.Statement("INSERT INTO ScheduleLogs VALUES (?, ?, ?, ?)");
      for (int i = 0; i < 4; ++i) st->BindText(i, row[static_cast<size_t>(i)]);
      ASSERT_TRUE(st->Execute());
    }
  }
  void AddJob(const std::string& name, Strings arguments, std::optional<std::int64_t> next) {
    sch::Job job;
    job.name = name;
    job.program = "/opt/varnel/ReportConsole";
    job.arguments = std::move(arguments);
    job.trigger.type = sch::TriggerType::Once;
    job.trigger.beginYear = 2030;
    job.trigger.beginMonth = 1;
    job.trigger.beginDay = 1;
    sch::JobStore store;
    ASSERT_TRUE(store.Create(job, std::time(nullptr), *zone_)) << name;
    ASSERT_TRUE(store.Update(name, [&](sch::Job& j) {
      j.nextRun = next;
      return true;
    }));
  }
  bool HasJob(const std::string& name) {
    std::vector<sch::Job> jobs;
    sch::JobStore().List(jobs);
    for (const sch::Job& j : jobs) {
      if (j.name == name) return true;
    }
    return false;
  }
  void WriteIni(const std::string& path, const std::string& section,
                const std::vector<std::pair<std::string, std::string>>& keys) {
    CIniFile ini(path, false);
    ASSERT_TRUE(ini.IsOpen()) << path;
    CIniFile::CIniSection* s = ini.GetOrAddSection(section);
    for (const auto& [key, value] : keys) s->SetKeyValue(key, value);
    ASSERT_TRUE(ini.Save());
  }
  Strings KeysOf(const std::string& section) {
    Strings out;
    CIniFile ini(ScheduleListPath(), true);
    if (CIniFile::CIniSection* s = ini.FindSection(section)) {
      std::vector<CIniFile::CIniSection::CIniKey*> keys;
      s->GetKeyList(keys);
      for (auto* k : keys) out.push_back(k->GetName());
    }
    return out;
  }
  static std::string ScheduleListPath() { return ReportSettingsFolder() + "/" + kScheduleListFileName; }

  // A report schedule as the schedule dialog leaves it: key, own file, job.
  void AddSchedule(const std::string& section, const std::string& name, std::optional<std::int64_t> next) {
    WriteIni(ScheduleListPath(), section, {{name, ""}});
    WriteIni(ScheduleFilePath(name), name, {{"Report Name", section}});
    AddJob(name, {"\\s", "\\" + name}, next);
  }

  static void Click(QWidget* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  platform::paths::TestSysRoot root_;
  StandInReportShell shell_;
  std::unique_ptr<sch::ZoneClock> zone_;
  std::unique_ptr<CMainFrame> frame_;
};

std::vector<Strings> GridRows(QTreeWidget* grid) {
  std::vector<Strings> rows;
  for (int g = 0; g < grid->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = grid->topLevelItem(g);
    rows.push_back({group->text(0).toStdString()});
    for (int r = 0; r < group->childCount(); ++r) {
      Strings row;
      for (int c = 0; c < 3; ++c) row.push_back(group->child(r)->text(c).toStdString());
      rows.push_back(row);
    }
  }
  return rows;
}

TEST_F(ScheduleMonitorDialogsTest, MonitorListsTodaysSentAndDueReportsAndSavesThePage) {
  std::int64_t now = std::time(nullptr);
  sch::CivilTime civil = zone_->ToCivil(now);
  const std::int64_t left = 86400 - (civil.hour * 3600 + civil.minute * 60 + civil.second);
  if (left < 180) {
    std::this_thread::sleep_for(std::chrono::seconds(left + 1));
    now = std::time(nullptr);
  }
  const std::string today = FormatJobDate(now, *zone_);
  WriteScheduleLog({{"All Changes", "Daily1", today + " 07:30:00 AM", ""},
                    {"All Changes", "Yesterday1", "01/02/2020 07:30:00 AM", ""},
                    {"File <b>Read</b>", "Night", today + " 11:59:00 PM", ""}});
  WriteIni(ScheduleListPath(), "Successful Read by User", {{"Later1", ""}, {"Tomorrow1", ""}, {"Never1", ""}});
  AddJob("Later1", {"\\s", "\\Later1"}, now + 90);
  AddJob("Tomorrow1", {"\\s", "\\Tomorrow1"}, now + 2 * 86400);
  AddJob("Never1", {"\\s", "\\Never1"}, std::nullopt);
  AddJob("Archive1", {"\\a", "\\Archive1"}, now + 60);
  const std::string dueTime = FormatJobTime(now + 90, *zone_);

  const std::string folder = root_.path() + "/saved";
  fs::create_directories(folder);
  std::vector<Strings> shownRows;
  ScopedMessageBoxAnswers boxes;
  guitest::OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<CRepMonDlg*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Daily Report Monitoring");
    shownRows = GridRows(dialog->Grid());
    guitest::SaveScreenshot(dialog, QStringLiteral(VARNEL_SCREENSHOT_DIR), QStringLiteral("report-monitor"));
    // Save: an upper-case extension is the page too; other kinds write nothing.
    for (const char* name : {"/monitor.HTML", "/monitor.txt", "/monitor.csv"}) {
      const QString path = QString::fromStdString(folder + name);
      CRepMonDlg::SavePathPromptHook() = [path](QWidget*) { return path; };
      Click(dialog, "id1146");
    }
    Click(dialog, "IDOK");
  });
  frame_->Logic().OnReportMonitor();

  EXPECT_EQ(shownRows, (std::vector<Strings>{{"Reports sent today"},
                                             {"All Changes", "Daily1", today + " 07:30:00 AM"},
                                             {"File <b>Read</b>", "Night", today + " 11:59:00 PM"},
                                             {"Reports to be sent today"},
                                             {"Successful Read by User", "Later1", dueTime}}));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Report saved successfully.");
  EXPECT_FALSE(fs::exists(folder + "/monitor.txt"));
  EXPECT_FALSE(fs::exists(folder + "/monitor.csv"));
  const std::string page = ReadFile(folder + "/monitor.HTML");
  ASSERT_FALSE(page.empty());
  EXPECT_LT(page.find("</table>"), page.find("</html>"));
  std::string tree, errors, reason;
  if (!htmlrtf_test::XmllintHtml(folder + "/monitor.HTML", tree, errors, reason)) GTEST_SKIP() << reason;
  std::string ignored;
  EXPECT_EQ(htmlrtf_test::RunCommand("xmllint --html --noout '" + folder + "/monitor.HTML' 2>/dev/null", ignored), 0);
  const size_t bodyEnd = tree.find("</body>");
  ASSERT_NE(bodyEnd, std::string::npos);
  for (const char* text : {"Reports sent today", "Reports to be sent today", "Daily1", "Later1", "Report Name"}) {
    EXPECT_LT(tree.find(text), bodyEnd) << text;
  }
  // Markup in a report name is text, not a tag.
  EXPECT_NE(tree.find("File &lt;b&gt;Read&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(tree.find("Yesterday1"), std::string::npos);
  EXPECT_EQ(tree.find("Tomorrow1"), std::string::npos);
}

TEST_F(ScheduleMonitorDialogsTest, MonitorWithoutLogOrJobsIsEmptyAndSavesTheHeaderOnly) {
  const std::string path = root_.path() + "/empty.html";
  ScopedMessageBoxAnswers boxes;
  guitest::OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<CRepMonDlg*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Grid()->topLevelItemCount(), 0);
    CRepMonDlg::SavePathPromptHook() = [&](QWidget*) { return QString::fromStdString(path); };
    Click(dialog, "id1146");
    Click(dialog, "IDOK");
  });
  frame_->Logic().OnReportMonitor();
  EXPECT_FALSE(fs::exists(ActivityLogDatabaseFile()));
  const std::string page = ReadFile(path);
  EXPECT_NE(page.find("Varnel Software Pvt. Ltd."), std::string::npos);
  EXPECT_NE(page.find("Creation Time: "), std::string::npos);
  EXPECT_EQ(page.find("Reports sent today"), std::string::npos);
  // A page that cannot be made is shown, and nothing is left.
  guitest::OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<CRepMonDlg*>(w);
    ASSERT_NE(dialog, nullptr);
    CRepMonDlg::SavePathPromptHook() = [&](QWidget*) { return QString::fromStdString(path + "/no/x.html"); };
    Click(dialog, "id1146");
    Click(dialog, "IDOK");
  });
  frame_->Logic().OnReportMonitor();
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
  EXPECT_TRUE(boxes.shown()[1].text.startsWith("Error: "));
}

TEST_F(ScheduleMonitorDialogsTest, DeleteDialogRemovesTickedSchedulesWholeAndKeepsOnesThatResist) {
  const std::int64_t later = std::time(nullptr) + 86400;
  AddSchedule("successful read BY user", "Nightly", later);
  AddSchedule("successful read BY user", "Weekly", later);
  AddSchedule("successful read BY user", "Stuck", later);
  AddSchedule("Other Report", "Keep", later);
  // The schedule file of "Stuck" is a folder with content: it cannot be
  // removed, so that schedule keeps its key and stays listed.
  fs::remove(ScheduleFilePath("Stuck"));
  fs::create_directories(ScheduleFilePath("Stuck") + "/inside");
  frame_->Logic().m_reportHeader.title = "Successful Read by User <Event Based Report>";

  ScopedMessageBoxAnswers boxes;
  Strings listed, left;
  bool stayedOpen = false;
  guitest::OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<CDeleteScheduleDlg*>(w);
    ASSERT_NE(dialog, nullptr);
    CCheckListCtrl* list = dialog->List();
    for (int r = 0; r < list->GetItemCount(); ++r) listed.push_back(list->GetItemText(r, 0).toStdString());
    // OK with nothing ticked asks for a choice and keeps the dialog.
    Click(dialog, "IDOK");
    EXPECT_TRUE(dialog->isVisible());
    // The header's box ticks every row.
    list->GetHeaderCtrl()->OnItemClick(0);
    for (int r = 0; r < list->GetItemCount(); ++r) EXPECT_TRUE(list->GetCheck(r)) << r;
    guitest::SaveScreenshot(dialog, QStringLiteral(VARNEL_SCREENSHOT_DIR), QStringLiteral("delete-schedule"));
    Click(dialog, "IDOK");
    EXPECT_TRUE(guitest::WaitUntil([&] { return !dialog->Busy(); }));
    stayedOpen = dialog->isVisible();
    for (int r = 0; r < list->GetItemCount(); ++r) left.push_back(list->GetItemText(r, 0).toStdString());
    Click(dialog, "IDCANCEL");
  });
  EXPECT_FALSE(frame_->Logic().DeleteReportSchedules(false));

  EXPECT_EQ(listed, (Strings{"Nightly", "Weekly", "Stuck"}));
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, "Please select schedule to delete.");
  EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
  EXPECT_TRUE(boxes.shown()[1].text.contains("\"Stuck\"")) << boxes.shown()[1].text.toStdString();
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(left, (Strings{"Stuck"}));
  for (const char* gone : {"Nightly", "Weekly"}) {
    EXPECT_FALSE(HasJob(gone)) << gone;
    EXPECT_FALSE(fs::exists(ScheduleFilePath(gone))) << gone;
  }
  EXPECT_EQ(KeysOf("Successful Read by User"), (Strings{"Stuck"}));
  EXPECT_EQ(KeysOf("Other Report"), (Strings{"Keep"}));
  EXPECT_TRUE(HasJob("Keep"));
  EXPECT_TRUE(fs::exists(ScheduleFilePath("Keep")));

  // Once the obstacle is gone the schedule goes too, and OK closes.
  fs::remove_all(ScheduleFilePath("Stuck"));
  guitest::OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<CDeleteScheduleDlg*>(w);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->List()->GetItemCount(), 1);
    dialog->List()->SetCheck(0, true);
    Click(dialog, "IDOK");
  });
  EXPECT_TRUE(frame_->Logic().DeleteReportSchedules(false));
  EXPECT_FALSE(HasJob("Stuck"));
  EXPECT_TRUE(KeysOf("Successful Read by User").empty());
}

// A running job is ended and waited for off the window's thread: while the
// dialog waits it says so and takes no input, a timer of the window's thread
// keeps ticking, and the dialog closes once the job's program is gone. The
// program here is outside the job's process group, so ending the group
// leaves it running until the test ends it.
TEST_F(ScheduleMonitorDialogsTest, DeleteDialogStaysLiveWhileARunningJobEnds) {
  AddSchedule("Successful Read by User", "Busy", std::time(nullptr) + 86400);
  reporttest::RunningJobProgram program("Busy");
  ASSERT_TRUE(program.ok());
  frame_->Logic().m_reportHeader.title = "Successful Read by User <Event Based Report>";

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(5);
  ScopedMessageBoxAnswers boxes;
  bool sawWaiting = false;
  guitest::OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<CDeleteScheduleDlg*>(w);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->List()->GetItemCount(), 1);
    dialog->List()->SetCheck(0, true);
    Click(dialog, "IDOK");
    EXPECT_TRUE(dialog->Busy());
    const int before = ticks;
    EXPECT_TRUE(guitest::WaitUntil([&] { return ticks >= before + 20; }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->Busy());
    auto* prompt = dialog->findChild<QLabel*>("id1134");
    sawWaiting = prompt != nullptr && prompt->text() == kDeleteScheduleWaiting;
    EXPECT_FALSE(dialog->findChild<QPushButton*>("IDOK")->isEnabled());
    EXPECT_FALSE(dialog->findChild<QPushButton*>("IDCANCEL")->isEnabled());
    guitest::SaveScreenshot(dialog, QStringLiteral(VARNEL_SCREENSHOT_DIR), QStringLiteral("delete-schedule-waiting"));
    // Escape does not leave while the job is being ended.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    // The program ends: the deletion completes and the dialog closes.
    program.Kill();
  });
  EXPECT_TRUE(frame_->Logic().DeleteReportSchedules(false));
  EXPECT_TRUE(sawWaiting);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_FALSE(HasJob("Busy"));
  EXPECT_FALSE(fs::exists(ScheduleFilePath("Busy")));
  EXPECT_TRUE(KeysOf("Successful Read by User").empty());
}

TEST_F(ScheduleMonitorDialogsTest, DeleteDialogWithoutAReportSaysSo) {
  ScopedMessageBoxAnswers boxes;
  guitest::OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<CDeleteScheduleDlg*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->List()->GetItemCount(), 0);
    Click(dialog, "IDOK");
    Click(dialog, "IDCANCEL");
  });
  EXPECT_FALSE(frame_->Logic().DeleteReportSchedules(false));
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, "You have not selected any report.");
  EXPECT_EQ(boxes.shown()[1].text, "Please select schedule to delete.");
}

TEST_F(ScheduleMonitorDialogsTest, TheFramesExportCommandSavesTheLogs) {
  ReportLogExportHook() = MakeLogExportHook(*frame_);
  WriteScheduleLog({{"All Changes", "Daily1", "06/05/2025 08:15:00 PM", ""}});
  ScopedMessageBoxAnswers boxes;
  frame_->Logic().m_reportType = kScheduleLogReport;
  const std::string path = root_.path() + "/schedule-log.html";
  EXPECT_TRUE(ExportReportToFile(*frame_, kExportHtml, path).written);
  EXPECT_NE(ReadFile(path).find("Daily Monitoring Report"), std::string::npos);
  // The activity log table is missing: an error over the frame, no file.
  frame_->Logic().m_reportType = kActivityLogReport;
  EXPECT_FALSE(ExportReportToFile(*frame_, kExportText, root_.path() + "/activity.txt").written);
  EXPECT_FALSE(fs::exists(root_.path() + "/activity.txt"));
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, "Report saved successfully.");
  EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
}

// The delete dialog's list makes the settings folder 0755 whatever the umask,
// so the runs of other accounts can reach their files; one the administrator
// opened to the group varnel-reports keeps that mode.
TEST(ScheduleDeletionTest, TheSettingsFolderHasItsModeUnderAnyUmask) {
  platform::paths::TestSysRoot root;
  const std::string folder = ReportSettingsFolder();
  const struct {
    mode_t umask;
    int before;  // -1: missing
    int after;
  } cases[] = {{0, -1, 0755}, {077, -1, 0755}, {0, 0710, 0710}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.umask << (c.before < 0 ? ", new" : ", existing"));
    fs::remove_all(folder);
    if (c.before >= 0) {
      fs::create_directory(folder);
      ASSERT_EQ(::chmod(folder.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    platform::paths::ScopedUmask mask(c.umask);
    EXPECT_TRUE(ListReportSchedules("Weekly <User Based Report>").empty());
    EXPECT_EQ(platform::paths::PermissionBits(folder), c.after);
  }
}

}  // namespace
