#pragma once
// The central server's reader of the settings database (DBSetting/FSDB.db),
// its own build of CSettingDBManagement. The server never writes the
// settings. Every read goes through one settings connection shared by all
// threads of the process (SQLite in serialized mode); a reader object holds
// no connection and no state.
//
// The class is defined as CServerSettingDBManagement and known here as
// CSettingDBManagement: the settings console's class of that name lives in
// settingsstore, which the server links too, and two classes of one name in
// one program would be merged by the linker.
#include <string>
#include <vector>

class CDbSQLite;

// The one settings connection of the process.
CDbSQLite& SettingsConnection();

class CServerSettingDBManagement {
 public:
  // How a read ended: rows, no row, or the statement could not run (no
  // database, missing table, locked file).
  enum class ReadStatus { kRows, kNoRows, kFailed };
  // Whether a sender belongs to a file server of the settings.
  enum class HostCheck { kKnown, kUnknown, kUnreadable };

  CServerSettingDBManagement() = default;
  virtual ~CServerSettingDBManagement();

  // Opens the settings connection on path unless it is open on it already;
  // an open that failed is tried again by the next call. A missing file is
  // not created. False with GetErrorText() when the database cannot be
  // opened. (Another path replaces the connection: tests use one file each.)
  bool OpenDatabase(const std::string& path);
  static bool IsDatabaseOpen();

  // Runs statement with params bound to its markers in order and appends the
  // text of columns 0..count-1 of every row to columns[0..count-1] (a NULL
  // value reads "(null)"). columns is resized to count.
  ReadStatus ReadRows(const std::string& statement, const std::vector<std::string>& params,
                      std::vector<std::vector<std::string>>& columns, int count);
  // True only when the statement ran and gave at least one row.
  bool ReadColumns(const std::string& statement, const std::vector<std::string>& params,
                   std::vector<std::vector<std::string>>& columns, int count);

  // AgentHostsInfo of host (read again with host in lower case when the
  // first read finds no row), first row: HostType "0" (the agent runs on the
  // file server) is known; HostType "1" (a filer whose agent runs on another
  // computer) is known when name1 is not empty and AgentName equals name1 or
  // name2 without regard to case, or, for an agent on this machine
  // (agentHere), when AgentName names this machine as "localhost" or a
  // loopback address, as an agent system entered that way does. kUnreadable
  // when the database cannot be read, so that a batch is never dropped for a
  // settings outage.
  HostCheck CheckAgentHost(const std::string& host, const std::string& name1, const std::string& name2,
                           bool agentHere = false);
  bool IsValidAgentHost(const std::string& host, const std::string& name1, const std::string& name2);

  const std::string& GetErrorText() const { return error_; }

 private:
  std::string error_;
};

using CSettingDBManagement = CServerSettingDBManagement;
