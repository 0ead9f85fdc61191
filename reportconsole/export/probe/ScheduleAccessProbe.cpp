// ScheduleAccessProbe: run by the report schedule dialog as a schedule's
// run-as account, it tries what a scheduled run of that account will need
// and prints one line for each thing it cannot do:
//   <what> TAB <path or database> TAB <reason>
// what: "read", "write" (a file), "folder" (create files in it), "search"
// (open files in it), "database" (log on with the report values that the
// VARNEL_PROBE_REPORT_* variables carry, so no password is on the command
// line), "archive" (the same with VARNEL_PROBE_ARCHIVE_*), or, for an
// archive run, "database-use" and "archive-use" (a privilege the run needs
// there, looked up, not tried). Exit 0 when it could look at everything
// asked, 2 on bad arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "auditdb/OdbcConnection.h"
#include "reportconsole/data/ArchiveCopy.h"
#include "reportconsole/data/DBManagement.h"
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
// the report database as the console opens it, the archive database as the
// archive run does. For an archive run also what the run will do there,
// looked up as privileges ("database-use", "archive-use": one line for each
// lack), so nothing is written.
void LogOn(const std::string& what, const std::string& prefix, bool archiveRun) {
  const std::string server = Env((prefix + "SERVER").c_str());
  if (server.empty()) return;
  const std::string database = Env((prefix + "DATABASE").c_str());
  const int authentication = std::atoi(Env((prefix + "AUTHENTICATION").c_str()).c_str());
  const std::string login = Env((prefix + "LOGIN").c_str());
  const std::string password = Env((prefix + "PASSWORD").c_str());
  const std::string subject = database + " on " + server;
  std::string error;
  bool ok = false;
  std::vector<std::string> lacks;
  if (what == "archive") {
    CDBManagement archive;
    archive.SetConnectionFields(server, database, login, password, authentication);
    ok = archive.CheckArchiveRunAccess(lacks);
    if (!ok) error = archive.GetLastErrorText();
  } else {
    DBManupulation db;
    ok = db.CheckConnection(server, database, authentication, login, password) == 1;
    if (!ok) error = db.GetLastErrorText();
    if (ok && archiveRun) {
      // The copy reads the source on a connection of its own.
      OdbcConnection source;
      if (!source.Open(db.ReportConnectionString())) {
        ok = false;
        error = source.GetErrorText();
      } else if (!FindArchiveAccessLacks(source, false, lacks, error)) {
        lacks = {error};
      }
    }
  }
  if (!ok) Missing(what, subject, error.empty() ? "the logon failed" : error);
  for (const std::string& lack : lacks) Missing(what + "-use", subject, lack);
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
  const bool archiveRun = !Env("VARNEL_PROBE_ARCHIVE_SERVER").empty();
  LogOn("database", "VARNEL_PROBE_REPORT_", archiveRun);
  LogOn("archive", "VARNEL_PROBE_ARCHIVE_", archiveRun);
  std::cout.flush();
  return 0;
}
