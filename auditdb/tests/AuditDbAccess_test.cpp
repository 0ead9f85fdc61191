/*
 * Runs CAuditDbAccess against a real PostgreSQL cluster: connecting, looking up ids, storing
 * events and reading single numbers. The fixture has the wizard class create a freshly named audit
 * database before a test and drops it afterwards. Each test leaves through VARNEL_REQUIRE_PG when
 * no cluster answers, then opens its own OdbcConnection and hands it to the access object, whose
 * error text tells why a call failed.
 */
#include "auditdb/AuditDbAccess.h"

#include <gtest/gtest.h>

#include "auditdb/RecordsetEx.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "auditdb/tests/PgTestCluster.h"

namespace {

// gtest builds a new fixture object for each test, so the name, the flag and the access object
// start fresh and no test sees rows of another.
class AuditDbAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before the VARNEL_REQUIRE_PG of the test body, so it must return quietly without
    // a cluster; a failed assertion here would turn the skip into a failure.
    if (!pgtest::GetCluster().available) return;
    CTovikSettingsIntermediate wizard;
    const char* bin = std::getenv("VARNEL_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    wizard.SetProgramFolder(bin);
    ST_DATABASE_TASK task;
    task.server = pgtest::GetCluster().SocketServer();
    task.database = name_;
    ASSERT_TRUE(wizard.CreateAuditDatabase(task)) << wizard.GetLastErrorText();
    // Set only after success: gtest calls TearDown even when an assertion in SetUp failed, and the
    // flag tells it whether there is a database to drop.
    created_ = true;
  }
  void TearDown() override {
    if (created_) {
      // PostgreSQL refuses to drop a database that still has sessions; FORCE ends those that
      // access_ or the connection pool may hold at this point.
      pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(name_) + " WITH (FORCE)");
    }
  }
  bool ConnectSocket(OdbcConnection& connection) {
    return access_.Connect(pgtest::GetCluster().SocketServer(), name_, &connection, 120, 120, 0, "", "");
  }

  std::string name_ = pgtest::UniqueDatabaseName("vsrv");
  bool created_ = false;
  CAuditDbAccess access_;
};

TEST_F(AuditDbAccessTest, ConnectsWithEitherAuthenticationAndHidesThePassword) {
  VARNEL_REQUIRE_PG();
  const pgtest::Cluster& pg = pgtest::GetCluster();
  for (int batch = 0; batch < 3; ++batch) {  // one connection per batch, pooled
    OdbcConnection connection;
    ASSERT_TRUE(ConnectSocket(connection)) << access_.GetErrorText();
    EXPECT_EQ(connection.GetQueryTimeout(), 120);
    int id = 0;
    // The first batch adds the user to an empty table and the later ones find the same row, so the
    // id stays 1 across connections.
    EXPECT_TRUE(access_.GetUserId(&connection, "CORP\\batch", id)) << access_.GetErrorText();
    EXPECT_EQ(id, 1);
    connection.Close();
  }
  OdbcConnection sql;
  // Windows authentication ignores whatever user and password are given.
  EXPECT_TRUE(access_.Connect(pg.SocketServer(), name_, &sql, 30, 30, 0, "nobody", "nothing"))
      << access_.GetErrorText();
  OdbcConnection tcp;
  EXPECT_TRUE(access_.Connect(pg.TcpServer(), "postgres", &tcp, 30, 30, 2, pg.sqlUser, pg.sqlPassword))
      << access_.GetErrorText();

  OdbcConnection refused;
  // 307 characters with a searchable start: an error text that repeated the password would contain
  // the marker.
  const std::string password = "Sekrit-" + std::string(300, 'x');
  EXPECT_FALSE(access_.Connect(pg.TcpServer(), name_, &refused, 30, 30, 1, pg.sqlUser, password));
  EXPECT_FALSE(access_.GetErrorText().empty());
  EXPECT_EQ(access_.GetErrorText().find("Sekrit"), std::string::npos);
  EXPECT_LE(access_.GetErrorText().size(), CAuditDbAccess::kMaxErrorChars);
}

TEST_F(AuditDbAccessTest, StoresEventsWithTheIdsOfItsLookups) {
  VARNEL_REQUIRE_PG();
  OdbcConnection connection;
  ASSERT_TRUE(ConnectSocket(connection)) << access_.GetErrorText();
  int host = 0, client = 0, user = 0, process = 0;
  ASSERT_TRUE(access_.GetHostId(&connection, "FILER1", "10.1.1.1", "10.1.1.1", host));
  ASSERT_TRUE(access_.GetClientHostId(&connection, "PC-Ölberg", "PC-Ölberg", "", client));
  ASSERT_TRUE(access_.GetUserId(&connection, "CORP\\Søren", user));
  ASSERT_TRUE(access_.GetProcessId(&connection, "excel.exe", process));
  int again = 0;
  // Differs from the first spelling in case only, the non-ASCII ø included, and must still find
  // the same row.
  ASSERT_TRUE(access_.GetUserId(&connection, "corp\\SØREN", again));
  EXPECT_EQ(again, user);

  ASSERT_TRUE(access_.InsertEventInfo(&connection, "2024-05-06T07:08:09", host, process, client, user,
                                      "\\\\FILER1\\Projekte\\Größe.xlsx", "\\\\FILER1\\Projekte", "", "W",
                                      "1", "D:(A;;FA;;;WD)"))
      << access_.GetErrorText();

  // The log row refers to names by id. The path table is joined twice, for the file and for its
  // folder, and as inner joins drop rows without a partner, a full row shows that those ids
  // resolve.
  CRecordsetEx rs(&connection);
  ASSERT_TRUE(rs.Open(CRecordsetEx::forwardOnly,
                      "SELECT to_char(l.LOG_TIME_STAMP, 'YYYY-MM-DD\"T\"HH24:MI:SS'), u.USER_NAME, p.PATH_NAME, "
                      "pp.PATH_NAME, c.CLIENTHOST_NAME, l.EVENT_STS, l.SECURITY_INFO "
                      "FROM tblvarnelreportlogs l JOIN tblVarnelReportUser u ON u.USER_ID = l.USER_ID "
                      "JOIN tblVarnelReportPath p ON p.PATH_ID = l.PATH_ID "
                      "JOIN tblVarnelReportPath pp ON pp.PATH_ID = l.PPATH_ID "
                      "JOIN tblVarnelReportClientHost c ON c.CLIENTHOST_ID = l.CLIENTHOST_ID"));
  std::vector<std::string> row;
  for (short c = 0; c < rs.GetODBCFieldCount(); ++c) {
    std::string v;
    rs.GetFieldValue(c, v);
    row.push_back(v);
  }
  EXPECT_EQ(row, (std::vector<std::string>{"2024-05-06T07:08:09", "CORP\\Søren", "\\\\FILER1\\Projekte\\Größe.xlsx",
                                           "\\\\FILER1\\Projekte", "PC-Ölberg", "1", "D:(A;;FA;;;WD)"}));
  rs.Close();

  // Ids of 0 or less never reach the database; unknown ids are refused there.
  EXPECT_FALSE(access_.InsertEventInfo(&connection, "2024-05-06T07:08:10", 0, process, client, user, "p", "",
                                       "", "R", "1", ""));
  EXPECT_NE(access_.GetErrorText().find("ids must be positive"), std::string::npos);
  EXPECT_FALSE(access_.InsertEventInfo(&connection, "2024-05-06T07:08:10", host, process, client, 4242, "p",
                                       "", "", "R", "1", ""));
  EXPECT_NE(access_.GetErrorText().find("unknown id"), std::string::npos) << access_.GetErrorText();
  // Still 1: neither refused insert left a row behind.
  EXPECT_EQ(access_.QueryInt("SELECT count(*) FROM tblvarnelreportlogs", {}, &connection), 1);
}

TEST_F(AuditDbAccessTest, QueryIntReadsTheLastRowAsTheCLibraryDoes) {
  VARNEL_REQUIRE_PG();
  OdbcConnection connection;
  ASSERT_TRUE(ConnectSocket(connection));
  // Text is read as atoi does: leading blanks are skipped and reading stops at the first other
  // character, so '7x' gives 7 and 'abc' gives 0. NULL also gives 0, while no row at all gives -1.
  // Of the rows 3, 4 and 5 the last one counts.
  struct Case {
    const char* sql;
    int expected;
  } cases[] = {
      {"SELECT 42", 42},
      {"SELECT NULL::int", 0},
      {"SELECT '7x'", 7},
      {"SELECT '  12'", 12},
      {"SELECT 'abc'", 0},
      {"SELECT 1 WHERE false", -1},
      {"SELECT generate_series(3, 5)", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(access_.QueryInt(c.sql, {}, &connection), c.expected) << c.sql;
  EXPECT_EQ(access_.QueryInt("SELECT ?::int + 1", {SqlParam::Int(41)}, &connection), 42);

  access_.SetErrorText("earlier failure");
  // A failing QueryInt returns the same -1 as an empty result and leaves the earlier error text
  // alone, whereas Execute below replaces it.
  EXPECT_EQ(access_.QueryInt("SELECT * FROM no_such_table", {}, &connection), -1);
  EXPECT_EQ(access_.GetErrorText(), "earlier failure");
  EXPECT_FALSE(access_.Execute(&connection, "INSERT INTO no_such_table VALUES (?)", {SqlParam::Text("x")}));
  EXPECT_NE(access_.GetErrorText().find("no_such_table"), std::string::npos);
  int id = 0;
  EXPECT_FALSE(access_.GetUserId(nullptr, "x", id));
}

}  // namespace
