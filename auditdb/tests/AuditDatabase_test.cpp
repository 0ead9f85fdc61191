// Creating, looking at, using, sizing and dropping an audit database on the
// private PostgreSQL cluster.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "auditdb/tests/AuditTestSupport.h"

namespace {

using namespace audittest;

// Each test gets a fresh fixture and so a wizard of its own, with no connection and with the
// program folder pointing at the installed schema script. Tests that need another folder set it
// again themselves.
class AuditDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { wizard_.SetProgramFolder(BinFolder()); }

  // Creates an audit database of the test's own and leaves the wizard
  // connected to it.
  void CreateAuditDatabase(const ST_DATABASE_TASK& task) {
    // Works on a copy because the wizard takes the task by non-const reference, while the tests go
    // on using theirs.
    ST_DATABASE_TASK t = task;
    ASSERT_TRUE(wizard_.CreateAuditDatabase(t)) << wizard_.GetLastErrorText();
  }
  // This is the wizard's own primary connection, so a query through it also shows which database
  // the wizard was left on.
  OdbcConnection& Db() { return wizard_.RecordSet().Database(); }

  CTovikSettingsIntermediate wizard_;
};

// Follows one database through its whole life. The order matters: resizing needs the wizard
// connected to the database, and the drop at the end moves it away.
TEST_F(AuditDatabaseTest, CreatedDatabaseIsCurrentAndCanBeSizedShrunkAndDropped) {
  VARNEL_REQUIRE_PG();
  DropGuard guard(pgtest::UniqueDatabaseName("va"));
  ST_DATABASE_TASK task = SocketTask(guard.name());
  CreateAuditDatabase(task);

  // Current: the tables, the events table's columns, the version marker.
  EXPECT_EQ(Scalar(Db(), "SELECT current_database()"), guard.name());
  int tables = 0;
  EXPECT_EQ(AuditDatabaseSchema::Detect(wizard_.RecordSet(), &tables), AuditSchemaState::Current);
  // Seven is one of the two table counts that IsAuditDatabase accepts.
  EXPECT_EQ(tables, 7);
  // The name is given in mixed case on purpose, as the lookup has to work in any case. Twelve is
  // the length of the column list checked next.
  EXPECT_EQ(wizard_.GetTableColumnCount("tblVarnelReportLogs"), 12);
  std::vector<std::string> columns;
  ASSERT_TRUE(wizard_.GetColumnValues(
      "SELECT column_name FROM information_schema.columns WHERE table_name = 'tblvarnelreportlogs' "
      "ORDER BY ordinal_position",
      columns));
  // The comparison covers order as well as names, so a column added to the script has to be added
  // here at the same position and in the count above.
  EXPECT_EQ(columns, (std::vector<std::string>{"num", "log_time_stamp", "host_id", "user_id", "path_id",
                                               "ppath_id", "rename_path", "event_info", "event_sts",
                                               "process_id", "clienthost_id", "security_info"}));
  // Joining all rows into one text checks number and value together: a second row would give
  // "10,10" and an empty table no "10" at all.
  EXPECT_EQ(Scalar(Db(), "SELECT string_agg(TimeGap::text, ',') FROM tblVarnelTimeGap"), "10");

  // The script runs again without harm and adds nothing twice.
  ASSERT_TRUE(AuditDatabaseSchema::RunSchemaScript(wizard_.RecordSet(), SchemaScriptPath(BinFolder())).ok());
  // A second run of the script that inserted its starting rows again would give 2 here and in the
  // next check.
  EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM tblVarnelTimeGap"), "1");
  EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM tblVarnelReportPath WHERE PATH_NAME = 'Unknown'"), "1");

  // Size: recorded sizes, resize against the recorded log size, real size.
  EXPECT_NE(Scalar(Db(), "SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname = ?",
                   {SqlParam::Text(guard.name())})
                .find("DataSizeMB=10\nLogSizeMB=5"),
            std::string::npos);
  // The new total is taken less the recorded log size: 5 - 5 = 0 MB for data, which is below the
  // recorded 10 and so refused.
  EXPECT_FALSE(wizard_.ModifyDatabaseSize(guard.name(), 5, 0));
  EXPECT_EQ(wizard_.GetLastErrorText(), kMsgSizeTooSmall);
  // 40 - 5 = 35 MB, above the recorded 10, so the record is rewritten. The line break searched for
  // after 35 keeps a longer number such as 350 from matching.
  EXPECT_TRUE(wizard_.ModifyDatabaseSize(guard.name(), 40, 0)) << wizard_.GetLastErrorText();
  EXPECT_NE(Scalar(Db(), "SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname = ?",
                   {SqlParam::Text(guard.name())})
                .find("DataSizeMB=35\n"),
            std::string::npos);
  // Starts at -1 so that a call which answers true without setting the size fails the check below.
  // The real size depends on the server, so it need only be positive.
  int size = -1;
  ASSERT_TRUE(wizard_.GetDatabaseSize(task, &size)) << wizard_.GetLastErrorText();
  EXPECT_GT(size, 0);

  // Each run opens and closes a connection of its own while the wizard stays on the database, so
  // the methods have to work beside another session.
  for (const char* method : {kShrinkDefault, kShrinkEmptyFile, kShrinkNoTruncate, kShrinkOnlyTruncate}) {
    task.shrinkMethod = method;
    EXPECT_TRUE(wizard_.ShrinkDatabase(task)) << method << ": " << wizard_.GetLastErrorText();
  }
  // A method name outside the four known ones has to be refused, not treated as the default.
  task.shrinkMethod = "Shrink Sideways";
  EXPECT_FALSE(wizard_.ShrinkDatabase(task));
  EXPECT_TRUE(wizard_.CheckpointAndTruncateLog(task)) << wizard_.GetLastErrorText();
  std::string machine;
  EXPECT_TRUE(wizard_.GetServerMachineName(task, machine));
  EXPECT_EQ(machine, "localhost");

  // Drop from the server's own database, with the wizard still on it.
  ASSERT_TRUE(wizard_.DropDatabase(task.server, task.database, 0, "", "", 1)) << wizard_.GetLastErrorText();
  EXPECT_FALSE(pgtest::DatabaseExists(guard.name()));
  EXPECT_EQ(Scalar(Db(), "SELECT current_database()"), "postgres");
  std::vector<std::string> names;
  // The 1 means Windows authentication here, whereas the drop above says the same with sqlAuth 0.
  // The call closes the primary when it is done, so nothing may be read through Db() after it.
  ASSERT_TRUE(wizard_.ListDatabases(task.server, 1, "", "", &names));
  EXPECT_EQ(std::find(names.begin(), names.end(), guard.name()), names.end());
  // Finding "postgres" shows that the dropped name is absent from a filled list and not just from
  // an empty one.
  EXPECT_NE(std::find(names.begin(), names.end(), "postgres"), names.end());
}

// SetTimeGap deletes and then inserts; the test makes the second step fail after the first has
// worked.
TEST_F(AuditDatabaseTest, TimeGapIsReplacedInOneTransaction) {
  VARNEL_REQUIRE_PG();
  DropGuard guard(pgtest::UniqueDatabaseName("vg"));
  CreateAuditDatabase(SocketTask(guard.name()));
  ASSERT_TRUE(wizard_.SetTimeGap(25)) << wizard_.GetLastErrorText();
  EXPECT_EQ(Scalar(Db(), "SELECT string_agg(TimeGap::text, ',') FROM tblVarnelTimeGap"), "25");

  // A failing insert leaves the old row in place.
  ASSERT_TRUE(wizard_.ExecuteSQL("ALTER TABLE tblVarnelTimeGap ADD CONSTRAINT small CHECK (TimeGap < 100)"));
  // 500 breaks the limit of 100, but by then the DELETE has already run. That 25 is still there
  // afterwards proves the rollback.
  EXPECT_FALSE(wizard_.SetTimeGap(500));
  EXPECT_NE(wizard_.GetLastErrorText().find("small"), std::string::npos) << wizard_.GetLastErrorText();
  EXPECT_EQ(Scalar(Db(), "SELECT string_agg(TimeGap::text, ',') FROM tblVarnelTimeGap"), "25");
  // Also shows that the failure left no aborted transaction open on the connection, as PostgreSQL
  // would refuse further statements in one.
  ASSERT_TRUE(wizard_.SetTimeGap(30));
  EXPECT_EQ(Scalar(Db(), "SELECT string_agg(TimeGap::text, ',') FROM tblVarnelTimeGap"), "30");
}

TEST_F(AuditDatabaseTest, SqlAuthenticationWorksOverTcpAndDropUsesTheSecondConnection) {
  VARNEL_REQUIRE_PG();
  DropGuard guard(pgtest::UniqueDatabaseName("vs"));
  ST_DATABASE_TASK task = TcpTask(guard.name());
  CreateAuditDatabase(task);
  // Proves that the task's user name reached the server and that the session does not run under
  // another role.
  EXPECT_EQ(Scalar(Db(), "SELECT current_user"), pgtest::GetCluster().sqlUser);
  // A role without the checkpoint privilege has nothing to truncate.
  EXPECT_TRUE(wizard_.CheckpointAndTruncateLog(task)) << wizard_.GetLastErrorText();
  std::string machine;
  EXPECT_TRUE(wizard_.GetServerMachineName(task, machine));
  EXPECT_EQ(machine, "127.0.0.1");

  // The wizard's own session would block the drop, so it first moves to the server's database. The
  // drop then runs with usePrimary 0, on the secondary connection.
  wizard_.Disconnect();
  ASSERT_TRUE(wizard_.ConnectServer(task.server, task.user, task.password, 1));
  ASSERT_TRUE(wizard_.DropDatabase(task.server, task.database, 1, task.user, task.password, 0))
      << wizard_.GetLastErrorText();
  EXPECT_FALSE(pgtest::DatabaseExists(guard.name()));
  EXPECT_TRUE(wizard_.IsConnected());  // the primary stayed where it was

  // A wrong password fails with the server's words and never shows it.
  EXPECT_FALSE(wizard_.ConnectAuditDatabase(task.server, "postgres", 1, task.user, "Wr0ng-Pa55"));
  EXPECT_NE(wizard_.GetLastErrorText().find("password authentication failed"), std::string::npos);
  EXPECT_EQ(wizard_.GetLastErrorText().find("Wr0ng-Pa55"), std::string::npos);
  // An authentication value other than 0 and 1 gives no connection at all.
  EXPECT_FALSE(wizard_.ConnectAuditDatabase(task.server, "postgres", 2, task.user, task.password));
  EXPECT_FALSE(wizard_.GetLastErrorText().empty());
}

// Covers three points of failure: the script cannot be found, the script fails at its end, and the
// creation itself is refused. The first two must drop the new database, the third must leave the
// existing one alone.
TEST_F(AuditDatabaseTest, CreationThatCannotCompleteLeavesNoDatabase) {
  VARNEL_REQUIRE_PG();
  // The unique name keeps runs that share the temporary folder apart.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / pgtest::UniqueDatabaseName("vscript");
  std::filesystem::create_directories(folder);

  {  // no script beside the program
    DropGuard guard(pgtest::UniqueDatabaseName("vm"));
    wizard_.SetProgramFolder(folder.string());
    ST_DATABASE_TASK task = SocketTask(guard.name());
    EXPECT_FALSE(wizard_.CreateAuditDatabase(task));
    // By the time the script is looked for, the database exists and has to be dropped again.
    // Getting this message shows that the clean-up did not replace it with a text of its own.
    EXPECT_EQ(wizard_.GetLastErrorText(), kMsgScriptMissing);
    EXPECT_FALSE(pgtest::DatabaseExists(guard.name()));
  }
  {  // a script whose last batch fails after the others succeeded
    std::ifstream real(SchemaScriptPath(BinFolder()));
    std::ofstream broken(folder / kSchemaScriptName);
    // Copies the whole installed script and adds one batch that calls an unknown function, so the
    // tables are already made when the failure comes.
    broken << real.rdbuf() << "SELECT no_such_function()\nGO\n";
    // Closed before the wizard reads the script, otherwise the added batch could still sit in the
    // stream's buffer.
    broken.close();
    DropGuard guard(pgtest::UniqueDatabaseName("vb"));
    ST_DATABASE_TASK task = SocketTask(guard.name());
    EXPECT_FALSE(wizard_.CreateAuditDatabase(task));
    EXPECT_NE(wizard_.GetLastErrorText().find("no_such_function"), std::string::npos)
        << wizard_.GetLastErrorText();
    EXPECT_FALSE(pgtest::DatabaseExists(guard.name()));
  }
  {  // the database exists already: refused, and left as it was
    pgtest::ScratchDatabase existing("vx");
    ASSERT_TRUE(existing.created());
    // Back to the folder with the complete script, so that the existing name is the only reason
    // left for a failure.
    wizard_.SetProgramFolder(BinFolder());
    ST_DATABASE_TASK task = SocketTask(existing.name());
    EXPECT_FALSE(wizard_.CreateAuditDatabase(task));
    EXPECT_NE(wizard_.GetLastErrorText().find("already exists"), std::string::npos);
    // Fails if the clean-up of CreateAuditDatabase is ever extended to a refused creation.
    EXPECT_TRUE(pgtest::DatabaseExists(existing.name()));
  }
  std::filesystem::remove_all(folder);
}

// Read back through the joins the report views make.
constexpr const char* kEventQuery =
    "SELECT to_char(l.LOG_TIME_STAMP, 'YYYY-MM-DD HH24:MI:SS'), h.HOST_NAME, h.HOST_IP, u.USER_NAME, "
    "p.PATH_NAME, pp.PATH_NAME, l.RENAME_PATH, l.EVENT_INFO, l.EVENT_STS, pr.PROCESS_NAME, "
    "c.CLIENTHOST_NAME, c.CLIENTHOST_IP, l.SECURITY_INFO "
    "FROM tblvarnelreportlogs l "
    "JOIN tblVarnelReportHost h ON l.HOST_ID = h.HOST_ID "
    "JOIN tblVarnelReportUser u ON l.USER_ID = u.USER_ID "
    "JOIN tblVarnelReportPath p ON l.PATH_ID = p.PATH_ID "
    "JOIN tblVarnelReportPath pp ON l.PPATH_ID = pp.PATH_ID "
    "JOIN tblVarnelReportProcess pr ON l.PROCESS_ID = pr.PROCESS_ID "
    "JOIN tblVarnelReportClientHost c ON l.CLIENTHOST_ID = c.CLIENTHOST_ID "
    "ORDER BY l.num";

// For calls whose arguments are all text. Calls that need a timestamp or a NULL build their list
// directly.
SqlParams Texts(std::initializer_list<const char*> values) {
  SqlParams params;
  for (const char* v : values) params.push_back(SqlParam::Text(v));
  return params;
}

// Stores one event by names and one by ids, reads both back, tries calls that must be refused, and
// then deletes. The expected ids and counts build on each other, so an insert added in between
// shifts those that follow.
TEST_F(AuditDatabaseTest, EventsAreStoredThroughBothCallFormsAndReadBack) {
  VARNEL_REQUIRE_PG();
  DropGuard guard(pgtest::UniqueDatabaseName("ve"));
  CreateAuditDatabase(SocketTask(guard.name()));
  CTovikODBCRecordSet& db = wizard_.RecordSet();

  // The import's name form, with a non-ASCII user and path.
  ASSERT_TRUE(db.ExecuteSQL(kCallInsertEventInfoNames,
                            Texts({"2024-03-01T09:15:30", "FILER1", "10.0.0.1", "", "CORP\\Jürgen",
                                   "\\\\FILER1\\vol\\Übersicht ☃.txt", "\\\\FILER1\\vol", "", "W", "0",
                                   "winword.exe", "PC-ÄÖ", "10.0.0.7", "", "sec"})))
      << db.GetLastErrorText();

  // The server's id form, with ids from the id procedures; names differing
  // only in case find the rows already there.
  std::vector<std::string> id;
  auto idOf = [&](const char* call, SqlParams params) {
    EXPECT_TRUE(db.GetColumnValues(call, id, params)) << call;
    return id.empty() ? std::string("<none>") : id[0];
  };
  // "filer1" has to find the row stored as "FILER1" and so answer 1. The user differs in case too,
  // including ü against Ü, so folding ASCII letters alone would not be enough.
  const std::string host = idOf(kCallGetHostIDByName, Texts({"filer1", "10.0.0.1", "10.0.0.1"}));
  const std::string user = idOf(kCallGetUserIDByName, Texts({"corp\\JÜRGEN"}));
  const std::string process = idOf(kCallGetProcessIDByName, Texts({"cmd.exe"}));
  const std::string client = idOf(kCallGetClientHostIDByName, Texts({"PC2", "PC2", ""}));
  EXPECT_EQ(host, "1");
  EXPECT_EQ(user, "1");
  // "cmd.exe" is new and comes after "winword.exe", so it gets 2; "PC2" gets 2 in the same way
  // after "PC-ÄÖ".
  EXPECT_EQ(process, "2");
  EXPECT_EQ(client, "2");
  // The ids go in the order host, process, client, user, which differs from the name form, where
  // the user comes before the process. The empty text after the path is the parent folder.
  ASSERT_TRUE(db.ExecuteSQL(kCallInsertEventInfoIds,
                            {SqlParam::Text("2024-03-01T09:16:00"), SqlParam::Text(host),
                             SqlParam::Text(process), SqlParam::Text(client), SqlParam::Text(user),
                             SqlParam::Text("\\\\FILER1\\vol\\new"), SqlParam::Text(""),
                             SqlParam::Text("\\\\FILER1\\vol\\renamed"), SqlParam::Text("N"),
                             SqlParam::Text("1"), SqlParam::Text("")}))
      << db.GetLastErrorText();

  // The query uses inner joins, so an event whose id has no row in a lookup table would vanish
  // from the result. Two rows therefore mean that every reference resolves, and ordering by num
  // gives them in the order of insertion.
  const auto rows = Rows(Db(), kEventQuery);
  ASSERT_EQ(rows.size(), 2u) << rows[0][0];
  EXPECT_EQ(rows[0], (std::vector<std::string>{"2024-03-01 09:15:30", "FILER1", "10.0.0.1", "CORP\\Jürgen",
                                               "\\\\FILER1\\vol\\Übersicht ☃.txt", "\\\\FILER1\\vol", "", "W",
                                               "0", "winword.exe", "PC-ÄÖ", "10.0.0.7", "sec"}));
  // An event without a parent folder points at the 'Unknown' row.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2024-03-01 09:16:00", "FILER1", "10.0.0.1", "CORP\\Jürgen",
                                               "\\\\FILER1\\vol\\new", "Unknown", "\\\\FILER1\\vol\\renamed",
                                               "N", "1", "cmd.exe", "PC2", "PC2", ""}));

  // Ids of 0 or less, ids that do not exist and other argument counts fail
  // and store nothing.
  for (const char* bad : {"0", "-3", "999"}) {
    // The bad value takes the place of the host id while the other ids are 1 and exist, so it
    // alone can cause the refusal.
    EXPECT_FALSE(db.ExecuteSQL(kCallInsertEventInfoIds,
                               Texts({"2024-03-01T09:17:00", bad, "1", "1", "1", "p", "", "", "R", "1", ""})))
        << bad;
  }
  EXPECT_FALSE(db.ExecuteSQL("CALL InsertEventInfo(?, ?, ?)", Texts({"2024-03-01T09:17:00", "1", "1"})));
  EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM tblvarnelreportlogs"), "2");

  // The report console's deletions: periods are half-open timestamps, a
  // NULL bound places no limit.
  const auto at = [](const char* text) { return SqlParam::Timestamp(*SqlTimestamp::Parse(text)); };
  // The bound 09:15:31 falls between the events of 09:15:30 and 09:16:00, so just one of the two
  // is deleted. The host is again given in the other case.
  ASSERT_TRUE(db.ExecuteSQL(kCallDeleteFltrRecords, {SqlParam::Text("filer1"), SqlParam::Text(""),
                                                     at("2024-03-01 09:15:31"), SqlParam::Null()}))
      << db.GetLastErrorText();
  EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM tblvarnelreportlogs"), "1");
  // This period deletes nothing more: the count stays at 1, which also leaves a row for the last
  // call to remove.
  ASSERT_TRUE(db.ExecuteSQL(kCallDeleteExpectFltrRecords,
                            {at("2024-03-01 09:00:00"), at("2024-03-01 09:15:31")}));
  EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM tblvarnelreportlogs"), "1");
  ASSERT_TRUE(db.ExecuteSQL(kCallDeleteAllRecords));
  EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM tblvarnelreportlogs"), "0");
}

// Servers adding the same new names at the same time end up with one row
// and one id per name.
TEST_F(AuditDatabaseTest, ConcurrentLookupsOfNewNamesAgreeOnOneId) {
  VARNEL_REQUIRE_PG();
  DropGuard guard(pgtest::UniqueDatabaseName("vc"));
  CreateAuditDatabase(SocketTask(guard.name()));
  constexpr int kThreads = 4;
  constexpr int kNames = 25;
  // Sized in full before the threads start. Each thread writes only its own row, so the results
  // need no lock.
  std::vector<std::vector<std::string>> ids(kThreads, std::vector<std::string>(kNames));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Every thread has a record set and a connection of its own, as separate servers would. A
      // failed connect returns early and leaves its row of ids empty, which the checks after the
      // join catch.
      CTovikODBCRecordSet db;
      if (!db.Connect(BuildConnectionString(pgtest::GetCluster().SocketServer(), guard.name(), false, "", ""))) return;
      for (int i = 0; i < kNames; ++i) {
        // Even threads count up and odd ones down: at i = 0 they ask for user0 and user24, and
        // both reach user12 at i = 12. Threads going the same way ask for the same names in the
        // same order and so compete from the first one.
        const int n = (t % 2 == 0) ? i : kNames - 1 - i;
        std::vector<std::string> out;
        db.GetColumnValues(kCallGetUserIDByName, out, {SqlParam::Text("user" + std::to_string(n))});
        // The result of the call is not tested here; a lookup without an answer is stored as an
        // empty text and fails below.
        ids[t][n] = out.empty() ? "" : out[0];
      }
    });
  }
  // All threads have to be finished before their results are read.
  for (auto& thread : threads) thread.join();
  for (int n = 0; n < kNames; ++n) {
    // Without this check, lookups that failed in all the threads would agree on the empty text and
    // pass.
    EXPECT_FALSE(ids[0][n].empty());
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[t][n], ids[0][n]) << "name " << n;
  }
  // 4 threads asking for 25 names make 100 lookups but may leave only 25 rows.
  EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM tblVarnelReportUser"), std::to_string(kNames));
}

// Works on a record set of its own, without the wizard: first unconnected, then on an empty
// scratch database.
TEST_F(AuditDatabaseTest, RecordSetReadsLongTextNullsAndDescribesColumns) {
  VARNEL_REQUIRE_PG();
  CTovikODBCRecordSet db;
  EXPECT_FALSE(db.IsConnected());
  EXPECT_EQ(db.GetLastErrorText(), kMsgDatabaseNotResponding);
  // 99 is a value the count could not have by chance. It has to survive the call without a
  // connection, and becomes 0 once an empty database has really been counted.
  int count = 99;
  EXPECT_FALSE(db.IsAuditDatabase("x", &count));
  EXPECT_EQ(count, 99);

  pgtest::ScratchDatabase scratch("vr");
  ASSERT_TRUE(db.Connect(BuildConnectionString(pgtest::GetCluster().SocketServer(), scratch.name(), false, "", "")));
  std::string longText;
  // Five characters in nine bytes of UTF-8, 3000 times, make 27000 bytes. Since the characters are
  // one, two and three bytes long, a value read in pieces and joined wrongly would not compare
  // equal.
  for (int i = 0; i < 3000; ++i) longText += "äbc☃é";
  const std::string longName(300, 'n');
  CRecordsetEx rs(&db.Database());
  // One row with four kinds of column: a long parameter, a NULL, a number under a long name, and
  // bytes. The name is cut to 63 characters because PostgreSQL shortens longer identifiers to that
  // length by default.
  ASSERT_TRUE(rs.Open(CRecordsetEx::dynamic,
                      "SELECT ? AS t, NULL::text AS n, 42 AS \"" + longName.substr(0, 63) + "\", "
                      "'\\x0aff'::bytea AS b",
                      0, {SqlParam::Text(longText)}))
      << rs.GetLastErrorText();
  EXPECT_FALSE(rs.IsEOF());
  ASSERT_EQ(rs.GetODBCFieldCount(), 4);
  std::string value = "x";
  ASSERT_TRUE(rs.GetFieldValue(0, value));
  EXPECT_EQ(value, longText);
  // value still holds the long text here, so an empty result shows that a NULL clears it and does
  // not leave the previous field's content.
  ASSERT_TRUE(rs.GetFieldValue(1, value));
  EXPECT_EQ(value, "");
  ASSERT_TRUE(rs.GetFieldValue(2, value));
  EXPECT_EQ(value, "42");
  EXPECT_EQ(rs.GetODBCFieldInfo(2)->name, longName.substr(0, 63));
  // Bytes are read as text with the prefix 0x, where PostgreSQL's own notation in the statement is
  // \x.
  ASSERT_TRUE(rs.GetFieldText(3, value));
  EXPECT_EQ(value, "0x0aff");
  // Four columns have the indexes 0 to 3, so 4 and -1 are the nearest values outside on either
  // side.
  EXPECT_FALSE(rs.GetFieldValue(4, value));
  EXPECT_FALSE(rs.GetFieldValue(-1, value));
  // Stepping off the only row still answers true; the end shows in IsEOF, which is what a reading
  // loop has to test.
  EXPECT_TRUE(rs.MoveNext());
  EXPECT_TRUE(rs.IsEOF());
  rs.Close();

  // An empty database is no audit database; a missing table has no columns.
  EXPECT_FALSE(db.IsAuditDatabase("x", &count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(db.GetLastErrorText(), kMsgNotAuditDatabase);
  // The same refusal with the report console's wording, to show that the message passed in takes
  // the place of the default.
  EXPECT_FALSE(db.IsAuditDatabase("x", &count, kMsgNotAuditDatabaseReport));
  EXPECT_EQ(db.GetLastErrorText(), kMsgNotAuditDatabaseReport);
  EXPECT_EQ(db.GetTableColumnCount("tblVarnelReportLogs"), 0);
  EXPECT_NE(db.GetLastErrorText().find("does not exist"), std::string::npos) << db.GetLastErrorText();
  EXPECT_EQ(db.GetRecordCount("SELECT generate_series(1, 17)"), 17);
  // A failing statement also counts as 0, so the number alone does not tell a failure from an
  // empty result.
  EXPECT_EQ(db.GetRecordCount("SELECT * FROM nowhere"), 0);

  // A table name that looks like SQL stays a name.
  EXPECT_EQ(db.GetTableColumnCount("x\"; DROP TABLE t; --"), 0);
}

}  // namespace
