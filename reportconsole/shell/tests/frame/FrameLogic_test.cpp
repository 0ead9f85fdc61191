// The frame logic against doubles of its window and panes, on a private
// system root: what each load, refresh, page move and filter command sends
// and leaves behind, and the files its custom report and schedule commands
// change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/IniFile.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/ReportTypeCatalogue.h"
#include "reportconsole/data/tests/StandInReportShell.h"
#include "reportconsole/shell/CustomReports.h"
#include "reportconsole/shell/ReportFilterBarText.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportViewerRows.h"
#include "reportconsole/shell/tests/frame/FrameTestSupport.h"

namespace {

namespace fs = std::filesystem;
using frametest::PaneRecorder;
using frametest::WindowDouble;

// Members are built in the order they are declared: root_ comes first so that the frame logic
// starts on the private root, and dispatcher_ comes before panes_ and frame_, which are built from
// it. The tests drive frame_, then look at the boxes, questions and messages kept by window_ and
// at the messages kept by panes_.
class FrameLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(ReportSettingsFolder());
    // These two are globals and outlive a test, so a page move in one test would shift the rows of
    // the next.
    g_nPageRowOffset = 0;
    g_nPageCount = 0;
  }

  // Mode 1 reads as INCLUDE and 2 as EXCLUDE in the filter boxes; 0 gives the values without a
  // word in front.
  ST_FILTER_LIST List(int mode, std::vector<std::string> values) {
    ST_FILTER_LIST list;
    list.mode = mode;
    list.values = std::move(values);
    return list;
  }
  // Leaves the other filters at their "all" texts, so a loaded record can be told by its type, its
  // user and its 48 hours, which differ from the 24 hours of a fresh "All Changes". A failed
  // ASSERT leaves just this helper, not the test that called it.
  void SaveCustom(const std::string& name, int type, const std::string& user) {
    CustomReportRecord record;
    record.reportType = type;
    record.description = name + " report";
    record.timeSpan = "The last 48 hours";
    record.user = user;
    record.host = kAllFileServersText;
    record.event = kAllEventsText;
    record.directory = kAllPathsText;
    record.fileName = kAllFileNamesText;
    record.process = kAllProcessesText;
    std::string error;
    ASSERT_TRUE(SaveCustomReport(name, record, error)) << error;
  }
  void WriteFile(const std::string& path, const std::string& text) {
    // The stream closes when the helper returns, so the text is on disk before the frame logic
    // reads it.
    std::ofstream out(path);
    out << text;
  }

  platform::paths::TestSysRoot root_;
  WindowDouble window_;
  ReportPaneDispatcher dispatcher_;
  PaneRecorder panes_{dispatcher_};
  ReportFrameLogic frame_{window_, dispatcher_};
};

TEST(ReportPaneDispatcherTest, SendsSynchronouslyToTheOneHandler) {
  ReportPaneDispatcher dispatcher;
  std::vector<std::string> order;
  dispatcher.Register(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, [&](const RpmParams& p) {
    order.push_back("tab " + std::to_string(p.wParam));
    // Answers 1 for view 2 alone, so the result of Send shows that the parameter reached the
    // handler and the answer came back.
    return intptr_t{p.wParam == 2 ? 1 : 0};
  });
  EXPECT_EQ(dispatcher.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 2), 1);
  // Added after Send returns; its place behind "tab 2" proves that the handler ran inside the call
  // and was not queued.
  order.push_back("after");
  EXPECT_EQ(order, (std::vector<std::string>{"tab 2", "after"}));
  // Another receiver, or a message nobody handles, gives 0.
  EXPECT_EQ(dispatcher.Send(RpmReceiver::ActiveView, RPM_SHOW_RESULT_TAB, 2), 0);
  EXPECT_EQ(dispatcher.Send(RpmReceiver::ResultTabPane, RPM_CATALOGUE_CLICK, -1), 0);
  // Registering an empty handler takes the former one away.
  dispatcher.Register(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, nullptr);
  EXPECT_FALSE(dispatcher.Handles(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB));

  // The refused numbers lie right beside accepted ones: 1033 before 1034, 1053 before 1054, 1061
  // between 1060 and 1062, 1066 after 1065. A range check that is off by one fails here.
  for (int id : {1050, 1051, 1052, 1053, 1061, 1033, 1066}) EXPECT_FALSE(IsReportPaneMessage(id)) << id;
  for (int id : {1034, 1049, 1054, 1060, 1062, 1065}) EXPECT_TRUE(IsReportPaneMessage(id)) << id;
}

// Each catalogue report: its type generated, its preset events in the
// filter bar, page 1, the header.
TEST_F(FrameLogicTest, CatalogueLoadsSetTypePresetsPagingAndHeader) {
  struct Case {
    int id;
    std::string title;
    int regroup;
    std::string eventBox;
  };
  // One frame runs through the cases in this order, so the rows that expect kAllEventsText also
  // show that the preset of the report before them is gone.
  const Case cases[] = {
      {4, ReportTitle(4), 0, "INCLUDE File Read, File Content View"},
      {9, ReportTitle(9), 0, "INCLUDE File Open/Modify (Fail), Folder Open (Fail)"},
      {24, ReportTitle(24), 0, "INCLUDE File Delete, Folder Delete"},
      {36, ReportTitle(36), 0, "INCLUDE File Copy"},
      // No "INCLUDE": the report's own query restricts it.
      {31, ReportTitle(31), 0, "File Security Change (Auditing), Folder Security Change (Auditing)"},
      {27, "All Changes(Shares)", 0, kAllEventsText},
      {37, "All Changes(Long File Path)", 0, kAllEventsText},
      {100, "All Changes(Shares) <Event Based Report>", 100, kAllEventsText},
      {0, "All Changes", 0, kAllEventsText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    panes_.sent.clear();
    // What a former report leaves on its third page: 10000 rows skipped and three pages counted.
    // The load has to bring these back to 0, 0 and page 1.
    g_nPageRowOffset = 10000;
    g_nPageCount = 3;
    frame_.m_currentPage = 3;
    frame_.m_regroupType = c.regroup;
    frame_.LoadReport(c.id, c.title);
    // Comparing the whole list also proves that the report was generated once and not twice.
    EXPECT_EQ(panes_.Generated(), std::vector<intptr_t>{c.id});
    EXPECT_EQ(frame_.m_reportType, c.id);
    EXPECT_EQ(frame_.m_customReportLoaded, 0);
    EXPECT_EQ(window_.boxes[kFilterBoxEvents], c.eventBox);
    EXPECT_EQ(g_nPageRowOffset, 0);
    EXPECT_EQ(g_nPageCount, 0);
    EXPECT_EQ(frame_.m_currentPage, 1);
    EXPECT_EQ(window_.filterBarHeight, 190);
    EXPECT_EQ(window_.loadingShown, 0);
    EXPECT_EQ(frame_.m_reportHeader.title, c.title);
    EXPECT_EQ(panes_.Of(RpmReceiver::ResultTabPane, RPM_UPDATE_PAGING).size(), 1u);
    ASSERT_EQ(panes_.Of(RpmReceiver::FilterBar, RPM_SHOW_CONNECTION_ROW).size(), 1u);
    // 1 shows the connection row; a monitoring page sends 0 instead.
    EXPECT_EQ(panes_.Of(RpmReceiver::FilterBar, RPM_SHOW_CONNECTION_ROW)[0].wParam, 1);
  }
}

TEST_F(FrameLogicTest, APresetReplacesOnlyTheEventFilter) {
  frame_.LoadReport(0, "All Changes");
  // Set between the two loads and expected to outlast the second: report 36 brings its own events
  // but leaves the users alone.
  frame_.Filters().SetUserFilter(List(1, {"CORP\\bob"}));
  frame_.LoadReport(36, ReportTitle(36));
  EXPECT_EQ(window_.boxes[kFilterBoxUsers], "INCLUDE CORP\\bob");
  EXPECT_EQ(window_.boxes[kFilterBoxEvents], "INCLUDE File Copy");
}

TEST_F(FrameLogicTest, AllChangesAgainKeepsFiltersAfterAnotherReportResetsThem) {
  frame_.LoadReport(0, "All Changes");
  frame_.Filters().SetUserFilter(List(2, {"svc"}));
  ST_TIME_SPAN span;
  span.hours = "48";
  frame_.Filters().SetTimeSpan(span);
  // Loading "All Changes" on top of itself counts as the same report, so the user filter and the
  // 48 hours stay.
  frame_.LoadReport(0, "All Changes");
  EXPECT_EQ(window_.boxes[kFilterBoxUsers], "EXCLUDE svc");
  EXPECT_EQ(window_.boxes[kFilterBoxTimeSpan], "The last 48 hours");

  // With report 4 in between, the next "All Changes" is a fresh start and the filters go back to
  // all users and 24 hours.
  frame_.LoadReport(4, ReportTitle(4));
  frame_.LoadReport(0, "All Changes");
  EXPECT_EQ(window_.boxes[kFilterBoxUsers], kAllUsersText);
  EXPECT_EQ(window_.boxes[kFilterBoxTimeSpan], "The last 24 hours");
}

// A custom report whose name holds the words "All Changes" is a custom
// report: its stored type, its filters.
TEST_F(FrameLogicTest, ACustomReportNamedLikeAllChangesLoadsAsCustom) {
  SaveCustom("Old All Changes", 5, "INCLUDE bob");
  SaveCustom("Weekly", 7, "EXCLUDE eve");
  // Selection kind 2 stands for a custom report. It has to be set before the load, as the name
  // alone would also fit "All Changes".
  frame_.SetReportSelection(2, 1);
  // The 1 passed here is not the report's type: the stored 5 is what gets generated.
  frame_.LoadReport(1, "Old All Changes");
  EXPECT_EQ(frame_.m_reportType, 5);
  EXPECT_EQ(panes_.Generated(), std::vector<intptr_t>{5});
  EXPECT_EQ(frame_.m_customReportLoaded, 1);
  EXPECT_TRUE(window_.deleteReportEnabled);
  EXPECT_EQ(window_.boxes[kFilterBoxUsers], "INCLUDE bob");
  EXPECT_EQ(window_.boxes[kFilterBoxTimeSpan], "The last 48 hours");
  EXPECT_EQ(frame_.m_reportHeader.description, "Old All Changes report");

  // A regrouping of a custom report loads the filters of the report before
  // the "<"; the grouping stays the current report.
  panes_.sent.clear();
  frame_.m_regroupType = 100;
  // Now the number is the grouping, and 100 wins over the 7 stored for "Weekly", while "EXCLUDE
  // eve" still comes from the stored record.
  frame_.LoadReport(100, "Weekly <Event Based Report>");
  EXPECT_EQ(panes_.Generated(), std::vector<intptr_t>{100});
  EXPECT_EQ(frame_.m_reportType, 100);
  EXPECT_EQ(window_.boxes[kFilterBoxUsers], "EXCLUDE eve");
  EXPECT_EQ(frame_.m_reportHeader.title, "Weekly <Event Based Report>");

  // While it is shown, the event filter and Remove filters are refused.
  frame_.OnOpenFilterDialog(kFilterBoxEvents);
  // kCmdReportMonitor carries the Remove filters link, as the message expected below shows.
  frame_.OnLinkCommand(kCmdReportMonitor);
  EXPECT_EQ(window_.messages,
            (std::vector<std::string>{kMsgEventFilterNotAvailable, kMsgRemoveFilterNotAvailable}));
  EXPECT_TRUE(window_.dialogs.empty());
}

TEST_F(FrameLogicTest, RefreshOfACustomReportGeneratesItsTypeUnlessRegrouped) {
  SaveCustom("Weekly", 5, "");
  frame_.SetReportSelection(2, 1);
  frame_.LoadReport(1, "Weekly");
  panes_.sent.clear();
  frame_.OnRefreshReport();
  frame_.m_regroupType = 101;
  frame_.OnRefreshReport();
  // The first refresh falls back on the stored type 5; the second keeps the grouping 101 set in
  // between.
  EXPECT_EQ(panes_.Generated(), (std::vector<intptr_t>{5, 101}));
  EXPECT_EQ(frame_.m_reportHeader.title, "Weekly");
  // A refresh of a custom report stays in the view on show, and hands the focus back to the
  // catalogue each time.
  EXPECT_TRUE(panes_.Of(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB).empty());
  ASSERT_EQ(panes_.Of(RpmReceiver::Catalogue, RPM_CATALOGUE_FOCUS).size(), 2u);

  // "All Changes" on show with selection kind 2: a fresh "All Changes".
  panes_.sent.clear();
  // Puts the title out of step with the selection kind by hand. The grouping 101 is still set from
  // above, so the 0 expected for m_regroupType below proves a reset.
  frame_.m_reportHeader.title = "All Changes";
  frame_.OnRefreshReport();
  EXPECT_EQ(panes_.Generated(), std::vector<intptr_t>{0});
  ASSERT_EQ(panes_.Of(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB).size(), 1u);
  EXPECT_EQ(panes_.Of(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB)[0].wParam, 2);
  EXPECT_EQ(frame_.m_regroupType, 0);
  EXPECT_EQ(frame_.m_reportHeader.title, "All Changes");
}

TEST_F(FrameLogicTest, AMonitoringPageHidesTheFiltersAndKeepsThem) {
  frame_.LoadReport(0, "All Changes");
  frame_.Filters().SetUserFilter(List(1, {"ann"}));
  // A copy from before the monitoring page, compared below to show that the page leaves the header
  // alone.
  const ST_REPORT_HEADER header = frame_.m_reportHeader;
  panes_.sent.clear();
  // The number decides, not the title: 33 opens the monitoring page even under the name "All
  // Changes". It goes to the active view as RPM_SHOW_MONITORING_PAGE and no report is generated.
  frame_.LoadReport(33, "All Changes");
  EXPECT_EQ(window_.filterBarHeight, 25);
  EXPECT_TRUE(panes_.Generated().empty());
  ASSERT_EQ(panes_.Of(RpmReceiver::ActiveView, RPM_SHOW_MONITORING_PAGE).size(), 1u);
  EXPECT_EQ(panes_.Of(RpmReceiver::ActiveView, RPM_SHOW_MONITORING_PAGE)[0].wParam, 33);
  EXPECT_EQ(panes_.Of(RpmReceiver::ResultTabPane, RPM_DISABLE_PAGING).size(), 1u);
  EXPECT_EQ(panes_.Of(RpmReceiver::FilterBar, RPM_SHOW_CONNECTION_ROW)[0].wParam, 0);
  EXPECT_EQ(frame_.m_reportHeader, header);
  ST_FILTER_LIST users;
  frame_.Filters().GetUserFilter(users);
  EXPECT_EQ(users, List(1, {"ann"}));
  // Remove filters and load report do nothing there.
  frame_.OnLinkCommand(kCmdReportMonitor);
  frame_.OnLinkCommand(kCmdLoadReport);
  // No question at all, which differs from a question answered No.
  EXPECT_TRUE(window_.questions.empty());
  EXPECT_TRUE(panes_.Generated().empty());
}

TEST_F(FrameLogicTest, LinksLoadAllChangesBeforeAnyReportAndRemoveFiltersOnYes) {
  // No report has been loaded yet, so the link falls back on "All Changes" in the second view.
  frame_.OnLinkCommand(kCmdLoadReport);
  EXPECT_EQ(frame_.m_selectionKind, 0);
  EXPECT_EQ(panes_.Generated(), std::vector<intptr_t>{0});
  EXPECT_EQ(panes_.Of(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB)[0].wParam, 2);

  frame_.LoadReport(36, ReportTitle(36));
  frame_.Filters().SetUserFilter(List(1, {"ann"}));
  // With No the question is asked but the filter keeps its mode 1; the second try with Yes clears
  // it. That makes the two questions expected below.
  window_.answerYes = false;
  frame_.OnLinkCommand(kCmdReportMonitor);
  ST_FILTER_LIST users;
  frame_.Filters().GetUserFilter(users);
  EXPECT_EQ(users.mode, 1);
  window_.answerYes = true;
  panes_.sent.clear();
  frame_.OnLinkCommand(kCmdReportMonitor);
  EXPECT_EQ(window_.questions, (std::vector<std::string>(2, kMsgRemoveFilters)));
  EXPECT_EQ(window_.boxes[kFilterBoxUsers], kAllUsersText);
  EXPECT_EQ(window_.boxes[kFilterBoxEvents], "INCLUDE File Copy");  // the report's preset again
  EXPECT_EQ(panes_.Generated(), std::vector<intptr_t>{36});
}

// Deleting from the catalogue removes the deleted report's schedules (jobs,
// files, its section), never those of the report on show.
TEST_F(FrameLogicTest, DeletingACustomReportRemovesItsOwnSchedules) {
  SaveCustom("Weekly", 5, "");
  SaveCustom("Monthly", 6, "");
  const std::string folder = ReportSettingsFolder();
  // ScheduleReport.ini has one section for each report, and the keys in a section are its jobs. A
  // job's settings lie in a file of the same name, so a deletion has to clear both places.
  WriteFile(folder + "/ScheduleReport.ini", "[Weekly]\nweekly-job=\n[Monthly]\nmonthly-job=\n");
  WriteFile(folder + "/weekly-job.ini", "[weekly-job]\nTime Span=x\n");
  WriteFile(folder + "/monthly-job.ini", "[monthly-job]\nTime Span=x\n");
  frame_.SetReportSelection(2, 1);
  frame_.LoadReport(1, "Monthly");
  // Drops the messages of loading "Monthly", so that the empty Generated() below speaks for the
  // deletion alone.
  panes_.sent.clear();

  // Names a report other than the one on show; the schedules must be found by this name and not by
  // the header's title.
  frame_.OnCustomReportCommand(kCmdDeleteCustom, "Weekly");
  EXPECT_EQ(window_.questions, std::vector<std::string>{kMsgDeleteReport});
  EXPECT_FALSE(fs::exists(folder + "/weekly-job.ini"));
  EXPECT_TRUE(fs::exists(folder + "/monthly-job.ini"));
  {
    // The inner block closes the list file before the next deletion changes it.
    CIniFile list(folder + "/ScheduleReport.ini", true);
    EXPECT_EQ(list.FindSection("Weekly"), nullptr);
    EXPECT_NE(list.FindSection("Monthly"), nullptr);
  }
  std::vector<std::string> names;
  ListCustomReports(names);
  // "All Changes" heads the list although no test saved it.
  EXPECT_EQ(names, (std::vector<std::string>{"All Changes", "Monthly"}));
  EXPECT_TRUE(panes_.Generated().empty());  // Monthly stays on show
  EXPECT_EQ(frame_.m_reportHeader.title, "Monthly");

  // Deleting the report on show goes back to "All Changes" in the second view.
  frame_.OnCustomReportCommand(kCmdDeleteCustom, "Monthly");
  EXPECT_FALSE(fs::exists(folder + "/monthly-job.ini"));
  EXPECT_EQ(panes_.Generated(), std::vector<intptr_t>{0});
  EXPECT_EQ(panes_.Of(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB)[0].wParam, 2);
  EXPECT_EQ(frame_.m_reportHeader.title, "All Changes");
  EXPECT_EQ(frame_.m_customReportLoaded, 0);
}

TEST_F(FrameLogicTest, RenameRefusesWhatAddRefuses) {
  SaveCustom("Weekly", 5, "");
  SaveCustom("Daily", 4, "");
  struct Case {
    std::string to;
    bool renamed;
  };
  // "daily" is refused because the report "Daily" exists, whatever the case of the letters.
  // "weekly" passes, since the only name it matches is that of the report being renamed.
  const Case cases[] = {{"All Changes", false}, {" all changes ", false}, {"Bad:Name", false},
                        {"daily", false},       {"weekly", true},          {"Weekly Plan", true}};
  std::string current = "Weekly";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    window_.messages.clear();
    window_.renameTo = c.to;
    frame_.OnCustomReportCommand(kCmdRenameCustom, current);
    std::vector<std::string> names;
    ListCustomReports(names);
    // Skips the leading "All Changes", which would otherwise count as found in the first case
    // though that rename is refused.
    const bool found = std::find(names.begin() + 1, names.end(), c.to) != names.end();
    EXPECT_EQ(found, c.renamed);
    // A refusal has to give a message, and a rename that works must give none.
    EXPECT_EQ(window_.messages.empty(), c.renamed);
    // Later cases start from the name the report has by then: "Weekly Plan" replaces "weekly".
    if (c.renamed) current = c.to;
  }
  EXPECT_EQ(window_.renameNames.front(), "All Changes");
}

// Action 0 goes to the next page, 1 to the previous, 111 to the first and 222 to the last. A page
// holds 5000 rows, so page 3 starts at offset 10000.
TEST_F(FrameLogicTest, PageMovesSetOffsetPageAndRequestFlag) {
  struct Case {
    int action;
    int offset;
    int page;
    intptr_t request;
  };
  frame_.m_reportType = 7;
  g_nPageCount = 3;
  // The steps build on one another. Action 5 is unknown: the page stays at 3 and the request flag
  // is 0. The last step asks for the page before page 1 and stays there with offset 0.
  const Case cases[] = {{0, 5000, 2, 1}, {0, 10000, 3, 1}, {1, 5000, 2, 1}, {111, 0, 1, 1},
                        {222, 10000, 3, 1}, {5, 10000, 3, 0}, {111, 0, 1, 1}, {1, 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    panes_.sent.clear();
    frame_.ShowReportPage(c.action);
    EXPECT_EQ(g_nPageRowOffset, c.offset);
    EXPECT_EQ(frame_.m_currentPage, c.page);
    ASSERT_EQ(panes_.Of(RpmReceiver::ActiveView, RPM_GENERATE).size(), 1u);
    EXPECT_EQ(panes_.Of(RpmReceiver::ActiveView, RPM_GENERATE)[0].wParam, 7);
    // lParam is the request flag: it tells the view whether a known page move was asked for.
    EXPECT_EQ(panes_.Of(RpmReceiver::ActiveView, RPM_GENERATE)[0].lParam, c.request);
    EXPECT_EQ(window_.loadingShown, 0);
  }
}

TEST_F(FrameLogicTest, FileMasksIncludeAndExclude) {
  struct Case {
    int mode;
    std::vector<std::string> masks;
    std::string path;
    bool passes;
  };
  // Mode 1 passes a path that fits a mask, so an empty list passes nothing; mode 2 turns such a
  // path away, so an empty list passes everything. Mode 0 ignores the masks, and the unknown mode
  // 7 passes nothing even with "*.*". Masks ignore case and look at the file name alone:
  // "C:\a.doc\b.txt" does not fit "*.doc". "*.*" also fits README, which has no dot.
  const Case cases[] = {
      {1, {"*.doc", "*.xls"}, "C:\\Data\\Plan.DOC", true},
      {1, {"*.doc", "*.xls"}, "C:\\Data\\plan.txt", false},
      {1, {"*.*"}, "C:\\Data\\README", true},
      {1, {}, "C:\\Data\\a.doc", false},
      {2, {"*.tmp"}, "D:\\x\\a.TMP", false},
      {2, {"*.tmp"}, "D:\\x\\a.txt", true},
      {2, {}, "D:\\x\\a.tmp", true},
      {1, {"report?.csv"}, "report1.csv", true},
      {1, {"*.doc"}, "C:\\a.doc\\b.txt", false},
      {0, {"*.doc"}, "x.txt", true},
      {7, {"*.*"}, "x.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    frame_.Filters().SetFileMaskFilter(List(c.mode, c.masks));
    EXPECT_EQ(frame_.MatchFileMaskFilter(c.path), c.passes);
  }
}

TEST_F(FrameLogicTest, ScheduleFiltersReadTheScheduleFileOnly) {
  const std::string folder = ReportSettingsFolder();
  WriteFile(folder + "/Nightly.ini",
            "[Nightly]\nSchedular Type=Daily\nTime Span=Previous Day\nUser=INCLUDE ann, bob\n"
            "Host=FAS01\nEvent=EXCLUDE File Read\n");
  // Has the right section but an empty time span, which is enough for the load to fail.
  WriteFile(folder + "/NoSpan.ini", "[NoSpan]\nSchedular Type=Daily\nTime Span=\nUser=INCLUDE zed\n");
  // A marker: it must still be there after the three failed loads, which shows that a failure
  // leaves the filters untouched.
  frame_.Filters().SetProcessFilter(List(1, {"keep.exe"}));

  EXPECT_FALSE(frame_.LoadScheduleFilters("NoSpan"));
  EXPECT_FALSE(frame_.LoadScheduleFilters("Missing"));
  EXPECT_FALSE(frame_.LoadScheduleFilters("..\\..\\Nightly"));  // "../Nightly" is no schedule name
  ST_FILTER_LIST list;
  frame_.Filters().GetProcessFilter(list);
  EXPECT_EQ(list, List(1, {"keep.exe"}));

  // One leading backslash is accepted and dropped from the name.
  EXPECT_TRUE(frame_.LoadScheduleFilters("\\Nightly"));
  frame_.Filters().GetUserFilter(list);
  EXPECT_EQ(list, List(1, {"ann", "bob"}));
  frame_.Filters().GetFileServerFilter(list);
  // Without INCLUDE or EXCLUDE in front, the text becomes a mode 0 list.
  EXPECT_EQ(list, List(0, {"FAS01"}));
  frame_.Filters().GetEventFilter(list);
  EXPECT_EQ(list, List(2, {"File Read"}));
  frame_.Filters().GetProcessFilter(list);
  // Nightly.ini has no process entry, so a load that works clears the marker: the file replaces
  // the whole set of filters.
  EXPECT_EQ(list.mode, 0);
}

TEST(FilterBarTextTest, FormsOfFiltersAndSpans) {
  struct ListCase {
    int mode;
    std::vector<std::string> values;
    std::string text;
  };
  // The last row shows that repeated values are dropped by exact comparison: the second "a" goes,
  // "A" stays. An INCLUDE list without values keeps the bare word.
  const ListCase lists[] = {
      {1, {"a", "b"}, "INCLUDE a, b"}, {2, {"x"}, "EXCLUDE x"}, {1, {}, "INCLUDE"},
      {0, {"a", "b"}, "a, b"},         {0, {}, ""},            {1, {"a", "A", "a"}, "INCLUDE a, A"},
  };
  for (const ListCase& c : lists) {
    ST_FILTER_LIST list;
    list.mode = c.mode;
    list.values = c.values;
    EXPECT_EQ(FormatFilterText(list), c.text);
  }
  // Hours are compared as text: "168" becomes 7 days, while "0168" is shown as it stands.
  const std::pair<std::string, std::string> spans[] = {
      {"24", "The last 24 hours"}, {"168", "The last 7 days"}, {"720", "The last 30 days"},
      {"0168", "The last 0168 hours"}};
  for (const auto& [hours, text] : spans) EXPECT_EQ(FormatRelativeSpanText(hours), text);
  // The dialog's text is matched whatever its case. "7 Days" with a capital differs from the "7
  // days" above, and the test holds both spellings in place.
  EXPECT_EQ(MapTimeSpanDialogText("the LAST 168 hours"), "The last 7 Days");
  EXPECT_EQ(MapTimeSpanDialogText("THE LAST 24 HOURS"), "The last 24 hours");
  EXPECT_EQ(MapTimeSpanDialogText("The last 720 hours"), "The last 30 days");
  EXPECT_EQ(MapTimeSpanDialogText("The last 5 hours"), "The last 5 hours");
  ST_TIME_SPAN fixed;
  fixed.kind = 1;
  fixed.from = ReportDateTime::FromParts(2009, 1, 5, 10, 30, 15);
  fixed.to = ReportDateTime::FromParts(2009, 1, 6, 0, 0, 0);
  EXPECT_EQ(FormatTimeSpanText(fixed), "Monday, Jan 5, 2009 10:30:15 AM to Tuesday, Jan 6, 2009 12:00:00 AM");
}

TEST_F(FrameLogicTest, FilterDialogsAreOpenedWithCopiesAndTheirTextsApplied) {
  frame_.Filters().SetDirectoryFilter(List(1, {"C:\\Data"}));
  frame_.OnOpenFilterDialog(kFilterBoxDirectories);
  frame_.OnOpenFilterDialog(kFilterBoxTimeSpan);
  // An unknown box number opens nothing, so two dialogs are expected below.
  frame_.OnOpenFilterDialog(999);
  ASSERT_EQ(window_.dialogs.size(), 2u);
  EXPECT_EQ(window_.dialogs[0].dialog, FrameDialog::ListFilter);
  EXPECT_EQ(window_.dialogs[0].filterKind, kFilterBoxDirectories);
  EXPECT_EQ(window_.dialogs[0].list, List(1, {"C:\\Data"}));
  EXPECT_EQ(window_.dialogs[1].dialog, FrameDialog::TimeSpanFilter);

  ReportDialogConfirmation list;
  list.filterKind = kFilterBoxUsers;
  // The second "ann" has to disappear on the way to the box and the header.
  list.values = {"ann", "bob", "ann"};
  list.modeText = "EXCLUDE";
  EXPECT_EQ(frame_.OnDialogConfirm(kConfirmListFilter, &list), 1);
  EXPECT_EQ(window_.boxes[kFilterBoxUsers], "EXCLUDE ann, bob");
  // No report was loaded here, yet confirming a filter builds a header under the title "All
  // Changes".
  EXPECT_EQ(frame_.m_reportHeader.title, "All Changes");
  EXPECT_EQ(frame_.m_reportHeader.user, "EXCLUDE ann, bob");
  ReportDialogConfirmation span;
  span.spanText = "The last 720 hours";
  frame_.OnDialogConfirm(kConfirmTimeSpan, &span);
  EXPECT_EQ(window_.boxes[kFilterBoxTimeSpan], "The last 30 days");
  // One rebuild of the catalogue for each of the two confirmations.
  EXPECT_EQ(panes_.Of(RpmReceiver::Catalogue, RPM_CATALOGUE_REBUILD).size(), 2u);
  // An unknown confirmation code is also answered with 1.
  EXPECT_EQ(frame_.OnDialogConfirm(4242, &span), 1);
}

// Saved with two grouping columns, the report comes back in a new frame (a
// restart) with its type, filters and grouping.
TEST_F(FrameLogicTest, ACustomReportComesBackAfterARestart) {
  frame_.LoadReport(0, "All Changes");
  frame_.Filters().SetUserFilter(List(1, {"CORP\\ann", "CORP\\bob"}));
  frame_.Filters().SetFileMaskFilter(List(2, {"*.tmp"}));
  frame_.UpdateFilterBar();
  frame_.m_reportType = 27;
  // The grouping to be saved comes from the window, with its second view on show.
  window_.secondViewActive = true;
  window_.groupColumns = {"File Server", "Who Changed"};
  ReportDialogConfirmation save;
  save.reportName = "Shares by server";
  save.description = "grouped";
  EXPECT_EQ(frame_.OnDialogConfirm(kConfirmSaveReport, &save), 1);
  const auto rebuilt = panes_.Of(RpmReceiver::Catalogue, RPM_CATALOGUE_REBUILD);
  ASSERT_FALSE(rebuilt.empty());
  EXPECT_EQ(rebuilt.back().wParam, 27);

  // These share none of the first frame's objects, just the files under root_, so the type,
  // filters and grouping found below must have come from disk.
  WindowDouble window;
  ReportPaneDispatcher dispatcher;
  PaneRecorder panes(dispatcher);
  ReportFrameLogic restarted(window, dispatcher);
  restarted.PrepareStartup();
  restarted.SetReportSelection(2, 1);
  // Called with 1 again; the stored 27 is what gets generated.
  restarted.LoadReport(1, "Shares by server");
  EXPECT_EQ(restarted.m_reportType, 27);
  EXPECT_EQ(panes.Generated(), std::vector<intptr_t>{27});
  ST_FILTER_LIST list;
  restarted.Filters().GetUserFilter(list);
  EXPECT_EQ(list, List(1, {"CORP\\ann", "CORP\\bob"}));
  restarted.Filters().GetFileMaskFilter(list);
  EXPECT_EQ(list, List(2, {"*.tmp"}));
  EXPECT_EQ(restarted.m_groupColumns, (std::vector<std::string>{"File Server", "Who Changed"}));
  EXPECT_EQ(restarted.m_reportHeader.description, "grouped");
  EXPECT_EQ(window.boxes[kFilterBoxUsers], "INCLUDE CORP\\ann, CORP\\bob");
}

TEST_F(FrameLogicTest, TheActivityLogIsSavedAsReportZero) {
  // 33 is a monitoring page and not a report that can be generated, so both the frame and the
  // stored record have to end up with type 0.
  frame_.m_reportType = 33;
  ReportDialogConfirmation save;
  save.reportName = "Activity";
  EXPECT_EQ(frame_.OnDialogConfirm(kConfirmSaveReport, &save), 1);
  EXPECT_EQ(frame_.m_reportType, 0);
  CustomReportRecord stored;
  ASSERT_TRUE(ReadCustomReport("Activity", stored));
  EXPECT_EQ(stored.reportType, 0);
  EXPECT_TRUE(stored.groupColumns.empty());
}

TEST_F(FrameLogicTest, CategorisedCommandsFollowTheReportType) {
  // Holds the edges of the groupings 100 to 102 with their neighbours: 99 is allowed and 103 is
  // not. Of the low numbers 0 and 1 pass, and 2 does not.
  for (int type : {0, 1, 99, 100, 101, 102}) {
    frame_.m_reportType = type;
    EXPECT_TRUE(frame_.CategorisedReportEnabled()) << type;
  }
  for (int type : {2, 7, 27, 33, 103}) {
    frame_.m_reportType = type;
    EXPECT_FALSE(frame_.CategorisedReportEnabled()) << type;
  }
}

TEST_F(FrameLogicTest, GeneratedByFollowsTheViewSettings) {
  frame_.BuildReportHeader("All Changes");
  EXPECT_FALSE(frame_.m_reportHeader.generatedBy.empty());
  ReportDialogConfirmation settings;
  // 72 leaves the text empty, and 71 takes the name typed in the settings. Confirming rebuilds the
  // header at once, without another load.
  settings.userType = 72;
  frame_.OnDialogConfirm(kConfirmViewSettings, &settings);
  EXPECT_EQ(frame_.m_reportHeader.generatedBy, "");
  settings.userType = 71;
  settings.userName = "Audit Team";
  frame_.OnDialogConfirm(kConfirmViewSettings, &settings);
  EXPECT_EQ(frame_.m_reportHeader.generatedBy, "Audit Team");
  frame_.m_userType = 9;  // unknown: the previous text stays
  frame_.BuildReportHeader("All Changes");
  EXPECT_EQ(frame_.m_reportHeader.generatedBy, "Audit Team");
}

}  // namespace

namespace {

TEST(EventViewerRowsTest, EachReportsColumnsGoToTheViewersFields) {
  // Each cell is named after its own index, so an expected row reads as a map from viewer field to
  // cell.
  const std::vector<std::string> cells = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10", "c11"};
  using Fields = std::array<std::string, 11>;
  struct Case {
    int type;
    bool second;
    Fields fields;
    std::string permission;
  };
  // The text put in a field for which the report has no column; a cell that is missing from a row
  // gives an empty text instead.
  const std::string N = "NULL";
  // In the second view cell 4 goes to the last field. For type 24 cell 5 then fills field 5,
  // fields 4 and 6 hold "NULL", cells 6 to 8 fill fields 7 to 9, and cell 9 is the permission.
  // Type 5 leaves cell 5 out altogether.
  const Case cases[] = {
      {24, false, {"c0", "c1", "c2", "c3", N, "c4", N, "c5", "c6", "c7", N}, "c8"},
      {7, false, {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", N}, "c10"},
      {0, true, {"c0", "c1", "c2", "c3", "c5", "c6", "c7", "c8", "c9", "c10", "c4"}, "c11"},
      {5, true, {"c0", "c1", "c2", "c3", N, N, N, "c6", "c7", "c8", "c4"}, ""},
      {36, true, {"c0", "c1", "c2", "c3", N, "c5", N, "c6", "c7", "c8", "c4"}, ""},
      {21, true, {"c0", "c1", "c2", "c3", N, N, N, "c5", "c6", "c7", "c4"}, ""},
      {25, true, {"c0", "c1", "c2", "c3", "c5", "c6", "c7", "c8", "c9", "c10", "c4"}, ""},
      {38, true, {"c0", "c1", "c2", "c3", N, "c5", N, "c6", "c7", "c8", "c4"}, "c9"},
      // Deletions carry their security text in the second view too.
      {24, true, {"c0", "c1", "c2", "c3", N, "c5", N, "c6", "c7", "c8", "c4"}, "c9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EventViewerRow row;
    if (c.second) {
      ASSERT_TRUE(SecondViewRowFields(c.type, cells, row));
    } else {
      row = FirstViewRowFields(c.type, cells);
    }
    EXPECT_EQ(row.fields, c.fields);
    EXPECT_EQ(row.permission, c.permission);
  }
  // A row without the later cells gives empty texts; an unknown type nothing.
  EventViewerRow shortRow;
  // Six cells end at index 5, so the later ones are missing, while cell 4 still reaches field 10
  // as "e".
  ASSERT_TRUE(SecondViewRowFields(26, {"a", "b", "c", "d", "e", "f"}, shortRow));
  EXPECT_EQ(shortRow.fields[5], "");
  EXPECT_EQ(shortRow.fields[10], "e");
  EXPECT_FALSE(SecondViewRowFields(99, cells, shortRow));
}

}  // namespace

namespace {

TEST_F(FrameLogicTest, ScheduleRecordsAreReadAndOneScheduleDeleted) {
  const std::string folder = ReportSettingsFolder();
  WriteFile(folder + "/Nightly.ini",
            "[Nightly]\nDuration=Previous Day\nSchedular description=night run\nEmail Address=a@b.c\n"
            "Report Format=Csv\nSchedular Type=Daily\nStart Time=01:00\nPassword=stored\nSchedular Exist=5\n");
  // The section does not bear the file's name, so the file is not taken as a schedule.
  WriteFile(folder + "/Other.ini", "[Different]\nDuration=x\n");
  WriteFile(folder + "/ScheduleReport.ini", "[Weekly]\nNightly=\nKeep=\n");
  ST_SCHEDULE_INFO info;
  EXPECT_FALSE(LoadReportSchedule("Other", info));
  EXPECT_FALSE(LoadReportSchedule("Missing", info));
  EXPECT_FALSE(LoadReportSchedule("../Nightly", info));
  // Failed loads leave the record empty.
  EXPECT_EQ(info[ST_SCHEDULE_INFO::kName], "");
  ASSERT_TRUE(LoadReportSchedule("Nightly", info));
  EXPECT_EQ(info[ST_SCHEDULE_INFO::kName], "Nightly");
  EXPECT_EQ(info[ST_SCHEDULE_INFO::kDurationOrArchiveServer], "Previous Day");
  EXPECT_EQ(info[ST_SCHEDULE_INFO::kDescriptionOrArchiveNow], "night run");
  EXPECT_EQ(info[ST_SCHEDULE_INFO::kEmailOrScheduleArchive], "a@b.c");
  EXPECT_EQ(info[ST_SCHEDULE_INFO::kReportFormat], "Csv");
  EXPECT_EQ(info[ST_SCHEDULE_INFO::kStartTime], "01:00");
  EXPECT_EQ(info[ST_SCHEDULE_INFO::kPassword], "stored");
  // A key that is absent from the file reads as an empty text.
  EXPECT_EQ(info[ST_SCHEDULE_INFO::kSavePath], "");

  // No report shown: refused with its message; then for the shown report.
  EXPECT_TRUE(frame_.DeleteReportSchedule("Nightly"));
  EXPECT_EQ(window_.messages, std::vector<std::string>{kMsgNoReportSelected});
  EXPECT_TRUE(fs::exists(folder + "/Nightly.ini"));
  // The part from "<" on is cut off, so the section looked up is "Weekly".
  frame_.m_reportHeader.title = "Weekly <User Based Report>";
  EXPECT_EQ(frame_.ScheduleMenuItems(), (std::vector<std::string>{"Nightly", "Keep"}));
  EXPECT_TRUE(frame_.DeleteReportSchedule("Nightly"));
  EXPECT_FALSE(fs::exists(folder + "/Nightly.ini"));
  // "Keep" is listed although it has no file of its own: the menu reads the keys of the report's
  // section.
  EXPECT_EQ(frame_.ScheduleMenuItems(), std::vector<std::string>{"Keep"});
}

// The schedule menu makes the settings folder 0755 whatever the umask, so
// the runs of other accounts can reach their files; one the administrator
// opened to the group varnel-reports keeps that mode.
TEST_F(FrameLogicTest, TheScheduleMenusSettingsFolderHasItsModeUnderAnyUmask) {
  const std::string folder = ReportSettingsFolder();
  const struct {
    mode_t umask;
    int before;  // -1: missing
    int after;
  } cases[] = {{0, -1, 0755}, {077, -1, 0755}, {0, 0710, 0710}};
  // With umask 0 a plain create would give 0777, and with 077 it would give 0700; both have to end
  // at 0755. The last case starts from an existing 0710, which must stay.
  frame_.m_reportHeader.title = "Weekly <User Based Report>";
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.umask << (c.before < 0 ? ", new" : ", existing"));
    // SetUp has already made the folder, so it is removed to get the case of a missing one.
    fs::remove_all(folder);
    if (c.before >= 0) {
      fs::create_directory(folder);
      // Set by chmod because the mode given at creation depends on the umask of the test process.
      ASSERT_EQ(::chmod(folder.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    // Comes after the folder has been prepared, so the case's umask acts on the menu call and not
    // on the preparation.
    platform::paths::ScopedUmask mask(c.umask);
    EXPECT_TRUE(frame_.ScheduleMenuItems().empty());
    EXPECT_EQ(platform::paths::PermissionBits(folder), c.after);
  }
}

}  // namespace

namespace {

// A scheduled run asks nobody: its messages become report log lines and its
// questions are answered No.
TEST_F(FrameLogicTest, AScheduledRunLogsInsteadOfAsking) {
  StandInReportShell shell;
  shell.scheduled = true;
  // Makes OnDeleteRecords stop at the message about the database, which becomes the first log line
  // below.
  shell.settingsReadable = false;
  frame_.SetSilentRun(true);
  frame_.OnDeleteRecords();
  // With a custom report loaded, OnDeleteReport would ask first and the event filter is refused.
  // The refusal is logged; the question leaves no line.
  frame_.m_customReportLoaded = 1;
  frame_.m_reportHeader.title = "Weekly";
  frame_.OnDeleteReport();
  frame_.OnOpenFilterDialog(kFilterBoxEvents);
  // Closing goes through without a question, so a run with nobody at the screen can end.
  EXPECT_TRUE(frame_.OnClose(false));
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_TRUE(window_.questions.empty());
  EXPECT_TRUE(window_.dialogs.empty());
  EXPECT_EQ(shell.LogLines(),
            (std::vector<std::string>{kMsgPleaseConfigureDatabase, kMsgEventFilterNotAvailable}));
}

}  // namespace
