// ScheduleAccessProbe: run by the report schedule dialog as a schedule's
// run-as account, it tries what a scheduled run of that account will need
// and prints one line for each thing it cannot do:
//   <what> TAB <path or database> TAB <reason>
// what: "read", "write" (a file), "folder" (create files in it), "search"
// (open files in it), "database" (log on with the report values that the
// VARNEL_PROBE_REPORT_* variables carry, so no password is on the command
// line) or "archive" (the same with VARNEL_PROBE_ARCHIVE_*). Exit 0 when it could look at everything asked, 2 on bad arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "auditdb/TovikODBCRecordSet.h"
#include "reportconsole/data/DBManupulation.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void Missing(const std::string& what, const std::string& subject, const std::string& reason) {
  std::string line = what + "\t" + subject + "\t" + reason;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::cout << line << "\n";
}

void Try(const std::string& what, const std::string& path, int mode) {
  if (::access(path.c_str(), mode) != 0) Missing(what, path, std::strerror(errno));
}

// The logon that the variables starting with `prefix` describe, when given:
// the report database as the console opens it, the archive database plainly.
void LogOn(const std::string& what, const std::string& prefix) {
  const std::string server = Env((prefix + "SERVER").c_str());
  if (server.empty()) return;
  const std::string database = Env((prefix + "DATABASE").c_str());
  const int authentication = std::atoi(Env((prefix + "AUTHENTICATION").c_str()).c_str());
  const std::string login = Env((prefix + "LOGIN").c_str());
  const std::string password = Env((prefix + "PASSWORD").c_str());
  std::string error;
  bool ok = false;
  if (what == "archive") {
    ST_DATABASE_TASK task;
    task.server = server;
    task.database = database;
    task.sqlAuth = authentication != 0 ? 1 : 0;
    task.user = login;
    task.password = password;
    CTovikODBCRecordSet db;
    ok = db.Connect(CTovikODBCRecordSet::DatabaseConnectionString(task));
    if (!ok) error = db.GetLastErrorText();
  } else {
    DBManupulation db;
    ok = db.CheckConnection(server, database, authentication, login, password) == 1;
    if (!ok) error = db.GetLastErrorText();
  }
  if (!ok) Missing(what, database + " on " + server, error.empty() ? "the logon failed" : error);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return 2;
    const std::string path = argv[++i];
    if (option == "--read") {
      Try("read", path, R_OK);
    } else if (option == "--write") {
      Try("write", path, W_OK);
    } else if (option == "--folder") {
      Try("folder", path, W_OK | X_OK);
    } else if (option == "--search") {
      Try("search", path, X_OK);
    } else {
      return 2;
    }
  }
  LogOn("database", "VARNEL_PROBE_REPORT_");
  LogOn("archive", "VARNEL_PROBE_ARCHIVE_");
  std::cout.flush();
  return 0;
}
