#pragma once
// An audit database of a test's own on the private PostgreSQL cluster, with
// the time-gap table as the schema makes it (one row, 10); dropped at the end.
#include <string>
#include <vector>

#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "auditdb/tests/PgTestCluster.h"

class TimeGapDatabase {
 public:
  TimeGapDatabase() : scratch_("vtg") {
    if (!scratch_.created()) return;
    CTovikSettingsIntermediate db;
    ready_ = db.ConnectAuditDatabase(Server(), scratch_.name(), 0, "", "") &&
             db.ExecuteSQL("CREATE TABLE tblVarnelTimeGap (TimeGap integer DEFAULT (10))") &&
             db.ExecuteSQL("INSERT INTO tblVarnelTimeGap (TimeGap) VALUES (10)");
    error_ = db.GetLastErrorText();
  }
  static std::string Server() { return pgtest::GetCluster().SocketServer(); }
  AuditDbConnection Connection() const { return {Server(), scratch_.name(), "", "", "0"}; }
  const std::string& name() const { return scratch_.name(); }
  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  std::string TimeGaps() {
    CTovikSettingsIntermediate db;
    std::vector<std::string> values;
    if (!db.ConnectAuditDatabase(Server(), scratch_.name(), 0, "", "") ||
        !db.GetColumnValues("SELECT TimeGap FROM tblVarnelTimeGap", values))
      return "<error> " + db.GetLastErrorText();
    std::string joined;
    for (const std::string& v : values) joined += (joined.empty() ? "" : ",") + v;
    return joined;
  }

 private:
  pgtest::ScratchDatabase scratch_;
  bool ready_ = false;
  std::string error_;
};

// Sessions the cluster has open on the database (the asking one is on "postgres").
inline int SessionsOn(const std::string& database) {
  CTovikSettingsIntermediate db;
  std::vector<std::string> values;
  if (!db.ConnectAuditDatabase(TimeGapDatabase::Server(), "postgres", 0, "", "") ||
      !db.GetColumnValues("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database + "'", values) ||
      values.empty())
    return -1;
  return std::stoi(values[0]);
}
