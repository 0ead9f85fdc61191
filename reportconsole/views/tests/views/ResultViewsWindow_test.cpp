// The first and second result views in the real main window, offscreen, over
// the private cluster: the rows shown equal a direct query with the filters
// in force, pages hold each event once, an unlisted file server never shows,
// an installation without file servers empties the view, a stopped report
// says so in place of its rows, and find, the event viewer and printing work.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "common/DbSQLite.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportFilterText.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/data/tests/StandInReportShell.h"
#include "reportconsole/shell/grids/EventViewerDialog.h"
#include "reportconsole/shell/grids/GridCtrl.h"
#include "reportconsole/shell/grids/ReportGridCtrl.h"
#include "reportconsole/shell/grids/SmallDialogs.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/panes/ReportFilterBar.h"
#include "reportconsole/shell/panes/ReportPanes.h"
#include "reportconsole/shell/panes/ReportTabPane.h"
#include "reportconsole/views/FlatReportRun.h"
#include "reportconsole/views/gui/ReportResultViews.h"
#include "reportconsole/views/gui/ReportTab1View.h"
#include "reportconsole/views/gui/ReportTab2View.h"

namespace {

namespace fs = std::filesystem;
using reporttest::AuditTestDatabase;
using Strings = std::vector<std::string>;

// The macro must expand to a string literal, because QStringLiteral accepts nothing else and the
// print test joins a file name directly onto it.
void Screenshot(QWidget* widget, const QString& name) {
  guitest::SaveScreenshot(widget, QStringLiteral(VARNEL_SCREENSHOT_DIR), name);
}

// Runs the main window with both result views against a temporary log database and a settings
// database that lists one file server. A test adds events, puts filters on the window's logic,
// calls Generate, then reads the grids back as full paths. Paths act as the identity of an event,
// so the two views, which lay out their columns differently, can be compared with the same
// expected list.
class ResultViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    guitest::App();
    UseProgramsFolder();
    ASSERT_TRUE(db_.ok()) << db_.error();
    // Index 0 is the server and index 1 the database name. The failure test replaces index 1 to
    // point the console at a database that does not exist.
    shell_.settings = {AuditTestDatabase::Server(), db_.name(), "0", "Nill", "Nill", "0"};
    // The settings database lists the audited file server.
    fs::create_directories(platform::paths::DbSettingFolder());
    // SQLite creates a missing database file but not a missing folder, so the folder has to exist
    // before this call.
    ASSERT_TRUE(settings_.Open(platform::paths::DbSettingFolder() + "/FSDB.db"));
    ASSERT_TRUE(settings_.ExecuteDirect("CREATE TABLE HostsList (Host_Name TEXT, Doamain_Name TEXT)"));
    // FS9 is deliberately absent. Events logged under that name are in the log database but must
    // not reach either view.
    ASSERT_TRUE(settings_.ExecuteDirect("INSERT INTO HostsList VALUES ('FAS01', 'CORP')"));

    frame_ = std::make_unique<CMainFrame>(false);
    reportpanes::InstallReportPanes(*frame_);
    InstallReportSmallWindows(*frame_);
    // The views go into a frame that already has its panes. Every test reads its grids through the
    // result, so a null first view ends the set-up here instead of crashing a test later.
    views_ = InstallReportResultViews(*frame_);
    ASSERT_NE(views_.first, nullptr);
    frame_->resize(1280, 800);
    frame_->show();
    ASSERT_TRUE(guitest::WaitUntil([&] { return frame_->isVisible(); }));
  }
  // The window goes first, while the databases and the shell it was built on still exist. The two
  // paging counters are globals that outlive the fixture, so they return to zero or the next test
  // would start with this one's page count and offset.
  void TearDown() override {
    frame_.reset();
    g_nPageCount = 0;
    g_nPageRowOffset = 0;
  }

  // Stores one event. The ASSERT in here leaves only this helper when it fails: the failure is
  // recorded, but the calling test runs on.
  void AddEvent(const std::string& time, const std::string& host, const std::string& user, const std::string& path,
                const std::string& code) {
    reporttest::Event e;
    e.time = time;
    e.host = host;
    e.hostIp = host == "FAS01" ? "10.0.0.1" : "10.0.0.99";
    e.user = user;
    e.path = path;
    e.code = code;
    e.security = "O:BAG:SY";
    ASSERT_TRUE(db_.AddEvent(e)) << db_.error();
  }

  // The fixture's events: two users, four kinds, two file types, inside and
  // outside the span, on the listed server and on FS9.
  void AddMixedEvents() {
    const char* codes[] = {"RD", "CR", "WR", "DL"};
    // Counts across both servers, so the 128 events (2 servers x 4 days x 2 users x 4 codes x 2
    // extensions) get file names f1 to f128 and no path occurs twice. FAS01 has 1 to 64, FS9 has
    // 65 to 128.
    int n = 0;
    for (const char* host : {"FAS01", "FS9"}) {
      for (const char* day : {"2024-02-20", "2024-03-01", "2024-03-02", "2024-03-03"}) {
        for (const char* user : {"CORP\\ann", "CORP\\bob"}) {
          for (const char* code : codes) {
            for (const char* ext : {"txt", "doc"}) {
              ++n;
              // The minute is n modulo 60, padded to two digits: n = 9 gives 09:09:00 and n = 60
              // gives 14:00:00. Odd numbers are the .txt files, so those fall at 09 and the .doc
              // files at 14. A server's day covers 16 consecutive numbers, so no two of its events
              // share a time and their order is fixed.
              const std::string time = std::string(day) + " " + (n % 2 ? "09" : "14") + ":" +
                                       (n % 60 < 10 ? "0" : "") + std::to_string(n % 60) + ":00";
              AddEvent(time, host, user, "D:\\Share\\" + std::string(host) + "\\f" + std::to_string(n) + "." + ext,
                       code);
            }
          }
        }
      }
    }
  }

  // The filters of the comparison: one user, two events, "*.txt", three days.
  void SetFilters() {
    // A reference to the filters the window itself uses, so each setter below takes effect for the
    // next Generate. ExpectedPaths repeats the same conditions in SQL; a change here needs the
    // matching change there.
    CTovikFilterMain& filters = frame_->Logic().Filters();
    ST_FILTER_LIST users;
    users.mode = 1;
    users.values = {"CORP\\ann"};
    filters.SetUserFilter(users);
    ST_FILTER_LIST events;
    events.mode = 1;
    events.values = {"File Read", "File Create"};
    filters.SetEventFilter(events);
    ST_FILTER_LIST masks;
    masks.mode = 1;
    masks.values = {"*.txt"};
    filters.SetFileMaskFilter(masks);
    ST_TIME_SPAN span;
    span.kind = 1;
    span.hours.clear();
    span.from = ReportDateTime::FromParts(2024, 3, 1);
    // The last second of the third day, which corresponds to the query's "before 2024-03-04".
    span.to = ReportDateTime::FromParts(2024, 3, 3, 23, 59, 59);
    filters.SetTimeSpan(span);
  }

  // Builds the comparison list straight from the log tables, without the console's own report
  // query. The result is ordered, and the tests compare it element by element.
  Strings ExpectedPaths() {
    Strings codes;
    for (const char* name : {"File Read", "File Create"}) {
      // One event name can stand for several stored codes, so the placeholder list is sized from
      // the codes found and not from the two names.
      for (const std::string& code : EventNameToCodeList(name)) codes.push_back(code);
    }
    std::string in;
    // Parameters bind by position. The user name comes first because its placeholder precedes the
    // IN list in the statement; two codes would then give "?, ?" and three parameters in total.
    SqlParams params{SqlParam::Text("CORP\\ann")};
    for (const std::string& code : codes) {
      in += in.empty() ? "?" : ", ?";
      params.push_back(SqlParam::Text(code));
    }
    Strings out;
    // Newest first, with the log number deciding between equal times. The extension is compared in
    // lower case, as the counterpart of the "*.txt" mask. For the mixed events this yields f51,
    // f49, f35, f33, f19 and f17.
    for (const auto& row : db_.Rows(
             "SELECT p.PATH_NAME FROM tblVarnelReportLogs l "
             "JOIN tblVarnelReportHost h ON h.HOST_ID = l.HOST_ID "
             "JOIN tblVarnelReportUser u ON u.USER_ID = l.USER_ID "
             "JOIN tblVarnelReportPath p ON p.PATH_ID = l.PATH_ID "
             "WHERE h.HOST_NAME = 'FAS01' AND u.USER_NAME = ? AND l.EVENT_INFO IN (" + in + ") "
             "AND l.LOG_TIME_STAMP >= '2024-03-01' AND l.LOG_TIME_STAMP < '2024-03-04' "
             "AND lower(p.PATH_NAME) LIKE '%.txt' ORDER BY l.LOG_TIME_STAMP DESC, l.num DESC",
             params)) {
      out.push_back(row.at(0));
    }
    return out;
  }

  // Shows the view and generates the report with the filters in force, as
  // the paging bar and the refresh do.
  void Generate(int view, int type) {
    // This has to come first: the generate message below is addressed to the active view, so the
    // tab shown here decides which of the two views loads the report.
    frame_->Dispatcher().Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, view);
    frame_->Logic().m_reportType = type;
    frame_->Logic().m_currentPage = 1;
    // A report starts from page one with no remembered count or offset. Without clearing both the
    // globals and the database's paging state, a report generated after paging could start from
    // the previous report's position.
    g_nPageCount = 0;
    g_nPageRowOffset = 0;
    frame_->Logic().Database().ResetPaging();
    frame_->ShowLoadingWindow(true);
    frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_GENERATE, type);
    frame_->ShowLoadingWindow(false);
  }

  // Row 0 of this grid holds the column headings, so the data begins at row 1. Column 3 is the
  // full path in the report types used here.
  Strings FirstViewPaths() const {
    Strings out;
    CGridCtrl* grid = views_.first->Grid();
    for (int r = 1; r < grid->GetRowCount(); ++r) out.push_back(grid->GetItemText(r, 3).toStdString());
    return out;
  }
  // This grid counts no heading row, but grouped reports insert group rows, which are skipped
  // because they are not events. Folder and name are separate columns, looked up by heading since
  // their position depends on the report, and joined again: "D:\Share" and "a.txt" become
  // "D:\Share\a.txt".
  Strings SecondViewPaths() const {
    Strings out;
    CReportGridCtrl* grid = views_.second->Grid();
    const int name = static_cast<int>(grid->Columns().indexOf("File Name"));
    const int folder = static_cast<int>(grid->Columns().indexOf("Path"));
    for (int r = 0; r < grid->GetRowCount(); ++r) {
      if (grid->IsGroupRow(r)) continue;
      out.push_back(grid->ItemText(r, folder).toStdString() + "\\" + grid->ItemText(r, name).toStdString());
    }
    return out;
  }

  // Members are destroyed in reverse order, so declaring this first keeps it alive until the
  // databases, the shell and the window are gone.
  platform::paths::TestSysRoot root_;
  StandInReportShell shell_;
  AuditTestDatabase db_{reporttest::Schema::Current, "vviews"};
  CDbSQLite settings_;
  std::unique_ptr<CMainFrame> frame_;
  ReportResultViews views_;
};

// Compares both views with the independent query under narrow filters, first for the full report,
// then for the read-only and by-user ones. It ends with a wide span to show that the server
// restriction does not depend on the filters.
TEST_F(ResultViewsTest, RowsEqualADirectQueryWithTheFiltersInForce) {
  AddMixedEvents();
  SetFilters();
  const Strings expected = ExpectedPaths();
  ASSERT_EQ(expected.size(), 6u);  // 3 days x read/create x one .txt each

  ScopedMessageBoxAnswers boxes;
  Generate(1, 0);  // "All Changes"
  EXPECT_EQ(FirstViewPaths(), expected);
  EXPECT_EQ(views_.first->Grid()->GetItemText(0, 0), "When Changed");
  // Records are numbered from 1 in this view, matching the grid row below the headings.
  EXPECT_EQ(views_.first->CurrentRecord(), 1);
  Screenshot(frame_.get(), "first-view-all-changes");

  Generate(2, 0);
  EXPECT_EQ(SecondViewPaths(), expected);
  Screenshot(frame_.get(), "second-view-all-changes");

  // The flat file read report of each view: the read events alone.
  Strings reads;
  // Each path belongs to a single event, so looking up the code by path alone is enough. Of the
  // six expected rows f49, f33 and f17 are reads, and keeping the loop's order preserves newest
  // first.
  for (const std::string& path : expected) {
    const auto rows = db_.Rows("SELECT l.EVENT_INFO FROM tblVarnelReportLogs l JOIN tblVarnelReportPath p "
                               "ON p.PATH_ID = l.PATH_ID WHERE p.PATH_NAME = ?", {SqlParam::Text(path)});
    if (!rows.empty() && rows[0][0] == "RD") reads.push_back(path);
  }
  ASSERT_EQ(reads.size(), 3u);
  Generate(1, 7);
  EXPECT_EQ(FirstViewPaths(), reads);
  Generate(2, 7);
  EXPECT_EQ(SecondViewPaths(), reads);
  // A by-user read report groups by "Who Changed".
  Generate(2, 6);
  // The user filter leaves only one user, hence one group, so grouping does not change the order
  // of the rows. Column 2 is the user column and the group row sits above the first event.
  EXPECT_EQ(SecondViewPaths(), reads);
  EXPECT_EQ(views_.second->Grid()->GroupColumns(), std::vector<int>{2});
  EXPECT_TRUE(views_.second->Grid()->IsGroupRow(0));
  EXPECT_TRUE(boxes.shown().empty());

  // Nothing of the unlisted server, whatever the filters.
  frame_->Logic().Filters() = CTovikFilterMain();
  ST_TIME_SPAN all;
  all.kind = 1;
  all.from = ReportDateTime::FromParts(2024, 1, 1);
  all.to = ReportDateTime::FromParts(2024, 12, 31);
  frame_->Logic().Filters().SetTimeSpan(all);
  Generate(1, 0);
  const Strings shown = FirstViewPaths();
  // All of FAS01's events: 4 days x 2 users x 4 codes x 2 extensions. Had FS9 been included there
  // would be 128.
  EXPECT_EQ(shown.size(), 64u);
  for (const std::string& path : shown) EXPECT_EQ(path.find("FS9"), std::string::npos) << path;
  for (int r = 1; r < views_.first->Grid()->GetRowCount(); ++r) {
    EXPECT_EQ(views_.first->Grid()->GetItemText(r, 1), "FAS01");
  }
}

// Walks through all pages of a large report in each view. The 12345 events make three pages of at
// most 5000, and the 300 events of the unlisted server would show up as a last page of 2645
// instead of 2345.
TEST_F(ResultViewsTest, PagesHoldEveryEventOnce) {
  ASSERT_TRUE(db_.AddEventSeries(12345, "2024-03-02 12:00:00", "FAS01", "CORP\\ann", "D:\\Big", "RD"));
  ASSERT_TRUE(db_.AddEventSeries(300, "2024-03-02 12:00:00", "FS9", "CORP\\ann", "D:\\Other", "RD"));
  ST_TIME_SPAN span;
  span.kind = 1;
  span.from = ReportDateTime::FromParts(2024, 2, 1);
  span.to = ReportDateTime::FromParts(2024, 3, 31);
  frame_->Logic().Filters().SetTimeSpan(span);

  for (int view : {1, 2}) {
    SCOPED_TRACE(view);
    Generate(view, 0);
    ASSERT_EQ(frame_->Logic().Database().UpdatePageCount(true), 1);
    EXPECT_EQ(g_nPageCount, 3);
    // A multiset keeps repeats. Its size together with the number of distinct paths tells the two
    // errors apart: an event on two pages leaves fewer distinct paths than rows, a lost one lowers
    // both.
    std::multiset<std::string> seen;
    std::vector<size_t> sizes;
    for (int page = 1; page <= 3; ++page) {
      // Generate has already loaded page 1, so only later pages are requested. Each such call
      // moves on by one page, which the check of the current page confirms.
      if (page > 1) frame_->Logic().ShowReportPage(0);
      EXPECT_EQ(frame_->Logic().m_currentPage, page);
      const Strings paths = view == 1 ? FirstViewPaths() : SecondViewPaths();
      sizes.push_back(paths.size());
      seen.insert(paths.begin(), paths.end());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{5000, 5000, 2345}));
    std::set<std::string> distinct(seen.begin(), seen.end());
    EXPECT_EQ(distinct.size(), 12345u);
    EXPECT_EQ(seen.size(), 12345u);
    // Asserting stops at the first foreign path instead of reporting thousands. Searching
    // backwards from position 0 can only match at the start, which makes this a prefix test.
    for (const std::string& path : distinct) ASSERT_EQ(path.rfind("D:\\Big\\", 0), 0u) << path;
  }
  Screenshot(frame_.get(), "first-and-second-view-last-page");
}

TEST_F(ResultViewsTest, WithoutAFileServerTheViewIsEmptiedAndSaysSo) {
  AddMixedEvents();
  ST_TIME_SPAN all;
  all.kind = 1;
  all.from = ReportDateTime::FromParts(2024, 1, 1);
  all.to = ReportDateTime::FromParts(2024, 12, 31);
  frame_->Logic().Filters().SetTimeSpan(all);
  // Both views are filled first; otherwise finding them empty later would prove nothing.
  Generate(1, 0);
  Generate(2, 0);
  ASSERT_GT(FirstViewPaths().size(), 0u);
  ASSERT_GT(SecondViewPaths().size(), 0u);

  // The window stays open across this change, so the next report has to read the server list anew
  // to notice it.
  ASSERT_TRUE(settings_.ExecuteDirect("DELETE FROM HostsList"));
  ScopedMessageBoxAnswers boxes;
  for (int view : {1, 2}) {
    Generate(view, 0);
  }
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(FirstViewPaths().size(), 0u);
  EXPECT_EQ(SecondViewPaths().size(), 0u);
  EXPECT_EQ(views_.first->NoticeText(), "No file server is configured.");
  EXPECT_EQ(views_.second->NoticeText(), "No file server is configured.");
  Screenshot(frame_.get(), "second-view-no-file-server");

  // Servers again: the report comes back and the notice goes.
  ASSERT_TRUE(settings_.ExecuteDirect("INSERT INTO HostsList VALUES ('FAS01', 'CORP')"));
  Generate(2, 0);
  EXPECT_GT(SecondViewPaths().size(), 0u);
  EXPECT_TRUE(views_.second->NoticeText().isEmpty());
}

// When a report cannot even reach its query, the user gets one message and the earlier rows stay.
// Report 7 is requested over a displayed report 0: had it loaded, the rows would shrink from 64 to
// the 16 reads.
TEST_F(ResultViewsTest, FailuresBeforeTheQueryLeaveTheViewAsItWas) {
  AddMixedEvents();
  ST_TIME_SPAN all;
  all.kind = 1;
  all.from = ReportDateTime::FromParts(2024, 1, 1);
  all.to = ReportDateTime::FromParts(2024, 12, 31);
  frame_->Logic().Filters().SetTimeSpan(all);
  Generate(1, 0);
  Generate(2, 0);
  const Strings first = FirstViewPaths(), second = SecondViewPaths();
  ASSERT_EQ(first.size(), 64u);

  struct Case {
    const char* what;
    std::function<void()> arrange;
    QString text;  // empty: the connection's own error text
    MsgIcon icon;
  } cases[] = {
      {"no settings", [&] { shell_.settingsReadable = false; }, "Please configure database.", MsgIcon::kInformation},
      // An open connection is kept; a new one to a missing database fails.
      {"no database",
       [&] {
         frame_->Logic().Database().CloseDatabase();
         shell_.settings[1] = db_.name() + "_missing";
       },
       {}, MsgIcon::kError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copied before the case alters anything, so the settings can be put back afterwards.
    const auto kept = shell_.settings;
    c.arrange();
    for (int view : {1, 2}) {
      // A new recorder for each view, so the count of one box applies to a single attempt.
      ScopedMessageBoxAnswers boxes;
      Generate(view, 7);
      ASSERT_EQ(boxes.shown().size(), 1u);
      if (!c.text.isEmpty()) {
        EXPECT_EQ(boxes.shown()[0].text, c.text);
      }
      EXPECT_FALSE(boxes.shown()[0].text.isEmpty());
      EXPECT_EQ(boxes.shown()[0].icon, c.icon);
      EXPECT_EQ(boxes.shown()[0].caption, "VarnelAuditor for File Server - Report Console");
    }
    EXPECT_EQ(FirstViewPaths(), first);
    EXPECT_EQ(SecondViewPaths(), second);
    // Both changes are undone after each case. The second case depends on it: with unreadable
    // settings it would stop at the first case's message and never try to connect.
    shell_.settingsReadable = true;
    shell_.settings = kept;
  }
}

// The last report's rows never stand for the stopped one's (its filters are
// already in force): the view says the load stopped.
TEST_F(ResultViewsTest, StopSaysTheLoadStopped) {
  AddMixedEvents();
  ST_TIME_SPAN all;
  all.kind = 1;
  all.from = ReportDateTime::FromParts(2024, 1, 1);
  all.to = ReportDateTime::FromParts(2024, 12, 31);
  frame_->Logic().Filters().SetTimeSpan(all);
  Generate(1, 0);
  const Strings before = FirstViewPaths();
  ASSERT_EQ(before.size(), 64u);

  // A writer holds the log table, so the next report waits on the server
  // until Stop cancels it.
  OdbcConnection& admin = db_.Admin();
  // PostgreSQL holds a table lock until the transaction ends, so the lock needs an open
  // transaction. ACCESS EXCLUSIVE is the mode that blocks even a plain SELECT.
  ASSERT_TRUE(admin.BeginTransaction());
  ASSERT_TRUE(admin.Execute("LOCK TABLE tblVarnelReportLogs IN ACCESS EXCLUSIVE MODE"));
  bool pressed = false;
  bool frameWasDisabled = false;
  QTimer press;
  // Generate does not return until the report is stopped, so the click has to come from a timer
  // that fires while the loading window is up.
  QObject::connect(&press, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* loading = qobject_cast<CTovikDlgRefreshReport*>(widget);
      // The timer repeats, so the flag limits this to one click. A tick that comes before the
      // loading window is visible does nothing and the next one tries again.
      if (loading == nullptr || !loading->isVisible() || pressed) continue;
      // Noted during the load and checked afterwards, since the frame is enabled again by the time
      // Generate returns.
      frameWasDisabled = !frame_->isEnabled();
      Screenshot(frame_.get(), "first-view-loading");
      pressed = true;
      loading->StopButton()->click();
    }
  });
  press.start(800);
  ScopedMessageBoxAnswers boxes;
  ST_FILTER_LIST users;
  users.mode = 1;
  // A different user than the displayed rows were loaded with, so leaving those 64 rows up would
  // show data that contradicts the filter.
  users.values = {"CORP\\bob"};
  frame_->Logic().Filters().SetUserFilter(users);
  Generate(1, 0);
  press.stop();
  // Ends the transaction and with it the lock. The second Generate below would otherwise wait on
  // the same table, with no timer left to stop it.
  admin.Rollback();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(frameWasDisabled);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_TRUE(FirstViewPaths().empty());
  EXPECT_EQ(views_.first->NoticeText(), QString::fromUtf8(kMsgLoadStopped));
  EXPECT_TRUE(frame_->isEnabled());

  // The connection serves the next report.
  Generate(1, 0);
  // The other user's share of the listed server: 4 days x 4 codes x 2 extensions.
  EXPECT_EQ(FirstViewPaths().size(), 32u);
  EXPECT_TRUE(views_.first->NoticeText().isEmpty());
}

TEST_F(ResultViewsTest, FindEventViewerAndPrinting) {
  AddMixedEvents();
  ST_TIME_SPAN all;
  all.kind = 1;
  all.from = ReportDateTime::FromParts(2024, 1, 1);
  all.to = ReportDateTime::FromParts(2024, 12, 31);
  frame_->Logic().Filters().SetTimeSpan(all);
  frame_->Logic().m_reportHeader.title = "All Changes";
  frame_->Logic().m_reportHeader.user = "CORP\\ann";

  // ---- First view ----
  Generate(1, 0);
  CGridCtrl* grid = views_.first->Grid();
  // Paths are unique, so searching for the text of row 5 can only end at row 5.
  const QString target = grid->GetItemText(5, 3);
  frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_FIND, 0, 0, target.toStdString());
  EXPECT_EQ(grid->FindRow(), 5);
  // Move 3 goes to the last record, and move 1 from there stays on it. Going to record 0 gives 1,
  // the first valid number, and move 2 from there stays as well. The grid's row count includes the
  // headings, so the last record is one less.
  EXPECT_EQ(frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_MOVE_RECORD, 3), grid->GetRowCount() - 1);
  EXPECT_EQ(frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_MOVE_RECORD, 1), grid->GetRowCount() - 1);
  EXPECT_EQ(frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_GO_TO_RECORD, 0), 1);
  EXPECT_EQ(frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_MOVE_RECORD, 2), 1);

  // The event viewer gets the row's texts; Next walks on to the next row.
  std::string viewerText;
  // Registered before the double click, because opening the dialog blocks until it closes. The
  // handler therefore has to read everything it needs and dismiss the dialog itself.
  guitest::OnNextModal([&](QWidget* modal) {
    auto* viewer = qobject_cast<CTovikDlgEventViewer*>(modal);
    if (viewer == nullptr) return;
    for (QLineEdit* edit : viewer->findChildren<QLineEdit*>()) viewerText += edit->text().toStdString() + "|";
    for (QLabel* label : viewer->findChildren<QLabel*>()) viewerText += label->text().toStdString() + "|";
    Screenshot(viewer, "first-view-event-viewer");
    // Next shows the following row and makes it the current record.
    viewer->NextButton()->click();
    viewer->reject();
  });
  views_.first->OnGridDblClick(5);
  EXPECT_EQ(views_.first->CurrentRecord(), 6);
  // Only the part after the last backslash is looked for: for "D:\Share\FAS01\f50.doc" that is
  // "f50.doc". The texts of all edits and labels were collected, so it does not matter which
  // control shows it.
  EXPECT_NE(viewerText.find(target.toStdString().substr(target.lastIndexOf('\\') + 1)), std::string::npos)
      << viewerText;

  // Printing: the cover page, then the rows.
  QTemporaryDir dir;
  const QString firstPdf = dir.filePath("first.pdf");
  {
    // The inner scope destroys the printer before the file is read, so the PDF is complete when
    // pdftotext opens it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(firstPdf);
    ASSERT_TRUE(views_.first->PrintTo(printer));
  }
  QProcess text;
  // The layout option keeps the cells of a row on one text line, which the pattern below relies
  // on; the final dash sends the text to standard output.
  text.start("pdftotext", {"-layout", firstPdf, "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString firstText = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(firstText.contains("FILTERS"));
  // Every row once: each starts a printed line with its date and server.
  const QRegularExpression rowStart(QStringLiteral("^\\d\\d/\\d\\d/2024\\s+FAS01\\s"),
                                    QRegularExpression::MultilineOption);
  // Multiline matching lets the anchor match at each line start, so the count is the number of
  // printed rows. Both a dropped and a repeated row would change it from 64.
  EXPECT_EQ(static_cast<int>(firstText.count(rowStart)), grid->GetRowCount() - 1);

  // ---- Second view ----
  Generate(2, 0);
  CReportGridCtrl* grid2 = views_.second->Grid();
  ASSERT_EQ(grid2->GetRowCount(), 64);
  const int nameColumn = static_cast<int>(grid2->Columns().indexOf("File Name"));
  const QString name = grid2->ItemText(7, nameColumn);
  ScopedMessageBoxAnswers boxes;
  frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_FIND, 0, 0, name.toStdString());
  EXPECT_EQ(grid2->FindRow(), 7);
  EXPECT_EQ(grid2->GetCurrentRow(), 7);
  EXPECT_EQ(frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_MOVE_RECORD, 0), 0);
  EXPECT_EQ(frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_MOVE_RECORD, 2), 0);
  // A number past the end is limited to the 64 rows.
  EXPECT_EQ(frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_GO_TO_RECORD, 500), 64);

  bool viewerOpened = false;
  // Closes whatever dialog appears, viewer or not, so a wrong one fails the check below instead of
  // blocking the test.
  guitest::OnNextModal([&](QWidget* modal) {
    viewerOpened = qobject_cast<CTovikDlgEventViewer*>(modal) != nullptr;
    Screenshot(modal, "second-view-event-viewer");
    static_cast<QDialog*>(modal)->reject();
  });
  EXPECT_TRUE(grid2->OpenEventViewer(3));
  EXPECT_TRUE(viewerOpened);

  // The preview's job: the grid's pages, then the summary page, which
  // repeats the page count in "Page n of n".
  int previewPages = 0;
  guitest::OnNextModal([&](QWidget* modal) {
    // If no preview widget is found the count stays 0, which cannot equal the grid's pages plus
    // one.
    if (auto* widget = modal->findChild<QPrintPreviewWidget*>()) previewPages = widget->pageCount();
    Screenshot(modal, "second-view-print-preview");
    static_cast<QDialog*>(modal)->reject();
  });
  frame_->Dispatcher().Send(RpmReceiver::ActiveView, RPM_PRINT_PREVIEW);
  // Kept beside the screenshots for a person to look at.
  const QString secondPdf = QStringLiteral(VARNEL_SCREENSHOT_DIR "/second-view-print.pdf");
  int gridPages = 0;
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(secondPdf);
    // The count includes the summary page, so one is taken off. With a count of 4 the grid has 3
    // pages, the preview must show 4, and the summary is page 4. It is taken from the same printer
    // that prints, since page breaks depend on the page size and resolution.
    gridPages = grid2->PrintPageCount(printer) - 1;
    ASSERT_TRUE(views_.second->PrintWithSummary(printer));
  }
  EXPECT_GE(gridPages, 1);
  EXPECT_EQ(previewPages, gridPages + 1);
  const QString last = QString::number(gridPages + 1);
  // First and last page are the same number, so only the summary is extracted and the texts
  // checked below cannot come from the grid's pages.
  text.start("pdftotext", {"-f", last, "-l", last, "-layout", secondPdf, "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString summary = QString::fromUtf8(text.readAllStandardOutput());
  for (const char* part : {"Varnel File Server", "Report Title:", "All Changes", "FILTERS", "CORP\\ann",
                           "Reviewed by:", "Signature:"}) {
    EXPECT_TRUE(summary.contains(part)) << part << "\n" << summary.toStdString();
  }
  // A single argument replaces both markers, giving for instance "Page 4 of 4".
  EXPECT_TRUE(summary.contains(QStringLiteral("Page %1 of %1").arg(gridPages + 1))) << summary.toStdString();
  EXPECT_FALSE(views_.second->PrintDate().isEmpty());
  EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
