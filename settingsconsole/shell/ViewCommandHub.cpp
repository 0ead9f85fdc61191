/*
 * Routes a settings view's command, given as a view id and a command id, through a constant table
 * to a dialog, a registered operation, a back or forward step, a wizard start or an agent update.
 * OnViewCommand finds the entry, records the dispatch, runs the action and then sends the entry's
 * follow-up message. Operations are looked up by name in the hub's own map and dialogs by id in
 * the shared registry, both at the moment a command arrives, so they have to be registered before
 * their command is used. UnregisteredEntries checks the same table against both without running
 * anything.
 */
#include "settingsconsole/shell/ViewCommandHub.h"

#include <QString>
#include <QtGlobal>

#include <array>

#include "settingsconsole/shell/ConsoleCommands.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {
namespace {

using K = HubActionKind;
using F = HubFollowUp;

// Leaves operation null, and Op below leaves dialogId at 0, so code that reads an entry has to
// test kind before it uses either field. The omitted last field, updateOrigin, takes its default
// of 0.
constexpr HubEntry Dlg(int view, int command, int dialogId, F followUp = F::None) {
  return {view, command, K::OpenDialog, dialogId, nullptr, followUp};
}
constexpr HubEntry Op(int view, int command, const char* operation, F followUp = F::None) {
  return {view, command, K::Operation, 0, operation, followUp};
}
// Takes the direction from the command id: 1359 gives Back and any other id gives Forward, so pass
// just the two navigation ids.
constexpr HubEntry Nav(int view, int command) {
  return {view, command, command == kCommandBack ? K::Back : K::Forward, 0, nullptr, F::None};
}
// Expands to two entries without a trailing comma; the line that uses it in the table supplies
// that comma.
#define BACK_FORWARD(v) Nav(v, kCommandBack), Nav(v, kCommandForward)

// The rule commands of view 1 (overview grid) and view 15 (Rule Management grid)
// call the same operations; the operation learns the grid from the view id.
#define RULE_GRID_COMMANDS(v)                                                            \
  Op(v, 264, "EnableRuleAlert"), Op(v, 265, "DisableRule"), Op(v, 266, "MoveRuleUp"),    \
      Op(v, 269, "MoveRuleDown"), Op(v, 318, "EnableRule"), Op(v, 319, "DisableRuleAlert"), \
      Op(v, 569, "RemoveRule")

// Command ids are unique within a view but not across views: 319 is DisableRuleAlert in views 1
// and 15 but RefreshAllFileServers in view 16, and 576 runs an operation in view 1 but opens a
// dialog in view 15. Add new entries under their own view and keep each pair unique, because the
// lookup stops at the first match. The array size follows from the list.
constexpr auto kTable = std::to_array<HubEntry>({
    // 1 Configure Database
    {1, 135, K::StartDbWizard, 0, nullptr, F::None},
    Op(1, 325, "AdvancedSettings", F::RefreshFileServerView),
    RULE_GRID_COMMANDS(1),
    Op(1, 576, "RunAddRuleWizardForCurrentServer", F::RefreshFileServerView),
    Op(1, 577, "ModifyRule", F::RefreshFileServerView),
    Op(1, 1101, "RefreshFileServerStatus"),
    Op(1, 1102, "InstallAgentOnSelected"),
    Op(1, 1103, "UninstallAgentOnSelected"),
    Op(1, 1104, "StartAuditingOnSelected"),
    Op(1, 1105, "StopAuditingOnSelected"),
    Op(1, 1106, "ShowFileServerProperties"),
    {1, 1107, K::UpdateAgent, 0, nullptr, F::RefreshFileServerView, 2},
    BACK_FORWARD(1),
    BACK_FORWARD(2),
    // 3 File Server List
    Dlg(3, 175, dialog::kFileServerList),
    Op(3, 177, "RemoveFileServer"),
    BACK_FORWARD(3),
    // 4 Monitoring Time List
    {4, 182, K::StartMonitoringTimeWizard, 0, nullptr, F::None},
    Op(4, 183, "ModifyMonitoringTimeList"),
    Op(4, 184, "RemoveMonitoringTimeList"),
    BACK_FORWARD(4),
    // 5-10 member lists
    Dlg(5, 163, dialog::kFileNameList),
    Op(5, 164, "ModifyFileNameList"),
    Op(5, 165, "RemoveFileNameList"),
    BACK_FORWARD(5),
    Dlg(6, 169, dialog::kFileTypeList),
    Op(6, 170, "ModifyFileTypeList"),
    Op(6, 171, "RemoveFileTypeList"),
    BACK_FORWARD(6),
    Dlg(7, 188, dialog::kProcessList),
    Op(7, 189, "ModifyProcessList"),
    Op(7, 190, "RemoveProcessList"),
    BACK_FORWARD(7),
    Dlg(8, 147, dialog::kDriveList),
    Op(8, 148, "ModifyDriveList"),
    Op(8, 149, "RemoveDriveList"),
    BACK_FORWARD(8),
    Dlg(9, 141, dialog::kDirectoryList),
    Op(9, 142, "ModifyDirectoryList"),
    Op(9, 143, "RemoveDirectoryList"),
    BACK_FORWARD(9),
    Dlg(10, 153, dialog::kEventList),
    Op(10, 154, "ModifyEventList"),
    Op(10, 159, "RemoveEventList"),
    BACK_FORWARD(10),
    // 11 Policy Management
    Dlg(11, 204, dialog::kPolicy),
    Op(11, 205, "ModifyPolicy"),
    Op(11, 206, "RemovePolicy"),
    BACK_FORWARD(11),
    BACK_FORWARD(12),
    // 13 User
    Dlg(13, 240, dialog::kAddUser),
    Op(13, 241, "ModifyUser"),
    Dlg(13, 247, dialog::kSearchUser),
    BACK_FORWARD(13),
    // 14 User Group
    Dlg(14, 231, dialog::kUserGroup),
    Op(14, 232, "ModifyUserGroup"),
    Op(14, 233, "RemoveUserGroup"),
    BACK_FORWARD(14),
    // 15 Rule Management
    Dlg(15, 576, dialog::kRule),
    RULE_GRID_COMMANDS(15),
    Op(15, 577, "ModifyRule"),
    BACK_FORWARD(15),
    // 16 Agent Configuration (needs file servers; no back/forward)
    Op(16, 118, "InstallAgentOnAll"),
    Op(16, 119, "UninstallAgentOnAll"),
    Op(16, 120, "StartAuditingOnAll"),
    Op(16, 121, "StopAuditingOnAll"),
    Dlg(16, 122, dialog::kServiceLogOn),
    Op(16, 319, "RefreshAllFileServers"),
    Op(16, 322, "ShowAgentPortSettings"),
    {16, 327, K::UpdateAgent, 0, nullptr, F::None, 0},
    Dlg(16, 1464, dialog::kAuditAlert),
    Op(16, 32787, "InstallAgentOnSelected"),
    Op(16, 32788, "UninstallAgentOnSelected"),
    Op(16, 32789, "StartAuditingOnSelected"),
    Op(16, 32790, "StopAuditingOnSelected"),
    Op(16, 32791, "ShowFileServerProperties"),
    Op(16, 32792, "RefreshFileServerStatus"),
    Op(16, 32846, "ShowAgentProperties"),
    // 17 Query Management
    Dlg(17, 570, dialog::kQuery),
    Op(17, 571, "ModifyQuery"),
    Op(17, 572, "RemoveQuery"),
    BACK_FORWARD(17),
    // 20 Backup Settings
    Dlg(20, 130, dialog::kCreateBackup),
    Dlg(20, 131, dialog::kRestoreBackup),
    Op(20, 132, "RemoveBackup"),
    BACK_FORWARD(20),
    // 51 e-mail accounts, 52 back/forward only, 53 SMS accounts (tabs of view 18)
    Dlg(51, 194, dialog::kEmailAccount),
    Op(51, 196, "RemoveEmailAccount"),
    Dlg(51, 197, dialog::kEmailImport),
    BACK_FORWARD(51),
    BACK_FORWARD(52),
    Dlg(53, 200, dialog::kSmsAccount),
    Op(53, 201, "ModifySmsAccount"),
    Op(53, 202, "RemoveSmsAccount"),
    BACK_FORWARD(53),
    // 54-56 recipients (tabs of view 19)
    Dlg(54, 102, dialog::kEmailRecipient),
    Op(54, 103, "ModifyEmailRecipient"),
    Op(54, 104, "RemoveEmailRecipient"),
    Dlg(54, 320, dialog::kEmailAccount),
    BACK_FORWARD(54),
    Dlg(55, 106, dialog::kNetworkUserRecipient),
    Op(55, 107, "ModifyNetworkUserRecipient"),
    Op(55, 108, "RemoveNetworkUserRecipient"),
    Dlg(55, 110, dialog::kNetworkHostRecipient),
    Op(55, 112, "RemoveNetworkHostRecipient"),
    BACK_FORWARD(55),
    Dlg(56, 114, dialog::kSmsRecipient),
    Op(56, 115, "ModifySmsRecipient"),
    Op(56, 116, "RemoveSmsRecipient"),
    Op(56, 321, "EditModemSettings"),
    BACK_FORWARD(56),
});

#undef BACK_FORWARD
#undef RULE_GRID_COMMANDS

}  // namespace

// The span points at static storage, so callers may keep it.
std::span<const HubEntry> HubTable() { return kTable; }

// Scans linearly and returns a pointer into the static table, which stays valid while the chosen
// action runs. An unknown pair gives null.
const HubEntry* FindViewCommand(int viewId, int commandId) {
  for (const HubEntry& entry : kTable) {
    if (entry.viewId == viewId && entry.commandId == commandId) return &entry;
  }
  return nullptr;
}

// Keeps references to both arguments, so the frame and the dialog registry must outlive the hub.
CViewCommandHub::CViewCommandHub(IHubFrame& frame, DialogRegistry& dialogs) : frame_(frame), dialogs_(dialogs) {}

// A second call with the same name replaces the earlier operation. Passing an empty function makes
// the name count as unregistered again.
void CViewCommandHub::SetOperation(const std::string& name, Operation op) { operations_[name] = std::move(op); }

bool CViewCommandHub::HasOperation(const std::string& name) const {
  // The name may be present with an empty function, which would throw when called, so both
  // conditions are tested.
  auto it = operations_.find(name);
  return it != operations_.end() && it->second;
}

// The file server check comes before the test for a missing entry. In view 16 without servers,
// even an unlisted command therefore shows the message and is recorded as handled, with no
// warning.
int CViewCommandHub::OnViewCommand(int viewId, int commandId) {
  const HubEntry* entry = FindViewCommand(viewId, commandId);
  if (CommandNeedsFileServers(viewId)) {
    // View 16 looks at HostsList before any of its commands, listed or not.
    StringArray names, domains;
    CSettingDBManagement* store = frame_.Store();
    // A missing store, a failed read and an empty list all lead to the same message. The null test
    // must stay first because the read dereferences the store.
    if (store == nullptr || !ConfiguredFileServers(*store, names, domains) || names.empty()) {
      frame_.ShowMessage("Please add file server(s).", "", MessageIcon::Information);
      Record(viewId, commandId, true, "needs file servers");
      return 1;
    }
  }
  if (entry == nullptr) {
    Record(viewId, commandId, false, "no entry in the table");
    return 1;
  }

  // Each case records its dispatch before it acts, so a command that arrives while a modal dialog
  // or an operation is still running is listed after the one that led to it. Cases leave with
  // break, not return, so that the follow-up below is reached.
  switch (entry->kind) {
    case HubActionKind::Back:
      Record(viewId, commandId, true, "back");
      frame_.GoBack();
      break;
    case HubActionKind::Forward:
      Record(viewId, commandId, true, "forward");
      frame_.GoForward();
      break;
    case HubActionKind::OpenDialog: {
      const DialogFactory* factory = dialogs_.Find(entry->dialogId);
      const bool registered = factory != nullptr && *factory;
      Record(viewId, commandId, registered,
             "dialog " + std::to_string(entry->dialogId) + (registered ? "" : " not registered"));
      // The dialog's result is dropped here. OpenDialog looks the factory up again and returns 0
      // by itself if there is none.
      OpenDialog(viewId, commandId, entry->dialogId);
      break;
    }
    case HubActionKind::Operation: {
      auto it = operations_.find(entry->operation);
      const bool registered = it != operations_.end() && it->second;
      Record(viewId, commandId, registered, std::string(entry->operation) + (registered ? "" : " not registered"));
      // The stored function is called in place, so an operation must not replace itself through
      // SetOperation while it runs. It gets the view id because views can share an operation, such
      // as RemoveRule for 1 and 15.
      if (registered) it->second(viewId, commandId);
      break;
    }
    case HubActionKind::StartDbWizard:
      Record(viewId, commandId, true, "database wizard");
      // A starter that was set takes the place of the built-in start and its outcome message.
      if (startDbWizard_) {
        startDbWizard_();
      } else {
        ShowOutcome(StartDbConfigWizard(frame_.CurrentFileServer()));
      }
      break;
    case HubActionKind::StartMonitoringTimeWizard:
      Record(viewId, commandId, true, "monitoring-time wizard");
      if (startMonitoringTimeWizard_) {
        startMonitoringTimeWizard_();
      } else if (CSettingDBManagement* store = frame_.Store()) {
        ShowOutcome(StartMonitoringTimeWizard(*store));
      }
      break;
    case HubActionKind::UpdateAgent:
      Record(viewId, commandId, true, "update agent");
      // The origin comes from the table: 2 for view 1, command 1107, and 0 for view 16, command
      // 327.
      frame_.SendToFrame(msg::kUpdateAgent, 0, entry->updateOrigin);
      break;
  }
  // Sent after the action has returned, so for a modal operation the view refreshes once the
  // window is closed. With view 1, command 1107, the update message goes to the frame first and
  // the refresh follows.
  if (entry->followUp == HubFollowUp::RefreshFileServerView) {
    frame_.SendToSettingsHandler(msg::kRefreshFileServerView, 0, 0);
  }
  return 1;
}

// The text is logged before it is moved into the list. The list grows with every command until
// ClearDispatches is called.
void CViewCommandHub::Record(int viewId, int commandId, bool handled, std::string what) {
  if (!handled) {
    qWarning("View command hub: view %d, command %d: %s", viewId, commandId, what.c_str());
  }
  dispatches_.push_back({viewId, commandId, handled, std::move(what)});
}

std::vector<HubEntry> CViewCommandHub::UnregisteredEntries() const {
  std::vector<HubEntry> missing;
  for (const HubEntry& entry : kTable) {
    // Navigation, wizard and update entries need no registration, so they are not reported.
    if (entry.kind == HubActionKind::Operation && !HasOperation(entry.operation)) missing.push_back(entry);
    if (entry.kind == HubActionKind::OpenDialog) {
      const DialogFactory* factory = dialogs_.Find(entry.dialogId);
      if (factory == nullptr || !*factory) missing.push_back(entry);
    }
  }
  return missing;
}

void CViewCommandHub::ShowOutcome(const StartOutcome& outcome) {
  // An empty message means there is nothing to tell, and no box appears.
  if (!outcome.message.empty()) frame_.ShowMessage(outcome.message, outcome.caption, MessageIcon::Information);
}

// Presets are set between creating the dialog and running it, as RunModal returns after the user
// has finished. Dialogs without a branch below open with no values passed in.
int CViewCommandHub::OpenDialog(int viewId, int commandId, int dialogId) {
  const DialogFactory* factory = dialogs_.Find(dialogId);
  if (factory == nullptr || !*factory) return 0;
  std::unique_ptr<ISettingsDialog> dialog = (*factory)();
  // A registered factory may still return null, which gives the same 0 as no factory.
  if (!dialog) return 0;
  dialog->SetModifyFlag(0);

  if (dialogId == dialog::kRestoreBackup) {
    StringArray row;
    BackupDialogValues values;
    // Without a selected row the path stays empty, and the dialog still receives the values.
    if (frame_.SelectedRowTexts(viewId, row)) values.path = BackupFileOfRow(row);
    dialog->SetValues(values);
  } else if (dialogId == dialog::kFileNameList || dialogId == dialog::kFileTypeList ||
             dialogId == dialog::kProcessList || dialogId == dialog::kDriveList ||
             dialogId == dialog::kDirectoryList || dialogId == dialog::kEventList) {
    // The editor's add takes the name the policy editor or the wizard set;
    // without one (the list view's Add) the administrator types it.
    ListDialogValues values;
    // Lowercasing goes through QString so that letters outside ASCII in the UTF-8 name are
    // converted too.
    values.name = QString::fromStdString(frame_.TakeCurrentListName()).toLower().toStdString();
    values.nameTyped = values.name.empty();
    dialog->SetValues(values);
  } else if (dialogId == dialog::kEmailAccount && (commandId == 194 || commandId == 320)) {
    // A failed read or no stored server opens the dialog empty.
    EmailAccountDialogValues account;
    CSettingDBManagement* store = frame_.Store();
    // The conditions run in order: the store must exist before it is read, and the host is judged
    // after a successful read has filled the account.
    if (store != nullptr &&
        store->GetEmailServerSettings(account.host, account.port, account.sslFlag, account.user, account.password,
                                      account.senderAddress, account.displayName) &&
        !account.host.empty()) {
      dialog->SetValues(account);
    }
  }
  return dialog->RunModal();
}

// For a row of "nightly" and "/var/backups" the result is "/var/backups/nightly.zyr"; a path of
// "/var/backups/" gives the same. An empty path becomes "/", so the file would be "/nightly.zyr".
std::string BackupFileOfRow(const StringArray& rowTexts) {
  if (rowTexts.size() < 2) return {};
  std::string file = rowTexts[1];
  // The empty test must come first, since back() on an empty string is undefined.
  if (file.empty() || file.back() != '/') file += '/';
  return file + rowTexts[0] + ".zyr";
}

}  // namespace console
