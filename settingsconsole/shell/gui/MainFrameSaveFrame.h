#pragma once
// The main frame as the save hub sees it: its store, message boxes owned by
// the sending dialog, the views' grid refills, the agent-update notice and
// WM_USER+21 to the shown view.
#include <functional>

#include "settingsconsole/shell/SaveHub.h"

class CMainFrame;

class CMainFrameSaveFrame : public console::ISaveFrame {
 public:
  explicit CMainFrameSaveFrame(CMainFrame& frame) : frame_(frame) {}

  CSettingDBManagement& Store() override;
  void ShowMessage(console::ISettingsDialog* owner, const std::string& text, const std::string& caption,
                   console::MessageIcon icon) override;
  bool AskYesNo(console::ISettingsDialog* owner, const std::string& text, const std::string& caption) override;
  // CDlgErrorUserInfo comes with the user dialogs; until one is set here the
  // users and their groups are listed in an OK/Cancel box.
  bool ConfirmBlockedUsers(console::ISettingsDialog* owner, int mode, const StringArray& users,
                           const StringArray& groups) override;
  void RefreshGrid(console::SaveGrid grid) override;
  void ShowAgentUpdateNotice() override;
  void ReloadActiveView() override;

  std::function<bool(console::ISettingsDialog* owner, int mode, const StringArray& users, const StringArray& groups)>
      blockedUsersDialog;

 private:
  CMainFrame& frame_;
};

// The view whose grid a save refills.
int ViewOfSaveGrid(console::SaveGrid grid);
