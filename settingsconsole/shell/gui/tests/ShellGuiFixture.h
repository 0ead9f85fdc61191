/*
 * Gives each test a CMainFrame over its own system root, with shortcuts that put hosts and rules
 * into the frame's store. SetUp clears the current file server and makes the database folder
 * before it builds the frame, and TearDown undoes this in reverse. The helpers write through
 * frame_->Store(), so they work only between those two calls. They do not refresh a pane
 * themselves; a test asks for that once its data is in place.
 */
#pragma once
// A settings console over a private system root: the main frame on fresh
// settings and activity databases, and helpers that fill the store.
#include <QApplication>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/shell/gui/MainFrame.h"

inline const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

class ShellGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    SetCurrentFileServer(QString());
    // An installed console has its database folder.
    std::filesystem::create_directories(platform::paths::DbSettingFolder());
    frame_ = std::make_unique<CMainFrame>();
  }
  void TearDown() override {
    frame_.reset();
    SetCurrentFileServer(QString());
  }

  CSettingDBManagement& Store() { return frame_->Store(); }

  // Both flags are decimal text turned into numbers by std::stoi, which throws on anything else. A
  // failed ASSERT leaves only this helper, not the calling test.
  void AddHost(const std::string& name, const std::string& installed = "0", const std::string& audit = "0") {
    ASSERT_TRUE(Store().AddHosts({name}, {"CORP"})) << Store().GetErrorText();
    ASSERT_TRUE(Store().SetInstalledStatus(name, "CORP", std::stoi(installed)));
    ASSERT_TRUE(Store().SetAuditStatus(name, "CORP", std::stoi(audit)));
  }

  // A rule for everyone on `servers`, enabled there; its Rules_ID.
  std::string AddRule(const std::string& name, const std::string& servers, int usersMode = 2,
                      const StringArray& users = {}) {
    ST_RULE_INFO rule;
    rule.ruleName = name;
    rule.fileServers = servers;
    rule.usersMode = usersMode;
    rule.identityValues = users;
    rule.identityTypes.assign(users.size(), "User");
    rule.policyMode = 0;
    EXPECT_TRUE(Store().AddRule(rule)) << Store().GetErrorText();
    StringArray hosts;
    // Splits at commas without trimming: "srv1,srv2" gives at 0, next 4, then at 5, next 9, and
    // stops at 10. An empty string still yields one empty host.
    for (std::size_t at = 0, next; at <= servers.size(); at = next + 1) {
      next = servers.find(',', at);
      if (next == std::string::npos) next = servers.size();
      hosts.push_back(servers.substr(at, next - at));
    }
    EXPECT_TRUE(Store().AddRuleHostStatus(rule, hosts)) << Store().GetErrorText();
    StringArray names, alerts, statuses, serverTexts, modes, policies, ids;
    // AddRule hands back no id here, so the rules are read again and matched by exact name. With
    // duplicate names the first in priority order wins.
    EXPECT_TRUE(Store().GetRulesByPriority(names, alerts, statuses, serverTexts, modes, policies, ids));
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return ids[i];
    }
    return {};
  }

  QTreeWidgetItem* TreeItem(const QString& text) {
    const auto found = frame_->findChild<QTreeWidget*>("id1")->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }

  // Must stay above frame_: members are destroyed in reverse order, so the root outlasts the
  // frame.
  platform::paths::TestSysRoot root_;
  std::unique_ptr<CMainFrame> frame_;
};
