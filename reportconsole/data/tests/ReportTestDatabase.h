#pragma once
// Test support of the report data access: a scratch audit database on the
// private PostgreSQL cluster, built from the schema script or an old
// version's fixture, with fast ways to add events.
#include <string>
#include <vector>

#include "auditdb/OdbcConnection.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "auditdb/tests/PgTestCluster.h"

class DBManupulation;

namespace reporttest {

enum class Schema {
  Empty,           // no tables
  Current,         // the schema script
  FirstVersion,    // auditdb/tests/fixtures/first_version.sql
  WithoutTimeGap   // current, without tblVarnelTimeGap (6 tables)
};

std::string FixturePath(const std::string& name);
// The schema script installed beside the programs.
std::string SchemaScriptPath();

// One event as InsertEventInfo stores it.
struct Event {
  std::string time;  // "YYYY-MM-DD HH:MM:SS[.fff]"
  std::string host = "FS1";
  std::string hostIp = "10.0.0.1";
  std::string user = "CORP\\user1";
  std::string path = "C:\\Data\\file.txt";
  std::string renamePath;
  std::string code = "RD";
  std::string process = "explorer.exe";
  std::string clientHost = "PC1";
  std::string clientIp = "10.0.0.9";
  std::string security;
};

class AuditTestDatabase {
 public:
  explicit AuditTestDatabase(Schema schema = Schema::Current, const std::string& prefix = "vr");
  ~AuditTestDatabase();
  AuditTestDatabase(const AuditTestDatabase&) = delete;
  AuditTestDatabase& operator=(const AuditTestDatabase&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  // The socket server (operating-system identity, authentication 0).
  static std::string Server();

  // A connection of the test's own on the database.
  OdbcConnection& Admin() { return admin_; }
  bool Execute(const std::string& sql, const SqlParams& params = {});
  std::string Scalar(const std::string& sql, const SqlParams& params = {});
  std::vector<std::vector<std::string>> Rows(const std::string& sql, const SqlParams& params = {});

  // Through InsertEventInfo (names looked up as the server does).
  bool AddEvent(const Event& event);
  // count events at one second apart going back from newest, of host, user
  // and path as given (path gets "\<i>" appended when numbered), by one
  // set-based insert.
  bool AddEventSeries(int count, const std::string& newest, const std::string& host,
                      const std::string& user, const std::string& pathPrefix, const std::string& code,
                      bool numberedPaths = true);

  // count events of the last day (ten minutes ago backwards, evenly apart)
  // by 200 users (CORP\\user0 ..) on FAS01, FAS02 and FS9 in turn, with eight
  // event codes and 10,000 paths (every thousandth name with umlauts or in
  // Japanese); 200 more a day older seed the names. Report indexes made,
  // statistics taken.
  bool AddLastDayEvents(long count);

  // Connects db to this database (authentication 0 over the socket).
  int Connect(DBManupulation& db);

 private:
  std::string name_;
  std::string error_;
  OdbcConnection admin_;
};

}  // namespace reporttest
