/*
 * Fills a real settings database under a private system root, so that alert code runs against the
 * same tables the program uses. The constructor makes the folders and the schema, and the helpers
 * that add or set rows go through Exec, which opens the database anew for its one statement. Rules
 * and recipients are separate rows tied by link rows, so a test must pass the same rule id to
 * AddRule and to the recipient helpers. Filling tables does not touch the marker file; a test that
 * needs it calls WriteMarker itself.
 */
#pragma once
// Test support of the alert and watch tests: a private system root with a
// real settings database and helpers that fill it as the settings console
// does.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DbSQLite.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "server/AlertSettingsReload.h"
#include "server/ServerPaths.h"
#include "settingsstore/SettingsSchema.h"

namespace alerttest {

class SettingsFixture {
 public:
  // The folders must exist before the database file is created in them. EXPECT is used because a
  // gtest ASSERT cannot return from a constructor, so a failed creation is recorded and the
  // fixture still comes to life.
  SettingsFixture() {
    platform::paths::EnsureFolder(platform::paths::DbSettingFolder());
    platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder());
    const platform::Result created = CreateSettingsDatabase(DbPath());
    EXPECT_TRUE(created.ok()) << created.error();
  }

  static std::string DbPath() { return server_paths::SettingsDatabasePath(); }
  const std::string& Root() const { return root_.path(); }

  void Exec(const std::string& sql, const std::vector<std::string>& params = {}) {
    CDbSQLite db;
    // A failed open returns from Exec only: the calling helper and the test go on, unless the test
    // checks HasFatalFailure().
    ASSERT_TRUE(db.Open(DbPath())) << db.GetLastError();
    auto statement = db.Statement(sql);
    // Indexes start at 0 for the first "?", unlike SQLite's own bind calls, which start at 1. Ids
    // are bound as text too.
    for (size_t i = 0; i < params.size(); ++i) statement->BindText(int(i), params[i]);
    EXPECT_TRUE(statement->Execute()) << sql << ": " << db.GetLastError();
  }

  // Channels: "E" e-mail, "N" network, "S" SMS.
  void AddRule(int id, const std::string& name, const std::string& hosts, const std::string& alertStatus,
               const std::string& queryName, const std::string& channels) {
    // A channel is on if its capital letter occurs anywhere: "EN" gives 1, 1, 0, and an empty
    // string turns all three off.
    auto flag = [&](char c) { return std::string(channels.find(c) != std::string::npos ? "1" : "0"); };
    Exec("INSERT INTO Settings_RulesManagement (Rule_Name, Host_Name, Alert_Status, Query_Name, Through_Email, "
         "Through_NW, Through_SMS, Rules_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
         {name, hosts, alertStatus, queryName, flag('E'), flag('N'), flag('S'), std::to_string(id)});
  }
  void AddQuery(const std::string& name, const std::string& subject, const std::string& value) {
    Exec("INSERT INTO Settings_Query (Query_Name, Query_Subject, Description, Query_Value) VALUES (?, ?, '', ?)",
         {name, subject, value});
  }
  void AddEmailRecipient(int recipientId, const std::string& address, int ruleId) {
    // Each call inserts the recipient as well as its link, so a second call with the same
    // recipientId tries to insert the recipient again.
    Exec("INSERT INTO Settings_EmailRecipients (Recipients_Name, Description, EMail_Add, EMail_Recip_ID) "
         "VALUES (?, '', ?, ?)",
         {"r" + std::to_string(recipientId), address, std::to_string(recipientId)});
    Exec("INSERT INTO Settings_Alert_Email_Recipient_account_ID (Rules_ID, EMail_Recip_ID) VALUES (?, ?)",
         {std::to_string(ruleId), std::to_string(recipientId)});
  }
  void AddSmsRecipient(int recipientId, const std::string& number, int ruleId) {
    Exec("INSERT INTO Settings_SMSRecipients (Account_Name, Description, Mobile_Num, SMS_Recipients_ID) "
         "VALUES (?, '', ?, ?)",
         {"s" + std::to_string(recipientId), number, std::to_string(recipientId)});
    Exec("INSERT INTO Settings_Alert_SMS_Recip_Account_ID (Rules_ID, SMS_Recip_ID) VALUES (?, ?)",
         {std::to_string(ruleId), std::to_string(recipientId)});
  }
  void AddNetworkRecipient(int recipientId, const std::string& account, const std::string& type, int ruleId) {
    Exec("INSERT INTO Settings_NetworkUserRecipients (Recipients_Name, Description, User_Account, Account_Type, "
         "NW_USER_ID) VALUES (?, '', ?, ?, ?)",
         {"n" + std::to_string(recipientId), account, type, std::to_string(recipientId)});
    Exec("INSERT INTO Settings_Alert_NW_User_Recipient_ID (Rules_ID, NW_User_Recip_ID) VALUES (?, ?)",
         {std::to_string(ruleId), std::to_string(recipientId)});
  }
  void SetEmailAccount(const std::string& server, const std::string& port, const std::string& authMode,
                       const std::string& user, const std::string& password, const std::string& sender) {
    // Clearing the table first lets a test call this again to replace the account, which is always
    // row 1.
    Exec("DELETE FROM Settings_EmailsAccount");
    Exec("INSERT INTO Settings_EmailsAccount (HostName, Port, AUTH_MODE, User_Name, Password, Sender_E_Mail_Add, "
         "Sender_Display_Name, Account_id) VALUES (?, ?, ?, ?, ?, ?, 'Auditor', 1)",
         {server, port, authMode, user, ScrambleStoredPassword(password), sender});
  }
  void AddHost(const std::string& name, const std::string& installed, const std::string& audited,
               const std::string& logonName = "", const std::string& password = "") {
    // No column list here, so the seven values must match the table's columns in number and order.
    Exec("INSERT INTO HostsList VALUES (?, 'DOM', ?, ?, ?, ?, '')",
         {name, installed, audited, logonName, ScrambleStoredPassword(password)});
  }

  // What the settings console does after every change.
  static void WriteMarker() {
    std::ofstream out(CAlertSettingsReload::DefaultMarkerPath(), std::ios::binary | std::ios::trunc);
    // The explicit length writes the zero byte after the "U" as well.
    out.write("U\0", 2);
  }

 private:
  platform::paths::TestSysRoot root_;  // first: the paths below are under it
};

}  // namespace alerttest
