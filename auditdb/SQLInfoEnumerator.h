#pragma once
// CSQLInfoEnumerator: the database servers and databases offered in the
// wizard's and the consoles' server lists. PostgreSQL has no network browse,
// so the servers are those named in AuditDbInfoFile and in the list file of
// configured servers (<system root>/SettingsConsole/VarnelZyrSqlServers.txt,
// one server per line); the databases of a server come from its pg_database.
#include <sql.h>

#include <string>
#include <vector>

class CSQLInfoEnumerator {
 public:
  static constexpr const char* kServerListFileName = "VarnelZyrSqlServers.txt";
  static constexpr const char* kKeyServers = "SERVER:";
  static constexpr const char* kKeyDatabases = "DATABASE:";

  CSQLInfoEnumerator() { ClearLists(); }
  virtual ~CSQLInfoEnumerator() { ClearLists(); }

  // Fills the server list.
  bool EnumerateServers(int loginTimeoutSeconds);
  // Fills the database list of one server. integratedSecurity non-zero:
  // Windows authentication (user and password unused).
  bool EnumerateDatabases(const std::string& server, const std::string& user,
                          const std::string& password, int integratedSecurity,
                          int loginTimeoutSeconds);
  // EnumerateDatabases, then appends the database list to names.
  bool GetDatabaseList(const std::string& server, const std::string& user,
                       const std::string& password, int integratedSecurity,
                       int loginTimeoutSeconds, std::vector<std::string>* names);
  // key "SERVER:": the configured servers (connectString unused);
  // key "DATABASE:": connects with connectString (a server-only connection
  // string) and lists its databases. target is replaced on success.
  bool BrowseConnect(const std::string& connectString, const std::string& key,
                     std::vector<std::string>& target, int integratedSecurity,
                     int loginTimeoutSeconds);

  std::string GetLastErrorText() const { return error_; }
  void SetLastErrorText(const std::string& text);
  // "SQLSTATE: %s ErrMsg: %s" from the handle's first diagnostic; nothing
  // when it has none.
  void RecordOdbcError(SQLSMALLINT handleType, SQLHANDLE handle);
  int GetLastReturnCode() const { return lastReturnCode_; }

  void ClearLists();
  const std::vector<std::string>& ServerList() const { return servers_; }
  const std::vector<std::string>& DatabaseList() const { return databases_; }

  static std::string ServerListFilePath();

 private:
  void RecordError(const std::string& state, const std::string& message);

  int lastReturnCode_ = 0;
  std::string error_;
  std::vector<std::string> servers_;
  std::vector<std::string> databases_;
  std::vector<std::string> languages_;  // kept empty
};
