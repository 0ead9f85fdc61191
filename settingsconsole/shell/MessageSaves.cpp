/*
 * Stores the e-mail server account, the SMS account and the alert recipients from their dialogs.
 * The handlers of named entries share one path: take the dialog's values, lower-case the name,
 * refuse a clash when adding, write, then tell the frame what changed. The recipients run it
 * through SaveRecipient, and a RecipientKind supplies what differs between them. A handler returns
 * 0 when the dialog has no fitting values or the name is taken, and 1 after a save or a reported
 * store error.
 */
#include "settingsconsole/shell/MessageSaves.h"


#include "settingsstore/SettingDBManagement.h"

namespace console {

// No name is tested for a clash and the modify flag is not read, because each save replaces the
// same row.
int SaveEmailServerAccount(ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto account = ValuesAs<EmailAccountDialogValues>(dialog.GetValues());
  if (!account) return 0;
  const std::string host = LowerName(account->host);
  // The store replaces the one account row in a transaction: a failed insert
  // keeps the old account.
  if (!frame.Store().SaveEmailServerSettings(host, account->port, account->sslFlag, account->user,
                                             account->password, account->senderAddress, account->displayName)) {
    ShowStoreError(frame, &dialog);
    return 1;
  }
  // The log entry carries the host only, not the user or the password.
  frame.LogActivity("Email server settings updated", host);
  frame.AlertSettingsChanged();
  return 1;
}

int SaveSmsAccount(ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto account = ValuesAs<NamedEntryDialogValues>(dialog.GetValues());
  if (!account) return 0;
  const std::string name = LowerName(account->name);
  CSettingDBManagement& store = frame.Store();
  const bool modify = dialog.ModifyFlag() != 0;
  // The test is for adding only: a modified account would find its own row under an unchanged name
  // and be refused.
  if (!modify && store.IsRecordExist("Settings_SMSAccount", "Account_Name", name)) {
    frame.ShowMessage(&dialog, kAccountExists, "Add SMS Account", MessageIcon::Information);
    return 0;
  }
  if (!store.SaveSmsAccount(name, account->description, account->value)) {
    ShowStoreError(frame, &dialog);
    return 1;
  }
  // Cleared only after a successful write, so the dialog still counts as modifying after a store
  // error.
  if (modify) dialog.SetModifyFlag(0);
  frame.ShowAgentUpdateNotice();
  return 1;
}

namespace {

// What differs between the recipient kinds, held as data. The two action texts must be set or null
// together, because SaveRecipient tests only addedAction before it uses either.
struct RecipientKind {
  const char* table;
  const char* nameColumn;
  const char* clashCaption;
  const char* addedAction;  // null: neither logged nor refilled
  const char* modifiedAction;
  SaveGrid grid;
  bool (*save)(CSettingDBManagement&, const std::string& name, const NamedEntryDialogValues&);
};

// Nothing is logged, refreshed or signalled unless the write succeeded, so each early return
// leaves the frame's views as they were.
int SaveRecipient(const RecipientKind& kind, ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto recipient = ValuesAs<NamedEntryDialogValues>(dialog.GetValues());
  if (!recipient) return 0;
  const std::string name = LowerName(recipient->name);
  CSettingDBManagement& store = frame.Store();
  const bool modify = dialog.ModifyFlag() != 0;
  if (!modify && store.IsRecordExist(kind.table, kind.nameColumn, name)) {
    frame.ShowMessage(&dialog, kAccountExists, kind.clashCaption, MessageIcon::Information);
    return 0;
  }
  if (!kind.save(store, name, *recipient)) {
    ShowStoreError(frame, &dialog);
    return 1;
  }
  if (kind.addedAction != nullptr) frame.LogActivity(modify ? kind.modifiedAction : kind.addedAction, name);
  if (modify) dialog.SetModifyFlag(0);
  if (kind.addedAction != nullptr) frame.RefreshGrid(kind.grid);
  frame.ShowAgentUpdateNotice();
  frame.AlertSettingsChanged();
  return 1;
}

const RecipientKind kEmailRecipients{
    "Settings_EmailRecipients", "Recipients_Name", "Add Recipient Email Account", "Email recipient added",
    "Email recipient modified", SaveGrid::EmailRecipients,
    [](CSettingDBManagement& s, const std::string& name, const NamedEntryDialogValues& v) {
      return s.SaveEmailRecipient(name, v.description, v.value);
    }};
// With null actions a save leaves no log entry and refills no grid, so the grid given here goes
// unused; the agent notice and the alert signal still follow.
const RecipientKind kNetworkHosts{
    "Settings_NetworkHostRecipients", "Recipients_Name", "Add Recipient Network Account", nullptr, nullptr,
    SaveGrid::NetworkRecipients, [](CSettingDBManagement& s, const std::string& name, const NamedEntryDialogValues& v) {
      return s.SaveNetworkHostRecipient(name, v.description, v.value);
    }};
const RecipientKind kNetworkUsers{
    "Settings_NetworkUserRecipients", "Recipients_Name", "Add Recipient Network Account", "Network recipient added",
    "Network recipient modified", SaveGrid::NetworkRecipients,
    [](CSettingDBManagement& s, const std::string& name, const NamedEntryDialogValues& v) {
      // A dialog that gives no account type still yields a typed row.
      return s.SaveNetworkUserRecipient(name, v.description, v.value,
                                        v.accountType.empty() ? std::string("User Account") : v.accountType);
    }};
const RecipientKind kSmsRecipients{
    "Settings_SMSRecipients", "Account_Name", "Add Recipient SMS Account", "SMS recipient added",
    "SMS recipient modified", SaveGrid::SmsRecipients,
    [](CSettingDBManagement& s, const std::string& name, const NamedEntryDialogValues& v) {
      return s.SaveSmsRecipient(name, v.description, v.value);
    }};

}  // namespace

int SaveEmailRecipient(ISaveFrame& frame, ISettingsDialog& dialog) {
  return SaveRecipient(kEmailRecipients, frame, dialog);
}
int SaveNetworkHostRecipient(ISaveFrame& frame, ISettingsDialog& dialog) {
  return SaveRecipient(kNetworkHosts, frame, dialog);
}
int SaveNetworkUserRecipient(ISaveFrame& frame, ISettingsDialog& dialog) {
  return SaveRecipient(kNetworkUsers, frame, dialog);
}
int SaveSmsRecipient(ISaveFrame& frame, ISettingsDialog& dialog) { return SaveRecipient(kSmsRecipients, frame, dialog); }

}  // namespace console
