#pragma once
// What SqlServerLister does: lists the database servers (the running local
// clusters, then the configured servers of CSQLInfoEnumerator, each once)
// and sends each name, then "FINISH", to the endpoint "SQL Server List".
#include <iosfwd>
#include <string>
#include <vector>

struct ListerConstants {
  // Debian's cluster configuration; VARNEL_PG_CONFIG_ROOT replaces it (tests).
  std::string clusterConfigRoot = "/etc/postgresql";
  int loginTimeoutSeconds = 40;

  static ListerConstants FromEnvironment();
};

// Appends every server name: local clusters first; no name twice (a socket
// form compared exactly, a host name without case).
void EnumSQLServers(const ListerConstants& constants, std::vector<std::string>& names);

// Finds the receiver once, enumerates, sends. A name that does not fit a
// record is skipped with a line on `err`; "FINISH" is always sent. Returns
// the program's exit code (0).
int RunLister(const ListerConstants& constants, std::ostream& err);
