#pragma once
// CReportSettingDBManagement: the report console's reader of the settings
// database (DBSetting/FSDB.db). It offers the report filters the lists the
// settings console keeps (file names, file types, processes, drives,
// directories, user groups and their members, file servers with their
// domains) and the e-mail account that mails reports. It only reads, on the
// connection the main window opened; the settings console's own data-access
// class of the settings store has the old name CSettingDBManagement.
//
// Every reader replaces its output lists with the rows in table order.
// Values are UTF-8; names are bound, never written into a statement.
#include <string>
#include <vector>

class CDbSQLite;

class CReportSettingDBManagement {
 public:
  // db: the report console's settings connection (not owned; may be set
  // later).
  explicit CReportSettingDBManagement(CDbSQLite* db = nullptr) : m_db(db) {}
  virtual ~CReportSettingDBManagement() = default;

  void SetConnection(CDbSQLite* db) { m_db = db; }
  const std::string& GetErrorText() const { return m_strError; }

  // The list names (first column) of each kind, and the items of one list
  // by name. 1 whenever the statement could be made, also for a missing
  // table (then no rows); 0 only without a connection. A list name found
  // twice gives the items of the last row.
  int ReadFileNameListNames(std::vector<std::string>& names);
  int ReadFileNameListItems(const std::string& listName, std::vector<std::string>& items);
  int ReadFileTypeListNames(std::vector<std::string>& names);
  int ReadFileTypeListItems(const std::string& listName, std::vector<std::string>& items);
  int ReadProcessListNames(std::vector<std::string>& names);
  int ReadProcessListItems(const std::string& listName, std::vector<std::string>& items);
  int ReadDriveListNames(std::vector<std::string>& names);
  int ReadDriveListItems(const std::string& listName, std::vector<std::string>& items);
  int ReadDirectoryListNames(std::vector<std::string>& names);
  int ReadDirectoryListItems(const std::string& listName, std::vector<std::string>& items);
  int ReadUserGroupNames(std::vector<std::string>& names);
  // Users and their domains of the group, parallel.
  int ReadUserGroupMembers(const std::string& groupName, std::vector<std::string>& users,
                           std::vector<std::string>& domains);

  // Host_Name and Doamain_Name of HostsList, parallel. 1 when the statement
  // runs; 0 with the error text "Error" otherwise.
  int ReadHostNamesAndDomains(std::vector<std::string>& hosts, std::vector<std::string>& domains);
  // The first row of Settings_EmailsAccount; the password as stored
  // (scrambled). 1 when the statement runs, the outputs set only when a row
  // exists; 0 with the error text "Error:" otherwise.
  int ReadEmailServerAccount(std::string& server, std::string& port, int& authenticationMode,
                             std::string& user, std::string& password, std::string& senderAddress,
                             std::string& senderName);

 private:
  int ReadNames(const std::string& sql, std::vector<std::string>& names);
  // The id of a list (last row wins; empty for none), then the item columns
  // of the rows with that id.
  int ReadItems(const std::string& idSql, const std::string& itemSql, const std::string& name,
                std::vector<std::vector<std::string>*> outputs);
  // Runs the statement once to learn whether it executes, then appends
  // column i of every row to columns[i]. 1 when it ran; rows tells whether
  // any came.
  int ReadColumns(const std::string& sql, std::vector<std::vector<std::string>>& columns, bool& rows);

  CDbSQLite* m_db;
  std::string m_strError;
};
