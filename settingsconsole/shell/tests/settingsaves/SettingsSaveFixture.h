#pragma once
// The save hub with the rule, file-server and advanced-settings handlers
// registered, over the save tests' frame and a recording right-hand view.
#include <vector>

#include "../save/SaveFixture.h"
#include "settingsconsole/shell/ConsoleState.h"
#include "settingsconsole/shell/RuleSave.h"

class RecordingSaveViews : public console::ISaveViews {
 public:
  console::CConsoleState& State() override { return state; }
  void SendToRightHandView(int message) override { rightHand.push_back(message); }

  console::CConsoleState state;
  std::vector<int> rightHand;
};

class SettingsSaveTest : public SaveHubTest {
 protected:
  void SetUp() override {
    SaveHubTest::SetUp();
    console::RegisterRuleAndServerSaves(hub_, views_);
  }

  RecordingSaveViews views_;
};
