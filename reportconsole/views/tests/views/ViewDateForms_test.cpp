// The date and time each result view shows for one stored event, over the
// private cluster in the real main window: the user's date order and
// separator where the view formats the time, the database's own
// mm/dd/yyyy text where it shows it as stored, the day alone in the by-date
// reports; and the paging bar's record count and record number as each view
// and an empty report leave them.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/DbSQLite.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/data/tests/StandInReportShell.h"
#include "reportconsole/shell/grids/GridCtrl.h"
#include "reportconsole/shell/grids/ReportGridCtrl.h"
#include "reportconsole/shell/grids/SmallDialogs.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportPanes.h"
#include "reportconsole/shell/panes/ReportTabPane.h"
#include "reportconsole/views/gui/ActivityPages.h"
#include "reportconsole/views/gui/ReportResultViews.h"
#include "reportconsole/views/gui/ReportTab1View.h"
#include "reportconsole/views/gui/ReportTab2View.h"
#include "reportconsole/views/gui/ReportTab3View.h"

namespace {

namespace fs = std::filesystem;
using reporttest::AuditTestDatabase;

// The morning event: a one-digit hour, so the database pads it with a blank.
constexpr const char* kMorningPath = "D:\\Share\\morning.txt";

class ViewDateFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    guitest::App();
    UseProgramsFolder();
    ASSERT_TRUE(db_.ok()) << db_.error();
    shell_.settings = {AuditTestDatabase::Server(), db_.name(), "0", "Nill", "Nill", "0"};
    fs::create_directories(platform::paths::DbSettingFolder());
    ASSERT_TRUE(settings_.Open(platform::paths::DbSettingFolder() + "/FSDB.db"));
    ASSERT_TRUE(settings_.ExecuteDirect("CREATE TABLE HostsList (Host_Name TEXT, Doamain_Name TEXT)"));
    ASSERT_TRUE(settings_.ExecuteDirect("INSERT INTO HostsList VALUES ('FAS01', 'CORP')"));
    for (const auto& [time, path] : {std::pair{"2024-03-01 09:05:07", kMorningPath},
                                     std::pair{"2024-03-01 14:30:09", "D:\\Share\\afternoon.txt"},
                                     std::pair{"2024-03-02 11:00:00", "D:\\Share\\next.txt"}}) {
      reporttest::Event e;
      e.time = time;
      e.host = "FAS01";
      e.user = "CORP\\ann";
      e.path = path;
      e.code = "RD";
      ASSERT_TRUE(db_.AddEvent(e)) << db_.error();
    }

    frame_ = std::make_unique<CMainFrame>(false);
    panes_ = reportpanes::InstallReportPanes(*frame_);
    InstallReportSmallWindows(*frame_);
    views_ = InstallReportResultViews(*frame_);
    third_ = InstallThirdResultView(*frame_);
    InstallActivityPages(*frame_);
    ASSERT_NE(third_, nullptr);
    frame_->resize(1280, 800);
    frame_->show();
    ASSERT_TRUE(guitest::WaitUntil([&] { return frame_->isVisible(); }));
    SetSpan(2024);
  }
  void TearDown() override {
    frame_.reset();
  }

  void SetSpan(int year) {
    ST_TIME_SPAN span;
    span.kind = 1;
    span.from = ReportDateTime::FromParts(year, 1, 1);
    span.to = ReportDateTime::FromParts(year, 12, 31, 23, 59, 59);
    frame_->Logic().Filters().SetTimeSpan(span);
  }

  void Generate(int view, int type) {
    frame_->Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, view);
    ASSERT_EQ(panes_.resultTabs->ActiveView(), view);
    frame_->Logic().m_reportType = type;
    frame_->ShowLoadingWindow(true);
    frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_GENERATE, type);
    frame_->ShowLoadingWindow(false);
  }

  // The time cell of the morning event as the active view shows it.
  std::string FirstViewTime() const {
    CGridCtrl* grid = views_.first->Grid();
    for (int r = 1; r < grid->GetRowCount(); ++r) {
      if (grid->GetItemText(r, 3).toStdString() == kMorningPath) return grid->GetItemText(r, 0).toStdString();
    }
    return "<no row>";
  }
  std::string SecondViewTime() const {
    CReportGridCtrl* grid = views_.second->Grid();
    const int name = static_cast<int>(grid->Columns().indexOf("File Name"));
    for (int r = 0; r < grid->GetRowCount(); ++r) {
      if (!grid->IsGroupRow(r) && grid->ItemText(r, name) == "morning.txt") return grid->ItemText(r, 0).toStdString();
    }
    return "<no row>";
  }
  // The third view: the heading of the morning event's group and the time
  // cell of its row (column 2; the by-date reports have no time there).
  std::pair<std::string, std::string> ThirdViewGroupAndTime() const {
    CGridCtrl* grid = third_->Grid();
    std::string heading = "<no group>";
    for (int r = 2; r < grid->GetRowCount(); ++r) {
      if (grid->GetItemData(r, 2) == GroupCaptionMark) heading = grid->GetItemText(r, 2).toStdString();
      for (int c = 2; c < grid->GetColumnCount(); ++c) {
        // Wrapped cells carry line feeds.
        if (grid->GetItemText(r, c).remove('\n').remove('\r').toStdString() == kMorningPath) {
          return {heading, grid->GetItemText(r, 2).toStdString()};
        }
      }
    }
    return {heading, "<no row>"};
  }

  QString CountText() const { return frame_->findChild<QLabel*>("RecordCountText")->text(); }
  QString RecordNumber() const { return panes_.resultTabs->RecordPositionText(); }

  platform::paths::TestSysRoot root_;
  AuditTestDatabase db_;
  CDbSQLite settings_;
  StandInReportShell shell_;
  std::unique_ptr<CMainFrame> frame_;
  reportpanes::ReportPanes panes_;
  ReportResultViews views_;
  CTovikReportTab3View* third_ = nullptr;
};

TEST_F(ViewDateFormsTest, EachViewShowsTheTimeInItsOwnForm) {
  // The database writes 1 March 2024 09:05:07 as "03/01/2024  9:05:07:000AM".
  struct Case {
    int view;
    int type;
    int dateOrder;
    int dateSeparator;
    const char* group;  // third view only
    const char* time;
  } cases[] = {
      // Formatted in the user's order and separator, ":000" dropped.
      {1, 0, 0, 0, "", "01/03/2024  9:05:07AM"},
      {1, 0, 2, 2, "", "2024.03.01  9:05:07AM"},
      {1, 0, 3, 1, "", "2024-01-03  9:05:07AM"},
      // Reports 7, 11, 15, 19 and 20 show the stored text, ":000" a blank.
      {1, 7, 0, 0, "", "03/01/2024  9:05:07 AM"},
      {1, 7, 2, 2, "", "03/01/2024  9:05:07 AM"},
      // The full shape's doubled blank becomes one.
      {2, 0, 0, 0, "", "01/03/2024 9:05:07AM"},
      {2, 0, 4, 1, "", "01-2024-03 9:05:07AM"},
      {2, 7, 0, 0, "", "01/03/2024  9:05:07AM"},
      {2, 5, 1, 0, "", "03/01/2024  9:05:07AM"},
      // By-date reports: the day alone, the column they are grouped by.
      {2, 4, 0, 0, "", "01/03/2024"},
      {2, 4, 2, 1, "", "2024-03-01"},
      // Third view: the by-date headings of the report types in the user's
      // form, the regrouped reports' day and time as the database lists them.
      {3, 4, 0, 0, "01/03/2024", "CORP\\ann"},
      {3, 5, 0, 0, "FAS01", "01/03/2024  9:05:07AM"},
      {3, 5, 2, 2, "FAS01", "2024.03.01  9:05:07AM"},
      {3, 12, 2, 1, "", ""},  // no create events: no group
      {3, 99, 0, 0, "03/01/2024", "CORP\\ann"},
      {3, 102, 0, 0, "FAS01", "03/01/2024  9:05:07 AM"},
      {3, 101, 2, 2, "CORP\\ann", "03/01/2024  9:05:07 AM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "view " << c.view << ", report " << c.type << ", order " << c.dateOrder
                                    << ", separator " << c.dateSeparator);
    frame_->Logic().m_dateOrder = c.dateOrder;
    frame_->Logic().m_dateSeparator = c.dateSeparator;
    Generate(c.view, c.type);
    if (c.view == 1) {
      EXPECT_EQ(FirstViewTime(), c.time);
    } else if (c.view == 2) {
      EXPECT_EQ(SecondViewTime(), c.time);
    } else if (*c.group == '\0') {
      EXPECT_EQ(ThirdViewGroupAndTime().first, "<no group>");
    } else {
      const auto [group, time] = ThirdViewGroupAndTime();
      EXPECT_EQ(group, c.group);
      EXPECT_EQ(time.substr(0, time.find('\n')), c.time);
    }
  }
}

TEST_F(ViewDateFormsTest, RecordCountAndNumberFollowTheViewOnShow) {
  Generate(2, 0);
  EXPECT_EQ(CountText(), "3");
  EXPECT_EQ(RecordNumber(), "1");

  // The count is the second view's alone: another view on show has none,
  // even before its report is made, and the second view's comes back with it.
  frame_->Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 1);
  EXPECT_EQ(CountText(), "");
  Generate(1, 0);
  EXPECT_EQ(CountText(), "");
  EXPECT_EQ(RecordNumber(), "1");
  frame_->Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 2);
  EXPECT_EQ(CountText(), "3");

  // A report of another shape gives its own count.
  Generate(2, 4);
  EXPECT_EQ(CountText(), "3");

  // An empty report has no count; the record number box keeps its text.
  SetSpan(2030);
  Generate(2, 0);
  EXPECT_EQ(views_.second->Grid()->GetRowCount(), 0);
  EXPECT_EQ(CountText(), "");
  EXPECT_EQ(RecordNumber(), "1");

  // The third view writes "0" into the record number box.
  SetSpan(2024);
  Generate(2, 0);
  EXPECT_EQ(CountText(), "3");
  Generate(3, 102);
  EXPECT_EQ(RecordNumber(), "0");
}

}  // namespace
