// The export frame on the audit fixture: routing, what each table receives,
// the grouped export's groups, outcomes and messages, and the failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "auditdb/tests/PgTestCluster.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/export/tests/FileSizeLimit.h"
#include "reportconsole/export/tests/fixture/ExportFixture.h"
#include "reportconsole/export/tests/frame/RecordingFormat.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

namespace fs = std::filesystem;
using exportfixture::ExportFixture;
using exportfixture::ExportRun;
using frametest::RecordedTable;
using frametest::Recording;
using frametest::RecordingFormat;

// The export as the console runs it, on the recording format.
struct RecordedExport {
  ExportRun run;
  // Shared with the RecordingFormat, which the exporter owns and may destroy before the export
  // returns. The test reads the tables through this pointer afterwards.
  std::shared_ptr<Recording> recording = std::make_shared<Recording>();
};

// Runs one export with the format replaced by a recording one, whatever format id is asked for. An
// interactive run goes through the fixture, which also collects messages. A scheduled run calls
// ExportReport directly, so there the grouping argument is not used and run.messages stays empty.
RecordedExport Record(ExportFixture& fixture, int type, const std::vector<std::string>& grouping = {},
                      bool scheduledRun = false, const std::function<void(RecordingFormat&)>& setUp = {}) {
  RecordedExport out;
  CReportExporter exporter;
  exporter.makeFormat = [&](int) {
    auto format = std::make_unique<RecordingFormat>(out.recording);
    // Applied to the format before the exporter gets it, so a test can plant a failure or a
    // callback that takes effect from the opening on.
    if (setUp) setUp(*format);
    return format;
  };
  // The name depends on the type alone: type 24 writes recorded_24.txt. Two runs of one type share
  // the file, so a test that needs both files must choose its own paths.
  const std::string path = fixture.Folder() + "/recorded_" + std::to_string(type) + ".txt";
  if (!scheduledRun) {
    out.run = fixture.Export(exporter, type, kExportText, path, grouping);
  } else {
    exporter.sources = fixture.Sources();
    out.run.path = path;
    out.run.outcome = exporter.ExportReport(type, kExportText, path, true);
  }
  return out;
}

std::vector<std::string> Column(const RecordedTable& table, size_t column) {
  std::vector<std::string> out;
  // at() throws for a row that is too short, which GoogleTest reports as a failure of the test.
  for (const auto& row : table.rows) out.push_back(row.at(column));
  return out;
}

std::vector<std::string> Paths(const std::vector<reporttest::Event>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.path);
  return out;
}

class ExportFrameTest : public ::testing::Test {
 protected:
  // One fixture serves the whole suite. A test that changes the session, the filters or the report
  // clock has to put them back, as the tests below do, or the ones after it see the change.
  static void SetUpTestSuite() { fixture_ = new ExportFixture(); }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }
  void SetUp() override { EXPORT_REQUIRE_FIXTURE(*fixture_); }
  static ExportFixture* fixture_;
};
ExportFixture* ExportFrameTest::fixture_ = nullptr;

TEST_F(ExportFrameTest, FlatReportStreamsTheQueryColumnsUnderItsHeadings) {
  RecordedExport e = Record(*fixture_, 24);
  ASSERT_TRUE(e.run.outcome.written) << e.run.outcome.error;
  EXPECT_EQ(e.run.messages, std::vector<std::string>{kMsgReportSaved});
  const Recording& r = *e.recording;
  EXPECT_EQ(r.context.reportType, 24);
  EXPECT_EQ(r.context.layout, ExportLayout::Flat);
  EXPECT_EQ(r.context.header.title, "Files and Folder Deleted");
  EXPECT_EQ(r.context.header.description, exportfixture::kReportDescription);
  EXPECT_EQ(r.context.makerAddress, kDefaultMakerAddress);
  EXPECT_FALSE(r.context.createdOn.empty());
  ASSERT_EQ(r.tables.size(), 1u);
  const RecordedTable& t = r.tables[0];
  EXPECT_EQ(t.title, "");
  EXPECT_TRUE(t.levels.empty());
  std::vector<std::string> headings;
  GetReportColumnHeadings(headings, 24);
  EXPECT_EQ(t.headings, headings);
  EXPECT_TRUE(t.ended);
  EXPECT_TRUE(r.closed);
  EXPECT_FALSE(r.abandoned);
  EXPECT_EQ(r.columnCount, 12u);
  // Columns as the flat query gives them: time, server, user, path, code...
  const auto expected = exportfixture::EventsOfType(24);
  // The comparison covers order as well as content: the rows must come in the sequence in which
  // EventsOfType lists the events.
  EXPECT_EQ(Column(t, 3), Paths(expected));
  // Fatal on purpose: the loop below indexes both lists with one counter.
  ASSERT_EQ(t.rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t.rows[i][1], expected[i].host);
    EXPECT_EQ(t.rows[i][2], expected[i].user);
    EXPECT_EQ(t.rows[i][4], expected[i].code);
    EXPECT_EQ(t.rows[i][5], expected[i].process);
  }
  // The time text pads a one-digit hour with a blank, which gives two blanks after the date, puts
  // the milliseconds after a third colon and adds AM without a space.
  EXPECT_EQ(t.rows.back()[0], "03/13/2025  9:05:11:000AM");
}

TEST_F(ExportFrameTest, RenamedReportKeepsAnEmptyRenamePath) {
  RecordedExport e = Record(*fixture_, 25);
  ASSERT_TRUE(e.run.outcome.written) << e.run.outcome.error;
  ASSERT_EQ(e.recording->tables.size(), 1u);
  const RecordedTable& t = e.recording->tables[0];
  EXPECT_EQ(Column(t, 3), Paths(exportfixture::EventsOfType(25)));
  // The second event has no rename path and must arrive as an empty cell. Were it dropped, the
  // code would slide from column 5 into column 4.
  EXPECT_EQ(Column(t, 4), (std::vector<std::string>{"C:\\Data\\b {1}.txt", ""}));
  EXPECT_EQ(Column(t, 5), (std::vector<std::string>{"FRE", "RE"}));
}

TEST_F(ExportFrameTest, SectionsByDateServerAndUser) {
  struct Case {
    int type;
    std::set<std::string> titles;
  };
  const Case cases[] = {
      {4, {"03/13/2025", "03/14/2025", "03/15/2025"}},
      {5, {"FS1", "FS2"}},
      {6,
       {exportfixture::kQuoteUser, exportfixture::kCyrillicUser, exportfixture::kLikeUser,
        exportfixture::kLikeLookalike}},
  };
  // The three types divide the same read events in different ways, so one row count serves for
  // them all.
  const size_t readCount = exportfixture::EventsOfType(4).size();
  for (const Case& c : cases) {
    RecordedExport e = Record(*fixture_, c.type);
    ASSERT_TRUE(e.run.outcome.written) << c.type << ": " << e.run.outcome.error;
    EXPECT_EQ(e.recording->context.layout, ExportLayout::Sections);
    std::set<std::string> titles;
    size_t rows = 0;
    std::vector<std::string> headings;
    GetReportColumnHeadings(headings, c.type);
    for (const RecordedTable& t : e.recording->tables) {
      titles.insert(t.title);
      rows += t.rows.size();
      EXPECT_FALSE(t.rows.empty()) << "a section without rows: " << t.title;
      EXPECT_EQ(t.headings, headings);
      EXPECT_TRUE(t.ended);
    }
    // A set would hide a title that came twice. The row total on the next line catches that, since
    // a repeated section would add its rows again.
    EXPECT_EQ(titles, c.titles) << "type " << c.type;
    EXPECT_EQ(rows, readCount) << "type " << c.type;
  }
  // The user sections hold exactly their user's rows: "_" and "%" are no
  // patterns.
  RecordedExport byUser = Record(*fixture_, 6);
  const auto reads = exportfixture::EventsOfType(6);
  for (const RecordedTable& t : byUser.recording->tables) {
    for (const auto& e : reads) {
      // In a section by user the path is column 2, not column 3 as in the flat report of type 24.
      const auto paths = Column(t, 2);
      const bool listed = std::find(paths.begin(), paths.end(), e.path) != paths.end();
      if (e.user == t.title) {
        EXPECT_TRUE(listed) << t.title << " lacks " << e.path;
      }
    }
    // The loop above shows that the user's own paths are there; the equal count then leaves no
    // room for rows of somebody else.
    EXPECT_EQ(t.rows.size(), static_cast<size_t>(std::count_if(reads.begin(), reads.end(),
                                                               [&](const auto& e) { return e.user == t.title; })))
        << t.title;
  }
}

TEST_F(ExportFrameTest, GroupedExportWalksTheLevelsDepthFirstWithBoundValues) {
  RecordedExport e = Record(*fixture_, 0, {"Who Changed", "What Changed"});
  ASSERT_TRUE(e.run.outcome.written) << e.run.outcome.error;
  EXPECT_EQ(e.recording->context.layout, ExportLayout::Grouped);
  std::vector<std::string> grouped;
  GetGroupedReportColumnHeadings(grouped, 0);
  std::vector<std::string> usersInOrder;
  size_t rows = 0;
  std::set<std::pair<std::string, std::string>> seen;
  for (const RecordedTable& t : e.recording->tables) {
    ASSERT_EQ(t.levels.size(), 2u);
    EXPECT_EQ(t.levels[0].heading, "Who Changed");
    EXPECT_EQ(t.levels[1].heading, "What Changed");
    EXPECT_EQ(t.headings, grouped);
    EXPECT_TRUE(t.title.empty());
    // insert reports false in second when the pair of user and code has been seen before, so a
    // group written twice fails here.
    EXPECT_TRUE(seen.insert({t.levels[0].value, t.levels[1].value}).second) << "group written twice";
    // A user is noted when the value changes from one table to the next, and must not have been
    // noted earlier. Tables in the order A, A, B pass; A, B, A fail at the third.
    if (usersInOrder.empty() || usersInOrder.back() != t.levels[0].value) {
      // Depth first: a user's groups follow each other.
      EXPECT_EQ(std::count(usersInOrder.begin(), usersInOrder.end(), t.levels[0].value), 0)
          << t.levels[0].value << " comes back";
      usersInOrder.push_back(t.levels[0].value);
    }
    std::string status, words;
    // The level keeps the raw event code while the rows carry its decoded words and status, so the
    // code is decoded here before the two are compared.
    DecodeEventInfo(t.levels[1].value, status, words);
    for (const auto& row : t.rows) {
      EXPECT_EQ(row[2], t.levels[0].value);  // user
      EXPECT_EQ(row[6], words);              // event words of the group's code
      EXPECT_EQ(row[7], status);
    }
    // Exactly the fixture's rows of this user and code.
    const auto all = exportfixture::EventsOfType(0);
    // The expected number is counted from the fixture's own event list, not from a second query,
    // so an error in the grouping's SQL cannot hide in both numbers.
    const size_t expected = static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const auto& ev) {
      return ev.user == t.levels[0].value && ev.code == t.levels[1].value;
    }));
    EXPECT_EQ(t.rows.size(), expected) << t.levels[0].value << " / " << t.levels[1].value;
    rows += t.rows.size();
  }
  // Together with the check per group this shows that no group is missing: the groups add up to
  // the whole fixture.
  EXPECT_EQ(rows, exportfixture::FixtureEvents().size());
  EXPECT_EQ(std::set<std::string>(usersInOrder.begin(), usersInOrder.end()),
            (std::set<std::string>{exportfixture::kQuoteUser, exportfixture::kCyrillicUser,
                                   exportfixture::kLikeUser, exportfixture::kLikeLookalike}));
}

TEST_F(ExportFrameTest, GroupedByDayPathAndEmptyRenamePath) {
  // "When Changed" compares the day text; an empty rename path is a group
  // of its own holding the rows without one.
  // A type the grouped query does not serve: its file, no table.
  for (int type : {1, 25, 33}) {
    auto recording = std::make_shared<Recording>();
    CReportExporter exporter;
    exporter.sources = fixture_->Sources();
    exporter.sources.groupColumns = {"When Changed"};
    exporter.makeFormat = [&](int) { return std::make_unique<RecordingFormat>(recording); };
    const ExportOutcome o = exporter.ExportGroupedReport(type, kExportText, fixture_->Folder() + "/none.txt");
    EXPECT_TRUE(o.written) << type << ": " << o.error;
    EXPECT_TRUE(recording->closed) << type;
    EXPECT_TRUE(recording->tables.empty()) << type;
  }

  RecordedExport e = Record(*fixture_, 0, {"When Changed", "Rename Path"});
  ASSERT_TRUE(e.run.outcome.written) << e.run.outcome.error;
  size_t rows = 0;
  std::vector<std::string> days;
  for (const RecordedTable& t : e.recording->tables) {
    ASSERT_EQ(t.levels.size(), 2u);
    // Neighbouring repeats are folded and others are kept, so a day that came back after another
    // one would make the list longer than the three days expected below.
    if (days.empty() || days.back() != t.levels[0].value) days.push_back(t.levels[0].value);
    for (const auto& row : t.rows) {
      // The first ten characters of the time text are the day: "03/13/2025  9:05:11:000AM" gives
      // "03/13/2025", the form the group's value has.
      EXPECT_EQ(row[0].substr(0, 10), t.levels[0].value);
      EXPECT_EQ(row[5], t.levels[1].value);
    }
    rows += t.rows.size();
  }
  EXPECT_EQ(rows, exportfixture::FixtureEvents().size());
  // Days newest first, as the by-date reports list them.
  EXPECT_EQ(days, (std::vector<std::string>{"03/15/2025", "03/14/2025", "03/13/2025"}));
}

TEST_F(ExportFrameTest, GroupedWithoutGroupingUnknownHeadingAndNoRows) {
  // Type 28 takes the grouped path even when no grouping is chosen; the result is then a single
  // table without levels that holds the type's events.
  RecordedExport none = Record(*fixture_, 28);
  ASSERT_TRUE(none.run.outcome.written);
  ASSERT_EQ(none.recording->tables.size(), 1u);
  EXPECT_TRUE(none.recording->tables[0].levels.empty());
  const auto security = exportfixture::EventsOfType(28);
  EXPECT_EQ(none.recording->tables[0].rows.size(), security.size());
  EXPECT_EQ(Column(none.recording->tables[0], 9),
            (std::vector<std::string>{exportfixture::kOwnerChangeSecurity, exportfixture::kFolderAceSecurity}));

  // A heading outside the closed list, even one naming a column, has no
  // groups: nothing of it reaches SQL.
  for (const char* heading : {"Bogus", "USER_NAME", "Who Changed; DROP TABLE x"}) {
    RecordedExport unknown = Record(*fixture_, 0, {heading});
    // An unknown heading is not an error: the file counts as written and just has no tables.
    EXPECT_TRUE(unknown.run.outcome.written) << heading;
    EXPECT_TRUE(unknown.recording->tables.empty()) << heading;
  }
  // No rows (no copy events): a written file with its header only.
  RecordedExport empty = Record(*fixture_, 36, {"Who Changed"});
  EXPECT_TRUE(empty.run.outcome.written);
  EXPECT_TRUE(empty.recording->tables.empty());
  EXPECT_TRUE(empty.recording->closed);
  EXPECT_EQ(empty.run.messages, std::vector<std::string>{kMsgReportSaved});
  EXPECT_TRUE(fs::exists(empty.run.path));
}

TEST_F(ExportFrameTest, RoutingByReportType) {
  struct Case {
    int type;
    bool scheduled;
    ExportLayout layout;
  };
  // The pair of cases for 29 shows that the run matters as well as the type: grouped from the
  // console, flat when scheduled. Type 28 is no such case and stays grouped in a scheduled run.
  const Case cases[] = {{4, false, ExportLayout::Sections}, {23, false, ExportLayout::Sections},
                        {24, false, ExportLayout::Flat},     {26, true, ExportLayout::Flat},
                        {29, false, ExportLayout::Grouped},  {29, true, ExportLayout::Flat},
                        {38, true, ExportLayout::Flat},      {0, false, ExportLayout::Grouped},
                        {36, false, ExportLayout::Grouped},  {28, true, ExportLayout::Grouped}};
  for (const Case& c : cases) {
    RecordedExport e = Record(*fixture_, c.type, {}, c.scheduled);
    EXPECT_TRUE(e.run.outcome.written) << c.type;
    EXPECT_EQ(e.recording->context.layout, c.layout) << c.type << (c.scheduled ? " scheduled" : "");
  }
  // Types without a report are refused before the format is opened. opens stays 0 and no file
  // appears, so there is nothing to remove afterwards.
  for (int type : {1, 3, 33, 34, 35, 99, 102, -5}) {
    RecordedExport e = Record(*fixture_, type);
    EXPECT_FALSE(e.run.outcome.written) << type;
    EXPECT_FALSE(e.run.outcome.error.empty()) << type;
    EXPECT_EQ(e.recording->opens, 0) << type;
    EXPECT_FALSE(fs::exists(e.run.path)) << type;
  }
}

TEST_F(ExportFrameTest, NoPathOrNoWriterWritesAndShowsNothing) {
  for (int formatId : {1054, 1057, 1060, 1049, 1062}) {
    ExportRun run = fixture_->Export(24, formatId, {}, "no_writer");
    // The reason is returned in the outcome but not shown: a missing writer gives no message box,
    // unlike the failures during writing tested below.
    EXPECT_FALSE(run.outcome.written) << formatId;
    EXPECT_FALSE(run.outcome.error.empty());
    EXPECT_TRUE(run.messages.empty()) << formatId;
    EXPECT_FALSE(fs::exists(run.path)) << formatId;
  }
  CReportExporter exporter;
  exporter.sources = fixture_->Sources();
  std::vector<std::string> shown;
  exporter.notifier = [&](const std::string& text, ExportMessageKind) { shown.push_back(text); };
  // One type for each layout, flat, sections and grouped, so the missing path is tried on the
  // three routes.
  for (int type : {24, 4, 0}) {
    const ExportOutcome outcome = exporter.ExportReport(type, kExportCsv, "");
    EXPECT_FALSE(outcome.written);
    EXPECT_FALSE(outcome.error.empty());
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(ExportFrameTest, FailuresRemoveThePartialFileAndShowTheError) {
  struct Case {
    const char* name;
    int type;
    std::vector<std::string> grouping;
    std::function<void(RecordingFormat&)> setUp;
    std::string error;  // empty: the database's text
  };
  // The lambdas below drop the report views from onOpen. At that moment the views have been made
  // and the file begun, so it is the next query that fails, and the export has to clean up a file
  // it had started.
  DBManupulation& db = fixture_->Frame().Database();
  const Case cases[] = {
      {"open refused", 24, {}, [](RecordingFormat& f) { f.failOpen = true; }, "recording: open refused"},
      {"write fails, flat", 24, {}, [](RecordingFormat& f) { f.failAfterRows = 0; }, "recording: write failed"},
      {"write fails, section", 6, {}, [](RecordingFormat& f) { f.failAfterRows = 1; }, "recording: write failed"},
      {"write fails, grouped", 0, {"Who Changed"}, [](RecordingFormat& f) { f.failAfterRows = 2; },
       "recording: write failed"},
      {"close fails", 0, {}, [](RecordingFormat& f) { f.failClose = true; }, "recording: close failed"},
      // The query fails after the file was begun: its views are gone.
      {"flat query fails", 24, {}, [&](RecordingFormat& f) { f.onOpen = [&] { db.DropReportViews(); }; }, ""},
      {"section query fails", 5, {}, [&](RecordingFormat& f) { f.onOpen = [&] { db.DropReportViews(); }; }, ""},
      {"group list fails", 0, {"File Server"},
       [&](RecordingFormat& f) { f.onOpen = [&] { db.DropReportViews(); }; }, ""},
  };
  for (const Case& c : cases) {
    RecordedExport e = Record(*fixture_, c.type, c.grouping, false, c.setUp);
    EXPECT_FALSE(e.run.outcome.written) << c.name;
    if (c.error.empty()) {
      EXPECT_NE(e.run.outcome.error, "") << c.name;
      // The word is searched without its first letter, so either capitalisation of it in the
      // database's text matches.
      EXPECT_NE(e.run.outcome.error.find("arnel"), std::string::npos) << c.name << ": " << e.run.outcome.error;
    } else {
      EXPECT_EQ(e.run.outcome.error, c.error) << c.name;
    }
    // The notifier must receive exactly the text returned in the outcome, once. A second message
    // for the same failure would make the lists differ.
    EXPECT_EQ(e.run.messages, std::vector<std::string>{e.run.outcome.error}) << c.name;
    EXPECT_FALSE(fs::exists(e.run.path)) << c.name;
    EXPECT_TRUE(e.recording->abandoned) << c.name;
  }
}

TEST_F(ExportFrameTest, ViewsThatCannotBeCreatedWriteNothing) {
  // The session's connection is gone: no view can be made.
  DBManupulation& db = fixture_->Frame().Database();
  // Closes the session the whole suite shares. The loop uses EXPECT rather than ASSERT, so control
  // reaches the reconnect at the end even when a check fails.
  db.CloseDatabase();
  for (int type : {24, 5, 0}) {
    RecordedExport e = Record(*fixture_, type, {"Who Changed"});
    EXPECT_FALSE(e.run.outcome.written) << type;
    EXPECT_FALSE(e.run.outcome.error.empty()) << type;
    EXPECT_EQ(e.run.messages, std::vector<std::string>{e.run.outcome.error}) << type;
    EXPECT_EQ(e.recording->opens, 0) << type;
    EXPECT_FALSE(fs::exists(e.run.path)) << type;
  }
  // Later tests in this suite use the same session, so it has to be open again; Connect returns 1
  // when it worked.
  ASSERT_EQ(fixture_->Database().Connect(db), 1) << db.GetLastErrorText();
}

TEST_F(ExportFrameTest, SilentRunsLogInsteadOfShowing) {
  CReportExporter ok;
  // With silent set, the text that would go to the notifier goes to the log instead, both for
  // success and for a failed write further down.
  ok.silent = 1;
  auto recording = std::make_shared<Recording>();
  ok.makeFormat = [&](int) { return std::make_unique<RecordingFormat>(recording); };
  ExportRun written = fixture_->Export(ok, 24, kExportText, fixture_->Folder() + "/silent.txt");
  EXPECT_TRUE(written.outcome.written);
  EXPECT_TRUE(written.messages.empty());
  EXPECT_EQ(written.logLines, std::vector<std::string>{kMsgReportSaved});

  CReportExporter failing;
  failing.silent = 1;
  failing.makeFormat = [&](int) {
    auto f = std::make_unique<RecordingFormat>(recording);
    f->failAfterRows = 0;
    return f;
  };
  // The failing run takes the grouped route while the one before was flat, so logging is seen on
  // two layouts.
  ExportRun failed = fixture_->Export(failing, 0, kExportText, fixture_->Folder() + "/silent2.txt", {"File Server"});
  EXPECT_FALSE(failed.outcome.written);
  EXPECT_TRUE(failed.messages.empty());
  EXPECT_EQ(failed.logLines, std::vector<std::string>{"recording: write failed"});
  EXPECT_FALSE(fs::exists(failed.path));
}

TEST_F(ExportFrameTest, TwoConsolesOnOneDatabaseNeverMix) {
  // A second console session with another filter exports while the first
  // is between its groups; each file holds its own session's rows.
  DBManupulation second;
  ASSERT_EQ(fixture_->Database().Connect(second), 1) << second.GetLastErrorText();
  CTovikFilterMain secondFilters;
  ST_TIME_SPAN span;
  // The second console takes over the first one's time span, so the user filter is the one
  // difference between the two selections.
  fixture_->Frame().Filters().GetTimeSpan(span);
  secondFilters.SetTimeSpan(span);
  ST_FILTER_LIST oneUser;
  oneUser.mode = 1;
  oneUser.values = {exportfixture::kLikeUser};
  secondFilters.SetUserFilter(oneUser);

  auto secondRecording = std::make_shared<Recording>();
  bool secondRan = false;
  RecordedExport first = Record(*fixture_, 0, {"Who Changed"}, false, [&](RecordingFormat& f) {
    // The second export runs inside a write of the first, on the same thread. The overlap
    // therefore happens at the same point in each run and does not depend on timing.
    f.onWriteRows = [&] {
      // The callback comes again with later rows. The flag is set before the nested export begins,
      // so the second console exports once.
      if (secondRan) return;
      secondRan = true;
      CReportExporter other;
      other.sources = fixture_->Sources();
      // The sources start as a copy of the fixture's, which point to the first console. Without
      // replacing the database and the filters here, both exports would use one session and the
      // test would prove nothing.
      other.sources.database = &second;
      other.sources.filters = &secondFilters;
      other.sources.groupColumns = {"Who Changed"};
      other.makeFormat = [&](int) { return std::make_unique<RecordingFormat>(secondRecording); };
      const ExportOutcome o = other.ExportGroupedReport(0, kExportText, fixture_->Folder() + "/second.txt");
      EXPECT_TRUE(o.written) << o.error;
    };
  });
  ASSERT_TRUE(secondRan);
  ASSERT_TRUE(first.run.outcome.written) << first.run.outcome.error;
  size_t rows = 0;
  for (const RecordedTable& t : first.recording->tables) rows += t.rows.size();
  EXPECT_EQ(rows, exportfixture::FixtureEvents().size());
  // One table for each of the fixture's four users: the narrower filter of the second console has
  // not reached the first.
  EXPECT_EQ(first.recording->tables.size(), 4u);
  ASSERT_EQ(secondRecording->tables.size(), 1u);
  EXPECT_EQ(secondRecording->tables[0].levels[0].value, exportfixture::kLikeUser);
  EXPECT_EQ(Column(secondRecording->tables[0], 2),
            (std::vector<std::string>{exportfixture::kLikeUser, exportfixture::kLikeUser}));
}

TEST_F(ExportFrameTest, EveryWriterWritesTheReportsThroughTheFrame) {
  struct Case {
    int type;
    std::vector<std::string> grouping;
    bool empty;
  };
  const Case cases[] = {{24, {}, false},
                        {25, {}, false},
                        {4, {}, false},
                        {5, {}, false},
                        {6, {}, false},
                        {0, {"Who Changed", "What Changed"}, false},
                        {0, {}, false},
                        {0, {"File Server"}, true},
                        {28, {"What Changed", "Event Status"}, false},
                        {28, {}, true},
                        {24, {}, true}};
  for (int formatId : {kExportText, kExportCsv, kExportHtml, kExportRtf, kExportPdf}) {
    for (const Case& c : cases) {
      ST_FILTER_LIST users;
      if (c.empty) {
        users.mode = 1;
        users.values = {"CORP\\nobody"};
      }
      // Set anew for each case, because the filter belongs to the shared frame. An ordinary case
      // after an empty one would otherwise still be limited to the user without events.
      fixture_->Frame().Filters().SetUserFilter(users);
      // Builds a name for each combination: type 0 with two groupings ends in "_0_2", and a case
      // without rows adds "_empty", which keeps it apart from the full export of the same type.
      std::string name = "all_" + std::to_string(formatId) + "_" + std::to_string(c.type) + "_" +
                         std::to_string(c.grouping.size()) + (c.empty ? "_empty" : "");
      ExportRun run = fixture_->Export(c.type, formatId, c.grouping, name);
      EXPECT_TRUE(run.outcome.written) << name << ": " << run.outcome.error;
      EXPECT_EQ(run.messages, std::vector<std::string>{kMsgReportSaved}) << name;
      std::error_code ec;
      EXPECT_GT(fs::file_size(run.path, ec), 0u) << name;
    }
  }
  // Gives the shared frame its open filter back for the tests that follow.
  fixture_->Frame().Filters().SetUserFilter(ST_FILTER_LIST());
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ExportFrameTest, NamedFlatWritersAreTheTableEntries) {
  // One moment for both files: their product lines carry it.
  SetReportClock([] { return ReportDateTime::FromParts(2025, 3, 16, 10, 0, 0); });
  using Writer = ExportOutcome (CReportExporter::*)(int, const std::string&);
  const std::pair<int, Writer> writers[] = {{kExportCsv, &CReportExporter::ExportCsv},
                                            {kExportRtf, &CReportExporter::ExportRtf},
                                            {kExportHtml, &CReportExporter::ExportHtml},
                                            {kExportText, &CReportExporter::ExportText}};
  // The same file name in two folders: the HTML page carries it.
  fs::create_directories(fixture_->Folder() + "/named");
  fs::create_directories(fixture_->Folder() + "/by_id");
  for (const auto& [formatId, writer] : writers) {
    const std::string extension = ExportFormatExtension(formatId);
    CReportExporter named;
    named.sources = fixture_->Sources();
    const std::string namedPath = fixture_->Folder() + "/named/r." + extension;
    EXPECT_TRUE((named.*writer)(25, namedPath).written) << extension;
    CReportExporter byId;
    byId.sources = fixture_->Sources();
    const std::string idPath = fixture_->Folder() + "/by_id/r." + extension;
    EXPECT_TRUE(byId.ExportFlatReport(25, formatId, idPath).written) << extension;
    const std::string bytes = FileBytes(namedPath);
    EXPECT_FALSE(bytes.empty()) << extension;
    // Byte for byte: the named method and the table entry must not differ even in the heading or
    // the product line, which is why clock and file name are the same for both.
    EXPECT_EQ(bytes, FileBytes(idPath)) << extension;
  }
  CReportExporter pdf;
  pdf.sources = fixture_->Sources();
  EXPECT_TRUE(pdf.ExportPdf(25, fixture_->Folder() + "/named.pdf").written);
  EXPECT_EQ(FileBytes(fixture_->Folder() + "/named.pdf").rfind("%PDF-1.4", 0), 0u);
  // Removes the fixed clock, which would otherwise stay in force for the tests that run later in
  // this process.
  SetReportClock({});
}

// UTF-8 of a code point.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Two bytes hold up to 11 bits. For 0x43A the upper five bits give 0xC0 | 0x10 = 0xD0 and the
    // lower six 0x80 | 0x3A = 0xBA.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text of a UTF-16LE file (a byte-order mark skipped).
std::string Utf16File(const std::string& path) {
  const std::string bytes = FileBytes(path);
  std::string out;
  // Starts behind the mark if there is one and goes on in steps of two bytes; a single byte left
  // over at the end is ignored.
  for (size_t i = bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0 ? 2 : 0; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      // Joins a surrogate pair into one code point: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
      // 0x200 = 0x1F600. The extra step of two below passes over the low half.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(out, unit);
  }
  return out;
}

// The text of an HTML file with its numeric references resolved.
std::string HtmlFile(const std::string& path) {
  const std::string bytes = FileBytes(path);
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Decimal references are resolved, so "&#1082;" becomes the letter with code 1082. Named ones
    // such as "&amp;" do not start with "&#" and stay as they are.
    if (bytes.compare(i, 2, "&#") == 0) {
      const size_t end = bytes.find(';', i);
      if (end != std::string::npos) {
        AppendUtf8(out, static_cast<uint32_t>(std::strtoul(bytes.c_str() + i + 2, nullptr, 10)));
        // Left on the semicolon, because the loop's own increment moves past it.
        i = end;
        continue;
      }
    }
    out += bytes[i];
  }
  return out;
}

// The text of an RTF file with its "\\uN" escapes (and the one fallback
// character each) resolved; control words stay.
std::string RtfFile(const std::string& path) {
  const std::string bytes = FileBytes(path);
  std::string out;
  uint32_t high = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.compare(i, 2, "\\u") == 0 && i + 2 < bytes.size() &&
        (std::isdigit(static_cast<unsigned char>(bytes[i + 2])) || bytes[i + 2] == '-')) {
      char* end = nullptr;
      const long n = std::strtol(bytes.c_str() + i + 2, &end, 10);
      size_t next = static_cast<size_t>(end - bytes.c_str());
      if (next < bytes.size() && bytes[next] == ' ') ++next;  // ends the control word
      if (next < bytes.size()) ++next;                        // the fallback character
      i = next - 1;
      // RTF writes these numbers as signed 16-bit values, so units from 0x8000 on are negative:
      // -10179 stands for 55357, which is 0xD83D.
      const uint32_t unit = static_cast<uint32_t>(n < 0 ? n + 65536 : n);
      if (unit >= 0xD800 && unit < 0xDC00) {
        // The first half of a pair gives no character yet. It is kept until the next escape brings
        // the low half, and high is set back to 0 after that.
        high = unit;
        continue;
      }
      AppendUtf8(out, high != 0 && unit >= 0xDC00 && unit < 0xE000 ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00)
                                                                    : unit);
      high = 0;
      continue;
    }
    out += bytes[i];
  }
  return out;
}

// The text pdftotext reads from a PDF file, lines joined by blanks (the
// writer splits long texts over lines); empty without pdftotext.
std::string PdfFile(const std::string& path) {
  const std::string textPath = path + ".txt";
  const std::string command = "pdftotext -layout '" + path + "' '" + textPath + "' 2>/dev/null";
  // A status other than 0, whatever its cause, gives an empty text, which the caller takes as a
  // reason to skip.
  if (std::system(command.c_str()) != 0) return {};
  std::string text = FileBytes(textPath);
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\f') c = ' ';
    // A blank is dropped when the output already ends in one. Line ends and page ends have become
    // blanks by then, so a name split over two lines reads with one blank at the break.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;  // layout padding
    out += c;
  }
  return out;
}

TEST_F(ExportFrameTest, AuditDetailsTakeTheRowsOwnEventWordsWhenGroupedByThem) {
  // Grouped by "What Changed" the event column is not shown, yet the
  // permission texts still read the folder's rights and the owner change.
  const std::string folderRights = "List Directory,File Traverse,Read Extended Attributes,Read Attribute";
  // Two blanks separate the halves of this text. The comparison for PDF further down spells it
  // with one, because PdfFile folds them.
  const std::string owners =
      "Owner Before Change:CORP\\o'brien  Owner After Change:" + std::string(exportfixture::kCyrillicUser);
  // Each format is paired with the reader that turns its encoding back into UTF-8, so the same two
  // expected texts serve for the four of them. Text and CSV share a reader because both are
  // UTF-16LE.
  const struct {
    int formatId;
    std::string (*read)(const std::string&);
  } formats[] = {{kExportText, &Utf16File}, {kExportCsv, &Utf16File}, {kExportHtml, &HtmlFile},
                 {kExportRtf, &RtfFile}};
  for (const auto& f : formats) {
    for (int type : {28, 0}) {
      ExportRun run = fixture_->Export(type, f.formatId, {"What Changed"},
                                       "details_" + std::to_string(type) + "_" + std::to_string(f.formatId));
      ASSERT_TRUE(run.outcome.written) << run.outcome.error;
      const std::string text = f.read(run.path);
      EXPECT_NE(text.find(folderRights), std::string::npos) << run.path;
      EXPECT_NE(text.find(owners), std::string::npos) << run.path;
    }
  }
  for (int type : {28, 0}) {
    ExportRun run = fixture_->Export(type, kExportPdf, {"What Changed"}, "details_" + std::to_string(type) + "_pdf");
    ASSERT_TRUE(run.outcome.written) << run.outcome.error;
    const std::string text = PdfFile(run.path);
    // PDF has a loop of its own after the other formats, so a skip here comes when those have been
    // checked already.
    if (text.empty()) GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_NE(text.find(folderRights), std::string::npos) << run.path;
    // Blanks of the layout are folded into one.
    EXPECT_NE(text.find("Owner Before Change:CORP\\o'brien Owner After Change:" +
                        std::string(exportfixture::kCyrillicUser)),
              std::string::npos)
        << run.path;
  }
}

// ---- many rows: blocks, and the real writers on a full file ----

class LargeExportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixture_ = new ExportFixture();
    // Leaves the fixture as it is when it could not be set up; SetUp then deals with that for each
    // test.
    if (!fixture_->ok()) return;
    // 12,001 deletions and 6,000 reads on one day, besides the fixture's
    // rows.
    auto& db = fixture_->Database();
    // A failure here is printed and not asserted. The tests below then fail on their row counts,
    // and the line on stderr tells why.
    if (!db.AddEventSeries(12001, "2025-03-14 18:00:00", "FS1", "CORP\\bulk", "C:\\Bulk", "DE") ||
        !db.AddEventSeries(6000, "2025-03-14 22:00:00", "FS2", "CORP\\reader", "C:\\Reads", "RD")) {
      std::fprintf(stderr, "series: %s\n", db.Admin().GetErrorText().c_str());
    }
  }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }
  void SetUp() override { EXPORT_REQUIRE_FIXTURE(*fixture_); }
  static ExportFixture* fixture_;
};
ExportFixture* LargeExportTest::fixture_ = nullptr;

TEST_F(LargeExportTest, RowsArriveInBlocksOfAtMost5000) {
  const size_t total = 12001 + exportfixture::EventsOfType(24).size();
  RecordedExport flat = Record(*fixture_, 24);
  ASSERT_TRUE(flat.run.outcome.written) << flat.run.outcome.error;
  ASSERT_EQ(flat.recording->tables.size(), 1u);
  // The last block holds 2,001 rows of the series and the fixture's own deletions. Three blocks
  // are right as long as the fixture adds fewer than 3,000 deletions.
  EXPECT_EQ(flat.recording->tables[0].blocks, (std::vector<size_t>{5000, 5000, total - 10000}));

  RecordedExport grouped = Record(*fixture_, 0, {"Who Changed"});
  ASSERT_TRUE(grouped.run.outcome.written) << grouped.run.outcome.error;
  // Six groups: the fixture's four users and the two users the series were added for.
  ASSERT_EQ(grouped.recording->tables.size(), 6u);
  for (const RecordedTable& t : grouped.recording->tables) {
    for (size_t b : t.blocks) EXPECT_LE(b, kExportBlockRows);
    if (t.levels[0].value == "CORP\\bulk") {
      // Blocks are counted per group and not over the whole file: 12,001 rows make 5000, 5000 and
      // 2001, wherever the group stands among the others.
      EXPECT_EQ(t.blocks, (std::vector<size_t>{5000, 5000, 2001}));
    }
  }
}

TEST_F(LargeExportTest, EveryWriterFailsCleanlyOnAFullFile) {
  const struct {
    int formatId;
    std::vector<std::string> grouping;
    int type;
  } cases[] = {{kExportText, {}, 24},        {kExportCsv, {}, 24},  {kExportHtml, {}, 24},
               {kExportRtf, {}, 24},         {kExportPdf, {}, 24},  {kExportText, {"Who Changed"}, 0},
               {kExportCsv, {"Who Changed"}, 0}, {kExportHtml, {"File Server"}, 0},
               {kExportRtf, {"Who Changed"}, 0}, {kExportPdf, {"Who Changed"}, 0},
               {kExportText, {}, 4},         {kExportCsv, {}, 5}};
  for (const auto& c : cases) {
    const std::string name = "full_" + std::to_string(c.formatId) + "_" + std::to_string(c.type);
    ExportRun run;
    {
      // The limit lasts for the export alone. It has to be lifted before the checks, since it
      // would hit other files the process writes too. 64 KiB is little against the thousands of
      // rows in these reports, so the write fails midway.
      FileSizeLimit limit(64 * 1024);
      run = fixture_->Export(c.type, c.formatId, c.grouping, name);
    }
    EXPECT_FALSE(run.outcome.written) << name;
    // The system's text for the failed write, in whatever frame the format
    // words it.
    EXPECT_NE(run.outcome.error.find(std::strerror(EFBIG)), std::string::npos) << name << ": " << run.outcome.error;
    EXPECT_EQ(run.messages, std::vector<std::string>{run.outcome.error}) << name;
    EXPECT_FALSE(fs::exists(run.path)) << name;

    // And silent: the log line only.
    ExportRun silent;
    {
      FileSizeLimit limit(64 * 1024);
      // The last argument makes the run silent, so the same failure must end up as a single log
      // line and no message.
      silent = fixture_->Export(c.type, c.formatId, c.grouping, name + "_silent", true);
    }
    EXPECT_FALSE(silent.outcome.written) << name;
    EXPECT_TRUE(silent.messages.empty()) << name;
    EXPECT_EQ(silent.logLines, std::vector<std::string>{silent.outcome.error}) << name;
    EXPECT_FALSE(fs::exists(silent.path)) << name;
  }
}

TEST_F(LargeExportTest, EveryWriterReportsAnUnwritableFolder) {
  for (int formatId : {kExportText, kExportCsv, kExportHtml, kExportRtf, kExportPdf}) {
    for (int type : {24, 4, 0}) {
      CReportExporter exporter;
      // The folder is not created anywhere in the test, so a writer meets the error when it opens
      // its file and not while it writes rows.
      const std::string path = fixture_->Folder() + "/missing folder/r." + ExportFormatExtension(formatId);
      ExportRun run = fixture_->Export(exporter, type, formatId, path, {"Who Changed"});
      EXPECT_FALSE(run.outcome.written) << formatId << " " << type;
      EXPECT_FALSE(run.outcome.error.empty()) << formatId;
      EXPECT_EQ(run.messages, std::vector<std::string>{run.outcome.error}) << formatId;
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

}  // namespace
