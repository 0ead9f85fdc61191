#pragma once
// The main frame as the rule and advanced-settings saves see it: its state
// and the Configure Database view of its right-hand pane, the one view that
// answers 105, 108 and 114.
#include "settingsconsole/shell/RuleSave.h"

class CMainFrame;

class CMainFrameSaveViews : public console::ISaveViews {
 public:
  explicit CMainFrameSaveViews(CMainFrame& frame) : frame_(frame) {}
  console::CConsoleState& State() override;
  void SendToRightHandView(int message) override;

 private:
  CMainFrame& frame_;
};
