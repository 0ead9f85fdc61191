// The software activity pages in the real main window, offscreen: a click in
// the catalogue shows the console's activity log, the scheduled reports sent
// and due today, and the archive jobs, from a real SQLite activity log, a
// real job store and real INI files.
#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/DbSQLite.h"
#include "common/IniFile.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/scheduler/JobStore.h"
#include "platform/scheduler/ZoneClock.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ScheduledJobLists.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/StandInReportShell.h"
#include "reportconsole/shell/grids/ReportGridCtrl.h"
#include "reportconsole/shell/grids/ReportGridGroupBar.h"
#include "reportconsole/shell/grids/SmallDialogs.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportCatalogueView.h"
#include "reportconsole/shell/panes/ReportPanes.h"
#include "reportconsole/shell/panes/ReportTabPane.h"
#include "reportconsole/shell/panes/ReportTreeCtrl.h"
#include "reportconsole/views/gui/ActivityPages.h"
#include "reportconsole/views/gui/ReportResultViews.h"
#include "reportconsole/views/gui/ReportTab2View.h"
#include "reportconsole/views/gui/ReportTab3View.h"

namespace {

namespace fs = std::filesystem;
namespace sch = platform::scheduler;
using Strings = std::vector<std::string>;

// Runs the real main window on a scratch system root. A test first writes its log, jobs and INI
// files, then calls Open, clicks catalogue entries and reads the grid. root_ is declared first and
// so destroyed last, after everything that may still use files below it.
class ActivityPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is made, so this comes first.
    guitest::App();
    UseProgramsFolder();
    zone_ = sch::ZoneClock::Local();
    // Both folders must exist before a test writes its INI files and activity log into them.
    fs::create_directories(ReportSettingsFolder());
    fs::create_directories(platform::paths::DbSettingFolder());
  }
  // Destroys the window while the shell, the clock and the scratch root still exist. panes_ and
  // views_ were filled from this frame and must not be used afterwards.
  void TearDown() override { frame_.reset(); }

  // Builds the window piece by piece, each installer working on the same frame. The ASSERTs here
  // end only this helper and not the calling test, though the test is still marked as failed.
  void Open() {
    frame_ = std::make_unique<CMainFrame>(false);
    panes_ = reportpanes::InstallReportPanes(*frame_);
    InstallReportSmallWindows(*frame_);
    views_ = InstallReportResultViews(*frame_);
    InstallThirdResultView(*frame_);
    InstallActivityPages(*frame_);
    // Grid() goes through this pointer without a check, so a missing view is reported here.
    ASSERT_NE(views_.second, nullptr);
    frame_->resize(1280, 800);
    frame_->show();
    // Clicks are aimed at screen positions, so the window has to be visible before the first one.
    ASSERT_TRUE(guitest::WaitUntil([&] { return frame_->isVisible(); }));
  }
  // A click on the catalogue entry, as the user makes it.
  void ClickCatalogue(const QString& label) {
    auto* tree = panes_.catalogue->Tree();
    // Searches all levels of the tree for the exact label; the first match is clicked.
    auto found = tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty()) << label.toStdString();
    // The item must be scrolled into view first, or its rectangle could lie outside the viewport
    // and the click would miss it.
    tree->scrollToItem(found.first());
    const QRect rect = tree->visualItemRect(found.first());
    // Item views receive mouse events on their viewport, not on the tree itself. The point lies 24
    // pixels inside the item's left edge, at half its height.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 24, rect.center().y()));
    QApplication::processEvents();
  }
  CReportGridCtrl* Grid() { return views_.second->Grid(); }
  // Reads every cell as text, hidden columns included, so a test can compare the whole grid with
  // one table of strings.
  std::vector<Strings> Rows() {
    std::vector<Strings> out;
    for (int r = 0; r < Grid()->GetRowCount(); ++r) {
      Strings row;
      for (int c = 0; c < Grid()->Columns().size(); ++c) row.push_back(Grid()->ItemText(r, c).toStdString());
      out.push_back(row);
    }
    return out;
  }

  // Creates both log tables and fills them. Call it once per test, since a second CREATE TABLE for
  // the same name fails. Each row needs four fields in column order.
  void WriteActivityLog(const std::vector<Strings>& activity, const std::vector<Strings>& sent) {
    CDbSQLite db;
    ASSERT_TRUE(db.Open(ActivityLogDatabasePath()));
    ASSERT_TRUE(db.ExecuteDirect("CREATE TABLE ActivityLogs (Who TEXT, When_Done TEXT, What TEXT, Apply_To TEXT)"));
    ASSERT_TRUE(db.ExecuteDirect(
        "CREATE TABLE ScheduleLogs (Report_Name TEXT, Schedule_Name TEXT, Sent_Time TEXT, Extra_Info TEXT)"));
    auto insert = [&](const std::string& table, const Strings& row) {
      // A table name cannot be a bound parameter, so it is joined into the statement; the four
      // values are bound, with indexes from 0.
      std::unique_ptr<CSqlStatement> st = db.Statement("INSERT INTO " + table + " VALUES (?, ?, ?, ?)");
      ASSERT_TRUE(st);
      for (int i = 0; i < 4; ++i) st->BindText(i, row[static_cast<size_t>(i)]);
      ASSERT_TRUE(st->Execute());
    };
    for (const Strings& row : activity) insert("ActivityLogs", row);
    for (const Strings& row : sent) insert("ScheduleLogs", row);
  }

  // Adds a job in two steps: it is created with a one-time trigger in 2030, then its run record is
  // overwritten. The test thus decides next and last run itself, whatever the trigger would give.
  // An empty value means no such run.
  void AddJob(const std::string& name, Strings arguments, std::optional<std::int64_t> next,
              std::optional<std::int64_t> last = std::nullopt) {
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
      j.lastRun = last;
      return true;
    }));
  }
  void WriteIni(const std::string& path, const std::string& section,
                const std::vector<std::pair<std::string, std::string>>& keys) {
    CIniFile ini(path, false);
    ASSERT_TRUE(ini.IsOpen()) << path;
    // An existing section is reused and others in the file are kept, so several calls with the
    // same path build up one file.
    CIniFile::CIniSection* s = ini.GetOrAddSection(section);
    for (const auto& [key, value] : keys) s->SetKeyValue(key, value);
    ASSERT_TRUE(ini.Save());
  }

  platform::paths::TestSysRoot root_;
  StandInReportShell shell_;
  std::unique_ptr<sch::ZoneClock> zone_;
  std::unique_ptr<CMainFrame> frame_;
  reportpanes::ReportPanes panes_;
  ReportResultViews views_;
};

TEST_F(ActivityPagesTest, PagesShowTheLogsTheSchedulesAndTheArchiveJobs) {
  // A moment later today that stays today while the test runs.
  std::int64_t now = std::time(nullptr);
  const sch::CivilTime civil = zone_->ToCivil(now);
  // Seconds left until local midnight. At 23:59:00 this is 86400 - 86340 = 60, under the limit of
  // 120, so the test sleeps 61 seconds and starts in the new day.
  const std::int64_t left = 86400 - (civil.hour * 3600 + civil.minute * 60 + civil.second);
  if (left < 120) {
    std::this_thread::sleep_for(std::chrono::seconds(left + 1));
    now = std::time(nullptr);
  }
  // One minute ahead is still today, as at least two minutes of the day are left. The page has to
  // be opened within that minute for the job to count as still due.
  const std::int64_t dueLater = now + 60;
  const std::string today = FormatJobDate(now, *zone_);
  const std::string sentTime = today + " 07:30:00 AM";
  char isoToday[16];
  std::snprintf(isoToday, sizeof isoToday, "%04d-%02d-%02d", civil.year, civil.month, civil.day);

  // Of the three sent reports only Daily1 may appear on the daily page: Yesterday1 has an old
  // date, and Dashed writes its date with dashes instead of as month/day/year.
  WriteActivityLog({{"HOST\\admin", "06/01/2025 10:00:00", "Rule Added", "Finance watch"},
                    {"HOST\\ops", "06/02/2025 11:00:00", "File Server Added", "FAS01"}},
                   {{"All Changes", "Yesterday1", "01/02/2020 07:30:00 AM", ""},
                    {"All Changes", "Daily1", sentTime, ""},
                    {"File Read by Date", "Dashed", std::string(isoToday) + " 07:30:00", ""}});
  // The section is the report's name and the keys are its schedules; this is where the page gets
  // "Successful Read by User" for Later1.
  WriteIni(platform::paths::Join(ReportSettingsFolder(), kScheduleListFileName), "Successful Read by User",
           {{"Later1", ""}, {"Daily1", ""}});
  AddJob("Later1", {"\\s", "\\Later1"}, dueLater);
  // The next run is three days away, so this job must not appear among those due today; its row
  // comes from the sent log alone.
  AddJob("Daily1", {"\\s", "\\Daily1"}, now + 3 * 86400, now - 3600);  // sent, due again another day

  WriteIni(ArchiveListFilePath(), "Quarterly", {{"REPORT Server Name", "/run/pg"}, {"REPORT Database Name", "VarnelAudit"}});
  // Broken has an entry in the list and a job, but its schedule file below holds only the section
  // "Elsewhere". It must therefore be missing from the archive page.
  WriteIni(ArchiveListFilePath(), "Broken", {{"REPORT Server Name", "x"}, {"REPORT Database Name", "y"}});
  WriteIni(ScheduleFilePath("Quarterly"), kArchiveScheduleSection,
           {{"REPORT Server Name", "arch-host"}, {"REPORT Database Name", "VarnelArchive"}});
  WriteIni(ScheduleFilePath("Broken"), "Elsewhere", {{"REPORT Server Name", "z"}});
  // No next run, which the page shows as "Never"; the last run was a day ago.
  AddJob("Quarterly", {"\\a", "\\Quarterly"}, std::nullopt, now - 86400);
  AddJob("Broken", {"\\a", "\\Broken"}, now + 3600);

  // Set up before the window opens, so a message box during start-up is caught by the check at the
  // end too.
  ScopedMessageBoxAnswers boxes;
  Open();
  ClickCatalogue(QStringLiteral("Activity Details"));
  ASSERT_TRUE(guitest::WaitUntil([&] { return Grid()->Columns().size() == 4 && Grid()->GetRowCount() == 2; }));
  EXPECT_EQ(Grid()->Columns(), (QStringList{"Who", "When", "What", "Apply to"}));
  EXPECT_EQ(Rows(), (std::vector<Strings>{{"HOST\\admin", "06/01/2025 10:00:00", "Rule Added", "Finance watch"},
                                          {"HOST\\ops", "06/02/2025 11:00:00", "File Server Added", "FAS01"}}));
  EXPECT_FALSE(Grid()->GroupBar()->isVisible());
  guitest::SaveScreenshot(frame_.get(), QStringLiteral(VARNEL_SCREENSHOT_DIR), QStringLiteral("activity-details"));

  ClickCatalogue(QStringLiteral("Daily Report Monitoring"));
  // The activity page also has four columns, so the count could not tell the pages apart; the
  // title of the second column can. value(1) gives an empty string while there is no such column.
  ASSERT_TRUE(guitest::WaitUntil([&] { return Grid()->Columns().value(1) == "Report Name"; }));
  // Sent today first, then the schedules still due today.
  EXPECT_EQ(Rows(), (std::vector<Strings>{{kSentTodayText, "All Changes", "Daily1", sentTime},
                                          {kDueTodayText, "Successful Read by User", "Later1",
                                           FormatJobTime(dueLater, *zone_)}}));
  // The column that tells sent from due is hidden in the view, yet Rows() still returns its text.
  EXPECT_TRUE(Grid()->View()->isColumnHidden(0));
  guitest::SaveScreenshot(frame_.get(), QStringLiteral(VARNEL_SCREENSHOT_DIR), QStringLiteral("daily-report-monitoring"));

  ClickCatalogue(QStringLiteral("Archive Details"));
  // The page before had four columns, so seven show that the archive page has arrived.
  ASSERT_TRUE(guitest::WaitUntil([&] { return Grid()->Columns().size() == 7; }));
  EXPECT_EQ(Grid()->Columns(), (QStringList{"Archive name", "Source server", "Source database", "Archive server",
                                            "Archive database", "Last run", "Next run"}));
  EXPECT_EQ(Rows(), (std::vector<Strings>{{"Quarterly", "/run/pg", "VarnelAudit", "arch-host", "VarnelArchive",
                                           FormatJobTime(now - 86400, *zone_), "Never"}}));
  guitest::SaveScreenshot(frame_.get(), QStringLiteral(VARNEL_SCREENSHOT_DIR), QStringLiteral("archive-details"));
  EXPECT_TRUE(boxes.shown().empty());
}

// Nothing is written before the window opens, so there is no log, no schedule list and no job. The
// pages must still show their column titles, with no rows and no message box.
TEST_F(ActivityPagesTest, WithoutTheActivityLogThePagesStayEmptyAndNoFileIsMade) {
  Open();
  ScopedMessageBoxAnswers boxes;
  ClickCatalogue(QStringLiteral("Activity Details"));
  ASSERT_TRUE(guitest::WaitUntil([&] { return Grid()->Columns().size() == 4; }));
  EXPECT_EQ(Grid()->GetRowCount(), 0);
  ClickCatalogue(QStringLiteral("Daily Report Monitoring"));
  // Both pages are empty here, so only the column title shows that the second click has taken
  // effect.
  ASSERT_TRUE(guitest::WaitUntil([&] { return Grid()->Columns().value(1) == "Report Name"; }));
  EXPECT_EQ(Grid()->GetRowCount(), 0);
  // The pages only read: a missing activity log is not created.
  EXPECT_FALSE(fs::exists(ActivityLogDatabasePath()));
  EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
