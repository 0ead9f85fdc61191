// Keyset paging of the report rows, the page count on a second connection,
// the grouped report's page map, fetch-all into a sink, whole values, and
// the group lists and export queries over the session's report views.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportViews.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/data/tests/StandInReportShell.h"

namespace {

using reporttest::AuditTestDatabase;
using reporttest::Event;
using reporttest::Schema;

// The paging globals as the main window sets them, restored afterwards.
struct PagingState {
  PagingState() { Set(0, 0, 0); }
  ~PagingState() { Set(0, 0, 0); }
  static void Set(int fetchAll, int offset, int count) {
    g_bFetchAllRows = fetchAll;
    g_nPageRowOffset = offset;
    g_nPageCount = count;
  }
};

ReportViewFilter AllRows() {
  ReportViewFilter filter;
  filter.from = ReportDateTime::FromParts(2000, 1, 1);
  filter.to = ReportDateTime::FromParts(2099, 12, 31, 23, 59, 59);
  return filter;
}

// The report views of a session, built as the report views build them.
bool BuildViews(DBManupulation& db, const ReportViewFilter& filter) {
  db.DropReportViews();
  return db.CreateBaseViews() == 1 && db.CreateFilterViews(filter) == 1;
}

// Column 3 of FetchAllEvents is the path.
std::vector<std::string> Paths(const ReportColumns& columns) { return columns.Column(3); }

class PagingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!pgtest::GetCluster().available) return;
    audit_ = new AuditTestDatabase(Schema::Current, "vrpg");
    if (!audit_->ok()) return;
    // 12,001 events of one file server, newest first: \0 and \1 share the
    // newest second, then pairs of one second each (num breaks the ties).
    ok_ = audit_->AddEventSeries(12001, "2026-02-01 12:00:00.500", "FS1", "CORP\\xadmin1", "C:\\Data", "RD");
  }
  static void TearDownTestSuite() {
    delete audit_;
    audit_ = nullptr;
  }
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    ASSERT_NE(audit_, nullptr);
    ASSERT_TRUE(audit_->ok()) << audit_->error();
    ASSERT_TRUE(ok_) << audit_->Admin().GetErrorText();
  }

  // The expected order: within a second the higher num first.
  static std::vector<std::string> ExpectedPaths(int count) {
    std::vector<std::string> paths;
    for (int pair = 0; static_cast<int>(paths.size()) < count; ++pair) {
      const int high = 2 * pair + 1, low = 2 * pair;
      if (high < count) paths.push_back("C:\\Data\\" + std::to_string(high));
      paths.push_back("C:\\Data\\" + std::to_string(low));
    }
    paths.resize(count);
    return paths;
  }

  static AuditTestDatabase* audit_;
  static bool ok_;
  StandInReportShell shell_;
  PagingState paging_;
};
AuditTestDatabase* PagingTest::audit_ = nullptr;
bool PagingTest::ok_ = false;

TEST_F(PagingTest, FlatReportPagesFirstNextPreviousLast) {
  DBManupulation db;
  ASSERT_EQ(audit_->Connect(db), 1) << db.GetLastErrorText();
  ASSERT_TRUE(BuildViews(db, AllRows())) << db.GetLastErrorText();
  const std::vector<std::string> all = ExpectedPaths(12001);

  auto page = [&](int offset) {
    g_nPageRowOffset = offset;
    ReportColumns columns;
    EXPECT_EQ(db.FetchAllEvents(columns), 1) << db.GetLastErrorText();
    EXPECT_EQ(columns.ColumnCount(), 10u);
    return Paths(columns);
  };
  auto slice = [&](int from, int count) {
    return std::vector<std::string>(all.begin() + from, all.begin() + from + count);
  };

  // First: a new report; the count is not known until the second
  // connection brings it.
  EXPECT_EQ(page(0), slice(0, 5000));
  EXPECT_EQ(g_nPageCount, 0);
  ASSERT_EQ(db.UpdatePageCount(true), 1) << db.GetLastErrorText();
  EXPECT_EQ(g_nPageCount, 3);

  EXPECT_EQ(page(5000), slice(5000, 5000));
  EXPECT_EQ(page(10000), slice(10000, 2001));
  EXPECT_EQ(page(5000), slice(5000, 5000));  // Previous
  EXPECT_EQ(page(0), slice(0, 5000));        // First again, count kept
  EXPECT_EQ(g_nPageCount, 3);
  EXPECT_EQ(page((g_nPageCount - 1) * 5000), slice(10000, 2001));  // Last

  // Fresh sessions in other orders: Last right after the count (read in
  // reverse from the end), and a middle page with no key known yet.
  for (const auto& order : {std::vector<int>{0, 10000, 5000}, std::vector<int>{5000, 10000, 0}}) {
    DBManupulation other;
    ASSERT_EQ(audit_->Connect(other), 1);
    ASSERT_TRUE(BuildViews(other, AllRows())) << other.GetLastErrorText();
    std::set<std::string> seen;
    size_t rows = 0;
    for (int offset : order) {
      SCOPED_TRACE(offset);
      g_nPageCount = offset == 0 && order[0] == 0 ? 0 : 3;
      g_nPageRowOffset = offset;
      ReportColumns columns;
      ASSERT_EQ(other.FetchAllEvents(columns), 1) << other.GetLastErrorText();
      if (g_nPageCount == 0) {
        ASSERT_EQ(other.UpdatePageCount(true), 1);
      }
      for (const auto& p : Paths(columns)) seen.insert(p);
      rows += columns.RowCount();
      EXPECT_EQ(Paths(columns), slice(offset, offset == 10000 ? 2001 : 5000));
    }
    EXPECT_EQ(rows, 12001u);
    EXPECT_EQ(seen.size(), 12001u);  // no repeats
  }
}

TEST_F(PagingTest, NewerEventsDoNotShiftTheNextPage) {
  DBManupulation db;
  ASSERT_EQ(audit_->Connect(db), 1) << db.GetLastErrorText();
  ReportViewFilter filter = AllRows();
  filter.users.mode = 1;
  filter.users.values = {"*admin?"};
  ASSERT_TRUE(BuildViews(db, filter)) << db.GetLastErrorText();
  ReportColumns first;
  ASSERT_EQ(db.FetchAllEvents(first), 1) << db.GetLastErrorText();

  // Events arrive while the first page is shown.
  Event late;
  late.time = "2026-03-01 00:00:00";
  late.user = "CORP\\xadmin1";
  late.path = "C:\\Late";
  ASSERT_TRUE(audit_->AddEvent(late));
  ASSERT_TRUE(BuildViews(db, filter));  // each page builds the views anew

  g_nPageRowOffset = 5000;
  ReportColumns second;
  ASSERT_EQ(db.FetchAllEvents(second), 1) << db.GetLastErrorText();
  const std::vector<std::string> all = ExpectedPaths(12001);
  EXPECT_EQ(Paths(second), std::vector<std::string>(all.begin() + 5000, all.begin() + 10000));
  ASSERT_TRUE(audit_->Execute("DELETE FROM tblVarnelReportLogs WHERE LOG_TIME_STAMP = '2026-03-01'"));
}

TEST_F(PagingTest, TwoSessionsSeeTheirOwnRowsAndCounts) {
  Event other;
  other.time = "2026-01-15 08:00:00";
  other.host = "FS2";
  other.hostIp = "10.0.0.2";
  other.path = "C:\\Other\\x.txt";
  ASSERT_TRUE(audit_->AddEvent(other));
  struct Cleanup {
    AuditTestDatabase* audit;
    ~Cleanup() { audit->Execute("DELETE FROM tblVarnelReportLogs WHERE LOG_TIME_STAMP = '2026-01-15 08:00:00'"); }
  } cleanup{audit_};

  DBManupulation one, two;
  ASSERT_EQ(audit_->Connect(one), 1);
  ASSERT_EQ(audit_->Connect(two), 1);
  ReportViewFilter fs1 = AllRows();
  fs1.fileServers.mode = 1;
  fs1.fileServers.values = {"FS1"};
  fs1.from = ReportDateTime::FromParts(2026, 2, 1, 11, 0, 0);  // 7,202 rows: 2 pages, not 3
  ReportViewFilter fs2 = AllRows();
  fs2.fileServers.mode = 1;
  fs2.fileServers.values = {"10.0.0.2"};  // by address
  ASSERT_TRUE(BuildViews(one, fs1)) << one.GetLastErrorText();
  ASSERT_TRUE(BuildViews(two, fs2)) << two.GetLastErrorText();

  ReportColumns a, b;
  ASSERT_EQ(two.FetchAllEvents(b), 1) << two.GetLastErrorText();
  EXPECT_EQ(g_nPageCount, 1);
  PagingState::Set(0, 0, 0);  // the paging state is one console's: a new report
  ASSERT_EQ(one.FetchAllEvents(a), 1) << one.GetLastErrorText();
  EXPECT_EQ(a.RowCount(), 5000u);
  EXPECT_EQ(b.Column(3), (std::vector<std::string>{"C:\\Other\\x.txt"}));
  EXPECT_EQ(g_nPageCount, 0);  // one's count runs on its second connection
  ASSERT_EQ(one.UpdatePageCount(true), 1) << one.GetLastErrorText();
  EXPECT_EQ(g_nPageCount, 2);  // counted through the same filter
  g_nPageRowOffset = 5000;
  ReportColumns last;
  ASSERT_EQ(one.FetchAllEvents(last), 1) << one.GetLastErrorText();
  EXPECT_EQ(last.RowCount(), 2202u);

  std::vector<std::string> hostsOne, hostsTwo;
  ASSERT_EQ(one.ListHosts(hostsOne), 1);
  ASSERT_EQ(two.ListHosts(hostsTwo), 1);
  EXPECT_EQ(hostsOne, (std::vector<std::string>{"FS1"}));
  EXPECT_EQ(hostsTwo, (std::vector<std::string>{"FS2"}));
}

TEST_F(PagingTest, FetchAllGoesToASinkThatKeepsNothing) {
  DBManupulation db;
  ASSERT_EQ(audit_->Connect(db), 1);
  ASSERT_TRUE(BuildViews(db, AllRows())) << db.GetLastErrorText();
  struct Sink : ReportRowSink {
    size_t rows = 0;
    std::set<std::string> paths;
    std::string previous;
    bool ordered = true;
    void OnRow(std::vector<std::string>& values) override {
      ++rows;
      paths.insert(values.at(3));
      EXPECT_EQ(values.size(), 10u);
    }
  } sink;
  g_bFetchAllRows = 1;
  ReportColumns columns(&sink);
  ASSERT_EQ(db.FetchAllEvents(columns), 1) << db.GetLastErrorText();
  EXPECT_EQ(sink.rows, 12001u);
  EXPECT_EQ(sink.paths.size(), 12001u);
  EXPECT_EQ(columns.RowCount(), 0u);
  EXPECT_EQ(columns.ColumnCount(), 0u);
}

TEST_F(PagingTest, GroupedReportPageMapAndSlices) {
  // Users with 3000, 12000, 5000 and 1 rows, in list order.
  AuditTestDatabase audit(Schema::Current, "vrgm");
  ASSERT_TRUE(audit.ok()) << audit.error();
  ASSERT_TRUE(audit.AddEventSeries(3000, "2026-01-10 00:00:00", "FS1", "CORP\\a", "C:\\A", "RD"));
  ASSERT_TRUE(audit.AddEventSeries(12000, "2026-01-11 00:00:00", "FS1", "CORP\\b", "C:\\B", "CR"));
  ASSERT_TRUE(audit.AddEventSeries(5000, "2026-01-12 00:00:00", "FS1", "CORP\\c", "C:\\C", "!RD"));
  ASSERT_TRUE(audit.AddEventSeries(1, "2026-01-13 00:00:00", "FS1", "CORP\\d", "C:\\D", "RDZ"));

  DBManupulation db;
  ASSERT_EQ(audit.Connect(db), 1);
  ASSERT_TRUE(BuildViews(db, AllRows())) << db.GetLastErrorText();
  // As the grouped view does it: clear the map, list (which counts each
  // group on the way), then record every group's pages.
  db.ClearRecordMap();
  std::vector<std::string> users;
  ASSERT_EQ(db.ListUsers(users), 1);
  ASSERT_EQ(users, (std::vector<std::string>{"CORP\\a", "CORP\\b", "CORP\\c", "CORP\\d"}));
  db.m_bBuildPageMap = 1;
  for (const auto& user : users) ASSERT_EQ(db.FetchEventsForUser(nullptr, user), 1) << db.GetLastErrorText();
  db.m_bBuildPageMap = 0;

  struct Part {
    std::string group;
    unsigned start, count;
    bool operator==(const Part&) const = default;
  };
  const std::vector<std::vector<Part>> expected = {
      {{"CORP\\a", 0, 3000}, {"CORP\\b", 0, 2000}},
      {{"CORP\\b", 2000, 3000}, {"CORP\\b", 5000, 2000}},
      {{"CORP\\b", 7000, 3000}, {"CORP\\b", 10000, 2000}},
      {{"CORP\\c", 0, 5000}},
      {{"CORP\\d", 0, 1}},
  };
  ASSERT_EQ(db.PageMap().size(), expected.size());
  for (size_t p = 0; p < expected.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    const CRecInfo* page = db.GetPage(static_cast<int>(p));
    ASSERT_NE(page, nullptr);
    std::vector<Part> parts;
    for (size_t i = 0; i < page->groups.size(); ++i) {
      parts.push_back({page->groups[i], page->startRows[i], page->rowCounts[i]});
    }
    EXPECT_EQ(parts, expected[p]);
  }

  // The pages in the order Last, First, then the rest: every row of every
  // group once, in each group's newest-first order.
  std::map<std::string, std::vector<std::string>> byGroup;
  for (int p : {4, 3, 0, 2, 1}) {
    const CRecInfo* page = db.GetPage(p);
    for (size_t i = 0; i < page->groups.size(); ++i) {
      db.m_nGroupStartRow = static_cast<int>(page->startRows[i]);
      db.m_nGroupRowCount = static_cast<int>(page->rowCounts[i]);
      ReportColumns columns;
      ASSERT_EQ(db.FetchEventsForUser(&columns, page->groups[i]), 1) << db.GetLastErrorText();
      ASSERT_EQ(columns.RowCount(), page->rowCounts[i]);
      auto& rows = byGroup[page->groups[i]];
      rows.resize(std::max<size_t>(rows.size(), page->startRows[i] + page->rowCounts[i]));
      std::copy(columns.Column(2).begin(), columns.Column(2).end(), rows.begin() + page->startRows[i]);  // paths
    }
  }
  auto expectGroup = [&](const std::string& user, const std::string& prefix, int count) {
    SCOPED_TRACE(user);
    std::vector<std::string> want;
    for (int pair = 0; static_cast<int>(want.size()) < count; ++pair) {
      if (2 * pair + 1 < count) want.push_back(prefix + "\\" + std::to_string(2 * pair + 1));
      want.push_back(prefix + "\\" + std::to_string(2 * pair));
    }
    want.resize(count);
    EXPECT_EQ(byGroup[user], want);
  };
  expectGroup("CORP\\a", "C:\\A", 3000);
  expectGroup("CORP\\b", "C:\\B", 12000);
  expectGroup("CORP\\c", "C:\\C", 5000);
  expectGroup("CORP\\d", "C:\\D", 1);

  // Rows deleted after the count (8,000 of b's oldest): a slice sought
  // backwards from the counted end finds too few rows, forgets the count and
  // walks from the top; the page beyond the rows left is empty.
  {
    DBManupulation fresh;
    ASSERT_EQ(audit.Connect(fresh), 1);
    ASSERT_TRUE(BuildViews(fresh, AllRows())) << fresh.GetLastErrorText();
    fresh.ClearRecordMap();
    fresh.m_bBuildPageMap = 1;
    ASSERT_EQ(fresh.FetchEventsForUser(nullptr, "CORP\\b"), 1);
    fresh.m_bBuildPageMap = 0;
    ASSERT_TRUE(audit.Execute(
        "DELETE FROM tblVarnelReportLogs WHERE num IN (SELECT l.num FROM tblVarnelReportLogs l JOIN "
        "tblVarnelReportUser u ON u.USER_ID = l.USER_ID WHERE u.USER_NAME = ? ORDER BY l.LOG_TIME_STAMP, l.num "
        "LIMIT 8000)",
        {SqlParam::Text("CORP\\b")}));
    const auto& b = byGroup["CORP\\b"];
    struct Slice {
      int start, count;
      size_t expectFrom, expectTo;  // rows of b's old order that remain there
    } slices[] = {{7000, 3000, 0, 0}, {2000, 3000, 2000, 4000}};
    for (const Slice& slice : slices) {
      SCOPED_TRACE(slice.start);
      fresh.m_nGroupStartRow = slice.start;
      fresh.m_nGroupRowCount = slice.count;
      ReportColumns columns;
      ASSERT_EQ(fresh.FetchEventsForUser(&columns, "CORP\\b"), 1) << fresh.GetLastErrorText();
      EXPECT_EQ(columns.Column(2), std::vector<std::string>(b.begin() + slice.expectFrom, b.begin() + slice.expectTo));
    }
  }

  // Exports fetch each group whole.
  g_bFetchAllRows = 1;
  ReportColumns whole;
  ASSERT_EQ(db.FetchEventsForUser(&whole, "CORP\\b"), 1);
  EXPECT_EQ(whole.RowCount(), 4000u);  // after the deletion above
  ReportColumns codes;
  ASSERT_EQ(db.FetchEventsForCode(&codes, "RD"), 1);  // RD and !RD
  EXPECT_EQ(codes.RowCount(), 8000u);
  g_bFetchAllRows = 0;

  // The other families: codes (RD with !RD), days, file servers.
  db.ClearRecordMap();
  db.m_bBuildPageMap = 1;
  ASSERT_EQ(db.FetchEventsForCode(nullptr, "RD"), 1) << db.GetLastErrorText();  // 3000 + 5000
  ASSERT_EQ(db.FetchEventsForCode(nullptr, "XX"), 1);                             // none
  ASSERT_EQ(db.FetchEventsForDate(nullptr, "01/11/2026"), 1) << db.GetLastErrorText();
  ASSERT_EQ(db.FetchEventsForHost("fs1", nullptr), 1) << db.GetLastErrorText();
  db.m_bBuildPageMap = 0;
  std::vector<unsigned> totals;
  for (const auto& [number, page] : db.PageMap()) totals.push_back(page->total);
  // Each family counted by one grouped statement: RD 8000, the day's rows,
  // every row of fs1.
  const long dayRows = std::atol(audit.Scalar("SELECT count(*) FROM tblVarnelReportLogs WHERE "
                                              "LOG_TIME_STAMP >= '2026-01-11' AND LOG_TIME_STAMP < '2026-01-12'")
                                     .c_str());
  long mapped = 0;
  for (unsigned t : totals) mapped += t;
  EXPECT_EQ(mapped, 8000 + dayRows + 12001);  // fs1: every row left
  EXPECT_EQ(db.GetPage(0)->groups, (std::vector<std::string>{"RD"}));
  EXPECT_EQ(db.GetPage(1)->rowCounts.front(), 3000u);

  std::vector<std::string> eventCodes;
  ASSERT_EQ(db.ListEventCodes(eventCodes), 1);
  std::sort(eventCodes.begin(), eventCodes.end());
  EXPECT_EQ(eventCodes, (std::vector<std::string>{"CR", "RD", "RDZ"}));  // RD and !RD once
}

TEST(PageMap, BlocksArePackedIntoPagesOf5000) {
  DBManupulation db;
  db.AddGroupPageRows("ignored", 0, 10);  // only while the map is built
  EXPECT_TRUE(db.PageMap().empty());
  db.m_bBuildPageMap = 1;
  db.AddGroupPageRows("A", 0, 5000);
  db.AddGroupPageRows("B", 0, 1);
  ASSERT_EQ(db.PageMap().size(), 2u);
  EXPECT_EQ(db.GetPage(0)->groups, (std::vector<std::string>{"A"}));
  EXPECT_EQ(db.GetPage(0)->total, 5000u);
  EXPECT_EQ(db.GetPage(1)->groups, (std::vector<std::string>{"B"}));
  db.ClearRecordMap();
  EXPECT_TRUE(db.PageMap().empty());
}

TEST(ReportRows, ValuesAreNeverCutAndDaysAreHalfOpen) {
  VARNEL_REQUIRE_PG();
  StandInReportShell shell;
  PagingState paging;
  AuditTestDatabase audit(Schema::Current, "vrlv");
  ASSERT_TRUE(audit.ok()) << audit.error();
  const std::string path258 = "C:\\" + std::string(255, 'p');
  const std::string path259 = "C:\\" + std::string(256, 'q');
  const std::string blanks = "C:\\" + std::string(255, 'r') + "  ";  // 258 without its blanks
  const std::string user = "CORP\\" + std::string(300, 'u');
  const std::string security = std::string(9000, 's');
  Event e;
  e.time = "2026-01-05 13:02:03.004";
  e.path = path258;
  e.user = user;
  e.security = security;
  e.code = "CRZ";
  ASSERT_TRUE(audit.AddEvent(e));
  e.time = "2026-01-05 23:59:59.999";
  e.path = path259;
  e.code = "!OS";
  ASSERT_TRUE(audit.AddEvent(e));
  e.time = "2026-01-06 00:00:00";
  e.path = blanks;
  e.host = "O'Brien's FS";
  e.code = "SC";
  ASSERT_TRUE(audit.AddEvent(e));

  DBManupulation db;
  ASSERT_EQ(audit.Connect(db), 1);
  ASSERT_TRUE(BuildViews(db, AllRows())) << db.GetLastErrorText();

  ReportColumns all;
  ASSERT_EQ(db.FetchAllEvents(all), 1) << db.GetLastErrorText();
  ASSERT_EQ(all.RowCount(), 3u);
  EXPECT_EQ(all.Column(0)[2], "01/05/2026  1:02:03:004PM");
  EXPECT_EQ(all.Column(3), (std::vector<std::string>{blanks, path259, path258}));
  EXPECT_EQ(all.Column(2)[0], user);
  EXPECT_EQ(all.Column(9)[0], security);
  EXPECT_EQ(g_nPageCount, 1);  // one short page: counted without a second look

  std::vector<std::string> days;
  ASSERT_EQ(db.ListDates(days), 1);
  EXPECT_EQ(days, (std::vector<std::string>{"01/06/2026", "01/05/2026"}));
  ReportColumns day;
  ASSERT_EQ(db.FetchEventsForDate(&day, "01/05/2026"), 1) << db.GetLastErrorText();  // slice 0/0
  EXPECT_EQ(day.RowCount(), 0u);
  db.m_nGroupStartRow = 0;
  db.m_nGroupRowCount = 5000;
  ASSERT_EQ(db.FetchEventsForDate(&day, "01/05/2026"), 1) << db.GetLastErrorText();
  EXPECT_EQ(day.Column(2), (std::vector<std::string>{path259, path258}));
  EXPECT_EQ(db.FetchEventsForDate(&day, "13/45/2026"), 0);
  g_bFetchAllRows = 1;  // the export's whole group, timestamps bound into its cursor
  ReportColumns wholeDay;
  ASSERT_EQ(db.FetchEventsForDate(&wholeDay, "01/05/2026"), 1) << db.GetLastErrorText();
  EXPECT_EQ(wholeDay.Column(2), (std::vector<std::string>{path259, path258}));
  g_bFetchAllRows = 0;

  ReportColumns host;
  ASSERT_EQ(db.FetchEventsForHost("o'brien's fs", &host), 1) << db.GetLastErrorText();
  EXPECT_EQ(host.Column(2), (std::vector<std::string>{blanks}));

  // Exports: the long-path report counts characters without trailing blanks.
  g_bFetchAllRows = 1;
  ReportColumns longPaths;
  ASSERT_EQ(db.QueryGroupRows(longPaths, 37, "VarnelView8"), 1) << db.GetLastErrorText();
  ASSERT_EQ(longPaths.RowCount(), 1u);
  EXPECT_EQ(longPaths.ColumnCount(), 12u);
  EXPECT_EQ(longPaths.Column(3)[0], std::string(256, 'q'));  // file name
  EXPECT_EQ(longPaths.Column(4)[0], "C:");                   // folder
  EXPECT_EQ(longPaths.Column(6)[0], "File Security Change (Owner)");
  EXPECT_EQ(longPaths.Column(7)[0], "Denied");

  ReportColumns shared;
  ASSERT_EQ(db.QueryGroupRows(shared, 2, "VarnelView8"), 1);
  EXPECT_EQ(shared.Column(0), (std::vector<std::string>{"01/05/2026  1:02:03:004PM"}));
  EXPECT_EQ(shared.Column(6), (std::vector<std::string>{"File Create (Shared)"}));

  ReportColumns security29;
  ASSERT_EQ(db.QueryGroupRows(security29, 29, "VarnelView8"), 1);
  EXPECT_EQ(security29.ColumnCount(), 10u);
  EXPECT_EQ(security29.Column(5), (std::vector<std::string>{"File Security Change (Owner)"}));

  ReportColumns shares;
  ASSERT_EQ(db.QueryShareChanges(shares), 1);
  EXPECT_EQ(shares.Column(5), (std::vector<std::string>{"SC"}));

  ReportColumns none;
  EXPECT_EQ(db.QueryGroupRows(none, 1, "VarnelView8"), 0);
  EXPECT_EQ(db.QueryGroupRows(none, 0, "VarnelView8; DROP TABLE x"), 0);
}

}  // namespace
