/*
 * Carries out the Remove commands of the settings views against the settings store and the grid
 * the user sees. RegisterWith binds the operations to names in the command hub. Most kinds only
 * fill in a SimpleKind and hand it to RemoveSimple, which checks the selection, asks, runs the
 * usage check, deletes and updates the screen. File servers, policies, user groups, rules and
 * backups have flows of their own because their removal touches more than one record or a file.
 * The shared state is the frame, which supplies the store, the grids and the message boxes.
 */
#include "settingsconsole/shell/SettingsRemoval.h"

#include <sys/stat.h>

#include <QString>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/text/Text.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/RuleChangeCommit.h"
#include "settingsconsole/shell/ConsoleState.h"
#include "settingsconsole/shell/FileServerRemoval.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsconsole/shell/ViewCommandHub.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {

// Copies the selected row into texts and returns true; on false, texts is untouched. The sign of
// selected is tested before it is cast to an unsigned index, where -1 would become a huge number.
// Callers that later remove the row from the grid read GridContents themselves, since they need
// the index as well.
bool SelectedGridRow(ISettingsChangeFrame& frame, SettingsGrid grid, StringArray& texts) {
  std::vector<StringArray> rows;
  int selected = -1;
  if (!frame.GridContents(grid, rows, selected) || selected < 0 || selected >= static_cast<int>(rows.size()))
    return false;
  texts = rows[static_cast<std::size_t>(selected)];
  return true;
}

namespace {

using Store = CSettingDBManagement;
using UsageCheck = std::function<bool(Store&, const std::string&, int&)>;

// RemovePolicy moves the groups and users of a removed policy to this one.
constexpr const char* kAuditAll = "Audit All";
constexpr const char* kListQuestion = "Are you sure to remove selected list?";
constexpr const char* kRecipientQuestion = "Do you really want to remove the selected recipient?";
constexpr const char* kRecipientInUse = "Selected recipient account cannot be removed as it is being used in a rule.";

// The store's text for its last failure; some failures leave it empty.
std::string StoreError(CSettingDBManagement& store) {
  std::string text = store.GetErrorText();
  return text.empty() ? CSettingDBManagement::kReadErrorText : text;
}

// Reads past the end of a row as an empty string, so a short row or a short column never indexes
// out of range.
std::string Cell(const StringArray& row, std::size_t index) { return index < row.size() ? row[index] : std::string(); }

// Folds through QString, so letters beyond ASCII are lowered too, which a bytewise tolower on
// UTF-8 would not do.
std::string Lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

bool EqualNoCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// named = true when a policy names the object list (ASCII case ignored) or
// it is one of the three built-in object lists; false when the read failed.
bool ObjectListNamedByPolicy(CSettingDBManagement& store, const std::string& objectList, bool& named) {
  // The built-in lists count as named without a query, so RemovePolicy never deletes their parts,
  // even when no policy is left that uses them.
  for (const char* builtIn : {"All Objects", "Shared Objects Only", "Exclude Shared Objects"}) {
    if (EqualNoCase(objectList, builtIn)) {
      named = true;
      return true;
    }
  }
  // One array for each selected column, so a single one here. LIMIT 1 is enough, as only the
  // presence of a row matters, and the name is bound to the placeholder so that quotes in it
  // cannot break the statement.
  StringArray rows[1];
  if (!store.ReadColumns("SELECT Rule_Name FROM Settings_Rules WHERE Rule_Name = ? COLLATE NOCASE LIMIT 1", rows,
                         {objectList})) {
    return false;
  }
  named = !rows[0].empty();
  return true;
}

// Builds the usage check for lists that policies refer to by column. The lambda keeps the bare
// pointer, not a copy of the text, so column has to outlive the check; string literals do.
UsageCheck ColumnUse(const char* column) {
  return [column](Store& store, const std::string& name, int& used) {
    return store.GetRuleColumnWhere(column, name, used);
  };
}

}  // namespace

// What sets one kind of simple removal apart from another. The callers fill it by position, so a
// field that is added or moved changes the meaning of each initializer below; the three trailing
// flags are notice, marker and reloadView, in that order.
struct CSettingsRemoval::SimpleKind {
  SettingsGrid grid;
  const char* selectMessage;
  const char* caption;
  const char* question;
  // RemoveSimple only tests this for null: set, the name comes from the frame's RowName; null, it
  // comes from the row's first cell.
  const char* builtInList;  // views 5-10 (their rows carry the list's name): the kind's built-in list
  // Returns false when the check itself failed and reports use through its int argument. It holds
  // either a lambda from ColumnUse or a member function of the store such as IsQueryUsed, which
  // std::function calls on the Store passed first.
  UsageCheck inUse;
  const char* inUseMessage;
  bool (Store::*remove)(const std::string&);
  const char* logAction;  // null: no activity row
  bool notice;
  bool marker;
  bool reloadView;  // WM_USER+21 once the usage check passed
};

// The common path of the single-record removals. Each step that fails shows its message and
// returns before the store is changed; the grid row, the log, the notice and the marker follow
// only after a successful delete.
void CSettingsRemoval::RemoveSimple(const SimpleKind& kind) {
  std::vector<StringArray> rows;
  int selected = -1;
  if (!frame_.GridContents(kind.grid, rows, selected) || selected < 0 ||
      selected >= static_cast<int>(rows.size())) {
    frame_.ShowMessage(kind.selectMessage, kind.caption, MessageIcon::Information);
    return;
  }
  // A reference into the local rows, which stay as they were read before the question, so the name
  // and the index describe the same selection.
  const StringArray& row = rows[static_cast<std::size_t>(selected)];
  // Member-list rows carry their list's stored name; the label is for people.
  const std::string name = kind.builtInList != nullptr ? frame_.RowName(kind.grid, selected) : Cell(row, 0);
  // A row without a name is treated as no selection, so the store is not asked to delete an empty
  // name.
  if (name.empty()) {
    frame_.ShowMessage(kind.selectMessage, kind.caption, MessageIcon::Information);
    return;
  }
  if (!frame_.AskYesNo(kind.question, kind.caption)) return;

  Store& store = frame_.Store();
  int used = 0;
  // Two separate answers: a false return means the use is unknown and shows the store's error,
  // while true with used != 0 means the item is in use and shows the kind's own text.
  if (!kind.inUse(store, name, used)) {
    // Unknown use is no licence to remove.
    frame_.ShowMessage(StoreError(store), kind.caption, MessageIcon::Error);
    return;
  }
  if (used != 0) {
    frame_.ShowMessage(kind.inUseMessage, kind.caption, MessageIcon::Information);
    return;
  }
  // Calls the delete method of this kind through its member pointer. The parentheses are needed,
  // because the call operator binds tighter than ->* and .*.
  if ((store.*kind.remove)(name)) {
    if (kind.logAction != nullptr) WriteActivityLog(kind.logAction, name);
    frame_.RemoveGridRow(kind.grid, selected);
    if (kind.notice) frame_.ShowAgentUpdateNotice(true, false);
    if (kind.marker) WriteAlertChangeMarker();
  } else {
    frame_.ShowMessage(StoreError(store), kind.caption, MessageIcon::Error);
  }
  // Reached after a failed delete as well as a successful one, so the view shows what the store
  // now holds. Declined, unknown or in-use removals have returned earlier and leave the view
  // alone.
  if (kind.reloadView) frame_.ReloadActiveView();
}

// The closing flags true, false, true mean update notice, no alert marker, reload. The null
// built-in list makes RemoveSimple take the name from the first cell, unlike the member lists
// below.
void CSettingsRemoval::RemoveMonitoringTimeList() {
  RemoveSimple({SettingsGrid::MonitoringTimes, "Select Monitoring Time List to remove.", "Remove Monitoring Time",
                kListQuestion, nullptr, ColumnUse("Monitoring_Time_List"),
                "Selected time list cannot be removed as it is being used in a policy.",
                &Store::DeleteMonitoringTimeList, "Time list removed", true, false, true});
}

// Turns one row of the table into a SimpleKind. kindIndex must be 0 to 5, as it indexes the table
// unchecked.
void CSettingsRemoval::RemoveMemberList(int kindIndex) {
  struct ListKind {
    SettingsGrid grid;
    const char* selectMessage;
    const char* caption;
    const char* column;
    const char* inUseMessage;
    bool (Store::*remove)(const std::string&);
    const char* logAction;
  };
  // The order is fixed from two sides: the wrappers below pass these positions as numbers, and the
  // same number is cast to MemberListKind. Index 3, for example, must stay the drive lists in
  // both.
  static const ListKind kKinds[] = {
      {SettingsGrid::FileNameLists, "Select File Name List to remove.", "Remove File Name List", "File_Name_List",
       "Selected file name list cannot be removed as it is being used in a policy.", &Store::DeleteFileNameList,
       "File name list removed"},
      {SettingsGrid::FileTypeLists, "Please select a list to remove.", "Remove File Type List", "File_Type_List",
       "Selected file type list cannot be removed as it is being used in a policy.", &Store::DeleteFileTypeList,
       "File type list removed"},
      {SettingsGrid::ProcessLists, "Please select a list to remove.", "Remove Process List", "Process_List",
       "Selected process list cannot be removed as it is being used in a policy.", &Store::DeleteProcessList,
       "Process list removed"},
      {SettingsGrid::DriveLists, "Please select a list to remove.", "Remove Drive List", "Driver_List",
       "Selected drive list cannot be removed as it is being used in a policy.", &Store::DeleteDriveList,
       "Drive list removed"},
      {SettingsGrid::DirectoryLists, "Please select a list to remove.", "Remove Directory List", "Directory_List",
       "Selected directory list cannot be removed as it is being used in a policy.", &Store::DeleteDirectoryList,
       "Directory list removed"},
      {SettingsGrid::EventLists, "Please select a list to remove.", "Remove Event List", "Event_List",
       "Selected event list cannot be removed as it is being used in a policy.", &Store::DeleteEventList,
       "Event list removed"},
  };
  const ListKind& k = kKinds[kindIndex];
  const char* builtIn = BuiltInListName(static_cast<MemberListKind>(kindIndex));
  RemoveSimple({k.grid, k.selectMessage, k.caption, kListQuestion, builtIn, ColumnUse(k.column), k.inUseMessage,
                k.remove, k.logAction, true, false, true});
}

void CSettingsRemoval::RemoveFileNameList() { RemoveMemberList(0); }
void CSettingsRemoval::RemoveFileTypeList() { RemoveMemberList(1); }
void CSettingsRemoval::RemoveProcessList() { RemoveMemberList(2); }
void CSettingsRemoval::RemoveDriveList() { RemoveMemberList(3); }
void CSettingsRemoval::RemoveDirectoryList() { RemoveMemberList(4); }
void CSettingsRemoval::RemoveEventList() { RemoveMemberList(5); }

// IsQueryUsed takes the place of a column check here. With the flags false, true, false, a removed
// query writes the alert marker but shows no update notice and does not reload the view.
void CSettingsRemoval::RemoveQuery() {
  RemoveSimple({SettingsGrid::Queries, "Please select a query to remove.", "Remove Query",
                "Do you really want to remove the selected query?", nullptr, &Store::IsQueryUsed,
                "Selected query cannot be removed as it is being used in a rule.", &Store::DeleteQuery,
                "Alert queries removed", false, true, false});
}

// The null before the flags is logAction, so this removal leaves no activity row, though it still
// writes the alert marker.
void CSettingsRemoval::RemoveEmailAccount() {
  RemoveSimple({SettingsGrid::EmailAccounts, "Please select an email account to remove.", "Remove Account",
                "Are you sure to remove selected email account?", nullptr, &Store::IsEmailAccountUsed,
                "Selected sender email account cannot be removed as it is being used in a rule.",
                &Store::DeleteEmailAccount, nullptr, false, true, false});
}

// With a null logAction and all three flags false, a successful delete only takes the row out of
// the grid.
void CSettingsRemoval::RemoveSmsAccount() {
  RemoveSimple({SettingsGrid::SmsAccounts, "Please select an account to remove.", "Remove Account",
                "Are you sure to remove selected recipient account?", nullptr, &Store::IsSmsAccountUsed,
                "Selected account cannot be removed as it is being used in a rule.", &Store::DeleteSmsAccount,
                nullptr, false, false, false});
}

void CSettingsRemoval::RemoveEmailRecipient() {
  RemoveSimple({SettingsGrid::EmailRecipients, "Please select an email recipient to remove.", "Remove Recipient",
                "Are you sure to remove selected email recipient?", nullptr, &Store::IsEmailRecipientUsed,
                kRecipientInUse, &Store::DeleteEmailRecipient, "Email recipient removed", false, true, false});
}

void CSettingsRemoval::RemoveNetworkUserRecipient() {
  RemoveSimple({SettingsGrid::NetworkUserRecipients, "Please select a recipient to remove.", "Remove Recipient",
                kRecipientQuestion, nullptr, &Store::IsNetworkUserRecipientUsed, kRecipientInUse,
                &Store::DeleteNetworkUserRecipient, "Network recipient removed", false, true, false});
}

// Writes the alert marker like the other recipients, but with a null logAction no activity row.
void CSettingsRemoval::RemoveNetworkHostRecipient() {
  RemoveSimple({SettingsGrid::NetworkHostRecipients, "Please select a recipient to remove.", "Remove Recipient",
                kRecipientQuestion, nullptr, &Store::IsNetworkHostRecipientUsed, kRecipientInUse,
                &Store::DeleteNetworkHostRecipient, nullptr, false, true, false});
}

void CSettingsRemoval::RemoveSmsRecipient() {
  RemoveSimple({SettingsGrid::SmsRecipients, "Please select a recipient to remove.", "Remove Recipient",
                kRecipientQuestion, nullptr, &Store::IsSmsRecipientUsed, kRecipientInUse, &Store::DeleteSmsRecipient,
                "SMS recipient removed", false, true, false});
}

// Leaves the deletion to the free function of the same name and deals only with selection,
// question and result.
void CSettingsRemoval::RemoveFileServer() {
  constexpr const char* kCaption = "Remove File Server";
  StringArray row;
  if (!SelectedGridRow(frame_, SettingsGrid::Agents, row)) {
    frame_.ShowMessage("Please select a file server to remove.", kCaption, MessageIcon::Information);
    return;
  }
  const std::string server = Cell(row, 0);
  if (!frame_.AskYesNo("Are you sure to remove " + server + " file server?", kCaption)) return;
  // The frame can stop the removal here, before anything in the store is touched; no message is
  // added on this path.
  if (!frame_.PrepareFileServerRemoval(server)) return;

  // The console:: prefix is required: inside this member function the plain name would find the
  // member, which takes no arguments. The error text comes back in the result and is not read from
  // the store.
  const FileServerRemoval removal = console::RemoveFileServer(frame_.Store(), server);
  if (removal.ok) {
    frame_.RefillGrid(SettingsGrid::Agents);
  } else {
    frame_.ShowMessage(removal.errorText, kCaption, MessageIcon::Error);
  }
  // Runs for success and failure alike, after the grid has been refilled or the error shown.
  frame_.ReloadActiveView();
}

void DeleteObjectList(CSettingDBManagement& store, const std::string& name) {
  // Without a name the part names would be bare ("eventlist"), other lists' names.
  if (platform::text::TrimWhite(name).empty()) return;
  // The part names are built from the lower-cased name, so "Sales" gives "saleseventlist",
  // "salesdirectorylist" and so on. The Settings_RuleList row at the end is deleted under the name
  // as it was passed in.
  const std::string base = Lower(name);
  store.DeleteEventList(base + "eventlist");
  store.DeleteDirectoryList(base + "directorylist");
  store.DeleteDriveList(base + "drivelist");
  store.DeleteProcessList(base + "processlist");
  store.DeleteFileNameList(base + "filenamelist");
  store.DeleteMonitoringTimeList(base + "monitoringtimelist");
  store.DeleteRuleListEntry(name);
}

// Removes a policy in three stages: the store is asked whether it may go, one transaction deletes
// it with its object list and moves its groups and users, and the screen and log follow once that
// has succeeded.
void CSettingsRemoval::RemovePolicy() {
  constexpr const char* kCaption = "Remove Policy";
  std::vector<StringArray> rows;
  int selected = -1;
  if (!frame_.GridContents(SettingsGrid::Policies, rows, selected) || selected < 0 ||
      selected >= static_cast<int>(rows.size())) {
    frame_.ShowMessage("Please select a policy to remove.", "", MessageIcon::Information);
    return;
  }
  if (!frame_.AskYesNo("Are you sure to remove selected policy?", kCaption)) return;
  const StringArray& row = rows[static_cast<std::size_t>(selected)];
  // The first cell is the policy's name and the second its object list; a missing second cell
  // gives an empty name, for which DeleteObjectList does nothing.
  const std::string policy = Cell(row, 0);
  const std::string objectList = Cell(row, 1);

  Store& store = frame_.Store();
  int inUse = 0;
  // False means the check could not run and shows an error. True with inUse set is a refusal,
  // shown as information with the text the store provides.
  if (!store.CanDeletePolicy(policy, inUse)) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
    return;
  }
  if (inUse != 0) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Information);
    return;
  }

  // The object list, the policy and the moves of its users and groups to
  // "Audit All" go together: nobody is left naming a removed policy.
  enum class Failure { None, Delete, Read, Move } failure = Failure::None;
  // The body's false return abandons the whole transaction, and failure records which step caused
  // it. It stays None when the body succeeded but the transaction as a whole did not.
  const bool removed = store.RunInTransaction([&] {
    // Has to come before ObjectListNamedByPolicy: while the policy's own row still exists, it
    // would count as a policy naming the list, and the list would never be deleted.
    if (!store.DeletePolicy(policy)) {
      failure = Failure::Delete;
      return false;
    }
    // The object list goes with its last policy: a built-in one, or one that
    // another policy still names, keeps its lists.
    bool named = false;
    if (!ObjectListNamedByPolicy(store, objectList, named)) {
      failure = Failure::Read;
      return false;
    }
    if (!named) DeleteObjectList(store, objectList);
    StringArray groups, groupPolicies, descriptions;
    if (!store.GetUserGroups(groups, groupPolicies, descriptions)) {
      failure = Failure::Read;
      return false;
    }
    // The columns are parallel arrays, so index i is the same group in each. Only groups whose
    // policy equals the removed one exactly are changed.
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (Cell(groupPolicies, i) == policy && !store.SetGroupPolicy(groups[i], kAuditAll)) {
        failure = Failure::Move;
        return false;
      }
    }
    StringArray users, domains, userGroups, userPolicies, types;
    if (!store.GetUsersList(users, domains, userGroups, userPolicies, types)) {
      failure = Failure::Read;
      return false;
    }
    // SaveUser takes the complete row, so domain, group and type are passed back as they were read
    // and only the policy changes.
    for (std::size_t i = 0; i < users.size(); ++i) {
      if (Cell(userPolicies, i) == policy &&
          !store.SaveUser(users[i], Cell(domains, i), Cell(userGroups, i), kAuditAll, Cell(types, i))) {
        failure = Failure::Move;
        return false;
      }
    }
    return true;
  });
  if (!removed) {
    const std::string text = StoreError(store);
    frame_.ShowMessage(text, kCaption, MessageIcon::Error);
    // A failed read or move ends here with the message alone. A failed delete, or a transaction
    // that failed outside the body, also reloads the view.
    if (failure == Failure::Read || failure == Failure::Move) return;
    frame_.ReloadActiveView();
    return;
  }
  // The index belongs to the grid as it was read before the question, so the row is taken out
  // before the view is reloaded.
  frame_.RemoveGridRow(SettingsGrid::Policies, selected);
  frame_.ShowAgentUpdateNotice(true, false);
  WriteActivityLog("Policy removed", policy);
  frame_.ReloadActiveView();
}

// Refuses the removal while a rule depends on the group, then takes the members out and deletes
// the group in one transaction. The members are read first because both the rule check and the
// transaction need them.
void CSettingsRemoval::RemoveUserGroup() {
  constexpr const char* kCaption = "Remove User Group";
  std::vector<StringArray> rows;
  int selected = -1;
  // The row carries its group's stored name; the caption is for people.
  const std::string group = frame_.GridContents(SettingsGrid::UserGroups, rows, selected) && selected >= 0
                                ? frame_.RowName(SettingsGrid::UserGroups, selected)
                                : std::string();
  // Covers a failed grid read, no selection and a row without a stored name with the same message.
  if (group.empty()) {
    frame_.ShowMessage("Please select a user group to remove.", kCaption, MessageIcon::Information);
    return;
  }
  if (!frame_.AskYesNo("Do you really want to remove the selected user group?", kCaption)) return;

  Store& store = frame_.Store();
  StringArray members;
  if (!store.GetGroupUserNames(group, members)) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
    return;
  }
  // A rule that names the group, or includes one of its users, keeps it.
  StringArray names, alerts, statuses, servers, usersModes, policyModes, ids;
  // Only ids is used from here on; the details of each rule are then read one at a time, and a
  // single failed read refuses the removal.
  if (!store.GetRulesByPriority(names, alerts, statuses, servers, usersModes, policyModes, ids)) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
    return;
  }
  for (const std::string& id : ids) {
    ST_RULE_INFO rule;
    if (!store.GetRuleDetails(id, rule)) {
      frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
      return;
    }
    for (const std::string& value : rule.identityValues) {
      // With usersMode 1 the identity values are compared with the group's name exactly; with 0
      // they are compared with its members' names, ignoring case. A rule in another mode does not
      // hold the group back.
      if (rule.usersMode == 1 && value == group) {
        frame_.ShowMessage("Selected user group cannot be removed as it is being used in a rule.", "Remove Group",
                           MessageIcon::Information);
        return;
      }
      if (rule.usersMode == 0) {
        for (const std::string& member : members) {
          if (EqualNoCase(value, member)) {
            frame_.ShowMessage(
                "Selected user group cannot be removed as some of it\xE2\x80\x99s user(s) are being used in a rule.",
                "Remove User", MessageIcon::Information);
            return;
          }
        }
      }
    }
  }

  const bool removed = store.RunInTransaction([&] {
    StringArray users, domains, userGroups, userPolicies, types;
    if (!store.GetUsersList(users, domains, userGroups, userPolicies, types)) return false;
    for (const std::string& member : members) {
      // The member list has names only, so the domain that RemoveUserFromGroup needs is looked up
      // in the users list, from the first row with that name. A member without a row there is
      // passed over.
      for (std::size_t i = 0; i < users.size(); ++i) {
        if (!EqualNoCase(users[i], member)) continue;
        if (!store.RemoveUserFromGroup(member, Cell(domains, i), group)) return false;
        break;
      }
    }
    // Last, after the members have been taken out; its result decides whether the transaction is
    // kept.
    return store.DeleteUserGroup(group);
  });
  if (removed) {
    WriteActivityLog("User group removed", group);
    frame_.RefillGrid(SettingsGrid::UserGroups);
    frame_.ShowAgentUpdateNotice(true, false);
  } else {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
  }
  frame_.ReloadActiveView();
}

// The grid is a parameter because rules are shown in two views, and the row must be read from and
// removed from the same one.
void CSettingsRemoval::RemoveRule(SettingsGrid grid) {
  constexpr const char* kCaption = "Remove Rule";
  std::vector<StringArray> rows;
  int selected = -1;
  if (!frame_.GridContents(grid, rows, selected) || selected < 0 || selected >= static_cast<int>(rows.size())) {
    frame_.ShowMessage("Please select a rule to remove.", kCaption, MessageIcon::Information);
    return;
  }
  if (!frame_.AskYesNo("Do you really want to remove the selected rule?", kCaption)) return;
  const StringArray& row = rows[static_cast<std::size_t>(selected)];
  // The rule's id is the last cell of its row, whatever the number of columns, and is what the
  // store deletes by; the name serves only the log.
  const std::string id = row.empty() ? std::string() : row.back();
  const std::string name = Cell(row, kRuleCellName);

  Store& store = frame_.Store();
  // The host status is deleted only if the rule was, and either failure makes the change fail as a
  // whole. The frame's signals are handed to CommitRuleChange, so no notice or marker is raised
  // here.
  const bool removed = CommitRuleChange(
      store, RuleChangeReach::kRuleSets, [&] { return store.DeleteRule(id) && store.DeleteRuleHostStatus(id); },
      SignalsOf(frame_));
  if (!removed) {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
    return;
  }
  frame_.RemoveGridRow(grid, selected);
  frame_.RefreshAll();
  WriteActivityLog("Rule removed", name);
}

// Removes the file and then the store's entry. A file that is already gone does not stop the entry
// from being deleted, so a stale entry can still be cleared from the grid.
void CSettingsRemoval::RemoveBackup() {
  constexpr const char* kCaption = "Remove Backup";
  std::vector<StringArray> rows;
  int selected = -1;
  if (!frame_.GridContents(SettingsGrid::Backups, rows, selected) || selected < 0 ||
      selected >= static_cast<int>(rows.size())) {
    frame_.ShowMessage("Please select a backup to remove.", kCaption, MessageIcon::Information);
    return;
  }
  if (!frame_.AskYesNo("Are you sure to remove selected backup?", kCaption)) return;
  const StringArray& row = rows[static_cast<std::size_t>(selected)];
  const std::string name = Cell(row, 0);
  const std::string file = BackupFileOfRow({name, Cell(row, 1)});

  // lstat does not follow links, so a symbolic link at the path is not a regular file and is
  // reported as missing; its target's mode is left alone. For a regular file the mask keeps only
  // the permission bits, so a 0444 file becomes 0644 before it is removed.
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    frame_.ShowMessage("Backup file does not exist on selected path.", kCaption, MessageIcon::Information);
  } else {
    // A read-only backup is made writable first, as the user asked for it to go.
    ::chmod(file.c_str(), (st.st_mode & 07777) | S_IWUSR);
    if (std::remove(file.c_str()) != 0) {
      frame_.ShowMessage("Backup file cannot be removed.", kCaption, MessageIcon::Information);
    }
  }
  Store& store = frame_.Store();
  if (store.DeleteBackupEntry(name)) {
    WriteActivityLog("Backup removed", name);
    frame_.RemoveGridRow(SettingsGrid::Backups, selected);
  } else {
    frame_.ShowMessage(StoreError(store), kCaption, MessageIcon::Error);
  }
}

// The registered lambdas keep this object's pointer, so it has to live as long as the hub may run
// them. Nothing is executed here.
void CSettingsRemoval::RegisterWith(CViewCommandHub& hub) {
  // op is copied into the stored lambda, as the parameter is gone once add returns. The two ints
  // the hub passes are ignored by these operations, each of which works on a fixed grid.
  auto add = [&](const char* name, void (CSettingsRemoval::*op)()) {
    hub.SetOperation(name, [this, op](int, int) { (this->*op)(); });
  };
  add("RemoveFileServer", &CSettingsRemoval::RemoveFileServer);
  add("RemoveMonitoringTimeList", &CSettingsRemoval::RemoveMonitoringTimeList);
  add("RemoveFileNameList", &CSettingsRemoval::RemoveFileNameList);
  add("RemoveFileTypeList", &CSettingsRemoval::RemoveFileTypeList);
  add("RemoveProcessList", &CSettingsRemoval::RemoveProcessList);
  add("RemoveDriveList", &CSettingsRemoval::RemoveDriveList);
  add("RemoveDirectoryList", &CSettingsRemoval::RemoveDirectoryList);
  add("RemoveEventList", &CSettingsRemoval::RemoveEventList);
  add("RemovePolicy", &CSettingsRemoval::RemovePolicy);
  add("RemoveUserGroup", &CSettingsRemoval::RemoveUserGroup);
  add("RemoveQuery", &CSettingsRemoval::RemoveQuery);
  add("RemoveEmailAccount", &CSettingsRemoval::RemoveEmailAccount);
  add("RemoveSmsAccount", &CSettingsRemoval::RemoveSmsAccount);
  add("RemoveEmailRecipient", &CSettingsRemoval::RemoveEmailRecipient);
  add("RemoveNetworkUserRecipient", &CSettingsRemoval::RemoveNetworkUserRecipient);
  add("RemoveNetworkHostRecipient", &CSettingsRemoval::RemoveNetworkHostRecipient);
  add("RemoveSmsRecipient", &CSettingsRemoval::RemoveSmsRecipient);
  add("RemoveBackup", &CSettingsRemoval::RemoveBackup);
  // Registered apart from the others because it needs the view id: kViewConfigureDatabase selects
  // the overview's rule grid, and any other id the Rules grid.
  hub.SetOperation("RemoveRule", [this](int viewId, int) {
    RemoveRule(viewId == kViewConfigureDatabase ? SettingsGrid::OverviewRules : SettingsGrid::Rules);
  });
}

}  // namespace console
