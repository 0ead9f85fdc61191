// Record deletion on the private PostgreSQL cluster: what each deletion
// removes, and Stop while the deletion waits on another session's lock.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "auditdb/ConnectionString.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportDateTime.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"

namespace {

using reporttest::AuditTestDatabase;
using reporttest::Event;

// Builds a bound in March 2024, the month of the fixture's events, in whole seconds. Fractions
// occur only in the events themselves, whose times are given as text.
ReportDateTime At(int day, int hour, int minute, int second) {
  return ReportDateTime::FromParts(2024, 3, day, hour, minute, second);
}

Event Ev(const char* time, const char* host, const char* hostIp, const char* user) {
  Event e;
  e.time = time;
  e.host = host;
  e.hostIp = hostIp;
  e.user = user;
  return e;
}

// A bound with null status leaves that side of the period open; with both unset, time does not
// limit the deletion.
ReportDateTime Unset() {
  ReportDateTime t;
  t.status = ReportDateTime::null;
  return t;
}

// Gives each test a database of its own with six events. The deletions run through a separate
// access object, while db_ fills the log and reads back what is left, so the results are checked
// from another session.
class DeletionTest : public ::testing::Test {
 protected:
  // The filtered test also calls this by hand to refill the log. It only adds rows, so the log
  // must be empty before such a call or the events would be there twice.
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    ASSERT_TRUE(db_.ok()) << db_.error();
    // Two servers, two users, times around the bounds used below; the
    // fractions show that a to-bound covers its whole second.
    const Event events[] = {
        Ev("2024-03-01 09:59:59.999", "FS1", "10.0.0.1", "CORP\\anna"),
        Ev("2024-03-01 10:00:00", "FS1", "10.0.0.1", "CORP\\anna"),
        Ev("2024-03-01 10:00:05.500", "FS1", "10.0.0.1", "CORP\\bert"),
        Ev("2024-03-01 10:00:06", "FS1", "10.0.0.1", "CORP\\anna"),
        Ev("2024-03-01 10:00:01", "FS2", "10.0.0.2", "CORP\\anna"),
        Ev("2024-03-02 08:00:00", "FS2", "10.0.0.2", "CORP\\bert"),
    };
    for (const Event& e : events) ASSERT_TRUE(db_.AddEvent(e)) << db_.Admin().GetErrorText();
  }

  // Only the settings are stored here; the deletion call itself opens the connection. A wrong
  // database name therefore shows up when the deletion runs, not when the object is made.
  std::unique_ptr<DBManupulation> Access() {
    return std::make_unique<DBManupulation>(AuditTestDatabase::Server(), db_.name(), 0, "", "");
  }

  // The times of the events left, oldest first.
  std::string Left() {
    // The month is left out, so 2024-03-01 10:00:05.500 reads "01 10:00:05.500". With no rows
    // string_agg gives NULL, which is why an emptied log is checked by count instead.
    return db_.Scalar(
        "SELECT string_agg(to_char(LOG_TIME_STAMP, 'DD HH24:MI:SS.MS'), ',' ORDER BY LOG_TIME_STAMP) "
        "FROM tblVarnelReportLogs");
  }

  AuditTestDatabase db_{reporttest::Schema::Current, "vdel"};
};

TEST_F(DeletionTest, FilteredDeletionRemovesExactlyItsRows) {
  struct Case {
    const char* name;
    std::string server;
    std::string user;
    ReportDateTime from;
    ReportDateTime to;
    const char* left;
  };
  // Conditions that are given must all hold. FS1 with anna on day 1 removes 09:59:59.999, 10:00:00
  // and 10:00:06; 10:00:01 stays because it is on FS2, 10:00:05.500 because it is bert's, and the
  // last event because of its day and server.
  const Case cases[] = {
      {"server only, name without case", "fs2", "", Unset(), Unset(),
       "01 09:59:59.999,01 10:00:00.000,01 10:00:05.500,01 10:00:06.000"},
      {"user only", "", "corp\\BERT", Unset(), Unset(),
       "01 09:59:59.999,01 10:00:00.000,01 10:00:01.000,01 10:00:06.000"},
      {"period only: from inclusive, to covering its second", "", "", At(1, 10, 0, 0), At(1, 10, 0, 5),
       "01 09:59:59.999,01 10:00:06.000,02 08:00:00.000"},
      {"server, user and period together", "FS1", "CORP\\anna", At(1, 9, 0, 0), At(1, 23, 0, 0),
       "01 10:00:01.000,01 10:00:05.500,02 08:00:00.000"},
      {"from alone", "", "", At(2, 0, 0, 0), Unset(),
       "01 09:59:59.999,01 10:00:00.000,01 10:00:01.000,01 10:00:05.500,01 10:00:06.000"},
      {"an unknown server deletes nothing", "FS9", "", Unset(), Unset(),
       "01 09:59:59.999,01 10:00:00.000,01 10:00:01.000,01 10:00:05.500,01 10:00:06.000,02 08:00:00.000"},
  };
  const std::string all = Left();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto access = Access();
    ASSERT_EQ(access->RunDeleteFilteredRecords(c.server, c.user, c.from, c.to), 1) << access->GetLastErrorText();
    EXPECT_EQ(Left(), c.left);
    // Put the rows back for the next case.
    ASSERT_TRUE(db_.Execute("DELETE FROM tblVarnelReportLogs"));
    // A failed assertion inside SetUp returns only from SetUp, so the comparison after it is what
    // stops the loop from going on with a partly filled log.
    SetUp();
    ASSERT_EQ(Left(), all);
  }
}

TEST_F(DeletionTest, ExceptDeletionKeepsThePeriodAndAllDeletionEmptiesTheLog) {
  auto access = Access();
  // The bounds work as in the filtered deletion, but the rows inside them stay: 10:00:05.500 is
  // kept by the bound 10:00:05, while 09:59:59.999 and 10:00:06 go.
  ASSERT_EQ(access->RunDeleteExceptFilteredRecords(At(1, 10, 0, 0), At(1, 10, 0, 5)), 1)
      << access->GetLastErrorText();
  EXPECT_EQ(Left(), "01 10:00:00.000,01 10:00:01.000,01 10:00:05.500");

  ASSERT_EQ(access->RunDeleteAllRecords(), 1) << access->GetLastErrorText();
  EXPECT_EQ(db_.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), "0");
  EXPECT_NE(db_.Scalar("SELECT count(*) FROM tblVarnelReportUser"), "0");  // names stay
}

TEST_F(DeletionTest, ConnectionFailureIsReported) {
  DBManupulation access(AuditTestDatabase::Server(), db_.name() + "_missing", 0, "", "");
  EXPECT_EQ(access.RunDeleteAllRecords(), 0);
  EXPECT_NE(access.GetLastErrorText().find("does not exist"), std::string::npos) << access.GetLastErrorText();
}

// Another session holds a lock on the newest event: the deletion removes
// the others and then waits. Stop ends it at the next poll, and the server
// rolls back what it had deleted.
TEST_F(DeletionTest, StopDuringABlockedDeletionReturnsAtTheNextPollWithNothingDeleted) {
  ASSERT_TRUE(db_.Execute("INSERT INTO tblVarnelReportLogs (LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, "
                          "PPATH_ID, PROCESS_ID, CLIENTHOST_ID) SELECT '2024-01-01'::timestamp + g * "
                          "interval '1 minute', 1, 1, 1, 1, 1, 1 FROM generate_series(1, 2000) g"));
  const std::string before = db_.Scalar("SELECT count(*) FROM tblVarnelReportLogs");

  OdbcConnection holder;
  ASSERT_TRUE(holder.Open(BuildConnectionString(AuditTestDatabase::Server(), db_.name(), false, "", "")));
  // A row lock lasts until its transaction ends. Without an explicit transaction it would be
  // released as soon as the SELECT finished, and the deletion would never wait.
  ASSERT_TRUE(holder.BeginTransaction());
  ASSERT_TRUE(holder.Execute("SELECT num FROM tblVarnelReportLogs WHERE num = (SELECT max(num) FROM "
                             "tblVarnelReportLogs) FOR UPDATE"));

  auto access = Access();
  // The deletion blocks its caller, so it needs a thread of its own while this one watches the
  // server and sets the cancel flag.
  auto deletion = std::async(std::launch::async, [&] { return access->RunDeleteAllRecords(); });
  // Wait (generously) until the deletion waits on the lock.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The holder owns its lock and does not wait, and this query waits for none, so a count of 1 is
  // the deletion. Setting the flag earlier could stop it before it had reached the lock.
  while (db_.Scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                    "AND wait_event_type = 'Lock'") != "1") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the deletion never waited on the lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto stop = std::chrono::steady_clock::now();
  access->m_nCancel = 1;
  // The lock is still held: only the cancel can end the call.
  ASSERT_EQ(deletion.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto waited = std::chrono::steady_clock::now() - stop;
  EXPECT_EQ(deletion.get(), 0);
  // The flag may be set just after a poll, so one full interval can pass before it is seen; the
  // 3000 ms on top leave time for the server to cancel and the call to return.
  EXPECT_LE(waited, std::chrono::milliseconds(DBManupulation::kDeletePollMilliseconds + 3000));
  EXPECT_NE(access->GetLastErrorText().find("cancel"), std::string::npos) << access->GetLastErrorText();

  ASSERT_TRUE(holder.Rollback());
  holder.Close();
  // The count must again be 2006, the six events of SetUp and the 2000 added here.
  EXPECT_EQ(db_.Scalar("SELECT count(*) FROM tblVarnelReportLogs"), before);
}

}  // namespace
