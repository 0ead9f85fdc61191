/*
 * Carries out the Modify commands and the rule grid buttons against the frame, the store and the
 * registered dialogs. A Modify command takes a key from the selected row, or a list name from the
 * console state, reads the item with it, fills a dialog value struct and hands that to OpenDialog;
 * a missing selection or an item that cannot be read ends the command before a dialog exists. The
 * rule buttons run their store call inside CommitRuleChange and, when it fails, show the store's
 * text before they refill the grid. RegisterWith binds the operations to hub names and picks the
 * rule grid from the view id.
 */
#include "settingsconsole/shell/SettingsModification.h"

#include <QString>

#include <array>
#include <cstdlib>
#include <memory>

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "settingsconsole/shell/RuleChangeCommit.h"
#include "settingsconsole/shell/ConsoleState.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/ViewCommandHub.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {
namespace {

using Store = CSettingDBManagement;

// Caption of the store errors in the user and user group commands; the other commands show theirs
// under a caption of their own.
constexpr const char* kConsoleTitle = "VarnelAuditor for File Server - Settings Console";
constexpr const char* kRuleCaption = "Rule Management";

// The store's text for its last failure; some failures leave it empty.
std::string StoreError(CSettingDBManagement& store) {
  std::string text = store.GetErrorText();
  // The fallback keeps the error box from coming up blank. Callers fetch this text before they
  // touch the store again, since it describes the last failure only.
  return text.empty() ? CSettingDBManagement::kReadErrorText : text;
}

// A missing cell reads as empty, so short rows need no check at the call sites. It also serves
// parallel arrays: with three names and two descriptions, the third description is "".
std::string Cell(const StringArray& row, std::size_t index) { return index < row.size() ? row[index] : std::string(); }

// The comparison goes through QString because the strings are UTF-8: letters outside ASCII fold
// too, so "Ärzte" equals "ärzte", which a bytewise comparison would miss.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// What differs between the six kinds of member list, so that ModifyMemberList needs one body. The
// member pointers are applied to the frame's store; a null `items` sends the caller to
// GetEventListItems, which fills two arrays and so does not fit the pointer's signature.
struct MemberListAccess {
  int dialogId;
  const char* errorCaption;
  bool (Store::*lists)(StringArray&, StringArray&);
  bool (Store::*items)(const std::string&, StringArray&);  // null for events
};

// A new kind needs its own case here: a value without one falls out of the switch and is handled
// as an event list.
MemberListAccess AccessOf(MemberListKind kind) {
  switch (kind) {
    case MemberListKind::FileName:
      return {dialog::kFileNameList, "Modify File Name List", &Store::GetFileNameLists, &Store::GetFileNameListItems};
    case MemberListKind::FileType:
      return {dialog::kFileTypeList, "Modify File Type List", &Store::GetFileTypeLists, &Store::GetFileTypeListItems};
    case MemberListKind::Process:
      return {dialog::kProcessList, "Modify Process List", &Store::GetProcessLists, &Store::GetProcessListItems};
    case MemberListKind::Drive:
      return {dialog::kDriveList, "Modify Drive List", &Store::GetDriveLists, &Store::GetDriveListItems};
    case MemberListKind::Directory:
      return {dialog::kDirectoryList, "Modify Directory List", &Store::GetDirectoryLists,
              &Store::GetDirectoryListItems};
    case MemberListKind::Event:
      // Events share the return after the switch, which also gives the function a result for a
      // value outside the enumeration.
      break;
  }
  return {dialog::kEventList, "Modify Event List", &Store::GetEventLists, nullptr};
}

// The order is the contract: reading and writing pair these names by index with attempts, port,
// time-out and baud rate. Reordering one side alone would store values under the wrong names.
constexpr std::array<const char*, 4> kModemValues = {"1PortSpeed", "2PortNumber", "3TimeOut", "4BaudRate"};

}  // namespace

// ------------------------------------------------------------ modem settings

bool ReadModemSettings(std::string& attempts, std::string& port, std::string& timeOut, std::string& baudRate) {
  // Results are collected in `read` first and copied out at the end, so the caller gets either
  // four stored values or four defaults, never a mixture.
  std::array<std::string*, 4> out = {&attempts, &port, &timeOut, &baudRate};
  std::array<std::string, 4> read;
  bool ok = true;
  // Stops at the first value that fails. If "3TimeOut" is missing, "4BaudRate" is not read, and
  // the two values already found are replaced by their defaults as well.
  for (std::size_t i = 0; i < kModemValues.size() && ok; ++i) {
    // A value longer than the 260-byte buffer counts as unreadable.
    ok = platform::registry::ReadString(platform::registry::kProductKey, kModemValues[i], read[i]) &&
         read[i].size() <= 129;
  }
  if (!ok) read = {"10", "1", "100", "115200"};
  // Runs after a failure too: the outputs are filled whatever the return value is, so a caller may
  // ignore it.
  for (std::size_t i = 0; i < out.size(); ++i) *out[i] = read[i];
  return ok;
}

bool WriteModemSettings(const std::string& attempts, const std::string& port, const std::string& timeOut,
                        const std::string& baudRate, const std::function<void(const std::string&)>& onError) {
  // Checked up front, so that without the key nothing is attempted and `onError` is not called.
  // This is the only way to get false; a value that fails to be written still leads to true.
  if (!platform::registry::KeyExists(platform::registry::kProductKey)) return false;
  const std::array<const std::string*, 4> values = {&attempts, &port, &timeOut, &baudRate};
  for (std::size_t i = 0; i < kModemValues.size(); ++i) {
    const platform::Result written =
        platform::registry::WriteString(platform::registry::kProductKey, kModemValues[i], *values[i]);
    if (!written.ok() && onError) {
      const std::string& error = written.error();
      // rfind with position 0 tests for the prefix only: "Error: 5" is passed on unchanged, "disk
      // full" becomes "Error: disk full".
      onError(error.rfind("Error: ", 0) == 0 ? error : "Error: " + error);
    }
  }
  return true;
}

// Does not go through OpenDialog, because it needs the button that closed the dialog and the
// values entered, and saves them itself.
void CSettingsModification::EditModemSettings() {
  ModemDialogValues values;
  // The result is ignored on purpose: without stored values the dialog opens with the defaults.
  ReadModemSettings(values.attempts, values.comPort, values.timeout, values.baudRate);
  const DialogFactory* factory = frame_.Dialogs().Find(dialog::kModemSettings);
  // Find may give no entry or an empty factory; either way the command ends without a message.
  if (factory == nullptr || !*factory) return;
  std::unique_ptr<ISettingsDialog> dialog = (*factory)();
  if (!dialog) return;
  dialog->SetValues(values);
  if (dialog->RunModal() != kIdOk) return;
  const DialogValues taken = dialog->GetValues();
  // The dialog returns the general value variant; another alternative than the modem values gives
  // null here, and nothing is written.
  const auto* chosen = std::get_if<ModemDialogValues>(&taken);
  if (chosen == nullptr) return;
  const bool written = WriteModemSettings(chosen->attempts, chosen->comPort, chosen->timeout, chosen->baudRate,
                                          [this](const std::string& error) {
                                            frame_.ShowMessage(error, "Modem Settings", MessageIcon::Error);
                                          });
  // Reached with false only when the product key does not exist. Failures of single values have
  // already been shown through the callback, one box each.
  if (!written) frame_.ShowMessage("Changes not saved", "Modem Settings", MessageIcon::Information);
}

// ----------------------------------------------------------- modify dialogs

bool CSettingsModification::OpenDialog(int dialogId, const DialogValues& values) {
  // True means that the dialog was shown, not that the user pressed OK: the result of RunModal is
  // dropped. The dialog lives only for this call, and `values` must be complete before it, as
  // nothing is added once the dialog runs.
  const DialogFactory* factory = frame_.Dialogs().Find(dialogId);
  if (factory == nullptr || !*factory) return false;
  std::unique_ptr<ISettingsDialog> dialog = (*factory)();
  if (!dialog) return false;
  // Flag and values are set before RunModal, which blocks until the dialog closes; set later they
  // would come too late for the user to see.
  dialog->SetModifyFlag(1);
  dialog->SetValues(values);
  dialog->RunModal();
  return true;
}

void CSettingsModification::ModifyMonitoringTimeList() {
  constexpr const char* kCaption = "Modify Monitoring Time List";
  StringArray row;
  if (!SelectedGridRow(frame_, SettingsGrid::MonitoringTimes, row)) {
    frame_.ShowMessage("Please select a list to modify.", kCaption, MessageIcon::Information);
    return;
  }
  Store& store = frame_.Store();
  ST_MONITORING_TIME_ROWS rows;
  if (!store.GetMonitoringTimeList(Cell(row, 0), rows)) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
    return;
  }
  MonitoringTimeDialogValues values;
  // The store answers by column for the one list asked for, so cell 0 of column k is its value k.
  // An empty column leaves an empty value. `info.values` must have room for as many entries as
  // there are columns.
  for (std::size_t k = 0; k < rows.columns.size(); ++k) values.info.values[k] = Cell(rows.columns[k], 0);
  OpenDialog(dialog::kMonitoringTime, values);
}

void CSettingsModification::ModifyMemberList(MemberListKind kind) {
  const MemberListAccess access = AccessOf(kind);
  CConsoleState& state = frame_.State();
  // Either name serves this one command.
  std::string name = state.TakeViewListName();
  // Taken even when the view has already given a name, so that it is not left over for a later
  // command. With "Docs" from the view and "Temp" from the editor, "Docs" is modified and "Temp"
  // is dropped.
  std::string editorName = state.TakeCurrentListName();
  if (name.empty()) name = std::move(editorName);
  // No list named for this command: nothing to modify.
  if (name.empty()) return;

  Store& store = frame_.Store();
  ListDialogValues values;
  values.name = name;
  // `secondItems` is filled for event lists only; for the other kinds it stays empty.
  const bool read = access.items != nullptr ? (store.*access.items)(name, values.items)
                                            : store.GetEventListItems(name, values.items, values.secondItems);
  if (!read) {
    frame_.ShowMessage(StoreError(store), access.errorCaption, MessageIcon::Error);
    return;
  }
  // The stored description goes back into the dialog, so an unchanged OK keeps it.
  StringArray names, descriptions;
  // Failing to read the descriptions does not stop the command, unlike failing to read the items:
  // the dialog then opens with an empty description.
  if ((store.*access.lists)(names, descriptions)) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (EqualNoCase(names[i], name)) {
        values.description = Cell(descriptions, i);
        break;
      }
    }
  }
  OpenDialog(access.dialogId, values);
}

void CSettingsModification::ModifyPolicy() {
  constexpr const char* kCaption = "Modify Policy";
  StringArray row;
  if (!SelectedGridRow(frame_, SettingsGrid::Policies, row)) {
    frame_.ShowMessage("Select Policy to modify.", kCaption, MessageIcon::Information);
    return;
  }
  Store& store = frame_.Store();
  PolicyDialogValues values;
  values.policy.name = Cell(row, 0);
  StringArray names, descriptions;
  if (store.GetPolicies(names, descriptions)) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Policy names are compared exactly, whereas member lists and user groups are matched
      // without regard to case.
      if (names[i] == values.policy.name) {
        values.policy.description = Cell(descriptions, i);
        break;
      }
    }
  }
  // LoadRules works on the policy value itself, so its name has to be set by now. Without the
  // rules the dialog is not opened; a missing description is tolerated.
  if (!values.policy.LoadRules(store)) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
    return;
  }
  OpenDialog(dialog::kPolicy, values);
}

void CSettingsModification::ModifyUser() {
  StringArray row;
  // A row with an empty user cell has no user to modify and is treated like no selection.
  if (!SelectedGridRow(frame_, SettingsGrid::UserGroups, row) || Cell(row, 1).empty()) {
    frame_.ShowMessage("Please select a user to modify.", "Modify User", MessageIcon::Information);
    return;
  }
  Store& store = frame_.Store();
  std::string domain, group, policy, type;
  if (!store.GetUserDetails(Cell(row, 1), domain, group, policy, type)) {
    frame_.ShowMessage(StoreError(store), kConsoleTitle, MessageIcon::Error);
    return;
  }
  UsersDialogValues values;
  values.users = {Cell(row, 1)};
  values.domains = {Cell(row, 2)};
  // The group comes from the store because cell 0 of the row is only a label. User, domain, type
  // and policy are taken from cells 1, 2, 3 and 4; note that type stands before policy in the row.
  values.groups = {group};
  values.policies = {Cell(row, 4)};
  values.types = {Cell(row, 3)};
  OpenDialog(dialog::kEditUser, values);
}

void CSettingsModification::ModifyUserGroup() {
  std::vector<StringArray> rows;
  int selected = -1;
  // The row index itself is needed for RowName below, so this reads the grid directly instead of
  // using SelectedGridRow. The range check covers a selection that no longer fits the rows.
  if (!frame_.GridContents(SettingsGrid::UserGroups, rows, selected) || selected < 0 ||
      selected >= static_cast<int>(rows.size())) {
    frame_.ShowMessage("Select User Group to modify.", "Modify User Group", MessageIcon::Information);
    return;
  }
  // The row carries its group's stored name (a caption row stands for its
  // first member row); the caption is for people.
  const std::string group = frame_.RowName(SettingsGrid::UserGroups, selected);

  Store& store = frame_.Store();
  StringArray names, policies, descriptions;
  if (!store.GetUserGroups(names, policies, descriptions)) {
    frame_.ShowMessage(StoreError(store), kConsoleTitle, MessageIcon::Error);
    return;
  }
  // Finds the group's position, which is also the index of its policy and description. If no name
  // matches, the command ends without a dialog or message.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!EqualNoCase(names[i], group)) continue;
    UserGroupDialogValues values;
    // Asks with the store's own spelling, which may differ in case from the name the row carries.
    if (!store.GetGroupUsersWithDomains(names[i], values.users, values.domains, values.userTypes)) {
      frame_.ShowMessage(StoreError(store), kConsoleTitle, MessageIcon::Error);
      return;
    }
    values.name = group;
    values.description = Cell(descriptions, i);
    values.policy = Cell(policies, i);
    OpenDialog(dialog::kUserGroup, values);
    return;
  }
}

void CSettingsModification::ModifyQuery() {
  constexpr const char* kCaption = "Modify Query";
  StringArray row;
  if (!SelectedGridRow(frame_, SettingsGrid::Queries, row)) {
    frame_.ShowMessage("Select Query to modify.", kCaption, MessageIcon::Information);
    return;
  }
  Store& store = frame_.Store();
  QueryDialogValues values;
  values.name = Cell(row, 0);
  // The name is the key; the call fills in the other three fields in place.
  if (!store.GetQueryDetails(values.name, values.subject, values.description, values.value)) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
    return;
  }
  OpenDialog(dialog::kQuery, values);
}

void CSettingsModification::ModifySmsAccount() {
  StringArray row;
  if (!SelectedGridRow(frame_, SettingsGrid::SmsAccounts, row)) {
    frame_.ShowMessage("Please select an account to modify.", "Modify Sms Account", MessageIcon::Information);
    return;
  }
  Store& store = frame_.Store();
  NamedEntryDialogValues values;
  values.name = Cell(row, 0);
  if (!store.GetSmsAccount(values.name, values.description, values.value)) {
    frame_.ShowMessage(StoreError(store), "Modify SMS Account", MessageIcon::Error);
    return;
  }
  OpenDialog(dialog::kSmsAccount, values);
}

void CSettingsModification::ModifyEmailRecipient() {
  constexpr const char* kCaption = "Modify Recipient Email Account";
  StringArray row;
  if (!SelectedGridRow(frame_, SettingsGrid::EmailRecipients, row)) {
    frame_.ShowMessage("Please select an account to modify.", kCaption, MessageIcon::Information);
    return;
  }
  Store& store = frame_.Store();
  NamedEntryDialogValues values;
  values.name = Cell(row, 0);
  if (!store.GetEmailRecipient(values.name, values.description, values.value)) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
    return;
  }
  OpenDialog(dialog::kEmailRecipient, values);
}

void CSettingsModification::ModifyNetworkUserRecipient() {
  constexpr const char* kCaption = "Modify Recipient Network Account";
  StringArray row;
  if (!SelectedGridRow(frame_, SettingsGrid::NetworkUserRecipients, row)) {
    frame_.ShowMessage("Please select an account to modify.", kCaption, MessageIcon::Information);
    return;
  }
  Store& store = frame_.Store();
  NamedEntryDialogValues values;
  values.name = Cell(row, 0);
  // Unlike the other recipients, this one also has an account type, which the same value struct
  // carries.
  if (!store.GetNetworkUserRecipient(values.name, values.description, values.value, values.accountType)) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
    return;
  }
  OpenDialog(dialog::kNetworkUserRecipient, values);
}

void CSettingsModification::ModifySmsRecipient() {
  constexpr const char* kCaption = "Modify Recipient SMS Account";
  StringArray row;
  if (!SelectedGridRow(frame_, SettingsGrid::SmsRecipients, row)) {
    frame_.ShowMessage("Please select an account to modify.", kCaption, MessageIcon::Information);
    return;
  }
  Store& store = frame_.Store();
  NamedEntryDialogValues values;
  values.name = Cell(row, 0);
  if (!store.GetSmsRecipient(values.name, values.description, values.value)) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
    return;
  }
  OpenDialog(dialog::kSmsRecipient, values);
}

void CSettingsModification::ModifyRule(SettingsGrid grid, bool useSelection) {
  constexpr const char* kCaption = "Modify Rule";
  CConsoleState& state = frame_.State();
  // Clears what an earlier command left behind, so that an early return below does not leave the
  // previous rule's id in the state.
  state.SetModifiedRule({}, 1);
  std::vector<StringArray> rows;
  int selected = -1;
  const bool haveGrid = frame_.GridContents(grid, rows, selected);
  // Without useSelection the first row is taken whatever is selected; an empty grid then fails the
  // range check below and gives the same message as no selection.
  const int index = useSelection ? selected : 0;
  if (!haveGrid || index < 0 || index >= static_cast<int>(rows.size())) {
    frame_.ShowMessage("Please select a rule to modify.", kCaption, MessageIcon::Information);
    return;
  }
  const StringArray& row = rows[static_cast<std::size_t>(index)];
  const std::string id = Cell(row, kRuleCellId);
  Store& store = frame_.Store();
  RuleDialogValues values;
  if (!store.GetRuleDetails(id, values.rule)) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
    return;
  }
  // The save keeps the enabled state of the row the dialog was opened from.
  const int ruleStatus = Cell(row, kRuleCellSwitch) == "4" ? 0 : 1;
  // Must precede OpenDialog, which returns only after the dialog has closed; id and status have to
  // be in place while it is open.
  state.SetModifiedRule(id, ruleStatus);
  values.rule.ruleStatus = ruleStatus;
  values.ruleId = id;
  OpenDialog(dialog::kRule, values);
}

// ------------------------------------------------------------ rule buttons

void CSettingsModification::RefillAndSelect(SettingsGrid grid, const std::string& ruleId) {
  // Refilling comes first because the rule may have changed its row; it is then found by id. If
  // the id is gone, no row is selected here.
  frame_.RefillGrid(grid);
  std::vector<StringArray> rows;
  int selected = -1;
  if (!frame_.GridContents(grid, rows, selected)) return;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (Cell(rows[i], kRuleCellId) == ruleId) {
      frame_.SelectGridRow(grid, static_cast<int>(i));
      return;
    }
  }
}

// Swaps the rule with its neighbour in a local copy of the rows and stores the order of the entire
// grid; the visible grid changes only through the refill at the end.
void CSettingsModification::MoveRule(SettingsGrid grid, int offset) {
  std::vector<StringArray> rows;
  int selected = -1;
  if (!frame_.GridContents(grid, rows, selected) || selected < 0 || selected >= static_cast<int>(rows.size())) {
    frame_.ShowMessage("Select rule to set priority.", kRuleCaption, MessageIcon::Information);
    return;
  }
  const int target = selected + offset;
  // Moving the first rule up or the last one down does nothing, without a message.
  if (rows.size() < 2 || target < 0 || target >= static_cast<int>(rows.size())) return;
  std::swap(rows[static_cast<std::size_t>(selected)], rows[static_cast<std::size_t>(target)]);

  // Priority_ID i for the rule of row i, down the whole grid.
  std::vector<int> priorities, ids;
  // Rows with ids 7, 8, 9 and the last one moved up become 7, 9, 8, stored as priorities 0, 1, 2
  // for these ids. The two vectors must stay parallel.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    priorities.push_back(static_cast<int>(i));
    ids.push_back(std::atoi(Cell(rows[i], kRuleCellId).c_str()));
  }
  // After the swap the moved rule sits at `target`, not at `selected`.
  const std::string moved = Cell(rows[static_cast<std::size_t>(target)], kRuleCellId);
  Store& store = frame_.Store();
  const bool stored = CommitRuleChange(
      store, RuleChangeReach::kRuleSets,
      [&] { return store.SetRulePriorities(priorities, static_cast<int>(ids.size()), ids); }, SignalsOf(frame_));
  // The error text is shown before the refill, which reads the store again. The refill runs on
  // success and failure alike and brings back the stored order after a refused change.
  if (!stored) frame_.ShowMessage(StoreError(store), kRuleCaption, MessageIcon::Error);
  RefillAndSelect(grid, moved);
}

void CSettingsModification::MoveRuleUp(SettingsGrid grid) { MoveRule(grid, -1); }
void CSettingsModification::MoveRuleDown(SettingsGrid grid) { MoveRule(grid, +1); }

bool CSettingsModification::IsRuleAlertConfigured(SettingsGrid grid) {
  StringArray row;
  if (!SelectedGridRow(frame_, grid, row)) return false;
  Store& store = frame_.Store();
  ST_RULE_INFO rule;
  // An unreadable rule does not count as unconfigured: SwitchAlert goes on to the write and
  // reports the store's text if that fails, instead of a misleading hint.
  if (!store.GetRuleDetails(Cell(row, kRuleCellId), rule)) return true;
  const bool recipients = !rule.emailRecipientNames.empty() || !rule.emailAddresses.empty() ||
                          !rule.networkRecipientNames.empty() || !rule.networkUserAccounts.empty() ||
                          !rule.smsRecipientNames.empty() || !rule.smsNumbers.empty();
  // The switch writes the per-server rows only; the rule counts as enabled as
  // the summary pane shows it, when any of its servers has it on.
  return store.IsRuleEnabledOnAnyHost(Cell(row, kRuleCellId)) && !rule.queryName.empty() && recipients;
}

bool CSettingsModification::SwitchAlert(SettingsGrid grid, int status) {
  std::vector<StringArray> rows;
  int selected = -1;
  const bool haveRow = frame_.GridContents(grid, rows, selected) && selected >= 0 &&
                       selected < static_cast<int>(rows.size());
  // Empty only without a selected row, and then the check below refuses, so the store is not
  // called with it.
  const std::string id = haveRow ? Cell(rows[static_cast<std::size_t>(selected)], kRuleCellId) : std::string();
  // Applies to switching off as well as on.
  if (!IsRuleAlertConfigured(grid)) {
    frame_.ShowMessage(kAlertNotConfigured, kRuleCaption, MessageIcon::Information);
    // The clicked cell may already show the refused state.
    if (haveRow) RefillAndSelect(grid, id);
    return false;
  }
  Store& store = frame_.Store();
  if (!CommitRuleChange(store, RuleChangeReach::kAlerts,
                        [&] { return store.SetRuleAlertStatus(std::atoi(id.c_str()), status); }, SignalsOf(frame_))) {
    frame_.ShowMessage(StoreError(store), kRuleCaption, MessageIcon::Error);
    RefillAndSelect(grid, id);
    return false;
  }
  // No refill on success, so `selected` still points at the same row. The alert cell's states 0
  // and 1 equal `status` and need no mapping.
  frame_.SetRuleButton(grid, selected, kRuleCellAlert, status);
  return true;
}

bool CSettingsModification::EnableRuleAlert(SettingsGrid grid) { return SwitchAlert(grid, 1); }
bool CSettingsModification::DisableRuleAlert(SettingsGrid grid) { return SwitchAlert(grid, 0); }

// Without a selected row this returns silently, unlike MoveRule. On success only the button is
// repainted; after a failure the grid is refilled, since the clicked button may already show the
// refused state.
void CSettingsModification::SwitchRule(SettingsGrid grid, int status) {
  std::vector<StringArray> rows;
  int selected = -1;
  if (!frame_.GridContents(grid, rows, selected) || selected < 0 || selected >= static_cast<int>(rows.size()))
    return;
  const std::string id = Cell(rows[static_cast<std::size_t>(selected)], kRuleCellId);
  Store& store = frame_.Store();
  if (!CommitRuleChange(store, RuleChangeReach::kRuleSets, [&] { return store.SetRuleStatusAllHosts(id, status); },
                        SignalsOf(frame_))) {
    frame_.ShowMessage(StoreError(store), kRuleCaption, MessageIcon::Error);
    RefillAndSelect(grid, id);
    return;
  }
  // The rule button uses its own states: status 1 is shown as 5, status 0 as 4.
  frame_.SetRuleButton(grid, selected, kRuleCellSwitch, status == 1 ? 5 : 4);
}

void CSettingsModification::EnableRule(SettingsGrid grid) { SwitchRule(grid, 1); }
void CSettingsModification::DisableRule(SettingsGrid grid) { SwitchRule(grid, 0); }

// The stored operations capture `this`, so this object must outlive their use by the hub.
void CSettingsModification::RegisterWith(CViewCommandHub& hub) {
  // Views other than Configure Database get the Rule Management grid. The lambdas below copy this
  // local helper; a reference to it would dangle once the function returns.
  auto ruleGrid = [](int viewId) {
    return viewId == kViewConfigureDatabase ? SettingsGrid::OverviewRules : SettingsGrid::Rules;
  };
  auto add = [&](const char* name, std::function<void(int viewId)> op) {
    // The hub passes two numbers; the operations here need only the view id, so the second is
    // dropped.
    hub.SetOperation(name, [op = std::move(op)](int viewId, int) { op(viewId); });
  };
  add("ModifyMonitoringTimeList", [this](int) { ModifyMonitoringTimeList(); });
  add("ModifyFileNameList", [this](int) { ModifyMemberList(MemberListKind::FileName); });
  add("ModifyFileTypeList", [this](int) { ModifyMemberList(MemberListKind::FileType); });
  add("ModifyProcessList", [this](int) { ModifyMemberList(MemberListKind::Process); });
  add("ModifyDriveList", [this](int) { ModifyMemberList(MemberListKind::Drive); });
  add("ModifyDirectoryList", [this](int) { ModifyMemberList(MemberListKind::Directory); });
  add("ModifyEventList", [this](int) { ModifyMemberList(MemberListKind::Event); });
  add("ModifyPolicy", [this](int) { ModifyPolicy(); });
  add("ModifyUser", [this](int) { ModifyUser(); });
  add("ModifyUserGroup", [this](int) { ModifyUserGroup(); });
  add("ModifyQuery", [this](int) { ModifyQuery(); });
  add("ModifySmsAccount", [this](int) { ModifySmsAccount(); });
  add("ModifyEmailRecipient", [this](int) { ModifyEmailRecipient(); });
  add("ModifyNetworkUserRecipient", [this](int) { ModifyNetworkUserRecipient(); });
  add("ModifySmsRecipient", [this](int) { ModifySmsRecipient(); });
  // The view id decides twice: from Configure Database the first row of the overview grid is
  // opened, from elsewhere the selected row of the Rule Management grid.
  add("ModifyRule", [this, ruleGrid](int viewId) { ModifyRule(ruleGrid(viewId), viewId != kViewConfigureDatabase); });
  add("MoveRuleUp", [this, ruleGrid](int viewId) { MoveRuleUp(ruleGrid(viewId)); });
  add("MoveRuleDown", [this, ruleGrid](int viewId) { MoveRuleDown(ruleGrid(viewId)); });
  add("EnableRuleAlert", [this, ruleGrid](int viewId) { EnableRuleAlert(ruleGrid(viewId)); });
  add("DisableRuleAlert", [this, ruleGrid](int viewId) { DisableRuleAlert(ruleGrid(viewId)); });
  add("EnableRule", [this, ruleGrid](int viewId) { EnableRule(ruleGrid(viewId)); });
  add("DisableRule", [this, ruleGrid](int viewId) { DisableRule(ruleGrid(viewId)); });
  add("EditModemSettings", [this](int) { EditModemSettings(); });
}

}  // namespace console
