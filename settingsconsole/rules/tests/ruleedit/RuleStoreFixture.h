#pragma once
// A settings database file with its tables, the store over it, and what the
// rule tests look at: rows by query, the whole file as `sqlite3 .dump`
// prints it, and a failure injected into the store's next change.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/DbSQLite.h"
#include "settingsstore/SettingDBManagement.h"

namespace ruletest {

using Rows = std::vector<std::vector<std::string>>;

inline std::string Dump(const std::string& path) {
  const std::string command = "sqlite3 '" + path + "' .dump";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  EXPECT_NE(out.find("CREATE TABLE Settings_RulesManagement"), std::string::npos) << "no dump of " << command;
  return out;
}

// Every row of a query, on a connection of its own.
inline Rows Query(const std::string& path, const std::string& sql) {
  CDbSQLite db;
  EXPECT_TRUE(db.Open(path));
  Rows rows;
  EXPECT_TRUE(db.ExecuteWithRows(sql, rows)) << sql << ": " << db.GetLastError();
  return rows;
}

// A trigger that makes the matching change fail ("injected failure").
inline void Inject(const std::string& path, const std::string& name, const std::string& when) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  ASSERT_TRUE(db.ExecuteDirect("CREATE TRIGGER " + name + " " + when +
                               " BEGIN SELECT RAISE(ABORT, 'injected failure'); END"))
      << db.GetLastError();
}

inline void Run(const std::string& path, const std::string& sql) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  ASSERT_TRUE(db.ExecuteDirect(sql)) << sql << ": " << db.GetLastError();
}

// What a stored rule holds, for comparisons: its row, identities, policy
// link, recipient links and per-server rows.
inline Rows RuleRows(const std::string& path, const std::string& ruleId) {
  Rows all;
  auto add = [&](const std::string& sql) {
    all.push_back({sql.substr(0, 60)});
    for (auto& row : Query(path, sql)) all.push_back(row);
  };
  add("SELECT Rule_Name, Host_Name, Identities, Assign_Policy_Type, Rule_Status, Alert_Status, Query_Name, "
      "Through_Email, Through_NW, Through_SMS, Priority_ID FROM Settings_RulesManagement WHERE Rules_ID = " +
      ruleId);
  add("SELECT Identity_Value, Identity_Type FROM Settings_Rules_Identity_users WHERE Rules_ID = " + ruleId +
      " ORDER BY 1");
  add("SELECT Policy_ID FROM Settings_Rules_Assign_Policy WHERE Rules_ID = " + ruleId);
  add("SELECT count(*) FROM Settings_Alert_Email_Recipient_account_ID WHERE Rules_ID = " + ruleId);
  add("SELECT count(*) FROM Settings_Alert_SMS_Recip_Account_ID WHERE Rules_ID = " + ruleId);
  add("SELECT Host_Name, Rule_Status, Priority, Alert_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = " + ruleId +
      " ORDER BY 1");
  return all;
}

}  // namespace ruletest
