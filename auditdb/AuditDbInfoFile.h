#pragma once
// AuditDbInfoFile: for each file server, the audit database that receives its
// events and how to log on to it, with the connection and query time-outs.
// <system root>/SettingsConsole/VarnelZyrAuditDBInfo.ini, one section per
// file server, keys in the order written here. The password is stored
// scrambled and the file is kept at mode 0600.
//
// The wizard also reads DbWizardHostFile (VarnelZyrDBHost.ini in the same
// folder, section "HOST", key "NAME"): the file server it works for.
#include <string>
#include <vector>

#include "common/SettingsFolderFiles.h"

// The five "AUDIT_" values of one section; the password in plain text.
struct AuditDbConnection {
  std::string server;
  std::string database;
  std::string user;
  std::string password;
  std::string authentication;  // "0" Windows authentication, "1" SQL authentication
};

class AuditDbInfoFile {
 public:
  static constexpr const char* kFileName = settings_folder::kAuditDbInfo;
  static constexpr const char* kHostFileName = settings_folder::kDbWizardHost;
  static constexpr const char* kKeyServer = "AUDIT_ServerName";
  static constexpr const char* kKeyDatabase = "AUDIT_DbName";
  static constexpr const char* kKeyUser = "AUDIT_UserName";
  static constexpr const char* kKeyPassword = "AUDIT_Password";
  static constexpr const char* kKeyAuthentication = "AUDIT_Authentication";
  static constexpr const char* kKeyConnectionTimeout = "Connection Timeout";
  static constexpr const char* kKeyQueryTimeout = "Query Timeout";
  static constexpr const char* kTimeoutWrittenOnFinish = "60";

  static std::string Path();
  static std::string HostFilePath();
  // The file server named in DbWizardHostFile; empty when there is none.
  static std::string ReadDbWizardHost();

  // Works on the section of hostName (empty: the section "[]").
  explicit AuditDbInfoFile(std::string hostName) : host_(std::move(hostName)) {}

  // False when the file is missing, cannot be opened or lacks the section;
  // otherwise the five values (empty for a missing key), password unscrambled.
  bool ReadConnection(AuditDbConnection& out);
  // As ReadConnection, but a missing section gives true with empty values.
  bool ReadStoredConnection(AuditDbConnection& out);
  // As ReadConnection, for "Connection Timeout" and "Query Timeout".
  bool ReadTimeouts(std::string& connection, std::string& query);
  bool WriteTimeouts(const std::string& connection, const std::string& query);
  // The five "AUDIT_" keys (password scrambled) and both time-outs "60".
  // Refuses a password that the scrambling cannot carry.
  bool WriteConnection(const AuditDbConnection& connection);
  // The five "AUDIT_" keys alone: the time-outs keep what the wizard stored.
  bool WriteAuditDbInfo(const AuditDbConnection& connection);

  // Removes every section whose server (any case) and database name the
  // dropped database; the file is deleted when no section remains. True
  // when the file is missing.
  bool RemoveDatabase(const std::string& server, const std::string& database);
  // The file servers (section names, in file order) whose section names that
  // database, matched as RemoveDatabase matches; none when the file is
  // missing or cannot be read.
  static std::vector<std::string> FileServersUsing(const std::string& server, const std::string& database);

  // The distinct "AUDIT_ServerName" values of every section, in file order.
  static std::vector<std::string> ListServers();

  const std::string& GetErrorText() const { return error_; }

 private:
  bool Save(class CIniFile& ini);
  bool WriteFiveKeys(const AuditDbConnection& connection, bool withTimeouts);

  std::string host_;
  std::string error_;
};
