#pragma once
// Which audit database receives a sender's events: the sections of
// AuditDbInfoFile (SettingsConsole/VarnelZyrAuditDBInfo.ini), one per file
// server, looked up by the sender's host name and then by its address, and
// cached per host name so that a stream of batches reads the file once.
//
// The cache is emptied when the settings reload sees the file change
// (Clear), and also by the lookup itself when the file's modification time
// or size differs from the one it was filled from, so that a changed file
// never feeds a stale server or password to the intake.
#include <map>
#include <mutex>
#include <string>

struct AuditDbSettingsRecord {
  std::string server;
  std::string database;
  std::string authentication;
  std::string user;
  std::string password;  // plain, unscrambled
  std::string connectionTimeout;
  std::string queryTimeout;
};

class CAuditDbSettingsCache {
 public:
  explicit CAuditDbSettingsCache(std::string iniPath);

  // The settings of host, else of address; false when the file is missing,
  // cannot be opened, or has neither section (nothing is cached then).
  bool GetAuditDbSettings(const std::string& host, const std::string& address, AuditDbSettingsRecord& out);
  void Clear();

 private:
  struct FileStamp {
    long long mtimeNs = -1;
    long long size = -1;
    bool operator==(const FileStamp&) const = default;
  };
  FileStamp Stamp() const;

  std::string path_;
  std::mutex mutex_;  // the audit database settings lock
  FileStamp filledFrom_;
  std::map<std::string, AuditDbSettingsRecord> records_;
};
