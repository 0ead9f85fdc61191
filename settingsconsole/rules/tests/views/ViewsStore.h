#pragma once
// A fresh settings database on a private system root, with helpers that
// store policies and rules the way the console's saves do, read the file as
// `sqlite3 .dump` prints it, and make a statement fail on purpose.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/DbSQLite.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsRecords.h"

namespace viewstest {

// One object list of a policy: its name, the seven member lists (file type,
// file name, process, monitoring time, drive, directory, event) and the
// six states (file type, file name, process, drive, directory, event).
struct ObjectListRow {
  std::string name;
  std::vector<std::string> lists;
  std::vector<std::string> states;
};

inline ST_POLICY_INFO PolicyRecord(const std::string& name, const std::string& description,
                                   const std::vector<ObjectListRow>& rows) {
  ST_POLICY_INFO policy;
  policy.name = name;
  policy.description = description;
  auto& a = policy.arrays;
  for (const ObjectListRow& row : rows) {
    a[ST_POLICY_INFO::kObjectLists].push_back(row.name);
    for (std::size_t k = 0; k < 7; ++k) a[1 + k].push_back(k < row.lists.size() ? row.lists[k] : "-");
    const std::size_t statusArrays[] = {ST_POLICY_INFO::kFileTypeStatus,  ST_POLICY_INFO::kFileNameStatus,
                                        ST_POLICY_INFO::kProcessStatus,   ST_POLICY_INFO::kDriveStatus,
                                        ST_POLICY_INFO::kDirectoryStatus, ST_POLICY_INFO::kEventStatus};
    for (std::size_t k = 0; k < 6; ++k) a[statusArrays[k]].push_back(k < row.states.size() ? row.states[k] : "Include");
    a[ST_POLICY_INFO::kMonitoringTimeStatus].push_back("Include");
  }
  return policy;
}

// An object list whose private lists are named after it, every state Include.
inline ObjectListRow OwnLists(const std::string& name, std::vector<std::string> states = {}) {
  std::string base;
  for (char c : name) base += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return {name,
          {base + "filetypelist", base + "filenamelist", base + "processlist", "Default Monitoring Time List",
           base + "drivelist", base + "directorylist", base + "eventlist"},
          states.empty() ? std::vector<std::string>(6, "Include") : std::move(states)};
}

inline ObjectListRow Builtin(const std::string& name) {
  return {name,
          {"Default File Type List", "Default File Name List", "Default Process List", "Default Monitoring Time List",
           "Default Drive List", "Default Directory List", "Default Event List"},
          std::vector<std::string>(6, "Include")};
}

// A rule on `servers` (enabled there) for everyone, or with the named policy.
inline ST_RULE_INFO RuleRecord(const std::string& name, const std::string& servers, const std::string& policy = {}) {
  ST_RULE_INFO rule;
  rule.ruleName = name;
  rule.fileServers = servers;
  rule.usersMode = 2;
  rule.policyMode = policy.empty() ? 0 : 2;
  rule.policyName = policy;
  return rule;
}

inline std::string RuleId(CSettingDBManagement& store, const std::string& name) {
  StringArray ids[1];
  EXPECT_TRUE(store.ReadColumns("SELECT Rules_ID FROM Settings_RulesManagement WHERE Rule_Name = ?", ids, {name}));
  return ids[0].empty() ? std::string() : ids[0][0];
}

inline void AddRule(CSettingDBManagement& store, const ST_RULE_INFO& rule) {
  ASSERT_TRUE(store.AddRule(rule)) << store.GetErrorText();
  StringArray hosts;
  for (std::size_t at = 0, next; at <= rule.fileServers.size(); at = next + 1) {
    next = rule.fileServers.find(',', at);
    if (next == std::string::npos) next = rule.fileServers.size();
    hosts.push_back(rule.fileServers.substr(at, next - at));
  }
  ASSERT_TRUE(store.AddRuleHostStatus(rule, hosts)) << store.GetErrorText();
}

// What `sqlite3 .dump` prints for the file.
inline std::string Dump(const std::string& path) {
  const std::string command = "sqlite3 '" + path + "' .dump";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  EXPECT_NE(out.find("CREATE TABLE Settings_PolicyManagement"), std::string::npos) << "no dump of " << command;
  return out;
}

// A trigger, made on a connection of its own, that fails the statement it names.
inline void Inject(const std::string& path, const std::string& name, const std::string& when) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  ASSERT_TRUE(
      db.ExecuteDirect("CREATE TRIGGER " + name + " " + when + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END"))
      << db.GetLastError();
}

// A statement run on a connection of its own.
inline void RunSql(const std::string& path, const std::string& sql) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  ASSERT_TRUE(db.ExecuteDirect(sql)) << db.GetLastError() << " in " << sql;
}

inline void Drop(const std::string& path, const std::string& name) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  ASSERT_TRUE(db.ExecuteDirect("DROP TRIGGER " + name)) << db.GetLastError();
}

inline std::string One(CSettingDBManagement& store, const std::string& sql) {
  StringArray rows[1];
  EXPECT_TRUE(store.ReadColumns(sql, rows)) << sql;
  return rows[0].empty() ? std::string("<none>") : rows[0][0];
}

}  // namespace viewstest
