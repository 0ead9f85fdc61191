#pragma once
// Registries the later parts of the console plug into, without widgets:
// views by view id and the add/modify dialogs by resource id. A dialog is
// reached through ISettingsDialog and hands its getter/setter values over as
// the plain records below, so the hub and the save code never see a widget
// and tests drive them with fixture dialogs.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "settingsstore/SettingsRecords.h"

class CSettingDBManagement;

namespace console {

// Ids by registration order, each id once; the last registration wins.
template <class Factory>
class IdRegistry {
 public:
  void Register(int id, Factory factory) { entries_[id] = std::move(factory); }
  void Unregister(int id) { entries_.erase(id); }
  const Factory* Find(int id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
  }
  bool Contains(int id) const { return entries_.count(id) != 0; }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const auto& [id, f] : entries_) ids.push_back(id);
    return ids;
  }

 private:
  std::map<int, Factory> entries_;
};

// Views: the container adds one tab per registered view id, in id order; an
// unregistered (or failing) view leaves its tab out. ViewTabs gives the
// tab index of each view id that has one (-1 for none).
struct ViewTabs {
  std::vector<int> viewIds;  // tab order
  int TabOf(int viewId) const;
};
ViewTabs PlanViewTabs(const std::vector<int>& registeredViewIds);

// ------------------------------------------------------- dialog values
// The records the dialogs' Get.../Set... calls carry.

// File name 319, file type 323, process 327, drive 332, directory 337 (items)
// and event 343 (items = file events, secondItems = folder events).
struct ListDialogValues {
  std::string name;
  std::string description;
  StringArray items;
  StringArray secondItems;
  // Add from a list view: the administrator typed the name, so an existing
  // list of that name is refused rather than replaced.
  bool nameTyped = false;
};
// User group 366.
struct UserGroupDialogValues {
  std::string name;
  std::string description;
  std::string policy;
  StringArray users, domains, userTypes;
};
// Add user 359, edit user 363.
struct UsersDialogValues {
  StringArray users, domains, groups, policies, types;
};
// Policy 356.
struct PolicyDialogValues {
  ST_POLICY_INFO policy;
  // The editor's own lists, stored by the save after its name checks and in
  // the policy's transaction (renames to the policy's names, the object
  // list). False stops the save: with `refusal` set nothing is stored and
  // the dialog stays open; without it the store's error text tells why.
  std::function<bool(CSettingDBManagement& store, std::string& refusal)> storeLists;
};
// Rule 367 (SetModifyRule: the record and its rule id).
struct RuleDialogValues {
  ST_RULE_INFO rule;
  std::string ruleId;
};
// Alert query 344.
struct QueryDialogValues {
  std::string name, subject, description, value;
};
// E-mail server account 347.
struct EmailAccountDialogValues {
  std::string host, port;
  int sslFlag = 0;
  std::string user, password, senderAddress, displayName;
};
// SMS account 351, e-mail recipient 352, network user 353 (accountType
// "User Account"), SMS recipient 355: value is the mobile, address or account.
struct NamedEntryDialogValues {
  std::string name, description, value, accountType;
};
// Modem settings 485.
struct ModemDialogValues {
  std::string attempts, comPort, timeout, baudRate;
};
// Monitoring time 318.
struct MonitoringTimeDialogValues {
  ST_MONITORING_TIME_INFO info;
};
// Restore backup 378: the file shown in its path field; create backup 377:
// folder and name.
struct BackupDialogValues {
  std::string path;
  std::string folder;
  std::string name;
};
// File server properties 442.
struct HostPropertyDialogValues {
  std::string server, domain, agentStatus, auditStatus, user, password;
  int connectionType = 0;
};
// Advanced settings (CTovikDlgAdvanceSettings).
struct AdvancedSettingsDialogValues {
  std::string duplicateEntry;
  int renameDelete = 0;
};

using DialogValues =
    std::variant<std::monostate, ListDialogValues, UserGroupDialogValues, UsersDialogValues, PolicyDialogValues,
                 RuleDialogValues, QueryDialogValues, EmailAccountDialogValues, NamedEntryDialogValues,
                 ModemDialogValues, MonitoringTimeDialogValues, BackupDialogValues, HostPropertyDialogValues,
                 AdvancedSettingsDialogValues>;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// One add/modify dialog as the hub and the save code see it.
class ISettingsDialog {
 public:
  virtual ~ISettingsDialog() = default;

  // Presets the dialog (modify mode, or a preset such as the restore path)
  // before RunModal.
  virtual void SetValues(const DialogValues& values) = 0;
  // What the dialog holds (its Get... calls), read by the save hub.
  virtual DialogValues GetValues() const = 0;

  // The modify flag: 1 before the dialog is shown for an existing item.
  virtual void SetModifyFlag(int flag) = 0;
  virtual int ModifyFlag() const = 0;

  // Shows the dialog modally; kIdOk or kIdCancel (or the dialog's own result).
  virtual int RunModal() = 0;
};

using DialogFactory = std::function<std::unique_ptr<ISettingsDialog>()>;
using DialogRegistry = IdRegistry<DialogFactory>;

// Resource ids of the dialogs the hub opens.
namespace dialog {
inline constexpr int kFileServerList = 310;
inline constexpr int kMonitoringTime = 318;
inline constexpr int kFileNameList = 319;
inline constexpr int kFileTypeList = 323;
inline constexpr int kProcessList = 327;
inline constexpr int kDriveList = 332;
inline constexpr int kDirectoryList = 337;
inline constexpr int kEventList = 343;
inline constexpr int kQuery = 344;
inline constexpr int kEmailAccount = 347;
inline constexpr int kEmailImport = 350;
inline constexpr int kSmsAccount = 351;
inline constexpr int kEmailRecipient = 352;
inline constexpr int kNetworkUserRecipient = 353;
inline constexpr int kNetworkHostRecipient = 354;
inline constexpr int kSmsRecipient = 355;
inline constexpr int kPolicy = 356;
inline constexpr int kAddUser = 359;
inline constexpr int kEditUser = 363;
inline constexpr int kSearchUser = 364;
inline constexpr int kUserGroup = 366;
inline constexpr int kRule = 367;
inline constexpr int kCreateBackup = 377;
inline constexpr int kRestoreBackup = 378;
inline constexpr int kHostProperties = 442;
inline constexpr int kModemSettings = 485;
inline constexpr int kAuditAlert = 551;
inline constexpr int kAgentHostInfo = 600;
inline constexpr int kServiceLogOn = 606;
// No resource id of its own in the tables; registered under this number.
inline constexpr int kAdvancedSettings = 9325;
}  // namespace dialog

}  // namespace console
