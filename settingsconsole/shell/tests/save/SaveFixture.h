#pragma once
// The save hub on a private system root: a settings database built from the
// schema, the activity log, a fixture dialog holding the values a real
// dialog's getters give, and a frame whose boxes go through ShowMessageBox so
// that ScopedMessageBoxAnswers answers them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../hub/HubFixture.h"
#include "gui/MessageBoxHelper.h"
#include "settingsconsole/shell/gui/ConsoleMessageIcon.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/SaveHub.h"

class FixtureDialog : public console::ISettingsDialog {
 public:
  explicit FixtureDialog(console::DialogValues values, int modify = 0) : values_(std::move(values)), modify_(modify) {}
  void SetValues(const console::DialogValues& values) override { values_ = values; }
  console::DialogValues GetValues() const override { return values_; }
  void SetModifyFlag(int flag) override { modify_ = flag; }
  int ModifyFlag() const override { return modify_; }
  int RunModal() override { return console::kIdOk; }

 private:
  console::DialogValues values_;
  int modify_;
};

// Records the frame's steps in order ("refresh <grid>", "notice", "reload",
// "log <action>|<item>", "marker", "blocked <mode> <users...>").
class RecordingSaveFrame : public console::ISaveFrame {
 public:
  explicit RecordingSaveFrame(CSettingDBManagement& store) : store_(store) {}

  CSettingDBManagement& Store() override { return store_; }
  void ShowMessage(console::ISettingsDialog* owner, const std::string& text, const std::string& caption,
                   console::MessageIcon icon) override {
    owners.push_back(owner);
    ShowMessageBox(nullptr, QString::fromStdString(text), Caption(caption), MsgButtons::kOk, ToMsgIcon(icon));
  }
  bool AskYesNo(console::ISettingsDialog* owner, const std::string& text, const std::string& caption) override {
    owners.push_back(owner);
    return ShowMessageBox(nullptr, QString::fromStdString(text), Caption(caption), MsgButtons::kYesNo,
                          MsgIcon::kQuestion) == MsgAnswer::kYes;
  }
  bool ConfirmBlockedUsers(console::ISettingsDialog*, int mode, const StringArray& users,
                           const StringArray& groups) override {
    std::string step = "blocked " + std::to_string(mode);
    for (size_t i = 0; i < users.size(); ++i) step += " " + users[i] + "@" + (i < groups.size() ? groups[i] : "");
    steps.push_back(step);
    return goOnWithOthers;
  }
  void RefreshGrid(console::SaveGrid grid) override {
    steps.push_back("refresh " + std::to_string(static_cast<int>(grid)));
  }
  void ShowAgentUpdateNotice() override { steps.push_back("notice"); }
  void ReloadActiveView() override { steps.push_back("reload"); }
  void LogActivity(const std::string& action, const std::string& item) override {
    steps.push_back("log " + action + "|" + item);
    ISaveFrame::LogActivity(action, item);
  }
  void AlertSettingsChanged() override {
    steps.push_back("marker");
    ISaveFrame::AlertSettingsChanged();
  }

  static std::string Refresh(console::SaveGrid grid) { return "refresh " + std::to_string(static_cast<int>(grid)); }

  CSettingDBManagement& store_;
  bool goOnWithOthers = true;
  std::vector<std::string> steps;
  std::vector<console::ISettingsDialog*> owners;

 private:
  static QString Caption(const std::string& caption) {
    return QString::fromStdString(caption.empty() ? console::kConsoleCaption : caption);
  }
};

class SaveHubTest : public SysRootStoreTest {
 protected:
  void SetUp() override {
    SysRootStoreTest::SetUp();
    ASSERT_TRUE(log_.OpenDatabase(console::ActivityDbPath()));
    ASSERT_TRUE(activity_.Open(console::ActivityDbPath()));
  }

  // (What, Apply_To) of every activity row, in order.
  std::vector<std::vector<std::string>> ActivityRows() { return Rows(activity_, "SELECT What, Apply_To FROM ActivityLogs"); }
  // Makes every insert into `table` whose `column` equals `value` fail, as a
  // broken disk or a lock would part-way through a save.
  void FailInsertsOf(const std::string& table, const std::string& column, const std::string& value) {
    Run("CREATE TRIGGER fail_" + table + " BEFORE INSERT ON " + table + " WHEN NEW." + column + " = '" + value +
        "' BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  }
  int Save(int okId, FixtureDialog& dialog) { return static_cast<int>(hub_.OnSaveSettings(okId, &dialog)); }

  console::CActivityDBManagement log_;
  CDbSQLite activity_;
  RecordingSaveFrame frame_{store_};
  console::CSaveHub hub_{frame_};
};
