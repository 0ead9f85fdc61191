// The report console's upgrade of old audit databases and its catalogue
// operations, on the private PostgreSQL cluster.
#include <gtest/gtest.h>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/data/tests/StandInReportShell.h"

namespace {

using reporttest::AuditTestDatabase;
using reporttest::Schema;

// Adds each index's validity to its name, so an index that exists but was left invalid by a broken
// build shows as false. The backslash makes the underscore literal; in LIKE it would otherwise
// match any character.
constexpr const char* kIndexQuery =
    "SELECT string_agg(c.relname || '/' || i.indisvalid, ',' ORDER BY c.relname) FROM pg_index i "
    "JOIN pg_class c ON c.oid = i.indexrelid WHERE c.relname LIKE 'ix\\_varnelreport%'";
// In the order the query sorts them, so a missing, additional or invalid index changes the text.
constexpr const char* kAllIndexes =
    "ix_varnelreportlogs_event/true,ix_varnelreportlogs_host/true,ix_varnelreportlogs_keyset/true,"
    "ix_varnelreportlogs_path/true,ix_varnelreportlogs_user/true,ix_varnelreportpath_trgm/true";

// Looks through a connection of its own, so it sees only what the upgrade has committed. A failed
// connection counts as NotAuditDatabase and can never pass for a current one.
AuditSchemaState StateOf(AuditTestDatabase& db) {
  CTovikODBCRecordSet check;
  if (!check.Connect(BuildConnectionString(AuditTestDatabase::Server(), db.name(), false, "", ""))) {
    return AuditSchemaState::NotAuditDatabase;
  }
  return AuditDatabaseSchema::Detect(check);
}

TEST(ReportUpgradeTest, FirstVersionIsBroughtUpToDateAfterYes) {
  VARNEL_REQUIRE_PG();
  UseProgramsFolder();
  AuditTestDatabase db(Schema::FirstVersion, "vupg");
  ASSERT_TRUE(db.ok()) << db.error();
  // Must exist before Connect: its constructor installs it as the shell that is asked, and its
  // default answer is yes.
  StandInReportShell shell;
  DBManupulation access;
  ASSERT_EQ(db.Connect(access), 1) << access.GetLastErrorText();
  // The whole list is compared, so the question must come exactly once.
  EXPECT_EQ(shell.Questions(), std::vector<std::string>{kOldDatabaseQuestion});
  EXPECT_EQ(StateOf(db), AuditSchemaState::Current);
  EXPECT_EQ(access.GetColumnCount("tblVarnelReportLogs"), 12);
  EXPECT_EQ(db.Scalar(kIndexQuery), kAllIndexes);
  // The old event kept its values: parent 'Unknown', status allowed.
  EXPECT_EQ(db.Scalar("SELECT p.PATH_NAME || '/' || l.EVENT_STS FROM tblVarnelReportLogs l "
                      "JOIN tblVarnelReportPath p ON p.PATH_ID = l.PPATH_ID"),
            "Unknown/1");

  // A second run finds nothing to do and rebuilds nothing.
  const std::string oids = db.Scalar("SELECT string_agg(indexrelid::text, ',' ORDER BY indexrelid) FROM pg_index "
                                     "WHERE indrelid = 'tblvarnelreportlogs'::regclass");
  ASSERT_EQ(access.UpgradeDatabase(), 1) << access.GetLastErrorText();
  // A dropped and recreated index gets a new oid, so an unchanged list shows that the second run
  // left the indexes alone.
  EXPECT_EQ(db.Scalar("SELECT string_agg(indexrelid::text, ',' ORDER BY indexrelid) FROM pg_index "
                      "WHERE indrelid = 'tblvarnelreportlogs'::regclass"),
            oids);

  // A current database made before the central server's stored-batch key
  // table gains it, and stays the console's audit database.
  constexpr const char* kKeyTable = "SELECT count(*) FROM pg_tables WHERE tablename = 'varnel_stored_batch'";
  EXPECT_EQ(db.Scalar(kKeyTable), "1");
  // Takes the database back to the state before that table existed, while everything else stays
  // current.
  ASSERT_TRUE(db.Execute("DROP TABLE varnel_stored_batch"));
  ASSERT_EQ(access.UpgradeDatabase(), 1) << access.GetLastErrorText();
  EXPECT_EQ(db.Scalar(kKeyTable), "1");
  // A second object connects from the start, which shows that the console still accepts the
  // database with the regained table.
  DBManupulation again;
  ASSERT_EQ(db.Connect(again), 1) << again.GetLastErrorText();
  EXPECT_EQ(StateOf(db), AuditSchemaState::Current);
}

TEST(ReportUpgradeTest, SixTableDatabaseGetsItsTimeGapTableAndTheIndexes) {
  VARNEL_REQUIRE_PG();
  UseProgramsFolder();
  AuditTestDatabase db(Schema::WithoutTimeGap, "vupg");
  ASSERT_TRUE(db.ok()) << db.error();
  // Leaves two things for one upgrade to add, the time gap table and this index.
  ASSERT_TRUE(db.Execute("DROP INDEX IF EXISTS ix_varnelreportlogs_keyset"));
  DBManupulation access(AuditTestDatabase::Server(), db.name(), 0, "", "");
  // In the first test Connect brought the question and the upgrade. Opening the connection
  // directly leaves the work to the explicit call below, with no shell installed.
  ASSERT_TRUE(access.Connection().Open(access.ReportConnectionString()));
  ASSERT_EQ(access.UpgradeDatabase(), 1) << access.GetLastErrorText();
  // Joins the values of all rows, so a default stored twice would read 10,10.
  EXPECT_EQ(db.Scalar("SELECT string_agg(TimeGap::text, ',') FROM tblVarnelTimeGap"), "10");
  EXPECT_EQ(StateOf(db), AuditSchemaState::Current);
  EXPECT_EQ(db.Scalar(kIndexQuery), kAllIndexes);
}

TEST(ReportUpgradeTest, UpgradeNeedsAConnectionAndAnAuditDatabase) {
  VARNEL_REQUIRE_PG();
  UseProgramsFolder();
  // Constructed but never opened: the constructor only takes the connection data, and both
  // operations return 0 without a connection.
  DBManupulation closed(AuditTestDatabase::Server(), "nothing", 0, "", "");
  EXPECT_EQ(closed.UpgradeDatabase(), 0);
  EXPECT_EQ(closed.RunSchemaScript(), 0);

  AuditTestDatabase empty(Schema::Empty, "vupg");
  DBManupulation access(AuditTestDatabase::Server(), empty.name(), 0, "", "");
  ASSERT_TRUE(access.Connection().Open(access.ReportConnectionString()));
  EXPECT_EQ(access.UpgradeDatabase(), 0);
  EXPECT_EQ(access.GetLastErrorText(), kMsgNotVarnelDatabase);
  // The refusal must come before any change, so the database still has no table.
  EXPECT_EQ(empty.Scalar("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "0");

  // The schema script makes it a current audit database with the indexes.
  ASSERT_EQ(access.RunSchemaScript(), 1) << access.GetLastErrorText();
  EXPECT_EQ(StateOf(empty), AuditSchemaState::Current);
  EXPECT_EQ(empty.Scalar(kIndexQuery), kAllIndexes);
}

TEST(ReportUpgradeTest, CatalogueOperations) {
  VARNEL_REQUIRE_PG();
  UseProgramsFolder();
  AuditTestDatabase db(Schema::Current, "vupg");
  ASSERT_TRUE(db.ok()) << db.error();
  DBManupulation access(AuditTestDatabase::Server(), db.name(), 0, "", "");
  EXPECT_EQ(access.GetColumnCount("tblVarnelReportLogs"), 0);  // not connected
  ASSERT_TRUE(access.Connection().Open(access.ReportConnectionString()));

  // PostgreSQL folds unquoted names to lower case, so the lookup has to find the table however the
  // caller writes it.
  EXPECT_EQ(access.GetColumnCount("TBLVARNELREPORTLOGS"), 12);
  EXPECT_EQ(access.GetColumnCount("tblVarnelReportHost"), 3);
  // An unknown table gives 0, the same as a missing connection above, so 0 alone does not tell
  // which it was.
  EXPECT_EQ(access.GetColumnCount("no_such_table"), 0);

  // The leading space belongs to the name. Numbers without a type, here 23 and -1, give an empty
  // text.
  const std::pair<int, const char*> types[] = {{0, " BigInt"},  {5, " DateTime"}, {9, " Int"},
                                               {13, " NVarChar"}, {22, " VarChar"}, {23, ""}, {-1, ""}};
  for (const auto& [number, text] : types) EXPECT_EQ(DBManupulation::GetColumnTypeName(number), text) << number;

  // Defaults are a number or a text; a text cannot become SQL.
  ASSERT_EQ(access.AddColumn("tblVarnelReportHost", "EXTRA_NUMBER", 9, "7"), 1) << access.GetLastErrorText();
  ASSERT_EQ(access.AddColumn("tblVarnelReportHost", "EXTRA_TEXT", 17, "it's'); DROP TABLE x; --"), 1)
      << access.GetLastErrorText();
  // A type number that is not known adds no column and returns 0.
  EXPECT_EQ(access.AddColumn("tblVarnelReportHost", "EXTRA_BAD", 99, "1"), 0);
  // Names only the host, so both added columns are filled from their defaults, and the text must
  // come back with its quote and dashes unchanged.
  ASSERT_TRUE(db.Execute("INSERT INTO tblVarnelReportHost (HOST_NAME) VALUES ('FS7')"));
  EXPECT_EQ(db.Scalar("SELECT extra_number || '|' || extra_text FROM tblVarnelReportHost WHERE HOST_NAME = 'FS7'"),
            "7|it's'); DROP TABLE x; --");

  std::vector<std::string> out = {"stale"};
  ASSERT_TRUE(db.Execute("INSERT INTO tblVarnelReportHost (HOST_NAME) VALUES ('')"));
  // The parameter shuts out FS7 and leaves only the empty name. The result is 1 although no value
  // is returned: it reports success, not a count.
  ASSERT_EQ(access.QueryTextColumn(out, "SELECT HOST_NAME FROM tblVarnelReportHost WHERE HOST_NAME <> ? "
                                        "ORDER BY HOST_NAME",
                                   {SqlParam::Text("FS7")}),
            1);
  EXPECT_EQ(out, std::vector<std::string>{});  // the empty name is left out, the old content gone
  // A statement that fails returns 0 and leaves its reason in the error text.
  EXPECT_EQ(access.QueryTextColumn(out, "SELECT nothing FROM nowhere"), 0);
  EXPECT_FALSE(access.GetLastErrorText().empty());
}

}  // namespace
