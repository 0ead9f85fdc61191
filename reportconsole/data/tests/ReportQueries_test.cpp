// Every report type of the catalogue on a small audit database: the rows of
// its flat query, of its groups and per-group queries, and the layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "reportconsole/data/ReportTypeCatalogue.h"
#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/data/tests/ViewsFixture.h"

namespace {

using viewstest::AuditFixture;
using viewstest::Event;
using Codes = std::multiset<std::string>;

// One event is stored per code, and its position in this list decides its day, second, host and
// user, so inserting a code in the middle shifts the expectations of later tests. !RU, OP, !RE and
// !MV are in no expected set below and show that the filters leave them out.
const char* const kCodes[] = {"CR", "CRZ", "FCR", "!CR", "!FCRZ", "RD", "FRDZ", "RU", "!RD", "!OP", "!RU",
                              "OP", "MD", "FMDZ", "DE", "!DE", "RE", "FREZ", "!RE", "MV", "!MV", "CP",
                              "!CP", "MS", "MSZ", "!FMS", "GS", "OS", "FOS", "DS", "SS", "!FSS", "SC", "SD"};
// The code is written into the path, so a row can be recognised even in a layout without a code
// column.
const std::string kPathPrefix = "C:\\q\\";

// Returns exactly length characters: for 259, the 8 of the prefix, 250 times x and the last one.
// The length must be at least 9, since the count of x is unsigned.
std::string LongPath(size_t length, char last) {
  std::string path = "C:\\long\\";
  path.append(length - path.size() - 1, 'x');
  path += last;
  return path;
}

// The events are loaded once for the suite and only read afterwards; each test gets its own
// session and freshly made views.
class ReportQueriesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The pointer stays null in this case, so SetUp has to leave at VARNEL_REQUIRE_PG, before its
    // first use of the fixture.
    if (!pgtest::GetCluster().available) return;
    fixture_ = new AuditFixture();
    // The object is kept although it is not ready, so that SetUp can report its error text.
    if (!fixture_->ready()) return;
    int i = 0;
    for (const char* code : kCodes) {
      Event e;
      char time[40];
      // Every third event falls on 11 June, the others on 10 June, and the second equals the
      // position. RU at position 7 gets 2026-06-10 13:00:07.120, so no two of these events share a
      // time.
      std::snprintf(time, sizeof time, "2026-06-%02d 13:%02d:%02d.120", i % 3 == 0 ? 11 : 10, i / 60, i % 60);
      e.time = time;
      e.host = i % 2 == 0 ? "FS1" : "FS2";
      e.hostIp = i % 2 == 0 ? "10.0.0.1" : "10.0.0.2";
      e.user = (i / 2) % 2 == 0 ? "CORP\\u1" : "O'Brien";
      e.path = kPathPrefix + code;
      e.code = code;
      e.rename = std::string("R:") + code;
      fixture_->Add(e);
      ++i;
    }
    // Long paths count their characters without trailing blanks.
    for (const std::string& path : {LongPath(259, 'x'), LongPath(258, 'y'), LongPath(259, ' ')}) {
      Event e;
      e.time = "2026-06-10 08:00:00";
      // Type 37 expects only the first of the three: 258 characters are too few, and 259 with a
      // final blank count as 258.
      e.path = path;
      // This code is in none of the expected sets, so these rows can turn up only in the reports
      // on all events or on long paths.
      e.code = "XX";
      fixture_->Add(e);
    }
  }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    ASSERT_TRUE(fixture_->ready()) << fixture_->error();
    db_ = fixture_->Session();
    CTovikFilterMain holder;
    ST_TIME_SPAN span;
    span.kind = 1;
    span.from = ReportDateTime::FromParts(2026, 6, 1);
    span.to = ReportDateTime::FromParts(2026, 6, 30);
    holder.SetTimeSpan(span);
    // The suite shares one database, so views left by an earlier test must go before those for
    // this time span are created.
    db_->DropReportViews();
    ASSERT_EQ(holder.CreateReportViews(db_.get()), 1) << db_->GetLastErrorText();
    // These globals outlive a test and would otherwise carry one test's paging into the next.
    g_bFetchAllRows = 0;
    g_nPageRowOffset = 0;
    g_nPageCount = 0;
  }
  // Needed although the tests reset the flag themselves, because a failed ASSERT leaves a test
  // early with the flag still set.
  void TearDown() override { g_bFetchAllRows = 0; }

  // The code behind a fixture path.
  static std::string CodeOf(const std::string& path) {
    // A path without the prefix comes back whole, which is why the entry for type 37 holds a full
    // path instead of a code.
    return path.rfind(kPathPrefix, 0) == 0 ? path.substr(kPathPrefix.size()) : path;
  }

  static AuditFixture* fixture_;
  std::unique_ptr<DBManupulation> db_;
};

AuditFixture* ReportQueriesTest::fixture_ = nullptr;

// Multisets, so a row returned twice fails as well as a missing one. Types 29 and 30 split the set
// of 28 into codes without and with the F. The exclamation mark is treated differently by report:
// 24 includes !DE, while 25 and 26 leave out !RE and !MV.
const std::map<int, Codes> kFlatExpected = {
    {7, {"RD", "FRDZ", "RU"}},
    {11, {"!RD", "!OP"}},
    {15, {"CR", "CRZ", "FCR"}},
    {19, {"!CR", "!FCRZ"}},
    {20, {"MD", "FMDZ"}},
    {24, {"DE", "!DE"}},
    {25, {"RE", "FREZ"}},
    {26, {"MV"}},
    {27, {"CRZ", "!FCRZ", "FRDZ", "FMDZ", "FREZ", "MSZ"}},
    {28, {"MS", "MSZ", "!FMS", "GS", "OS", "FOS", "DS", "SS", "!FSS"}},
    {29, {"MS", "MSZ", "GS", "OS", "DS", "SS"}},
    {30, {"!FMS", "FOS", "!FSS"}},
    {31, {"SS", "!FSS"}},
    {38, {"OS", "FOS"}},
    {36, {"CP", "!CP"}},
    {32, {"SC", "SD"}},
    {37, {LongPath(259, 'x')}},
};

// The flat set of a grouped type is that of its parent report.
int FlatParent(int type) {
  if (type >= 4 && type <= 6) return 7;
  if (type >= 8 && type <= 10) return 11;
  if (type >= 12 && type <= 14) return 15;
  if (type >= 16 && type <= 18) return 19;
  // 24 to 26 also sit below 20 in the tree but have sets of their own, so the range ends at 23.
  if (type >= 21 && type <= 23) return 20;
  return type;
}

TEST_F(ReportQueriesTest, EachTypesFlatQueryReturnsItsRows) {
  for (const ReportTypeInfo& info : ReportTypes()) {
    // Types without a query are refused, as shown at the end for 33, and the reports on all events
    // are checked by their row count instead.
    if (info.flat == ReportFlatQuery::None || info.flat == ReportFlatQuery::AllEvents) continue;
    // The same session runs all the reports, so each one has to start from fresh paging.
    db_->ResetPaging();
    ReportColumns columns;
    ASSERT_EQ(db_->RunFlatReport(info.type, columns), 1) << info.type << ": " << db_->GetLastErrorText();
    Codes codes;
    for (const std::string& path : columns.Column(3)) codes.insert(CodeOf(path));
    const auto expected = kFlatExpected.find(FlatParent(info.type));
    // A type that gains a flat query without an entry in the table stops here, before the end
    // iterator is dereferenced.
    ASSERT_NE(expected, kFlatExpected.end()) << info.type;
    EXPECT_EQ(codes, expected->second) << "report type " << info.type;
  }
  ReportColumns all;
  db_->ResetPaging();
  ASSERT_EQ(db_->RunFlatReport(0, all), 1) << db_->GetLastErrorText();
  // The 34 coded events and the three long paths, 37 rows.
  EXPECT_EQ(all.RowCount(), std::size(kCodes) + 3);
  ReportColumns none;
  EXPECT_EQ(db_->RunFlatReport(33, none), 0);
  EXPECT_EQ(db_->GetLastErrorText(), "Report type 33 has no query.");
}

TEST_F(ReportQueriesTest, LayoutsAndTimeText) {
  struct Case {
    int type;
    size_t columns;
    int codeColumn;  // -1: the layout has no event code
    // -1: no rename text. Where there is one it stands in column 4 and the code moves to 5.
    int renameColumn;
  } cases[] = {{7, 9, 4, -1}, {20, 8, -1, -1}, {25, 9, 5, 4}, {27, 10, 5, 4}, {37, 10, 5, 4}, {28, 9, 4, -1}};
  for (const Case& c : cases) {
    db_->ResetPaging();
    ReportColumns columns;
    ASSERT_EQ(db_->RunFlatReport(c.type, columns), 1) << c.type;
    ASSERT_EQ(columns.ColumnCount(), c.columns) << c.type;
    // Without rows the loop below would check nothing and still pass.
    ASSERT_GT(columns.RowCount(), 0u) << c.type;
    for (size_t row = 0; row < columns.RowCount(); ++row) {
      const std::string path = columns.Column(3)[row];
      // Long paths do not spell out their code, so for type 37 only the column count is checked.
      if (c.codeColumn >= 0 && path.rfind(kPathPrefix, 0) == 0) {
        EXPECT_EQ(columns.Column(static_cast<size_t>(c.codeColumn))[row], CodeOf(path)) << c.type;
      }
      if (c.renameColumn >= 0 && path.rfind(kPathPrefix, 0) == 0) {
        EXPECT_EQ(columns.Column(static_cast<size_t>(c.renameColumn))[row], "R:" + CodeOf(path)) << c.type;
      }
    }
  }
  // Newest first, and the time as the day, a blank and style 9's time.
  db_->ResetPaging();
  ReportColumns read;
  ASSERT_EQ(db_->FetchReadEvents(read, 10), 1);
  // FRDZ comes first, being on the later day, then RU and RD by their seconds. The hour is on a
  // 12-hour clock and padded to two places, hence two blanks before the 1 that stands for 13.
  EXPECT_EQ(read.Column(0), (std::vector<std::string>{"06/11/2026  1:00:06:120PM", "06/10/2026  1:00:07:120PM",
                                                       "06/10/2026  1:00:05:120PM"}));
}

// Group key of a flat row: day, file server or user.
std::string GroupKey(const ReportColumns& flat, size_t row, ReportGroupKind kind) {
  switch (kind) {
    case ReportGroupKind::Date:
      // The first ten characters are the day, such as 06/11/2026, and have to equal the group text
      // that ListReportGroups gives.
      return flat.Column(0)[row].substr(0, 10);
    case ReportGroupKind::Host:
      return flat.Column(1)[row];
    default:
      return flat.Column(2)[row];
  }
}

// Builds pairs of group and code twice, once from the flat report and once by running the query of
// each listed group, and compares them. This catches a missing group, a row in the wrong group and
// a row found in two groups.
TEST_F(ReportQueriesTest, EachGroupedTypesGroupsHoldTheFlatRows) {
  for (const ReportTypeInfo& info : ReportTypes()) {
    if (info.groupKind == ReportGroupKind::None) continue;
    // What the flat query says each group must hold.
    db_->ResetPaging();
    ReportColumns flat;
    ASSERT_EQ(db_->RunFlatReport(info.type, flat), 1);
    std::multiset<std::pair<std::string, std::string>> expected;
    for (size_t row = 0; row < flat.RowCount(); ++row) {
      expected.insert({GroupKey(flat, row, info.groupKind), CodeOf(flat.Column(3)[row])});
    }
    std::vector<std::string> groups;
    ASSERT_EQ(db_->ListReportGroups(info.type, groups), 1) << info.type;
    ASSERT_FALSE(groups.empty()) << info.type;
    // The comparison needs the complete groups, not one page of them.
    g_bFetchAllRows = 1;
    std::multiset<std::pair<std::string, std::string>> got;
    const bool modify = info.groupQuery == ReportGroupQuery::Modify;
    for (const std::string& group : groups) {
      ReportColumns rows;
      ASSERT_EQ(db_->RunGroupReport(info.type, &rows, group), 1) << info.type << " " << group;
      // Passing over an empty group hides nothing: rows it should have had are then missing from
      // the final comparison.
      if (rows.RowCount() == 0) continue;
      ASSERT_EQ(rows.ColumnCount(), modify ? 6u : 7u) << info.type;
      for (size_t row = 0; row < rows.RowCount(); ++row) {
        // Group rows have the path in column 2, one place earlier than flat rows. The Modify
        // layout has no code column, hence its six columns.
        const std::string code = CodeOf(rows.Column(2)[row]);
        got.insert({group, code});
        if (!modify) {
          EXPECT_EQ(rows.Column(3)[row], code) << info.type;
        }
      }
    }
    g_bFetchAllRows = 0;
    EXPECT_EQ(got, expected) << "report type " << info.type;
  }
}

TEST_F(ReportQueriesTest, GroupKeysAreBoundAndComparedWithoutCase) {
  g_bFetchAllRows = 1;
  ReportColumns quoted;
  // The stored name is O'Brien, so the key tests the apostrophe and the ignored case in one go.
  ASSERT_EQ(db_->FetchReadEventsForUser(&quoted, "o'brien", 8), 1) << db_->GetLastErrorText();
  Codes codes;
  for (const std::string& path : quoted.Column(2)) codes.insert(CodeOf(path));
  EXPECT_EQ(codes, (Codes{"FRDZ", "RU"}));
  ReportColumns host;
  ASSERT_EQ(db_->FetchCreateEventsForHost(&host, "fs1", 8, 13), 1);
  codes.clear();
  for (const std::string& path : host.Column(2)) codes.insert(CodeOf(path));
  // CRZ is missing because its odd position put it on FS2.
  EXPECT_EQ(codes, (Codes{"CR", "FCR"}));
  // Any type but 13 gives the failed creations.
  ReportColumns failed;
  ASSERT_EQ(db_->FetchCreateEventsForHost(&failed, "FS1", 8, 99), 1);
  codes.clear();
  for (const std::string& path : failed.Column(2)) codes.insert(CodeOf(path));
  EXPECT_EQ(codes, (Codes{"!FCRZ"}));
  // A day is the whole day; a text that is no day has no rows.
  ReportColumns day;
  ASSERT_EQ(db_->FetchReadEventsForDate(&day, "06/10/2026", 8), 1);
  // RD and RU; FRDZ is on 11 June.
  EXPECT_EQ(day.RowCount(), 2u);
  ReportColumns nothing;
  // Only the month/day/year form is taken as a day. Another form still returns 1, so a caller
  // cannot tell it from a day without events.
  EXPECT_EQ(db_->FetchReadEventsForDate(&nothing, "2026-06-10", 8), 1);
  EXPECT_EQ(nothing.RowCount(), 0u);
}

TEST_F(ReportQueriesTest, CountRunsBuildThePageMapAndSlicesReadIt) {
  db_->ClearRecordMap();
  // While this is set, a group report called without an output records the group's row count in
  // the page map. It has to be cleared again before the slices are read.
  db_->m_bBuildPageMap = 1;
  std::vector<std::string> users;
  ASSERT_EQ(db_->ListReportGroups(6, users), 1);
  for (const std::string& user : users) ASSERT_EQ(db_->RunGroupReport(6, nullptr, user), 1);
  db_->m_bBuildPageMap = 0;
  ASSERT_EQ(db_->PageMap().size(), 1u);
  // The page may be stored under key 0 or 1; the test accepts either.
  const CRecInfo* page = db_->GetPage(0) != nullptr ? db_->GetPage(0) : db_->GetPage(1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->total, 3u);
  size_t rows = 0;
  for (size_t g = 0; g < page->groups.size(); ++g) {
    // The page's groups, startRows and rowCounts run in parallel. Start and count go to the
    // session as members, so they have to be set anew before each slice.
    db_->m_nGroupStartRow = static_cast<int32_t>(page->startRows[g]);
    db_->m_nGroupRowCount = static_cast<int32_t>(page->rowCounts[g]);
    ReportColumns slice;
    ASSERT_EQ(db_->RunGroupReport(6, &slice, page->groups[g]), 1);
    EXPECT_EQ(slice.RowCount(), page->rowCounts[g]) << page->groups[g];
    rows += slice.RowCount();
  }
  EXPECT_EQ(rows, 3u);
}

}  // namespace
