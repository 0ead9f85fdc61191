#pragma once
// The Modify commands of the settings views and the buttons of the rule
// grids. A modification reads the selected item back from the store and
// opens its add/edit dialog in modify mode, pre-filled; the dialog's OK
// saves through the save hub. The rule grids' buttons change a rule
// directly (priority, alert switch, enabled state); each change checks the
// store's result, shows its text on failure and refills the grid from the
// store, so the grid never shows what the store refused. The modem settings
// of the SMS channel live under the product key.
#include <functional>
#include <string>

#include "settingsconsole/shell/GridRows.h"
#include "settingsconsole/shell/SettingsChangeFrame.h"

namespace console {

class CViewCommandHub;

inline constexpr const char* kAlertNotConfigured =
    "Send alert remains disable unless a rule is enabled and query and recipients are added in rule.";

class CSettingsModification {
 public:
  explicit CSettingsModification(ISettingsChangeFrame& frame) : frame_(frame) {}

  void ModifyMonitoringTimeList();
  // Views 5-10: the list the view passed (CConsoleState::PassViewListName),
  // else the policy editor's / wizard's SelectedListName; pre-filled with its
  // stored description.
  void ModifyMemberList(MemberListKind kind);
  void ModifyPolicy();
  void ModifyUser();
  void ModifyUserGroup();
  void ModifyQuery();
  void ModifySmsAccount();
  void ModifyEmailRecipient();
  void ModifyNetworkUserRecipient();
  void ModifySmsRecipient();
  // useSelection: the selected row (Rule Management), else the first row.
  void ModifyRule(SettingsGrid grid, bool useSelection);

  void MoveRuleUp(SettingsGrid grid);
  void MoveRuleDown(SettingsGrid grid);
  // TRUE when the selected row's rule cannot be read, or is enabled with a
  // query and at least one e-mail, network or SMS recipient; FALSE without a
  // selected row.
  bool IsRuleAlertConfigured(SettingsGrid grid);
  // Both refuse with kAlertNotConfigured when IsRuleAlertConfigured is FALSE.
  bool EnableRuleAlert(SettingsGrid grid);
  bool DisableRuleAlert(SettingsGrid grid);
  void EnableRule(SettingsGrid grid);
  void DisableRule(SettingsGrid grid);

  // Dialog 485; the registry is written only after OK.
  void EditModemSettings();

  // Registers the operations above under their hub names; the rule
  // commands of view 1 act on the overview's rule grid.
  void RegisterWith(CViewCommandHub& hub);

 private:
  bool OpenDialog(int dialogId, const DialogValues& values);
  void MoveRule(SettingsGrid grid, int offset);
  bool SwitchAlert(SettingsGrid grid, int status);
  void SwitchRule(SettingsGrid grid, int status);
  // Fills the grid from the store and selects the rule with this id again.
  void RefillAndSelect(SettingsGrid grid, const std::string& ruleId);

  ISettingsChangeFrame& frame_;
};

// The four modem values of the product key ("1PortSpeed", "2PortNumber",
// "3TimeOut", "4BaudRate"). Read: false, with the defaults "10", "1", "100",
// "115200", when the key or any value is missing. Write: the key is not
// created; false when it does not exist; a value that cannot be written is
// reported to `onError` ("Error: ...") and the others are still written.
bool ReadModemSettings(std::string& attempts, std::string& port, std::string& timeOut, std::string& baudRate);
bool WriteModemSettings(const std::string& attempts, const std::string& port, const std::string& timeOut,
                        const std::string& baudRate, const std::function<void(const std::string&)>& onError);

}  // namespace console
