// The frame logic on the private cluster: the start-up connection by its
// settings, and catalogue loads whose filters reach the report views a
// stand-in view builds on the frame's own connection.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportFilterText.h"
#include "reportconsole/data/ReportTypeCatalogue.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/data/tests/StandInReportShell.h"
#include "reportconsole/shell/CustomReports.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/tests/frame/FrameTestSupport.h"

namespace {

namespace fs = std::filesystem;
using reporttest::AuditTestDatabase;

// Event times are taken relative to the moment the test runs, because the report filters under
// test use relative spans; HoursAgo(30) is outside "The last 24 hours" on whatever day it runs.
std::string HoursAgo(int hours) {
  return FormatIsoDateTime(ReportDateTime::Now().value - std::chrono::hours(hours));
}

// Runs the real ReportFrameLogic against a test database, with only its window and the active view
// replaced. frame_ is constructed from window_ and dispatcher_, so it has to stay declared after
// them.
class FrameOnClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    UseProgramsFolder();
    ASSERT_TRUE(db_.ok()) << db_.error();
    fs::create_directories(ReportSettingsFolder());
    // Position 0 is the server, 1 the database and 5 the start-up flag; the tests below overwrite
    // positions 1 and 5 by index, so the order matters.
    shell_.settings = {AuditTestDatabase::Server(), db_.name(), "0", "Nill", "Nill", "0"};
    // The stand-in view: the frame's filters become the session's report
    // views on the frame's connection; the rows' paths are what it shows.
    dispatcher_.Register(RpmReceiver::ActiveView, RPM_GENERATE, [this](const RpmParams& p) {
      generated_.push_back(static_cast<int>(p.wParam));
      DBManupulation& db = frame_.Database();
      // This has to be the host that AddEvent writes, otherwise the report views would leave out
      // the test's rows.
      db.SetHostClause({"FAS01"});
      shown_.clear();
      if (frame_.Filters().CreateReportViews(&db) != 1) {
        // A failed view creation puts the database's error text where paths are expected, so the
        // comparison in the test fails and prints the cause instead of an empty list.
        shown_ = {"error: " + db.GetLastErrorText()};
        return intptr_t{1};
      }
      db.QueryTextColumn(shown_, "SELECT PATH_NAME FROM VarnelView8 ORDER BY PATH_NAME");
      return intptr_t{1};
    });
  }

  // The ASSERT ends only this helper, not the calling test. The event name must map to at least
  // one code, as the first one is taken without a check.
  void AddEvent(const std::string& eventName, const std::string& path, int hoursAgo) {
    reporttest::Event e;
    e.time = HoursAgo(hoursAgo);
    e.host = "FAS01";
    e.code = EventNameToCodeList(eventName).front();
    e.path = path;
    ASSERT_TRUE(db_.AddEvent(e)) << db_.error();
  }

  platform::paths::TestSysRoot root_;
  StandInReportShell shell_;
  AuditTestDatabase db_{reporttest::Schema::Current, "vfrm"};
  frametest::WindowDouble window_;
  ReportPaneDispatcher dispatcher_;
  ReportFrameLogic frame_{window_, dispatcher_};
  std::vector<int> generated_;
  std::vector<std::string> shown_;
};

// The four frame logics share one window double and one settings vector, so recorded dialogs and
// changed settings carry over from each step to the next.
TEST_F(FrameOnClusterTest, StartupConnectsByTheStoredSettings) {
  std::string error;
  EXPECT_EQ(frame_.ConnectReportDatabase(error), ReportFrameLogic::ConnectOutcome::Connected) << error;
  EXPECT_TRUE(frame_.Database().IsConnected());
  // The six stored settings hold no time-outs; 30 and 300 are what the frame ends up with when the
  // test stores none.
  EXPECT_EQ(frame_.m_connectionTimeout, "30");
  EXPECT_EQ(frame_.m_queryTimeout, "300");
  frame_.FinishStartup(ReportFrameLogic::ConnectOutcome::Connected, error);
  EXPECT_TRUE(window_.dialogs.empty());

  // "REPORT Startup" 1 asks for the settings dialog after connecting.
  ReportFrameLogic second(window_, dispatcher_);
  shell_.settings[5] = "1";
  const auto outcome = second.ConnectReportDatabase(error);
  EXPECT_EQ(outcome, ReportFrameLogic::ConnectOutcome::ConnectedShowSettings);
  second.FinishStartup(outcome, error);
  ASSERT_EQ(window_.dialogs.size(), 1u);
  EXPECT_EQ(window_.dialogs[0].dialog, FrameDialog::ConfigureDatabase);

  // A database that is not there: its error, shown once.
  ReportFrameLogic third(window_, dispatcher_);
  // Position 5 is still "1" from the step before, yet the outcome is Failed: a failed connection
  // takes precedence over the request to show the settings.
  shell_.settings[1] = db_.name() + "_missing";
  EXPECT_EQ(third.ConnectReportDatabase(error), ReportFrameLogic::ConnectOutcome::Failed);
  EXPECT_FALSE(error.empty());
  third.FinishStartup(ReportFrameLogic::ConnectOutcome::Failed, error);
  EXPECT_EQ(window_.messages, std::vector<std::string>{error});

  // No settings: nothing connects; in a scheduled run no dialog either.
  ReportFrameLogic fourth(window_, dispatcher_);
  fourth.SetSilentRun(true);
  shell_.settingsReadable = false;
  EXPECT_EQ(fourth.ConnectReportDatabase(error), ReportFrameLogic::ConnectOutcome::NoSettings);
  fourth.FinishStartup(ReportFrameLogic::ConnectOutcome::NoSettings, error);
  // The one dialog is still that of the second frame; neither the failed connection nor the silent
  // run added another.
  EXPECT_EQ(window_.dialogs.size(), 1u);
}

// Each case goes the whole way from selecting a report to the rows its filters let through, so a
// wrong period, event list or report type shows up as a wrong path list.
TEST_F(FrameOnClusterTest, EachLoadAsksTheViewForItsReportWithItsFilters) {
  AddEvent("File Read", "C:\\Data\\read.txt", 1);
  AddEvent("File Create", "C:\\Data\\created.txt", 2);
  AddEvent("File Copy", "C:\\Data\\copied.txt", 3);
  AddEvent("File Read", "C:\\Data\\old-read.txt", 30);  // before the last 24 hours
  {
    CustomReportRecord record;
    // Type 4 with a 48-hour span and two events differs from built-in report 4: it lets in the
    // 30-hour-old read and the created file, and still leaves out the copied one.
    record.reportType = 4;
    record.timeSpan = "The last 48 hours";
    record.event = "INCLUDE File Create, File Read";
    std::string error;
    ASSERT_TRUE(SaveCustomReport("Old All Changes", record, error)) << error;
  }
  std::string error;
  ASSERT_EQ(frame_.ConnectReportDatabase(error), ReportFrameLogic::ConnectOutcome::Connected) << error;
  frame_.PrepareStartup();

  struct Case {
    int id;
    std::string title;
    int generated;
    std::vector<std::string> shown;
  };
  // Paths are listed in the order of the view query, by name and not by age. "All Changes" leaves
  // out old-read.txt, which at 30 hours falls outside the default day.
  const Case cases[] = {
      {0, "All Changes", 0, {"C:\\Data\\copied.txt", "C:\\Data\\created.txt", "C:\\Data\\read.txt"}},
      {4, ReportTitle(4), 4, {"C:\\Data\\read.txt"}},
      {36, ReportTitle(36), 36, {"C:\\Data\\copied.txt"}},
      {16, ReportTitle(16), 16, {"C:\\Data\\created.txt"}},
      // The custom report: its own type, period and events.
      {1, "Old All Changes", 4, {"C:\\Data\\created.txt", "C:\\Data\\old-read.txt", "C:\\Data\\read.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The handler only appends to generated_, so it is emptied for each case; shown_ is cleared by
    // the handler itself.
    generated_.clear();
    // In this table id 1 belongs to the custom report alone, which is selected with 2 as first
    // argument where the built-in ones use 1.
    frame_.SetReportSelection(c.id == 1 ? 2 : 1, c.id);
    frame_.LoadReport(c.id, c.title);
    EXPECT_EQ(generated_, std::vector<int>{c.generated});
    EXPECT_EQ(frame_.m_reportType, c.generated);
    EXPECT_EQ(shown_, c.shown);
    EXPECT_EQ(frame_.m_reportHeader.title, c.title);
    EXPECT_EQ(frame_.m_reportHeader.fileServer, "All File Server(s)");
  }
}

}  // namespace
