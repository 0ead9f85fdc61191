// The session's report views and the filters on them, on a small audit
// database of the private PostgreSQL cluster.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "reportconsole/data/ReportViews.h"
#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/data/tests/ViewsFixture.h"

namespace {

using viewstest::AuditFixture;
using viewstest::Event;
using Paths = std::vector<std::string>;

// The cases below show the modes: 1 keeps the rows that match a value, 2 leaves them out, and 0
// sets no condition whatever the values are.
ST_FILTER_LIST List(int mode, std::vector<std::string> values) {
  ST_FILTER_LIST f;
  f.mode = mode;
  f.values = std::move(values);
  return f;
}

Event Ev(std::string time, std::string path, std::string code, std::string host,
         std::string user = "CORP\\bob", std::string process = "explorer.exe") {
  Event e;
  e.time = std::move(time);
  e.path = std::move(path);
  e.code = std::move(code);
  // Has to come before host is moved from in the next line; afterwards the comparison would read a
  // moved-from string.
  e.hostIp = host == "FS1" ? "10.0.0.1" : "10.0.0.2";
  e.host = std::move(host);
  e.user = std::move(user);
  e.process = std::move(process);
  return e;
}

// The tests share one database, built once for the suite, and each opens its own sessions on it. A
// test that adds a permanent view or a row has to remove it again, or the expected lists of the
// others no longer hold.
class ReportViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a cluster fixture_ stays null, which is why SetUp asks for the cluster before it
    // touches the pointer.
    if (!pgtest::GetCluster().available) return;
    fixture_ = new AuditFixture();
    if (!fixture_->ready()) return;
    // time, path, code, file server, user, process
    const Event events[] = {
        Ev("2026-06-10 09:59:59.999", "C:\\T\\before.txt", "RD", "FS2"),
        Ev("2026-06-10 10:00:00", "C:\\Data_1\\a.txt", "RD", "FS1", "CORP\\xadmin1"),
        Ev("2026-06-10 10:00:01", "C:\\DataX1\\b.txt", "FCR", "FS2", "CORP\\admin", "Word.exe"),
        Ev("2026-06-10 10:00:02", "C:\\50%\\c.txt", "MD", "FS1", "O'Brien", "it's.exe"),
        Ev("2026-06-10 10:00:03", "C:\\500\\d.txt", "!RD", "FS2"),
        Ev("2026-06-10 10:00:04", "C:\\Data\\e_1.txt", "DE", "FS1", "CORP\\adminX", "svc.exe"),
        // The report's to bound is 12:00:00, a whole second that it covers.
        Ev("2026-06-10 12:00:00.500", "C:\\T\\inside.txt", "OP", "FS2", "CORP\\bob", "svc.exe"),
        Ev("2026-06-10 12:00:01", "C:\\T\\after.txt", "RD", "FS2"),
        Ev("2026-06-10 11:00:00", "C:\\T\\odd.txt", "XX", "FS2", "CORP\\bob", "we\"ird,{1}\\.exe"),
    };
    // The order of the list counts: the test of the missing parent path copies the second row by
    // num and needs it to be a.txt, which lies inside the period. The paths come in near pairs,
    // such as Data_1 with DataX1 and 50% with 500, so that a filter character taken for an SQL
    // wildcard would select one row too many.
    for (const Event& e : events) fixture_->Add(e);
  }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    ASSERT_TRUE(fixture_->ready()) << fixture_->error();
  }

  // The period runs from 10:00:00 to 12:00:00 with both seconds covered. So a.txt at exactly
  // 10:00:00 and inside.txt at 12:00:00.500 belong to it, while before.txt, a millisecond early,
  // and after.txt at 12:00:01 do not.
  static CTovikFilterMain Holder() {
    CTovikFilterMain holder;
    ST_TIME_SPAN span;
    span.kind = 1;
    span.hours = "";
    span.from = ReportDateTime::FromParts(2026, 6, 10, 10, 0, 0);
    span.to = ReportDateTime::FromParts(2026, 6, 10, 12, 0, 0);
    holder.SetTimeSpan(span);
    return holder;
  }

  // The view is read without ORDER BY, so the paths are sorted here to make them comparable.
  // Duplicates stay in, and a view that returned an event twice would fail the comparison.
  static Paths PathsOf(DBManupulation& db, const char* view = "VarnelView8") {
    Paths paths = viewstest::Column(db.Connection(), std::string("SELECT PATH_NAME FROM ") + view);
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  static AuditFixture* fixture_;
};

AuditFixture* ReportViewsTest::fixture_ = nullptr;

// The seven events inside the period. before.txt and after.txt have no constant because no report
// here may show them.
const std::string A = "C:\\Data_1\\a.txt", B = "C:\\DataX1\\b.txt", C = "C:\\50%\\c.txt", D = "C:\\500\\d.txt",
                  E = "C:\\Data\\e_1.txt", I = "C:\\T\\inside.txt", O = "C:\\T\\odd.txt";

// Expected lists are written in letter order, which is not path order: C:\50% sorts before
// C:\Data_1. They need the same sort as PathsOf.
Paths Sorted(Paths p) {
  std::sort(p.begin(), p.end());
  return p;
}

// Each case sets its filters on a fresh holder and names the rows that must remain. For *admin?
// these are xadmin1 and adminX but not admin, since ? stands for exactly one character. File Read
// covers both RD and !RD, so it finds A and D. The unknown code XX matches no event name and
// therefore survives an exclusion. An event name that does not exist has to select nothing, not
// everything.
TEST_F(ReportViewsTest, FiltersSelectTheirRows) {
  struct Case {
    const char* name;
    std::function<void(CTovikFilterMain&)> set;
    std::vector<std::string> hostRestriction;
    Paths expected;
  } cases[] = {
      {"no filter: the period only", [](CTovikFilterMain&) {}, {}, {A, B, C, D, E, I, O}},
      {"file server by name", [](CTovikFilterMain& h) { h.SetFileServerFilter(List(1, {"FS1"})); }, {}, {A, C, E}},
      {"file server without case", [](CTovikFilterMain& h) { h.SetFileServerFilter(List(1, {"fs1"})); }, {},
       {A, C, E}},
      {"file server by address", [](CTovikFilterMain& h) { h.SetFileServerFilter(List(1, {"10.0.0.1"})); }, {},
       {A, C, E}},
      {"file server excluded", [](CTovikFilterMain& h) { h.SetFileServerFilter(List(2, {"FS1"})); }, {},
       {B, D, I, O}},
      {"user wildcards", [](CTovikFilterMain& h) { h.SetUserFilter(List(1, {"*admin?"})); }, {}, {A, E}},
      {"user wildcards excluded", [](CTovikFilterMain& h) { h.SetUserFilter(List(2, {"*admin?"})); }, {},
       {B, C, D, I, O}},
      {"user with a quote", [](CTovikFilterMain& h) { h.SetUserFilter(List(1, {"O'Brien"})); }, {}, {C}},
      {"user with a backslash, without case",
       [](CTovikFilterMain& h) { h.SetUserFilter(List(1, {"corp\\BOB"})); }, {}, {D, I, O}},
      {"directory with an underscore", [](CTovikFilterMain& h) { h.SetDirectoryFilter(List(1, {"C:\\Data_1"})); },
       {}, {A}},
      {"directory with a percent sign", [](CTovikFilterMain& h) { h.SetDirectoryFilter(List(1, {"50%"})); }, {},
       {C}},
      {"file mask with ? and a literal _",
       [](CTovikFilterMain& h) { h.SetFileMaskFilter(List(1, {"?_1.txt"})); }, {}, {E}},
      {"file mask excluded", [](CTovikFilterMain& h) { h.SetFileMaskFilter(List(2, {"*.txt"})); }, {}, {}},
      {"event names", [](CTovikFilterMain& h) { h.SetEventFilter(List(1, {"File Read"})); }, {}, {A, D}},
      {"event names excluded",
       [](CTovikFilterMain& h) { h.SetEventFilter(List(2, {"File Read", "Folder Create"})); }, {}, {C, E, I, O}},
      {"event name of no event", [](CTovikFilterMain& h) { h.SetEventFilter(List(1, {"File Teleport"})); }, {},
       {}},
      {"process without case", [](CTovikFilterMain& h) { h.SetProcessFilter(List(1, {"EXPLORER.EXE"})); }, {},
       {A, D}},
      {"process with a quote", [](CTovikFilterMain& h) { h.SetProcessFilter(List(1, {"it's.exe"})); }, {}, {C}},
      {"process with a double quote, comma, braces and backslash",
       [](CTovikFilterMain& h) { h.SetProcessFilter(List(1, {"WE\"IRD,{1}\\.EXE"})); }, {}, {O}},
      {"mode 0 values are no condition",
       [](CTovikFilterMain& h) {
         // No user or server bears these names, so if mode 0 were applied as a condition the
         // result would be empty instead of all seven rows.
         h.SetUserFilter(List(0, {"All Users"}));
         h.SetFileServerFilter(List(0, {"All File Server(s)"}));
       },
       {},
       {A, B, C, D, E, I, O}},
      {"host restriction", [](CTovikFilterMain&) {}, {"FS2"}, {B, D, I, O}},
      {"host restriction by address", [](CTovikFilterMain&) {}, {"10.0.0.1"}, {A, C, E}},
      {"file-server filter wins over the host restriction",
       [](CTovikFilterMain& h) { h.SetFileServerFilter(List(1, {"FS1"})); }, {"FS2"}, {A, C, E}},
      {"filters combine",
       [](CTovikFilterMain& h) {
         // Both servers are allowed, the user exclusion takes away A and E, and the two event
         // names leave A, C and D of all rows; only C and D pass all three.
         h.SetFileServerFilter(List(1, {"FS1", "FS2"}));
         h.SetUserFilter(List(2, {"*admin?"}));
         h.SetEventFilter(List(1, {"File Read", "File Modify"}));
       },
       {},
       {C, D}},
  };
  auto db = fixture_->Session();
  for (const Case& c : cases) {
    CTovikFilterMain holder = Holder();
    c.set(holder);
    // The cases share one session, so the restriction is set on every round, also when it is
    // empty, and cannot carry over from the case before.
    db->SetHostClause(c.hostRestriction);
    db->DropReportViews();
    // A failed creation ends the whole test, since the checks below would then read views that are
    // missing; a wrong row list only marks its case and the loop goes on.
    ASSERT_EQ(holder.CreateReportViews(db.get()), 1) << c.name << ": " << db->GetLastErrorText();
    EXPECT_EQ(PathsOf(*db), Sorted(c.expected)) << c.name;
    // Both views have to apply the same filters, so they are held to one expected list.
    EXPECT_EQ(PathsOf(*db, "VarnelView6"), Sorted(c.expected)) << c.name;
  }
}

// Both sessions create views of the same names in the same database at the same time. Each has to
// read its own, which here means FS1 rows in one and FS2 rows in the other.
TEST_F(ReportViewsTest, TwoSessionsSeeTheirOwnRows) {
  auto first = fixture_->Session();
  auto second = fixture_->Session();
  CTovikFilterMain one = Holder();
  one.SetFileServerFilter(List(1, {"FS1"}));
  CTovikFilterMain two = Holder();
  two.SetFileServerFilter(List(1, {"FS2"}));
  ASSERT_EQ(one.CreateReportViews(first.get()), 1) << first->GetLastErrorText();
  ASSERT_EQ(two.CreateReportViews(second.get()), 1) << second->GetLastErrorText();
  EXPECT_EQ(PathsOf(*first), Sorted({A, C, E}));
  EXPECT_EQ(PathsOf(*second), Sorted({B, D, I, O}));
  // A new report of one session leaves the other's views alone.
  ASSERT_EQ(Holder().CreateReportViews(first.get()), 1);
  // No DropReportViews came before this second creation, so CreateReportViews itself has to
  // replace the filtered views that the session still had.
  EXPECT_EQ(PathsOf(*first), Sorted({A, B, C, D, E, I, O}));
  EXPECT_EQ(PathsOf(*second), Sorted({B, D, I, O}));
}

TEST_F(ReportViewsTest, TheViewScriptBuildsTheSameViewsOnAnotherConnection) {
  auto db = fixture_->Session();
  CTovikFilterMain holder = Holder();
  holder.SetUserFilter(List(1, {"*admin?", "O'Brien"}));
  db->SetHostClause({"FS1"});
  db->DropReportViews();
  ASSERT_EQ(holder.CreateReportViews(db.get()), 1) << db->GetLastErrorText();

  // A new connection has no report views of its own, so whatever it reads below was built by the
  // replayed statements.
  OdbcConnection other;
  ASSERT_TRUE(other.Open(fixture_->ConnectionString())) << other.GetErrorText();
  // The statements run in the order given, each with its own parameters, because the filter values
  // travel only there.
  for (const auto& statement : db->ViewScript()) {
    ASSERT_TRUE(other.Execute(statement.sql, statement.params)) << statement.sql << ": " << other.GetErrorText();
  }
  Paths replayed = viewstest::Column(other, "SELECT PATH_NAME FROM VarnelView8");
  std::sort(replayed.begin(), replayed.end());
  EXPECT_EQ(replayed, Sorted({A, C, E}));
  EXPECT_EQ(PathsOf(*db), replayed);
  // No filter value was written into a statement.
  for (const auto& statement : db->ViewScript()) {
    // The search is for a fragment of *admin?, so a value rewritten into an SQL pattern would be
    // found as well.
    EXPECT_EQ(statement.sql.find("admin"), std::string::npos) << statement.sql;
    EXPECT_EQ(statement.sql.find("Brien"), std::string::npos) << statement.sql;
    EXPECT_EQ(statement.sql.find("FS1"), std::string::npos) << statement.sql;
  }
}

TEST_F(ReportViewsTest, DroppingTouchesOnlyTheSessionsViews) {
  // A permanent view of the old name, as an old installation left it.
  ASSERT_TRUE(fixture_->admin().ExecuteSQL("CREATE OR REPLACE VIEW VarnelView8 AS SELECT 1 AS x"));
  auto db = fixture_->Session();
  ASSERT_EQ(Holder().CreateReportViews(db.get()), 1) << db->GetLastErrorText();
  // PostgreSQL looks through a session's temporary objects first. The permanent view has only the
  // column x, so reading PATH_NAME proves which one answered.
  EXPECT_EQ(PathsOf(*db).size(), 7u);  // the session's view shadows it
  // Views stacked on the report views (the grouped export's) go with them.
  ASSERT_EQ(db->ExecuteSql("CREATE VIEW VarnelTmpView AS SELECT * FROM VarnelView8"), 1) << db->GetLastErrorText();
  // VarnelTmpView was created without TEMP, but PostgreSQL makes a view temporary when it reads
  // from a temporary one. A drop that did not take dependent views along would be refused here.
  db->DropReportViews();
  // Unquoted names are stored in lower case, hence the spelling in the query. pg_class lists the
  // temporary views of every session in the database, so a second session with report views open
  // would be counted too.
  EXPECT_EQ(viewstest::Column(db->Connection(), "SELECT count(*) FROM pg_class WHERE relname IN "
                                                "('varnelview8', 'varneltmpview') AND relpersistence = 't'"),
            Paths{"0"});
  // With the temporary view gone, the same name leads to the permanent view again, which the drop
  // must have left in place.
  EXPECT_EQ(viewstest::Column(db->Connection(), "SELECT x FROM VarnelView8"), Paths{"1"});
  db->DropReportViews();  // nothing left to drop is no failure
  EXPECT_EQ(Holder().CreateReportViews(db.get()), 1);
  // The database is shared with the other tests, so the permanent view has to go again.
  ASSERT_TRUE(fixture_->admin().ExecuteSQL("DROP VIEW VarnelView8"));
}

// Copies a.txt, an event inside the period, but gives the copy a parent path id that no path row
// has. If the views kept the copy, A would appear twice in the list and the comparison would fail.
TEST_F(ReportViewsTest, AnEventWithoutItsParentPathRowIsInNoView) {
  auto db = fixture_->Session();
  ASSERT_TRUE(fixture_->admin().ExecuteSQL(
      "INSERT INTO tblVarnelReportLogs (LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, PPATH_ID, EVENT_INFO, "
      "PROCESS_ID, CLIENTHOST_ID) SELECT LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, 987654, EVENT_INFO, "
      "PROCESS_ID, CLIENTHOST_ID FROM tblVarnelReportLogs ORDER BY num LIMIT 1 OFFSET 1"));
  ASSERT_EQ(Holder().CreateReportViews(db.get()), 1) << db->GetLastErrorText();
  EXPECT_EQ(PathsOf(*db), Sorted({A, B, C, D, E, I, O}));
  ASSERT_TRUE(fixture_->admin().ExecuteSQL("DELETE FROM tblVarnelReportLogs WHERE PPATH_ID = 987654"));
}

// Unlike the report's period, the window for copying excludes its end. With an end of 12:00:00
// inside.txt at 12:00:00.500 is left out; with 12:00:01 it is in, but after.txt at exactly
// 12:00:01 is still out.
TEST_F(ReportViewsTest, CopyViewsHoldTheHalfOpenWindow) {
  auto db = fixture_->Session();
  OdbcConnection target;
  ASSERT_TRUE(target.Open(fixture_->ConnectionString())) << target.GetErrorText();
  const ReportDateTime from = ReportDateTime::FromParts(2026, 6, 10, 10, 0, 0);
  struct Case {
    ReportDateTime to;
    Paths expected;
  } cases[] = {
      {ReportDateTime::FromParts(2026, 6, 10, 12, 0, 0), {A, B, C, D, E, O}},
      {ReportDateTime::FromParts(2026, 6, 10, 12, 0, 1), {A, B, C, D, E, I, O}},
  };
  for (const Case& c : cases) {
    const ReportDateWindow window = DBManupulation::BuildDateWindowClause(from, c.to, true);
    // The views are created on target, not on db's own connection, and are read from there. The
    // second round runs on the same target without a drop, so the call has to replace the first
    // round's views.
    ASSERT_EQ(db->CreateCopyViews(target, window), 1) << db->GetLastErrorText();
    Paths paths = viewstest::Column(target, "SELECT PATH_NAME FROM VarnelView6");
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, Sorted(c.expected)) << c.to.IsoText();
  }
  // The copy chain's columns, in order.
  const auto rows = viewstest::Rows(target, "SELECT * FROM VarnelView6 WHERE PATH_NAME = 'C:\\Data_1\\a.txt'");
  // Stops the test before rows[0] is read from an empty result.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].size(), 12u);
  EXPECT_EQ(rows[0][2], "FS1");
  EXPECT_EQ(rows[0][4], "CORP\\xadmin1");
  // The copy view hands on the stored code, not the event name that the filters use.
  EXPECT_EQ(rows[0][7], "RD");
}

// Each value holds something that PostgreSQL's array syntax treats specially. Unquoted, NULL would
// come back as a null, the blanks around a word would be lost and a comma would split the value in
// two. unnest returns the elements in array order, so the lists can be compared unsorted.
TEST_F(ReportViewsTest, ArrayLiteralsReadBackExactly) {
  const std::vector<std::string> values = {"plain", "with \"quotes\"", "back\\slash", "comma,brace{}",
                                           "NULL", "", " blank ", "O'Brien", "%\\_*?"};
  auto db = fixture_->Session();
  std::vector<std::string> read;
  ASSERT_EQ(db->QueryFirstColumn(read, "SELECT unnest(CAST(? AS text[]))",
                                 {SqlParam::Text(reportviews::ArrayLiteral(values))}),
            1)
      << db->GetLastErrorText();
  EXPECT_EQ(read, values);
  // QueryFirstColumn appends to its list, so the first result has to be cleared away.
  read.clear();
  // An empty list has to become an array without elements; a literal that held one empty string
  // would count 1.
  ASSERT_EQ(db->QueryFirstColumn(read, "SELECT count(*) FROM unnest(CAST(? AS text[]))",
                                 {SqlParam::Text(reportviews::ArrayLiteral({}))}),
            1);
  EXPECT_EQ(read, std::vector<std::string>{"0"});
}

// The lists treat earlier content differently, and the placeholder entries make that visible:
// GetHostNames replaces it, while QueryFirstColumn and ListServerDatabases add to it.
TEST_F(ReportViewsTest, ListsAndOldestDay) {
  auto db = fixture_->Session();
  std::vector<std::string> hosts{"stale"}, users;
  ASSERT_EQ(db->GetHostNames(hosts), 1) << db->GetLastErrorText();
  std::sort(hosts.begin(), hosts.end());
  EXPECT_EQ(hosts, (Paths{"FS1", "FS2"}));
  ASSERT_EQ(db->GetUserNames(users), 1);
  EXPECT_NE(std::find(users.begin(), users.end(), "O'Brien"), users.end());
  std::vector<std::string> oldest;
  ASSERT_EQ(db->ReadOldestRecordDate(oldest), 1) << db->GetLastErrorText();
  // The day is written month first and without a time. All the events lie on this one day, so the
  // result is a single entry.
  EXPECT_EQ(oldest, Paths{"06/10/2026"});
  std::vector<std::string> names{"kept"};
  ASSERT_EQ(db->QueryFirstColumn(names, "SELECT PATH_NAME FROM tblVarnelReportPath WHERE PATH_NAME = ?",
                                 {SqlParam::Text(C)}),
            1);
  EXPECT_EQ(names, (Paths{"kept", C}));
  // Appended to what the list held, as the dialogs expect.
  std::vector<std::string> databases{"marker"};
  ASSERT_EQ(db->ListServerDatabases(pgtest::GetCluster().SocketServer(), 1, "", "", databases), 1)
      << db->GetLastErrorText();
  EXPECT_EQ(databases.front(), "marker");
  // The search starts behind the marker and asks only for this database, since the cluster may
  // hold others.
  EXPECT_NE(std::find(databases.begin() + 1, databases.end(), fixture_->name()), databases.end());
}

}  // namespace

namespace {

// Needs no cluster, hence TEST without the fixture. On a closed connection the calls return 0 and
// leave the list as it was, although GetHostNames empties it when it succeeds, so a caller keeps
// its old entries after a failure.
TEST(ReportViewsOffline, ListsOfAClosedConnectionFailAndKeepTheirOutput) {
  DBManupulation db;
  std::vector<std::string> out{"kept"};
  EXPECT_EQ(db.GetHostNames(out), 0);
  EXPECT_EQ(db.GetUserNames(out), 0);
  EXPECT_EQ(db.ReadOldestRecordDate(out), 0);
  EXPECT_EQ(out, std::vector<std::string>{"kept"});
  // A holder without a time span or filters is enough here, as the connection is already missing;
  // the failure also has to leave a text for the user to read.
  EXPECT_EQ(CTovikFilterMain().CreateReportViews(&db), 0);
  EXPECT_FALSE(db.GetLastErrorText().empty());
}

}  // namespace
