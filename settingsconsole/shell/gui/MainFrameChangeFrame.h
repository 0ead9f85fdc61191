#pragma once
// The main frame as the removal and modification operations see it: its
// views' grids, message boxes, notice and dialogs. Owns the two operation
// sets, registers them with the view command hub and answers the alert
// button cells' question (IsRuleAlertConfigured) for the rule grids.
#include <memory>

#include "settingsconsole/shell/SettingsChangeFrame.h"
#include "settingsconsole/shell/SettingsModification.h"
#include "settingsconsole/shell/SettingsRemoval.h"

class CMainFrame;
class CTovikGridBase;

class CMainFrameChangeFrame : public console::ISettingsChangeFrame {
 public:
  explicit CMainFrameChangeFrame(CMainFrame& frame);
  ~CMainFrameChangeFrame() override;

  void RegisterOperations(console::CViewCommandHub& hub);

  console::CSettingsRemoval& Removal() { return removal_; }
  console::CSettingsModification& Modification() { return modification_; }

  // ISettingsChangeFrame
  CSettingDBManagement& Store() override;
  console::CConsoleState& State() override;
  console::DialogRegistry& Dialogs() override;
  void ShowMessage(const std::string& text, const std::string& caption, console::MessageIcon icon) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  bool GridContents(console::SettingsGrid grid, std::vector<StringArray>& rows, int& selected) override;
  std::string RowName(console::SettingsGrid grid, int row) override;
  void RemoveGridRow(console::SettingsGrid grid, int row) override;
  void RefillGrid(console::SettingsGrid grid) override;
  void SelectGridRow(console::SettingsGrid grid, int row) override;
  void SetRuleButton(console::SettingsGrid grid, int row, int cell, int state) override;
  void ShowAgentUpdateNotice(bool show, bool serviceFailure) override;
  void ReloadActiveView() override;
  void RefreshAll() override;
  bool PrepareFileServerRemoval(const std::string& server) override;

 private:
  CTovikGridBase* Grid(console::SettingsGrid grid) const;

  CMainFrame& frame_;
  console::CSettingsRemoval removal_{*this};
  console::CSettingsModification modification_{*this};
};
