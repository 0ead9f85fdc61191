/*
 * Gives tests a real store on a temporary database and a frame that performs no user interface
 * work. The store and a second connection are open on the same file, so a test can change or read
 * tables behind the store's back. The frame passes the store on and logs requests in the order
 * they arrive, with messages kept in a list of their own. Tests set the frame's public fields
 * first, run the code under test and then compare the logs.
 */
#pragma once
// A private system root with a settings database built from the schema, the
// store opened on it, and a fixture frame that records what the hub asks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/DbSQLite.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/ViewCommandHub.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

class SysRootStoreTest : public ::testing::Test {
 protected:
  // The order matters: the folder must exist before the file is created, and the schema must be in
  // place before either connection opens it.
  void SetUp() override {
    ASSERT_TRUE(platform::paths::EnsureFolder(platform::paths::DbSettingFolder()).ok());
    settingsPath_ = console::SettingsDbPath();
    const platform::Result created = CreateSettingsDatabase(settingsPath_);
    ASSERT_TRUE(created.ok()) << created.error();
    ASSERT_TRUE(store_.OpenDatabase(settingsPath_));
    ASSERT_TRUE(peek_.Open(settingsPath_));
  }

  // Uses EXPECT because the fatal ASSERT macros need a function that returns void; a failed query
  // yields the rows read so far.
  std::vector<std::vector<std::string>> Rows(CDbSQLite& db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(db.ExecuteWithRows(sql, rows)) << sql << ": " << db.GetLastError();
    return rows;
  }
  void Run(const std::string& sql) { ASSERT_TRUE(peek_.ExecuteDirect(sql)) << sql << ": " << peek_.GetLastError(); }
  std::string Root() const { return root_.path(); }

  // Declared first so that it is destroyed last, after both connections have closed their file
  // inside it.
  platform::paths::TestSysRoot root_;
  std::string settingsPath_;
  CSettingDBManagement store_;
  CDbSQLite peek_;
};

struct ShownMessage {
  std::string text;
  std::string caption;
  console::MessageIcon icon;
};

class FixtureFrame : public console::IHubFrame {
 public:
  // The frame keeps a plain pointer, so the store must outlive it.
  explicit FixtureFrame(CSettingDBManagement* store) : store_(store) {}
  CSettingDBManagement* Store() override { return store_; }
  void ShowMessage(const std::string& text, const std::string& caption, console::MessageIcon icon) override {
    messages.push_back({text, caption, icon});
  }
  void GoBack() override { calls.push_back("back"); }
  void GoForward() override { calls.push_back("forward"); }
  std::string CurrentFileServer() override { return currentFileServer; }
  bool SelectedRowTexts(int viewId, StringArray& texts) override {
    calls.push_back("selected-row " + std::to_string(viewId));
    // The request is logged even when no row is selected; in that case the caller's array stays
    // untouched.
    if (selectedRow.empty()) return false;
    texts = selectedRow;
    return true;
  }
  void SendToSettingsHandler(int message, long wParam, long lParam) override {
    calls.push_back("handler " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                    std::to_string(lParam));
  }
  void SendToFrame(int message, long wParam, long lParam) override {
    calls.push_back("frame " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
  }

  CSettingDBManagement* store_;
  std::string currentFileServer;
  StringArray selectedRow;
  std::vector<ShownMessage> messages;
  std::vector<std::string> calls;
};
