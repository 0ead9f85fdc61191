// Bringing older audit databases up to date, and refusing what is not one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "auditdb/tests/AuditTestSupport.h"

namespace {

using namespace audittest;

class SchemaUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pgtest::GetCluster().available) return;
    ASSERT_TRUE(scratch_.created());
    ASSERT_TRUE(db_.Connect(ConnectString())) << db_.GetLastErrorText();
  }
  std::string ConnectString() const {
    return BuildConnectionString(pgtest::GetCluster().SocketServer(), scratch_.name(), false, "", "");
  }
  void Apply(const std::string& script) {
    const platform::Result r = RunSchemaScriptBatches(db_, script);
    ASSERT_TRUE(r.ok()) << script << ": " << r.error();
  }
  // Runs the connection page's check for a task, answering every question.
  bool Check(const std::string& task, bool answer, std::string& error,
             std::vector<std::string>* questions = nullptr,
             const std::string& script = SchemaScriptPath(BinFolder())) {
    CTovikSettingsIntermediate wizard;
    return AuditDatabaseSchema::CheckSelectedDatabase(
        wizard, task, pgtest::GetCluster().SocketServer(), scratch_.name(), 0, "", "", script,
        [&](const std::string& q) {
          if (questions != nullptr) questions->push_back(q);
          return answer;
        },
        error);
  }
  std::string Routines() {
    return Scalar(db_.Database(),
                  "SELECT string_agg(lower(proname) || '/' || pronargs, ',' ORDER BY lower(proname), pronargs) "
                  "FROM pg_proc WHERE pronamespace = 'public'::regnamespace");
  }

  pgtest::ScratchDatabase scratch_{"vu"};
  CTovikODBCRecordSet db_;
};

constexpr const char* kCurrentRoutines =
    "deleteallrecords/0,deleteexpectfltrrecords/2,deletefltrrecords/4,getclienthostidbyname/4,"
    "gethostidbyname/4,getpathidbyname/3,getpathnamebyid/1,getprocessidbyname/2,getuseridbyname/2,"
    "inserteventinfo/1";

TEST_F(SchemaUpgradeTest, FirstVersionIsUpgradedAfterYes) {
  VARNEL_REQUIRE_PG();
  Apply(FixturePath("first_version.sql"));
  EXPECT_EQ(AuditDatabaseSchema::Detect(db_), AuditSchemaState::FirstVersion);

  std::string error;
  std::vector<std::string> questions;
  EXPECT_FALSE(Check("Modify", false, error, &questions));  // No changes nothing
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(questions, std::vector<std::string>{kQuestionFirstVersion});
  EXPECT_EQ(db_.GetTableColumnCount("tblvarnelreportlogs"), 10);

  questions.clear();
  ASSERT_TRUE(Check("Modify", true, error, &questions)) << error;
  EXPECT_EQ(questions, std::vector<std::string>{kQuestionFirstVersion});  // no second question
  EXPECT_EQ(AuditDatabaseSchema::Detect(db_), AuditSchemaState::Current);
  EXPECT_EQ(Routines(), kCurrentRoutines);  // the old signatures are gone

  // The old event keeps its values, with the 'Unknown' parent and status 1.
  const std::string unknown =
      Scalar(db_.Database(), "SELECT PATH_ID FROM tblVarnelReportPath WHERE PATH_NAME = 'Unknown'");
  EXPECT_EQ(Rows(db_.Database(), "SELECT PATH_ID, PPATH_ID, EVENT_STS, EVENT_INFO FROM tblvarnelreportlogs"),
            (std::vector<std::vector<std::string>>{{"1", unknown, "1", "R"}}));
  EXPECT_EQ(Scalar(db_.Database(),
                   "SELECT column_default FROM information_schema.columns "
                   "WHERE table_name = 'tblvarnelreportlogs' AND column_name = 'ppath_id'"),
            unknown);

  // The old names are found by the new procedures.
  std::vector<std::string> id;
  ASSERT_TRUE(db_.GetColumnValues(kCallGetUserIDByName, id, {SqlParam::Text("corp\\OLDUSER")}));
  EXPECT_EQ(id, std::vector<std::string>{"1"});
}

TEST_F(SchemaUpgradeTest, SecondVersionGetsTheCurrentInsertProcedure) {
  VARNEL_REQUIRE_PG();
  Apply(SchemaScriptPath(BinFolder()));
  Apply(FixturePath("second_version.sql"));
  EXPECT_EQ(AuditDatabaseSchema::Detect(db_), AuditSchemaState::SecondVersion);

  std::string error;
  std::vector<std::string> questions;
  ASSERT_TRUE(Check("Modify", true, error, &questions)) << error;
  EXPECT_EQ(questions, std::vector<std::string>{kQuestionSecondVersion});
  EXPECT_EQ(AuditDatabaseSchema::Detect(db_), AuditSchemaState::Current);
  EXPECT_EQ(Routines(), kCurrentRoutines);
  EXPECT_EQ(Scalar(db_.Database(), "SELECT count(*) FROM tblvarnelreportlogs"), "1");
}

TEST_F(SchemaUpgradeTest, MissingTimeGapTableIsAddedWithItsRow) {
  VARNEL_REQUIRE_PG();
  Apply(SchemaScriptPath(BinFolder()));
  ASSERT_TRUE(db_.ExecuteSQL("DROP TABLE tblVarnelTimeGap"));
  int tables = 0;
  EXPECT_EQ(AuditDatabaseSchema::Detect(db_, &tables), AuditSchemaState::WithoutTimeGap);
  EXPECT_EQ(tables, 6);

  std::string error;
  ASSERT_TRUE(Check("Modify", true, error)) << error;
  EXPECT_EQ(Scalar(db_.Database(), "SELECT string_agg(TimeGap::text, ',') FROM tblVarnelTimeGap"), "10");
  EXPECT_EQ(AuditDatabaseSchema::Detect(db_), AuditSchemaState::Current);
}

TEST_F(SchemaUpgradeTest, ModifyRefusesADatabaseThatIsNoAuditDatabase) {
  VARNEL_REQUIRE_PG();
  ASSERT_TRUE(db_.ExecuteSQL("CREATE TABLE customers (id int)"));
  ASSERT_TRUE(db_.ExecuteSQL("CREATE VIEW tblVarnelLookalike AS SELECT 1 AS x"));  // views do not count
  std::string error;
  EXPECT_FALSE(Check("Modify", true, error));
  EXPECT_EQ(error, kMsgNotValidDatabase);
  EXPECT_EQ(Scalar(db_.Database(),
                   "SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"),
            "2");  // the script did not run into it

  // Shrink and Truncate only need the database to be reachable.
  EXPECT_TRUE(Check("Shrink", true, error)) << error;
  EXPECT_TRUE(Check("Truncate", true, error)) << error;

  CTovikSettingsIntermediate wizard;
  EXPECT_FALSE(AuditDatabaseSchema::CheckSelectedDatabase(
      wizard, "Modify", pgtest::GetCluster().SocketServer(), pgtest::UniqueDatabaseName("absent"), 0, "",
      "", SchemaScriptPath(BinFolder()), [](const std::string&) { return true; }, error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
}

// An upgrade that fails part way leaves the database exactly as it was and
// says why.
TEST_F(SchemaUpgradeTest, FailedUpgradeLeavesTheDatabaseAsItWas) {
  VARNEL_REQUIRE_PG();
  Apply(FixturePath("first_version.sql"));
  const std::string before = Routines();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / pgtest::UniqueDatabaseName("vscript");
  std::filesystem::create_directories(folder);
  {
    std::ifstream real(SchemaScriptPath(BinFolder()));
    std::ofstream broken(folder / kSchemaScriptName);
    broken << real.rdbuf() << "SELECT no_such_function()\nGO\n";
  }

  std::string error;
  EXPECT_FALSE(Check("Modify", true, error, nullptr, SchemaScriptPath(folder.string() + "/")));
  EXPECT_NE(error.find("no_such_function"), std::string::npos) << error;
  EXPECT_EQ(Routines(), before);
  EXPECT_EQ(db_.GetTableColumnCount("tblvarnelreportlogs"), 10);
  EXPECT_EQ(Scalar(db_.Database(), "SELECT count(*) FROM tblVarnelReportPath"), "1");
  EXPECT_EQ(AuditDatabaseSchema::Detect(db_), AuditSchemaState::FirstVersion);

  // Without any script the upgrade does not start a half change either.
  EXPECT_FALSE(Check("Modify", true, error, nullptr, SchemaScriptPath(folder.string() + "/none/")));
  EXPECT_EQ(error, kMsgScriptMissing);
  EXPECT_EQ(Routines(), before);
  std::filesystem::remove_all(folder);
}

// The report indexes: valid after every road into a current database, left
// alone when present, an invalid leftover of a broken concurrent build made
// again, and never attempted inside a transaction.
class ReportIndexTest : public SchemaUpgradeTest {
 protected:
  // name/valid/definition of each index of the events and path tables.
  std::string Indexes() {
    return Scalar(db_.Database(),
                  "SELECT string_agg(c.relname || '/' || i.indisvalid || '/' || "
                  "regexp_replace(pg_get_indexdef(i.indexrelid), '^.* USING ', ''), ';' ORDER BY c.relname) "
                  "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                  "WHERE i.indrelid IN ('tblvarnelreportlogs'::regclass, 'tblvarnelreportpath'::regclass) "
                  "AND c.relname LIKE 'ix\\_%'");
  }
  std::string IndexOids() {
    return Scalar(db_.Database(),
                  "SELECT string_agg(indexrelid::text, ',' ORDER BY indexrelid) FROM pg_index "
                  "WHERE indrelid = 'tblvarnelreportlogs'::regclass");
  }
};

constexpr const char* kReportIndexes =
    "ix_varnelreportlogs_event/true/btree (event_info, log_time_stamp DESC, num DESC);"
    "ix_varnelreportlogs_host/true/btree (host_id, log_time_stamp DESC, num DESC);"
    "ix_varnelreportlogs_keyset/true/btree (log_time_stamp DESC, num DESC);"
    "ix_varnelreportlogs_path/true/btree (path_id, log_time_stamp DESC, num DESC);"
    "ix_varnelreportlogs_user/true/btree (user_id, log_time_stamp DESC, num DESC);"
    "ix_varnelreportpath_trgm/true/gin (path_name varnel_ext.gin_trgm_ops)";

TEST_F(ReportIndexTest, EveryRoadEndsWithTheReportIndexes) {
  VARNEL_REQUIRE_PG();
  // Creation (the wizard's and the console's script run).
  ASSERT_TRUE(AuditDatabaseSchema::RunSchemaScript(db_, SchemaScriptPath(BinFolder())).ok())
      << db_.GetLastErrorText();
  EXPECT_EQ(Indexes(), kReportIndexes);
  EXPECT_EQ(Routines(), kCurrentRoutines);  // pg_trgm stays out of the audit schema

  // Run again: nothing is rebuilt.
  const std::string oids = IndexOids();
  ASSERT_TRUE(AuditDatabaseSchema::EnsureReportIndexes(db_).ok()) << db_.GetLastErrorText();
  EXPECT_EQ(IndexOids(), oids);

  // The wizard's check of a current database puts back what is missing.
  ASSERT_TRUE(db_.ExecuteSQL("DROP INDEX ix_varnelreportlogs_user"));
  std::string error;
  ASSERT_TRUE(Check("Modify", true, error)) << error;
  EXPECT_EQ(Indexes(), kReportIndexes);
}

TEST_F(ReportIndexTest, TheAdditionsStepKeepsTheStoredBatchKeyTable) {
  VARNEL_REQUIRE_PG();
  const auto keyTables = [&] {
    return Scalar(db_.Database(), "SELECT count(*) FROM pg_tables WHERE tablename = 'varnel_stored_batch'");
  };
  ASSERT_TRUE(AuditDatabaseSchema::RunSchemaScript(db_, SchemaScriptPath(BinFolder())).ok())
      << db_.GetLastErrorText();
  EXPECT_EQ(keyTables(), "1");
  // Not a "tblVarnel" table: still a current audit database of 7 tables.
  int tables = 0;
  EXPECT_EQ(AuditDatabaseSchema::Detect(db_, &tables), AuditSchemaState::Current);
  EXPECT_EQ(tables, 7);

  // A current database made before the table gains it, keys kept elsewhere
  // stay where the table is already.
  ASSERT_TRUE(db_.ExecuteSQL("INSERT INTO varnel_stored_batch (batch_key) VALUES ('h/NEW1.tmp')"));
  ASSERT_TRUE(AuditDatabaseSchema::EnsureSchemaAdditions(db_).ok()) << db_.GetLastErrorText();
  EXPECT_EQ(Scalar(db_.Database(), "SELECT count(*) FROM varnel_stored_batch"), "1");
  ASSERT_TRUE(db_.ExecuteSQL("DROP TABLE varnel_stored_batch"));
  std::string error;
  ASSERT_TRUE(Check("Modify", true, error)) << error;
  EXPECT_EQ(keyTables(), "1");
  EXPECT_EQ(Indexes(), kReportIndexes);
}

TEST_F(ReportIndexTest, UpgradesOfOldDatabasesEndWithTheReportIndexes) {
  VARNEL_REQUIRE_PG();
  Apply(FixturePath("first_version.sql"));
  ASSERT_TRUE(db_.ExecuteSQL("CREATE INDEX ix_varnelreportlogs_time ON tblVarnelReportLogs (LOG_TIME_STAMP)"));
  ASSERT_TRUE(AuditDatabaseSchema::UpgradeFirstVersion(db_, SchemaScriptPath(BinFolder())).ok())
      << db_.GetLastErrorText();
  EXPECT_EQ(Indexes(), kReportIndexes);  // the old time index went: the keyset index serves its ranges

  ASSERT_TRUE(db_.ExecuteSQL("DROP INDEX ix_varnelreportlogs_keyset"));
  ASSERT_TRUE(db_.ExecuteSQL("DROP TABLE tblVarnelTimeGap"));
  ASSERT_TRUE(AuditDatabaseSchema::AddTimeGapTable(db_).ok()) << db_.GetLastErrorText();
  EXPECT_EQ(Indexes(), kReportIndexes);

  ASSERT_TRUE(db_.ExecuteSQL("DROP INDEX ix_varnelreportlogs_event"));
  Apply(FixturePath("second_version.sql"));
  ASSERT_TRUE(AuditDatabaseSchema::UpgradeSecondVersion(db_, SchemaScriptPath(BinFolder())).ok())
      << db_.GetLastErrorText();
  EXPECT_EQ(Indexes(), kReportIndexes);
}

TEST_F(ReportIndexTest, InvalidLeftoverIsBuiltAgain) {
  VARNEL_REQUIRE_PG();
  Apply(SchemaScriptPath(BinFolder()));
  ASSERT_TRUE(db_.ExecuteSQL(
      "INSERT INTO tblVarnelReportLogs (LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, PPATH_ID, PROCESS_ID, "
      "CLIENTHOST_ID) VALUES ('2024-01-01', 1, 1, 1, 1, 1, 1), ('2024-01-02', 1, 1, 1, 1, 1, 1)"));
  // A concurrent build that fails (here: duplicates under UNIQUE) leaves an
  // invalid index of the name behind, as an interrupted build does.
  EXPECT_FALSE(db_.ExecuteSQL("CREATE UNIQUE INDEX CONCURRENTLY ix_varnelreportlogs_host ON tblVarnelReportLogs (HOST_ID)"));
  EXPECT_NE(Indexes().find("ix_varnelreportlogs_host/false/"), std::string::npos) << Indexes();

  ASSERT_TRUE(AuditDatabaseSchema::EnsureReportIndexes(db_).ok()) << db_.GetLastErrorText();
  EXPECT_EQ(Indexes(), kReportIndexes);

  // Inside a transaction a concurrent build cannot run: refused, nothing changed.
  ASSERT_TRUE(db_.ExecuteSQL("DROP INDEX ix_varnelreportlogs_host"));
  ASSERT_TRUE(db_.BeginTransaction());
  EXPECT_FALSE(AuditDatabaseSchema::EnsureReportIndexes(db_).ok());
  ASSERT_TRUE(db_.RollbackTransaction());
  EXPECT_EQ(Indexes().find("ix_varnelreportlogs_host"), std::string::npos);
}

// Within a transaction one failed statement does not spoil the others: the
// caller decides whether to commit.
TEST_F(SchemaUpgradeTest, FailedStatementDoesNotAbortTheTransaction) {
  VARNEL_REQUIRE_PG();
  ASSERT_TRUE(db_.BeginTransaction());
  EXPECT_TRUE(db_.ExecuteSQL("CREATE TABLE t1 (a int)"));
  EXPECT_FALSE(db_.ExecuteSQL("DROP PROCEDURE nothing_here"));
  EXPECT_TRUE(db_.ExecuteSQL("CREATE TABLE t2 (a int)"));
  ASSERT_TRUE(db_.CommitTransaction());
  EXPECT_EQ(Scalar(db_.Database(), "SELECT count(*) FROM pg_tables WHERE tablename IN ('t1', 't2')"), "2");
}

}  // namespace
