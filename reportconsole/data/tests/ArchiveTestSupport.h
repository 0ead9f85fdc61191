#pragma once
// Test support of the archive tests: a source audit database with events on
// many days, the report console's stand-in shell connected to it, and the
// archive databases a test makes (dropped at its end).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "auditdb/ConnectionString.h"
#include "auditdb/SqlDialect.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/data/tests/StandInReportShell.h"

namespace archivetest {

using reporttest::AuditTestDatabase;

// Every event of a database with its key and ids, and every lookup row, as
// one text each: equal texts mean equal rows under equal keys.
inline std::string EventsOf(AuditTestDatabase& db, const std::string& where = "true") {
  return db.Scalar(
      "SELECT coalesce(string_agg(concat_ws('|', num, to_char(LOG_TIME_STAMP, 'YYYY-MM-DD HH24:MI:SS.MS'), HOST_ID, "
      "USER_ID, PATH_ID, PPATH_ID, RENAME_PATH, EVENT_INFO, EVENT_STS, PROCESS_ID, CLIENTHOST_ID, SECURITY_INFO), "
      "';' ORDER BY num), '') FROM tblVarnelReportLogs WHERE " +
      where);
}

inline std::string LookupsOf(AuditTestDatabase& db) {
  return db.Scalar(
      "SELECT concat_ws('#', "
      "(SELECT string_agg(concat_ws('|', HOST_ID, HOST_NAME, HOST_IP), ';' ORDER BY HOST_ID) FROM tblVarnelReportHost), "
      "(SELECT string_agg(concat_ws('|', USER_ID, USER_NAME), ';' ORDER BY USER_ID) FROM tblVarnelReportUser), "
      "(SELECT string_agg(concat_ws('|', PATH_ID, PATH_NAME, PARENT_PATH_ID), ';' ORDER BY PATH_ID) FROM tblVarnelReportPath), "
      "(SELECT string_agg(concat_ws('|', PROCESS_ID, PROCESS_NAME), ';' ORDER BY PROCESS_ID) FROM tblVarnelReportProcess), "
      "(SELECT string_agg(concat_ws('|', CLIENTHOST_ID, CLIENTHOST_NAME, CLIENTHOST_IP), ';' ORDER BY CLIENTHOST_ID) "
      "FROM tblVarnelReportClientHost))");
}

// Three events a day for `days` days from 2024-01-01: at midnight exactly,
// at noon and a moment before the next midnight, on two servers, users and
// processes, each with a path of its own.
inline bool AddDays(AuditTestDatabase& db, int days, int firstDay = 0) {
  for (int d = firstDay; d < firstDay + days; ++d) {
    const std::string day = db.Scalar("SELECT to_char(date '2024-01-01' + " + std::to_string(d) + ", 'YYYY-MM-DD')");
    const char* times[] = {" 00:00:00", " 12:00:00.250", " 23:59:59.999"};
    for (int i = 0; i < 3; ++i) {
      reporttest::Event e;
      e.time = day + times[i];
      e.host = i % 2 == 0 ? "FS1" : "FS2";
      e.hostIp = i % 2 == 0 ? "10.0.0.1" : "10.0.0.2";
      e.user = i == 2 ? "CORP\\bert" : "CORP\\anna";
      e.path = "\\\\FS1\\share\\day" + std::to_string(d) + "\\file" + std::to_string(i) + ".txt";
      e.process = i == 1 ? "winword.exe" : "explorer.exe";
      e.security = i == 2 ? "O:BA" : "";
      if (!db.AddEvent(e)) return false;
    }
  }
  return true;
}

// An archive database name that is dropped with the object.
class ArchiveName {
 public:
  explicit ArchiveName(const std::string& prefix = "varch") : name_(pgtest::UniqueDatabaseName(prefix)) {}
  ~ArchiveName() {
    pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(name_) + " WITH (FORCE)");
  }
  const std::string& name() const { return name_; }
  bool Exists() const { return pgtest::DatabaseExists(name_); }

 private:
  std::string name_;
};

// A test's own connection to a database of the cluster, for looking at it.
class Looker {
 public:
  explicit Looker(const std::string& database) {
    db_.SetQueryTimeout(60);
    db_.Open(BuildConnectionString(AuditTestDatabase::Server(), database, false, "", ""));
  }
  std::string Scalar(const std::string& sql) {
    CRecordsetEx rs(&db_);
    if (!rs.Open(CRecordsetEx::forwardOnly, sql)) return "<error> " + rs.GetLastErrorText();
    std::string v;
    if (rs.IsEOF()) return "<none>";
    rs.GetFieldValue(0, v);
    return v;
  }

 private:
  OdbcConnection db_;
};

// The console as the archive functions see it: a system root of its own,
// the shell stand-in, and the main window's access object connected to the
// source.
class ConsoleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    UseProgramsFolder();
    ASSERT_TRUE(source_.ok()) << source_.error();
    ConnectFrameTo(source_);
    shell_.scheduled = true;
  }

  void ConnectFrameTo(AuditTestDatabase& db) {
    frame_ = std::make_unique<DBManupulation>();
    ASSERT_EQ(db.Connect(*frame_), 1) << frame_->GetLastErrorText();
    shell_.frameDatabase = frame_.get();
    shell_.settings = {AuditTestDatabase::Server(), db.name(), "0", "", "", "0"};
  }

  platform::paths::TestSysRoot root_;
  StandInReportShell shell_;
  AuditTestDatabase source_{reporttest::Schema::Current, "vsrc"};
  std::unique_ptr<DBManupulation> frame_;
};

}  // namespace archivetest
