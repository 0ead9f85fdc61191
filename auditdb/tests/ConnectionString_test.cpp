/*
 * Checks how a server text and a login become an ODBC connection string. ParseServerName splits
 * host and port, ResolveLocalServer replaces the local names by a real address, and
 * BuildConnectionString quotes the values it is given. Most tests compare text only; those with
 * VARNEL_REQUIRE_PG open connections, because only the driver and the server can show that the
 * quoting is read back as meant.
 */
#include "auditdb/ConnectionString.h"

#include <gtest/gtest.h>

#include "auditdb/OdbcConnection.h"
#include "auditdb/RecordsetEx.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/tests/PgTestCluster.h"
#include "platform/paths/TestSysRoot.h"

namespace {

TEST(ConnectionStringTest, ServerTextSplitsIntoHostAndPort) {
  // The text after the colon is split off only if it is a number, so "dbhost:abc" and "dbhost:"
  // stay whole as the host. The local names give an empty host but keep a port that follows them.
  struct Case {
    const char* server;
    const char* host;
    const char* port;
  } cases[] = {
      {"dbhost", "dbhost", ""},
      {"dbhost:5433", "dbhost", "5433"},
      {"/tmp/vpg.x:6543", "/tmp/vpg.x", "6543"},
      {"/run/postgresql", "/run/postgresql", ""},
      {"dbhost:abc", "dbhost:abc", ""},
      {"dbhost:", "dbhost:", ""},
      {"", "", ""},
      {"(Local)", "", ""},
      {"(local):5433", "", "5433"},
      {".", "", ""},
  };
  for (const Case& c : cases) {
    const ServerAddress a = ParseServerName(c.server);
    EXPECT_EQ(a.host, c.host) << c.server;
    EXPECT_EQ(a.port, c.port) << c.server;
  }
}

// "(Local)" and "." become the server this process reaches through them:
// PGHOST and PGPORT, else libpq's own socket folder and port. Other texts
// are kept as they are.
TEST(ConnectionStringTest, LocalServerResolvesToTheServerThisProcessReaches) {
  // Host and port fall back separately, and an empty variable counts like an unset one. A port in
  // the text wins over PGPORT: "(Local):5433" keeps 5433 although the variable says 6543.
  // "(Local)x" is not a local name and stays as it is.
  struct Case {
    const char* server;
    const char* pghost;  // nullptr: not set
    const char* pgport;
    const char* resolved;
  } cases[] = {
      {"(Local)", "/tmp/vpg.x", "6543", "/tmp/vpg.x:6543"},
      {"(local)", "dbhost", nullptr, "dbhost:5432"},
      {".", nullptr, "6543", "/var/run/postgresql:6543"},
      {".", nullptr, nullptr, "/var/run/postgresql:5432"},
      {"(LOCAL)", "", "", "/var/run/postgresql:5432"},
      {"(Local):5433", "/tmp/vpg.x", "6543", "/tmp/vpg.x:5433"},
      {"dbhost", "/tmp/vpg.x", "6543", "dbhost"},
      {"/run/postgresql:5432", "/tmp/vpg.x", "6543", "/run/postgresql:5432"},
      {"(Local)x", "/tmp/vpg.x", "6543", "(Local)x"},
      {"", "/tmp/vpg.x", "6543", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " PGHOST=" + (c.pghost ? c.pghost : "(unset)") +
                 " PGPORT=" + (c.pgport ? c.pgport : "(unset)"));
    // Both variables are set on each pass, with nullptr for unset, so the outcome doesn't depend
    // on the environment the tests run in.
    platform::paths::ScopedEnv host("PGHOST", c.pghost);
    platform::paths::ScopedEnv port("PGPORT", c.pgport);
    EXPECT_EQ(ResolveLocalServer(c.server), c.resolved);
  }
}

// What "(Local)" reached with the cluster in PGHOST/PGPORT, resolved, still
// reaches it once both are gone.
TEST(ConnectionStringTest, AResolvedLocalServerConnectsWithoutTheVariables) {
  VARNEL_REQUIRE_PG();
  const pgtest::Cluster& pg = pgtest::GetCluster();
  std::string resolved;
  {
    platform::paths::ScopedEnv host("PGHOST", pg.socketDir);
    platform::paths::ScopedEnv port("PGPORT", pg.port);
    resolved = ResolveLocalServer("(Local)");
  }
  EXPECT_EQ(resolved, pg.SocketServer());
  // Unset explicitly, since the test run itself may have been started with these variables.
  platform::paths::ScopedEnv host("PGHOST", nullptr);
  platform::paths::ScopedEnv port("PGPORT", nullptr);
  OdbcConnection connection;
  EXPECT_TRUE(connection.Open(BuildConnectionString(resolved, "postgres", false, "", "")))
      << connection.GetErrorText();
}

TEST(ConnectionStringTest, WindowsAuthenticationCarriesNeitherUserNorPassword) {
  const std::string cs = BuildConnectionString("db:5432", "audit", false, "sa", "secret");
  EXPECT_EQ(cs.find("sa"), std::string::npos) << cs;
  EXPECT_EQ(cs.find("secret"), std::string::npos) << cs;
  EXPECT_EQ(cs.find("Pwd"), std::string::npos) << cs;
  EXPECT_NE(cs.find("Driver={PostgreSQL Unicode};"), std::string::npos);
  EXPECT_NE(cs.find("Protocol=7.4-2;"), std::string::npos);
}

TEST(ConnectionStringTest, EveryOutsideValueIsBraceQuoted) {
  // Two layers of quoting apply. Inside pqopt, libpq wants single quotes, with a backslash before
  // each quote and backslash: u'\v becomes 'u\'\\v'. Around that, ODBC wants braces, with each
  // closing brace doubled and opening ones left alone: p;w}d{ becomes {p;w}}d{}.
  const std::string cs =
      BuildConnectionString("db;Uid=x", "a}b;c", true, "u'\\v", "p;w}d{");
  EXPECT_EQ(cs,
            "Driver={PostgreSQL Unicode};Protocol=7.4-2;Pwd={p;w}}d{};"
            "pqopt={host='db;Uid=x' dbname='a}}b;c' user='u\\'\\\\v'};");
  EXPECT_EQ(BraceQuote("}}"), "{}}}}}");
}

// Values full of the connection string's own syntax reach the server as
// they are: the right database opens, and a password never turns into keys.
TEST(ConnectionStringTest, HostileValuesConnectToExactlyWhatTheyName) {
  VARNEL_REQUIRE_PG();
  const pgtest::Cluster& pg = pgtest::GetCluster();
  // The prefix holds the separators and quotes of both layers; current_database() then tells which
  // database was really opened.
  const std::string name = pgtest::UniqueDatabaseName("v;t}{'\\x");
  ASSERT_TRUE(pgtest::AdminExecute("CREATE DATABASE " + sqldialect::QuoteIdentifier(name)));

  OdbcConnection connection;
  ASSERT_TRUE(connection.Open(BuildConnectionString(pg.SocketServer(), name, false, "", "")))
      << connection.GetErrorText();
  CRecordsetEx rs(&connection);
  ASSERT_TRUE(rs.Open(CRecordsetEx::forwardOnly, "SELECT current_database()"));
  std::string current;
  ASSERT_TRUE(rs.GetFieldValue(0, current));
  EXPECT_EQ(current, name);
  rs.Close();
  connection.Close();

  // A wrong password that tries to smuggle keys in fails as a wrong password
  // and its text is not echoed.
  const std::string trick = "x};pqopt={user='postgres'";
  OdbcConnection refused;
  EXPECT_FALSE(refused.Open(
      BuildConnectionString(pg.TcpServer(), "postgres", true, pg.sqlUser, trick)));
  // This message comes from the server, so the string was parsed whole and the login itself was
  // refused.
  EXPECT_NE(refused.GetErrorText().find("password authentication failed"), std::string::npos)
      << refused.GetErrorText();
  EXPECT_EQ(refused.GetErrorText().find(trick), std::string::npos);

  OdbcConnection sql;
  // The same user and address with the right password connect, so the refusal above was due to the
  // password alone.
  EXPECT_TRUE(sql.Open(
      BuildConnectionString(pg.TcpServer(), "postgres", true, pg.sqlUser, pg.sqlPassword)))
      << sql.GetErrorText();
  pgtest::AdminExecute("DROP DATABASE " + sqldialect::QuoteIdentifier(name) + " WITH (FORCE)");
}

}  // namespace
