// Connecting the report console to audit databases of each version, and
// keeping the connection usable.
#include <gtest/gtest.h>

#include <algorithm>

#include "auditdb/SqlDialect.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/data/tests/StandInReportShell.h"

namespace {

using reporttest::AuditTestDatabase;
using reporttest::Schema;

std::string BackendPid(DBManupulation& db) {
  std::vector<std::string> out;
  CRecordsetEx rs(&db.Connection());
  if (!db.OpenQuery(&rs, "SELECT pg_backend_pid()") || !db.ReadFirstColumn(&rs, out) || out.empty()) {
    return "<none>";
  }
  return out[0];
}

TEST(ReportConnection, CurrentDatabaseConnectsWithoutQuestion) {
  VARNEL_REQUIRE_PG();
  StandInReportShell shell;
  AuditTestDatabase audit(Schema::Current);
  ASSERT_TRUE(audit.ok()) << audit.error();

  DBManupulation db;
  ASSERT_EQ(audit.Connect(db), 1) << db.GetLastErrorText();
  EXPECT_TRUE(db.IsConnected());
  EXPECT_TRUE(shell.Questions().empty());
  EXPECT_EQ(db.GetConnectionTimeout(), 30);
  EXPECT_EQ(db.GetQueryTimeout(), 300);
  // The timeout must also have reached the underlying connection; the getter above shows just the
  // stored setting.
  EXPECT_EQ(db.Connection().GetQueryTimeout(), 300);

  // A healthy connection is kept, record sets and all.
  const std::string pid = BackendPid(db);
  // The addresses are taken before the check, because a record set made anew is recognised by its
  // changed address.
  CRecordsetEx* first = db.FirstRecordset();
  CRecordsetEx* second = db.SecondRecordset();
  ASSERT_EQ(db.CheckConnection(AuditTestDatabase::Server(), audit.name(), 0, "", ""), 1);
  EXPECT_EQ(BackendPid(db), pid);
  EXPECT_EQ(db.FirstRecordset(), first);
  EXPECT_EQ(db.SecondRecordset(), second);
}

TEST(ReportConnection, LostConnectionIsReopenedWithNewRecordsets) {
  VARNEL_REQUIRE_PG();
  StandInReportShell shell;
  AuditTestDatabase audit(Schema::Current);
  ASSERT_TRUE(audit.ok()) << audit.error();
  DBManupulation db;
  ASSERT_EQ(audit.Connect(db), 1) << db.GetLastErrorText();
  const std::string pid = BackendPid(db);
  ASSERT_TRUE(audit.Execute("SELECT pg_terminate_backend(" + pid + ")"));

  // Kept just for comparing addresses. The check replaces the record sets, so nothing may be read
  // through this pointer afterwards.
  CRecordsetEx* second = db.SecondRecordset();
  ASSERT_EQ(db.CheckConnection(AuditTestDatabase::Server(), audit.name(), 0, "", ""), 1)
      << db.GetLastErrorText();
  EXPECT_NE(BackendPid(db), pid);
  EXPECT_NE(db.SecondRecordset(), second);
  EXPECT_EQ(db.ExecuteSql("SELECT 1"), 1);
}

TEST(ReportConnection, FirstVersionAsksAndNoCloses) {
  VARNEL_REQUIRE_PG();
  StandInReportShell shell;
  // The answer has to be set before Connect, since the question is asked during that call.
  shell.answerYes = false;
  AuditTestDatabase audit(Schema::FirstVersion);
  ASSERT_TRUE(audit.ok()) << audit.error();

  DBManupulation db;
  EXPECT_EQ(audit.Connect(db), 0);
  EXPECT_FALSE(db.IsConnected());
  ASSERT_EQ(shell.Questions().size(), 1u);
  EXPECT_EQ(shell.Questions()[0], kOldDatabaseQuestion);
  // After No the log table must still have its 10 columns. The name is in lower case because
  // PostgreSQL folds unquoted names before it stores them in its catalog.
  EXPECT_EQ(audit.Scalar("SELECT count(*) FROM information_schema.columns "
                         "WHERE table_name = 'tblvarnelreportlogs'"),
            "10");
}

TEST(ReportConnection, SixTablesGetTheTimeGapTableAfterYes) {
  VARNEL_REQUIRE_PG();
  StandInReportShell shell;
  AuditTestDatabase audit(Schema::WithoutTimeGap);
  ASSERT_TRUE(audit.ok()) << audit.error();

  DBManupulation db;
  EXPECT_EQ(audit.Connect(db), 1) << db.GetLastErrorText();
  EXPECT_FALSE(db.IsConnected());  // closed; the next check opens it again
  ASSERT_EQ(shell.Questions().size(), 1u);
  // string_agg joins the values of all rows, so "10" proves both the value and that there is
  // exactly one row; two rows would give something like "10,10".
  EXPECT_EQ(audit.Scalar("SELECT string_agg(TimeGap::text, ',') FROM tblVarnelTimeGap"), "10");

  ASSERT_EQ(db.CheckConnection(AuditTestDatabase::Server(), audit.name(), 0, "", ""), 1)
      << db.GetLastErrorText();
  EXPECT_TRUE(db.IsConnected());
  // The count is still 1, so the second check found the added table and had nothing left to ask.
  EXPECT_EQ(shell.Questions().size(), 1u);
  EXPECT_NE(db.SecondRecordset(), nullptr);
}

TEST(ReportConnection, SixTablesAfterNoAreNotAReadyConnection) {
  VARNEL_REQUIRE_PG();
  StandInReportShell shell;
  shell.answerYes = false;
  AuditTestDatabase audit(Schema::WithoutTimeGap);
  ASSERT_TRUE(audit.ok()) << audit.error();

  DBManupulation db;
  // Connect gives 1 here although the connection is closed and the table was not added. Its result
  // alone therefore does not mean that the database can be used; IsConnected tells that.
  EXPECT_EQ(audit.Connect(db), 1);
  EXPECT_FALSE(db.IsConnected());
  EXPECT_EQ(audit.Scalar("SELECT count(*) FROM information_schema.tables WHERE table_name = 'tblvarneltimegap'"),
            "0");
  // The check before a report must not call a closed connection ready.
  EXPECT_EQ(db.CheckConnection(AuditTestDatabase::Server(), audit.name(), 0, "", ""), 0);
  EXPECT_FALSE(db.GetLastErrorText().empty());
  EXPECT_FALSE(db.IsConnected());
}

// Uses the same first-version schema that leads to a question in an interactive run. With the
// scheduled flag set, the connection is refused with 0 and no question is recorded.
TEST(ReportConnection, ScheduledRunAsksNothing) {
  VARNEL_REQUIRE_PG();
  StandInReportShell shell;
  shell.scheduled = true;
  AuditTestDatabase audit(Schema::FirstVersion);
  ASSERT_TRUE(audit.ok()) << audit.error();
  DBManupulation db;
  EXPECT_EQ(audit.Connect(db), 0);
  EXPECT_TRUE(shell.Questions().empty());
}

TEST(ReportConnection, OtherDatabasesAreRefused) {
  VARNEL_REQUIRE_PG();
  StandInReportShell shell;
  // A current database has seven tables. One case adds an eighth, one drops two to leave five, and
  // one has none, so each misses the accepted counts of six and seven.
  struct Case {
    const char* name;
    const char* extra;  // run on a current database first; nullptr: empty database
  } cases[] = {
      {"empty", nullptr},
      {"eight tables", "CREATE TABLE tblVarnelExtra (a int)"},
      {"five tables", "DROP TABLE tblVarnelTimeGap; DROP TABLE tblVarnelReportProcess CASCADE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own database, so a dropped or added table cannot affect the next. The
    // shell is shared, which makes the check for no questions cover the earlier cases too.
    AuditTestDatabase audit(c.extra == nullptr ? Schema::Empty : Schema::Current);
    ASSERT_TRUE(audit.ok()) << audit.error();
    if (c.extra != nullptr) {
      ASSERT_TRUE(audit.Execute(c.extra)) << audit.Admin().GetErrorText();
    }
    DBManupulation db;
    EXPECT_EQ(audit.Connect(db), 0);
    EXPECT_EQ(db.GetLastErrorText(), kMsgNotVarnelDatabase);
    EXPECT_FALSE(db.IsConnected());
    EXPECT_TRUE(shell.Questions().empty());
  }
}

TEST(ReportConnection, SqlLoginConnectsAndAWrongPasswordIsNotShown) {
  VARNEL_REQUIRE_PG();
  StandInReportShell shell;
  AuditTestDatabase audit(Schema::Current);
  ASSERT_TRUE(audit.ok()) << audit.error();
  const pgtest::Cluster& cluster = pgtest::GetCluster();
  // The grant covers the tables that exist at this moment, so it has to follow the creation of the
  // schema. A role name cannot be bound as a parameter, hence the quoting as an identifier.
  ASSERT_TRUE(audit.Execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " +
                            sqldialect::QuoteIdentifier(cluster.sqlUser)));

  DBManupulation db;
  ASSERT_EQ(db.Connect(1, cluster.TcpServer(), audit.name(), cluster.sqlUser, cluster.sqlPassword), 1)
      << db.GetLastErrorText();
  EXPECT_TRUE(db.ReportConnectionString().find("Pwd={") != std::string::npos);

  // In an ODBC connection string a semicolon ends an attribute and a closing brace ends a braced
  // value. This password has both, so it would split the string if it were inserted unescaped, and
  // pieces of it could turn up in an error text.
  const std::string wrongPassword = "not;it}";
  DBManupulation wrong;
  EXPECT_EQ(wrong.Connect(1, cluster.TcpServer(), audit.name(), cluster.sqlUser, wrongPassword), 0);
  EXPECT_FALSE(wrong.GetLastErrorText().empty());
  EXPECT_EQ(wrong.GetLastErrorText().find(wrongPassword), std::string::npos);
  EXPECT_FALSE(wrong.IsConnected());
}

TEST(ReportConnection, StatementsAndListsReportTheirFailures) {
  VARNEL_REQUIRE_PG();
  StandInReportShell shell;
  AuditTestDatabase audit(Schema::Current);
  ASSERT_TRUE(audit.ok()) << audit.error();
  DBManupulation db;
  ASSERT_EQ(audit.Connect(db), 1) << db.GetLastErrorText();

  EXPECT_EQ(db.ExecuteSql("SELECT * FROM no_such_table"), 0);
  EXPECT_NE(db.GetLastErrorText().find("no_such_table"), std::string::npos) << db.GetLastErrorText();
  EXPECT_TRUE(db.IsConnected());  // a failed statement keeps the connection

  // A temporary table lives only as long as its session, so the statements up to the closing of
  // the database depend on one connection being kept.
  EXPECT_EQ(db.ExecuteSql("CREATE TEMP TABLE t (v text)"), 1);
  // The values are bound to the placeholders, so the apostrophe in "it's" needs no doubling.
  EXPECT_EQ(db.ExecuteSql("INSERT INTO t VALUES (?), (?), (?)",
                          {SqlParam::Text("b"), SqlParam::Text("it's"), SqlParam::Text("a")}),
            1);
  // The entry put in beforehand shows that ReadFirstColumn appends to the list and does not clear
  // it.
  std::vector<std::string> out = {"kept"};
  ASSERT_EQ(db.OpenQuery(db.SecondRecordset(), "SELECT v FROM t ORDER BY v"), 1);
  ASSERT_EQ(db.ReadFirstColumn(db.SecondRecordset(), out), 1);
  EXPECT_EQ(out, (std::vector<std::string>{"kept", "a", "b", "it's"}));
  // Success is 0 here, unlike the calls around it, which give 1.
  EXPECT_EQ(db.CloseRecordset(db.SecondRecordset()), 0);

  EXPECT_EQ(db.OpenQuery(db.SecondRecordset(), "SELECT nothing FROM t"), 0);
  EXPECT_FALSE(db.GetLastErrorText().empty());

  db.CloseDatabase();
  EXPECT_FALSE(db.IsConnected());
  EXPECT_EQ(db.OpenQuery(db.SecondRecordset(), "SELECT 1"), 0);
}

TEST(ReportConnection, DatabasesOfAServerAreListed) {
  VARNEL_REQUIRE_PG();
  AuditTestDatabase audit(Schema::Empty);
  ASSERT_TRUE(audit.ok()) << audit.error();
  DBManupulation db;
  std::vector<std::string> names;
  // No Connect comes first: the call takes the server and login as arguments. The cluster may hold
  // other databases, so the test looks for one name and does not compare the whole list.
  ASSERT_EQ(db.EnumerateDatabases(AuditTestDatabase::Server(), "", "", 1, names), 1) << db.GetLastErrorText();
  EXPECT_NE(std::find(names.begin(), names.end(), audit.name()), names.end());

  std::vector<std::string> none;
  EXPECT_EQ(db.EnumerateDatabases("/no/such/socket:1", "", "", 1, none), 0);
  EXPECT_FALSE(db.GetLastErrorText().empty());
}

// Needs no server, because this constructor only stores the settings. Callers must expect null
// record sets as long as nothing has been opened.
TEST(ReportConnection, ArchiveInstanceStoresSettingsWithoutRecordsets) {
  DBManupulation db("srv", "db", 1, "user", "pw");
  EXPECT_EQ(db.GetServer(), "srv");
  EXPECT_EQ(db.GetDatabase(), "db");
  EXPECT_EQ(db.GetAuthentication(), 1);
  EXPECT_EQ(db.FirstRecordset(), nullptr);
  EXPECT_EQ(db.SecondRecordset(), nullptr);
  EXPECT_FALSE(db.IsConnected());
  EXPECT_EQ(db.m_nCancel.load(), 0);
  EXPECT_EQ(db.m_bBuildPageMap, 0);

  // The timeouts arrive as text. "45" is taken over as 45, while "x" is not a number and the query
  // timeout stays at 300.
  db.SetTimeouts("45", "x");
  EXPECT_EQ(db.GetConnectionTimeout(), 45);
  EXPECT_EQ(db.GetQueryTimeout(), 300);
}

}  // namespace
