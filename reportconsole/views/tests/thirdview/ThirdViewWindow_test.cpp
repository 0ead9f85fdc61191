// The third result view in the real main window, offscreen, over the private
// cluster: a by-user report whose first group spans two pages repeats its
// headings on the second, a file mask that rejects a whole group hides it,
// the unlisted server never shows, no file server empties the view, and
// find, printing and Stop work.
#include <QApplication>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "common/DbSQLite.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/data/tests/StandInReportShell.h"
#include "reportconsole/shell/grids/GridCtrl.h"
#include "reportconsole/shell/grids/SmallDialogs.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportPanes.h"
#include "reportconsole/shell/panes/ReportTabPane.h"
#include "reportconsole/views/FlatReportRun.h"
#include "reportconsole/views/gui/ReportResultViews.h"
#include "reportconsole/views/gui/ReportTab3View.h"

namespace {

namespace fs = std::filesystem;
using reporttest::AuditTestDatabase;
using Strings = std::vector<std::string>;

// One group as the grid shows it: the heading and the rows under it.
struct ShownGroup {
  std::string heading;
  Strings columnHeadings;
  std::vector<Strings> rows;
};

class ThirdViewTest : public ::testing::Test {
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

    frame_ = std::make_unique<CMainFrame>(false);
    panes_ = reportpanes::InstallReportPanes(*frame_);
    InstallReportSmallWindows(*frame_);
    InstallReportResultViews(*frame_);
    third_ = InstallThirdResultView(*frame_);
    ASSERT_NE(third_, nullptr);
    frame_->resize(1280, 800);
    frame_->show();
    ASSERT_TRUE(guitest::WaitUntil([&] { return frame_->isVisible(); }));
    ST_TIME_SPAN all;
    all.kind = 1;
    all.from = ReportDateTime::FromParts(2024, 1, 1);
    all.to = ReportDateTime::FromParts(2024, 12, 31, 23, 59, 59);
    frame_->Logic().Filters().SetTimeSpan(all);
  }
  void TearDown() override {
    frame_.reset();
    g_nPageCount = 0;
    g_nPageRowOffset = 0;
  }

  void AddEvent(const std::string& time, const std::string& host, const std::string& user, const std::string& path,
                const std::string& code) {
    reporttest::Event e;
    e.time = time;
    e.host = host;
    e.hostIp = host == "FAS01" ? "10.0.0.1" : "10.0.0.99";
    e.user = user;
    e.path = path;
    e.code = code;
    ASSERT_TRUE(db_.AddEvent(e)) << db_.error();
  }

  // A new report of the type in the third view, as a catalogue click does.
  void Generate(int type) {
    frame_->Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 3);
    ASSERT_EQ(panes_.resultTabs->ActiveView(), 3);
    frame_->Logic().m_reportType = type;
    frame_->Logic().m_currentPage = 1;
    g_nPageCount = 0;
    g_nPageRowOffset = 0;
    frame_->ShowLoadingWindow(true);
    frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_GENERATE, type);
    frame_->ShowLoadingWindow(false);
  }

  std::vector<ShownGroup> Groups() const {
    std::vector<ShownGroup> out;
    CGridCtrl* grid = third_->Grid();
    for (int r = 2; r < grid->GetRowCount(); ++r) {
      if (grid->GetItemData(r, 2) == GroupCaptionMark) {
        ShownGroup group;
        group.heading = grid->GetItemText(r, 2).toStdString();
        out.push_back(group);
        continue;
      }
      if (out.empty()) continue;
      Strings cells;
      bool any = false;
      for (int c = 2; c < grid->GetColumnCount(); ++c) {
        cells.push_back(grid->GetItemText(r, c).toStdString());
        any = any || !cells.back().empty();
      }
      if (!any) continue;
      if (out.back().columnHeadings.empty()) {
        out.back().columnHeadings = cells;
      } else {
        out.back().rows.push_back(cells);
      }
    }
    return out;
  }
  static Strings Headings(const std::vector<ShownGroup>& groups) {
    Strings out;
    for (const ShownGroup& g : groups) out.push_back(g.heading);
    return out;
  }

  platform::paths::TestSysRoot root_;
  StandInReportShell shell_;
  AuditTestDatabase db_{reporttest::Schema::Current, "vthird"};
  CDbSQLite settings_;
  std::unique_ptr<CMainFrame> frame_;
  reportpanes::ReportPanes panes_;
  CTovikReportTab3View* third_ = nullptr;
};

TEST_F(ThirdViewTest, ByUserReportRepeatsItsHeadingsOnTheNextPageAndAMaskHidesAWholeGroup) {
  // ann: 5003 text files, one page and three rows; bob: four documents; zed
  // on the server that is not listed.
  ASSERT_TRUE(db_.AddEventSeries(5003, "2024-03-05 12:00:00", "FAS01", "CORP\\ann", "D:\\Share\\ann.txt", "RD",
                                 false)) << db_.error();
  for (int i = 0; i < 4; ++i) {
    AddEvent("2024-03-0" + std::to_string(i + 1) + " 10:00:00", "FAS01", "CORP\\bob",
             "D:\\Share\\plan" + std::to_string(i) + ".doc", i % 2 ? "WR" : "CR");
  }
  AddEvent("2024-03-01 08:00:00", "FS9", "CORP\\zed", "D:\\Other\\z.txt", "RD");

  ScopedMessageBoxAnswers boxes;
  Generate(101);
  EXPECT_EQ(g_nPageCount, 2);
  std::vector<ShownGroup> page = Groups();
  ASSERT_EQ(Headings(page), Strings{"CORP\\ann"});
  EXPECT_EQ(page[0].columnHeadings[0], "When Changed");
  EXPECT_EQ(page[0].columnHeadings[1], "File Server");
  EXPECT_EQ(page[0].rows.size(), 5000u);
  EXPECT_EQ(page[0].rows[0][0], "03/05/2024 12:00:00 PM");  // ":000" dropped
  EXPECT_EQ(page[0].rows[0][1], "FAS01");
  EXPECT_EQ(page[0].rows[0][3], "NULL");  // no rename path
  EXPECT_EQ(third_->Grid()->GetItemText(0, 0), "");
  EXPECT_EQ(panes_.resultTabs->RecordPositionText(), "0");
  guitest::SaveScreenshot(frame_.get(), QStringLiteral(VARNEL_SCREENSHOT_DIR), QStringLiteral("third-view-by-user-1"));

  // The next page: ann's heading and column headings again, then bob.
  frame_->Logic().ShowReportPage(0);
  page = Groups();
  ASSERT_EQ(Headings(page), (Strings{"CORP\\ann", "CORP\\bob"}));
  EXPECT_EQ(page[0].columnHeadings, page[1].columnHeadings);
  EXPECT_EQ(page[0].rows.size(), 3u);
  EXPECT_EQ(page[1].rows.size(), 4u);
  // The oldest of ann's events ends the group.
  const std::string oldest = db_.Scalar(
      "SELECT to_char(min(l.LOG_TIME_STAMP), 'MM/DD/YYYY HH12:MI:SS AM') FROM tblVarnelReportLogs l "
      "JOIN tblVarnelReportUser u ON u.USER_ID = l.USER_ID WHERE u.USER_NAME = 'CORP\\ann'");
  EXPECT_EQ(page[0].rows.back()[0], oldest);
  guitest::SaveScreenshot(frame_.get(), QStringLiteral(VARNEL_SCREENSHOT_DIR), QStringLiteral("third-view-by-user-2"));
  // After the last group two blank rows end the grid.
  CGridCtrl* grid = third_->Grid();
  for (int r = grid->GetRowCount() - 2; r < grid->GetRowCount(); ++r) {
    for (int c = 0; c < grid->GetColumnCount(); ++c) EXPECT_TRUE(grid->GetItemText(r, c).isEmpty());
  }

  // Find: the next hit of a case-blind text, from the last one on.
  frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_FIND, 0, 0, "corp\\BOB");
  EXPECT_EQ(grid->GetItemText(grid->FindRow(), grid->FindColumn()), "CORP\\bob");
  const int firstHit = grid->FindRow();
  frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_FIND, 0, 0, "plan2");
  EXPECT_GT(grid->FindRow(), firstHit);
  EXPECT_TRUE(boxes.shown().empty());

  // Print to a PDF file: the cover page and the rows.
  QTemporaryDir out;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(out.filePath("third.pdf"));
  EXPECT_TRUE(third_->PrintTo(printer));
  EXPECT_GE(grid->PrintPageCount(printer), 2);
  EXPECT_GT(fs::file_size(out.filePath("third.pdf").toStdString()), 1000u);

  // A mask that keeps only text files hides bob's group on both pages.
  ST_FILTER_LIST masks;
  masks.mode = 1;
  masks.values = {"*.txt"};
  frame_->Logic().Filters().SetFileMaskFilter(masks);
  Generate(101);
  EXPECT_EQ(Headings(Groups()), Strings{"CORP\\ann"});
  frame_->Logic().ShowReportPage(0);
  page = Groups();
  ASSERT_EQ(Headings(page), Strings{"CORP\\ann"});
  EXPECT_EQ(page[0].rows.size(), 3u);
  EXPECT_EQ(page[0].rows[0][1], "FAS01");

  // The unlisted server's user never shows, in any grouping.
  frame_->Logic().Filters().SetFileMaskFilter(ST_FILTER_LIST());
  for (int type : {99, 100, 101, 102}) {
    Generate(type);
    for (int p = 1; p <= g_nPageCount; ++p) {
      if (p > 1) frame_->Logic().ShowReportPage(0);
      for (const ShownGroup& group : Groups()) {
        EXPECT_NE(group.heading, "CORP\\zed");
        EXPECT_NE(group.heading, "FS9");
        for (const Strings& row : group.rows) {
          for (const std::string& cell : row) EXPECT_EQ(cell.find("zed"), std::string::npos) << type;
        }
      }
    }
  }
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ThirdViewTest, EventGroupsHoldTheirDeniedFormAndServerGroupsTheirRows) {
  AddEvent("2024-03-01 09:00:00", "FAS01", "CORP\\ann", "D:\\a.txt", "RD");
  AddEvent("2024-03-01 09:01:00", "FAS01", "CORP\\ann", "D:\\b.txt", "!RD");
  AddEvent("2024-03-01 09:02:00", "FAS01", "CORP\\bob", "D:\\c.txt", "CR");
  ScopedMessageBoxAnswers boxes;
  Generate(100);
  std::map<std::string, std::vector<Strings>> byEvent;
  for (const ShownGroup& g : Groups()) byEvent[g.heading] = g.rows;
  ASSERT_EQ(byEvent.size(), 2u);
  // The read group lists the allowed and the denied read, newest first.
  const auto read = std::find_if(byEvent.begin(), byEvent.end(),
                                 [](const auto& e) { return e.first.find("Read") != std::string::npos; });
  ASSERT_NE(read, byEvent.end());
  ASSERT_EQ(read->second.size(), 2u);
  EXPECT_EQ(read->second[0][3], "D:\\b.txt");
  EXPECT_EQ(read->second[0][5], "Denied");
  EXPECT_EQ(read->second[1][5], "Allowed");

  Generate(102);
  const std::vector<ShownGroup> servers = Groups();
  ASSERT_EQ(Headings(servers), Strings{"FAS01"});
  EXPECT_EQ(servers[0].rows.size(), 3u);

  // The print preview: the cover page, then the grouped rows.
  int previewPages = 0;
  guitest::OnNextModal([&](QWidget* modal) {
    if (auto* widget = modal->findChild<QPrintPreviewWidget*>()) previewPages = widget->pageCount();
    guitest::SaveScreenshot(modal, QStringLiteral(VARNEL_SCREENSHOT_DIR), QStringLiteral("third-view-print-preview"));
    static_cast<QDialog*>(modal)->reject();
  });
  frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_PRINT_PREVIEW);
  EXPECT_GE(previewPages, 2);
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ThirdViewTest, WithoutAFileServerTheViewIsEmptied) {
  AddEvent("2024-03-01 09:00:00", "FAS01", "CORP\\ann", "D:\\a.txt", "RD");
  ScopedMessageBoxAnswers boxes;
  Generate(102);
  ASSERT_EQ(Headings(Groups()), Strings{"FAS01"});
  ASSERT_TRUE(settings_.ExecuteDirect("DELETE FROM HostsList"));
  Generate(102);
  EXPECT_TRUE(Groups().empty());
  EXPECT_EQ(third_->Grid()->GetRowCount(), 2);
  EXPECT_EQ(third_->NoticeText(), "No file server is configured.");
  EXPECT_TRUE(boxes.shown().empty());
  guitest::SaveScreenshot(frame_.get(), QStringLiteral(VARNEL_SCREENSHOT_DIR), QStringLiteral("third-view-no-server"));
  // Clear: one empty row below the hidden heading row.
  frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_CLEAR_VIEW);
  EXPECT_EQ(third_->Grid()->GetRowCount(), 2);
  EXPECT_TRUE(third_->NoticeText().isEmpty());
}

// A stopped report says so in place of the last report's groups.
TEST_F(ThirdViewTest, StopSaysTheLoadStopped) {
  AddEvent("2024-03-01 09:00:00", "FAS01", "CORP\\ann", "D:\\a.txt", "RD");
  AddEvent("2024-03-01 09:02:00", "FAS01", "CORP\\bob", "D:\\c.txt", "CR");
  ScopedMessageBoxAnswers boxes;
  Generate(101);
  const Strings before = Headings(Groups());
  ASSERT_EQ(before, (Strings{"CORP\\ann", "CORP\\bob"}));

  // A writer holds the log table: the next report waits on the server until
  // Stop cancels it.
  OdbcConnection& admin = db_.Admin();
  ASSERT_TRUE(admin.BeginTransaction());
  ASSERT_TRUE(admin.Execute("LOCK TABLE tblVarnelReportLogs IN ACCESS EXCLUSIVE MODE"));
  bool pressed = false;
  bool frameWasDisabled = false;
  QTimer press;
  QObject::connect(&press, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* loading = qobject_cast<CTovikDlgRefreshReport*>(widget);
      if (loading == nullptr || !loading->isVisible() || pressed) continue;
      frameWasDisabled = !frame_->isEnabled();
      pressed = true;
      loading->StopButton()->click();
    }
  });
  press.start(800);
  Generate(102);
  press.stop();
  admin.Rollback();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(frameWasDisabled);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_TRUE(Groups().empty());
  EXPECT_EQ(third_->NoticeText(), QString::fromUtf8(kMsgLoadStopped));
  EXPECT_EQ(g_nPageCount, 0);
  EXPECT_TRUE(frame_->isEnabled());

  // The connection serves the next report.
  Generate(102);
  EXPECT_EQ(Headings(Groups()), Strings{"FAS01"});
  EXPECT_TRUE(third_->NoticeText().isEmpty());
}

TEST_F(ThirdViewTest, LongTextsRaiseTheirRowUpTo255Characters) {
  ScopedMessageBoxAnswers boxes;
  Generate(7);  // no grouped report: the grid stays as it was
  third_->ResetGrid();
  third_->Grid()->SetRowCount(4);
  EXPECT_EQ(third_->FitRowHeight(255, 2), 15);
  EXPECT_EQ(third_->Grid()->rowHeight(2), 240);
  const int before = third_->Grid()->rowHeight(3);
  EXPECT_EQ(third_->FitRowHeight(256, 3), 16);
  EXPECT_EQ(third_->Grid()->rowHeight(3), before);
  EXPECT_EQ(third_->FitRowHeight(17, 3), 1);
  EXPECT_EQ(panes_.resultTabs->RecordPositionText(), "0");
}

}  // namespace
