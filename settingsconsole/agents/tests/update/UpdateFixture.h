/*
 * Creates a new settings database in the folder the path functions give under a temporary root and
 * keeps it open for the test. A test first adds its hosts, then a rule naming them, runs the
 * update on the same store and reads back each host's last update. The helpers stop at the first
 * failing store call and report the store's own error text.
 */
#pragma once
// A settings store under a private system root with installed file servers
// and one rule that audits them, for the agent update run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

class UpdateStoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = platform::paths::DbSettingFolder();
    std::filesystem::create_directories(folder);
    path_ = folder + "/FSDB.db";
    ASSERT_TRUE(CreateSettingsDatabase(path_).ok());
    ASSERT_TRUE(store_.OpenDatabase(path_)) << store_.GetErrorText();
  }

  void AddHost(const std::string& name, const std::string& domain, const std::string& user = "",
               const std::string& password = "", int installed = 1) {
    // The host row has to exist before UpdateHost can fill in its state and account.
    ASSERT_TRUE(store_.AddHosts({name}, {domain})) << store_.GetErrorText();
    ASSERT_TRUE(store_.UpdateHost(name, domain, installed, 1, user, password, "")) << store_.GetErrorText();
  }

  void AddRule(const std::vector<std::string>& servers) {
    ST_RULE_INFO rule;
    rule.ruleName = "update watch";
    // Builds a comma-separated list without a leading comma: {"a", "b"} becomes "a,b", and an
    // empty vector leaves it empty.
    for (const std::string& s : servers) rule.fileServers += (rule.fileServers.empty() ? "" : ",") + s;
    rule.usersMode = 2;
    rule.policyMode = 2;
    rule.policyName = "Audit All";
    ASSERT_TRUE(store_.AddRule(rule)) << store_.GetErrorText();
    ASSERT_TRUE(store_.AddRuleHostStatus(rule, servers)) << store_.GetErrorText();
  }

  std::string LastUpdate(const std::string& host, const std::string& domain) {
    std::string user, password, last;
    EXPECT_TRUE(store_.GetHostCredentials(host, domain, user, password, last)) << store_.GetErrorText();
    return last;
  }

  platform::paths::TestSysRoot root_;
  std::string path_;
  CSettingDBManagement store_;
};
