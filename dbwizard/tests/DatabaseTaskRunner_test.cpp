/*
 * Runs database tasks against a live PostgreSQL test cluster and checks their traces: the outcome,
 * the databases that exist, the stored connections and the numbers passed to the notice callback.
 * The fixture builds a new runner for each task, while the settings access and the collected
 * notices last for the whole test. Expectations on notices_ therefore cover all runs of a test so
 * far.
 */
#include "dbwizard/DatabaseTaskRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "auditdb/tests/AuditTestSupport.h"
#include "auditdb/tests/PgTestCluster.h"
#include "platform/paths/TestSysRoot.h"

namespace {

// GoogleTest makes a new fixture object for each test, so notices_ starts empty every time.
class DatabaseTaskRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    access_.SetProgramFolder(audittest::BinFolder());
    access_.SetTimeouts(30, 60);
  }

  // Fills only the server, the database and both sizes; the other fields keep their defaults
  // unless a test sets them.
  ST_DATABASE_SETTINGS Socket(const std::string& database) {
    ST_DATABASE_SETTINGS s;
    s.server = pgtest::GetCluster().SocketServer();
    s.database = database;
    s.size = "10";
    s.logSize = "5";
    return s;
  }

  // The callback appends to notices_, so both the numbers and their order can be compared
  // afterwards.
  TaskOutcome Run(const std::string& task, const ST_DATABASE_SETTINGS& s, const std::string& host = "FILER1") {
    DatabaseTaskRunner runner(access_, host, [this](int w) { notices_.push_back(w); });
    return runner.Run(task, s);
  }

  // Declared first, so it is constructed before access_ and destroyed after it.
  platform::paths::TestSysRoot root_;
  CTovikSettingsIntermediate access_;
  std::vector<int> notices_;
};

TEST_F(DatabaseTaskRunnerTest, DeleteTouchesTheFileOnlyForTheExactDatabase) {
  // PostgreSQL tells "CaseDb" from "casedb": dropping the lower-case one must
  // not forget the connection of the other.
  const std::string stored = pgtest::UniqueDatabaseName("CaseDb");
  std::string other = stored;
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : other) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The guards stand before the CREATE statements because a failing ASSERT returns from the test
  // at once; their destructors still run then.
  audittest::DropGuard guardStored(stored), guardOther(other);
  // PostgreSQL folds unquoted names to lower case, so without the quoting both statements would
  // name the same database.
  ASSERT_TRUE(pgtest::AdminExecute("CREATE DATABASE " + sqldialect::QuoteIdentifier(stored)));
  ASSERT_TRUE(pgtest::AdminExecute("CREATE DATABASE " + sqldialect::QuoteIdentifier(other)));
  const std::string server = pgtest::GetCluster().SocketServer();
  ASSERT_TRUE(AuditDbInfoFile("FILER1").WriteConnection({server, stored, "", "", "0"}));

  TaskOutcome outcome = Run(kTaskDelete, Socket(other));
  ASSERT_TRUE(outcome.success) << outcome.error;
  EXPECT_TRUE(notices_.empty());
  EXPECT_FALSE(pgtest::DatabaseExists(other));
  AuditDbConnection read;
  ASSERT_TRUE(AuditDbInfoFile("FILER1").ReadConnection(read));
  // The connection for FILER1 still names the mixed-case database although its lower-case twin is
  // gone.
  EXPECT_EQ(read.database, stored);

  // The stored one, named with the server in other letter case.
  ST_DATABASE_SETTINGS s = Socket(stored);
  for (char& c : s.server) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // FILER2 holds the same database under the upper-case server name and should be forgotten too;
  // FILER3 shares the server but names another database and should stay.
  ASSERT_TRUE(AuditDbInfoFile("FILER2").WriteConnection({s.server, stored, "", "", "0"}));
  ASSERT_TRUE(AuditDbInfoFile("FILER3").WriteConnection({server, "elsewhere", "", "", "0"}));
  // The task itself uses the original spelling, so the match with FILER2 has to ignore the letter
  // case of the server.
  s.server = server;
  outcome = Run(kTaskDelete, s);
  ASSERT_TRUE(outcome.success) << outcome.error;
  // The first delete added nothing, so both numbers come from this run.
  EXPECT_EQ(notices_, (std::vector<int>{1, 0}));
  EXPECT_FALSE(pgtest::DatabaseExists(stored));
  EXPECT_FALSE(AuditDbInfoFile("FILER1").ReadConnection(read));
  EXPECT_FALSE(AuditDbInfoFile("FILER2").ReadConnection(read));
  ASSERT_TRUE(AuditDbInfoFile("FILER3").ReadConnection(read));
  EXPECT_EQ(read.database, "elsewhere");
}

TEST_F(DatabaseTaskRunnerTest, FailuresLeaveTheFileAndTheConsoleAlone) {
  const std::string name = pgtest::UniqueDatabaseName("vr_exists");
  audittest::DropGuard guard(name);
  ASSERT_TRUE(pgtest::AdminExecute("CREATE DATABASE " + sqldialect::QuoteIdentifier(name)));

  TaskOutcome outcome = Run(kTaskCreate, Socket(name));
  EXPECT_FALSE(outcome.success);
  EXPECT_NE(outcome.error.find("already exists"), std::string::npos) << outcome.error;
  // The connection file must not even be created by a failed task, not merely lack an entry.
  EXPECT_FALSE(std::filesystem::exists(AuditDbInfoFile::Path()));
  EXPECT_TRUE(notices_.empty());
  EXPECT_FALSE(access_.IsConnected());

  // This unique name is never created, so the drop itself has to fail.
  outcome = Run(kTaskDelete, Socket(pgtest::UniqueDatabaseName("vr_missing")));
  EXPECT_FALSE(outcome.success);
  EXPECT_FALSE(outcome.error.empty());
  EXPECT_TRUE(notices_.empty());
}

TEST_F(DatabaseTaskRunnerTest, CreateRecordsFilesAndReportsAConnectionFileItCannotWrite) {
  const std::string name = pgtest::UniqueDatabaseName("vr_new");
  audittest::DropGuard guard(name);
  ST_DATABASE_SETTINGS s = Socket(name);
  s.dataLocation = "/srv/sqldata";
  // The stored form cannot carry this password, so the file is refused
  // after the database was made; the task still counts as done.
  s.password = "pässword";
  TaskOutcome outcome = Run(kTaskCreate, s);
  ASSERT_TRUE(outcome.success) << outcome.error;
  ASSERT_EQ(outcome.notices.size(), 1u);
  // The notice may describe the failure but must not repeat the password.
  EXPECT_EQ(outcome.notices[0].find("pässword"), std::string::npos);
  EXPECT_TRUE(pgtest::DatabaseExists(name));
  // The callback runs even though the connection file was refused.
  EXPECT_EQ(notices_, (std::vector<int>{0}));

  OdbcConnection db;
  ASSERT_TRUE(db.Open(CTovikODBCRecordSet::DatabaseConnectionString(audittest::SocketTask(name))));
  // The sizes and file names are read back from the comment that PostgreSQL keeps on the database,
  // through a connection to the new database itself.
  const DatabaseSizeRecord record = DatabaseSizeRecord::Parse(audittest::Scalar(
      db, "SELECT pg_catalog.shobj_description(oid, 'pg_database') FROM pg_catalog.pg_database "
          "WHERE datname = current_database()"));
  // The file name is the folder, a '/', the database name and ".mdf". No log folder was set, so
  // the log file stays empty.
  EXPECT_EQ(record.dataFile, "/srv/sqldata/" + name + ".mdf");
  EXPECT_EQ(record.logFile, "");
  EXPECT_EQ(record.dataSizeMB, 10);
  EXPECT_EQ(record.logSizeMB, 5);
}

}  // namespace
