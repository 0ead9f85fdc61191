/*
 * Builds the lists of database servers and of one server's databases. The public fill calls all
 * end in BrowseConnect, which branches on its key: servers are merged from AuditDbInfoFile and the
 * list file without connecting, databases are queried over a connection that lives just for that
 * call. Each branch collects into a local vector and moves it into the target last, so a failed
 * call leaves the former list in place. Connection and query failures leave a return code and an
 * error text in the object; a later success resets the code but not the text.
 */
#include "auditdb/SQLInfoEnumerator.h"

#include <fstream>

#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/RecordsetEx.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"

using platform::text::EqualsNoCaseAscii;
using platform::text::TrimWhite;

std::string CSQLInfoEnumerator::ServerListFilePath() {
  return platform::paths::Join(platform::paths::SettingsConsoleFolder(), kServerListFileName);
}

void CSQLInfoEnumerator::SetLastErrorText(const std::string& text) { error_ = TrimWhite(text); }

void CSQLInfoEnumerator::RecordError(const std::string& state, const std::string& message) {
  SetLastErrorText("SQLSTATE: " + state + " ErrMsg: " + message);
}

void CSQLInfoEnumerator::RecordOdbcError(SQLSMALLINT handleType, SQLHANDLE handle) {
  const OdbcDiagnostic diag = FirstDiagnostic(handleType, handle);
  // Without a diagnostic the earlier error text stays, instead of being replaced by the bare
  // labels.
  if (diag.state.empty() && diag.message.empty()) return;
  RecordError(diag.state, diag.message);
}

void CSQLInfoEnumerator::ClearLists() {
  servers_.clear();
  databases_.clear();
  languages_.clear();
}

bool CSQLInfoEnumerator::EnumerateServers(int loginTimeoutSeconds) {
  return BrowseConnect(std::string(), kKeyServers, servers_, 0, loginTimeoutSeconds);
}

bool CSQLInfoEnumerator::EnumerateDatabases(const std::string& server, const std::string& user,
                                            const std::string& password, int integratedSecurity,
                                            int loginTimeoutSeconds) {
  // The fourth argument has the opposite sense of integratedSecurity: 0 here becomes true there,
  // which selects login by user and password.
  const std::string connectString =
      BuildConnectionString(server, kServerOnlyDatabase, integratedSecurity == 0, user, password);
  return BrowseConnect(connectString, kKeyDatabases, databases_, integratedSecurity,
                       loginTimeoutSeconds);
}

bool CSQLInfoEnumerator::GetDatabaseList(const std::string& server, const std::string& user,
                                         const std::string& password, int integratedSecurity,
                                         int loginTimeoutSeconds,
                                         std::vector<std::string>* names) {
  if (!EnumerateDatabases(server, user, password, integratedSecurity, loginTimeoutSeconds)) {
    return false;
  }
  // Appends, so entries already in names stay and a second call adds the databases again. With a
  // null names only the member list is refreshed.
  if (names != nullptr) names->insert(names->end(), databases_.begin(), databases_.end());
  return true;
}

bool CSQLInfoEnumerator::BrowseConnect(const std::string& connectString, const std::string& key,
                                       std::vector<std::string>& target,
                                       int /*integratedSecurity*/, int loginTimeoutSeconds) {
  if (key == kKeyServers) {
    std::vector<std::string> found = AuditDbInfoFile::ListServers();
    // If the list file cannot be opened, the loop ends at once and the servers from
    // AuditDbInfoFile are still delivered as a success.
    std::ifstream list(ServerListFilePath());
    std::string line;
    while (std::getline(list, line)) {
      const std::string server = TrimWhite(line);
      if (server.empty()) continue;
      bool known = false;
      // Lines added earlier in this loop count as known too: "DB1" followed by "db1" gives one
      // entry, in the first spelling.
      for (const std::string& s : found) known = known || EqualsNoCaseAscii(s, server);
      if (!known) found.push_back(server);
    }
    target = std::move(found);
    lastReturnCode_ = SQL_SUCCESS;
    return true;
  }
  if (key != kKeyDatabases) return false;

  OdbcConnection connection;
  connection.SetLoginTimeout(loginTimeoutSeconds);
  if (!connection.Open(connectString)) {
    lastReturnCode_ = SQL_ERROR;
    RecordError(connection.GetErrorState(), connection.GetErrorText());
    return false;
  }
  CRecordsetEx rs(&connection);
  if (!rs.Open(CRecordsetEx::forwardOnly,
               "SELECT datname FROM pg_catalog.pg_database "
               "WHERE datallowconn AND NOT datistemplate ORDER BY 1")) {
    lastReturnCode_ = SQL_ERROR;
    // The record set offers a text but no state, so the SQLSTATE part of the message stays blank.
    RecordError(std::string(), rs.GetLastErrorText());
    return false;
  }
  std::vector<std::string> found;
  std::string name;
  while (!rs.IsEOF()) {
    rs.GetFieldValue(0, name);
    if (!name.empty()) found.push_back(name);
    if (!rs.MoveNext()) break;
  }
  lastReturnCode_ = SQL_SUCCESS;
  target = std::move(found);
  return true;
}
