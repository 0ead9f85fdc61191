#pragma once
// The Remove commands of the settings views: each takes the selected row of
// its grid, asks, refuses an item another setting still uses, deletes the
// item with everything that belongs to it, logs the change and tells the
// agents (update notice) and the central server (alert-change marker).
//
// A usage check that cannot run refuses the removal with the store's text,
// and a failed delete shows it; removals that write several statements
// (policy, user group, rule, file server) run in one store transaction, so a
// failure leaves the item as it was.
#include <string>

#include "settingsconsole/shell/SettingsChangeFrame.h"

class CSettingDBManagement;

namespace console {

class CViewCommandHub;

class CSettingsRemoval {
 public:
  explicit CSettingsRemoval(ISettingsChangeFrame& frame) : frame_(frame) {}

  void RemoveFileServer();
  void RemoveMonitoringTimeList();
  void RemoveFileNameList();
  void RemoveFileTypeList();
  void RemoveProcessList();
  void RemoveDriveList();
  void RemoveDirectoryList();
  void RemoveEventList();
  void RemovePolicy();
  void RemoveUserGroup();
  // The grid of the view the command came from (15, or the overview's of view 1).
  void RemoveRule(SettingsGrid grid);
  void RemoveQuery();
  void RemoveEmailAccount();
  void RemoveSmsAccount();
  void RemoveEmailRecipient();
  void RemoveNetworkUserRecipient();
  void RemoveNetworkHostRecipient();
  void RemoveSmsRecipient();
  void RemoveBackup();

  // Registers the operations above under their hub names.
  void RegisterWith(CViewCommandHub& hub);

 private:
  struct SimpleKind;
  void RemoveSimple(const SimpleKind& kind);
  void RemoveMemberList(int kindIndex);

  ISettingsChangeFrame& frame_;
};

// The six part lists of object list `name` (its name lower-cased followed by
// "EventList", "DirectoryList", "DriveList", "ProcessList", "FileNameList",
// "MonitoringTimeList") and its Settings_RuleList row; the parts' results
// are not looked at. An empty name deletes nothing.
void DeleteObjectList(CSettingDBManagement& store, const std::string& name);

}  // namespace console
