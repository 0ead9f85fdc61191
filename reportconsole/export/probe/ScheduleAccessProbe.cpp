// ScheduleAccessProbe: run by the report schedule dialog as a schedule's
// run-as account, it tries what a scheduled run of that account will need
// and prints one line for each thing it cannot do:
//   <what> TAB <path or database> TAB <reason>
// what: "read", "write" (a file), "folder" (create files in it), "search"
// (open files in it) or "database" (log on with the report values that the
// VARNEL_PROBE_REPORT_* variables carry, so no password is on the command
// line). Exit 0 when it could look at everything asked, 2 on bad arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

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
  const std::string server = Env("VARNEL_PROBE_REPORT_SERVER");
  if (!server.empty()) {
    const std::string database = Env("VARNEL_PROBE_REPORT_DATABASE");
    DBManupulation db;
    if (db.CheckConnection(server, database, std::atoi(Env("VARNEL_PROBE_REPORT_AUTHENTICATION").c_str()),
                           Env("VARNEL_PROBE_REPORT_LOGIN"), Env("VARNEL_PROBE_REPORT_PASSWORD")) != 1) {
      const std::string error = db.GetLastErrorText();
      Missing("database", database + " on " + server, error.empty() ? "the logon failed" : error);
    }
  }
  std::cout.flush();
  return 0;
}
