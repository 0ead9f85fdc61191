/*
 * Stores what the user and user group dialogs return, after the checks that may need an answer
 * from the user. Users named by a rule, directly or through a group, must not change groups, so
 * RuleNamedUsers is consulted before edits and moves. The saves first read and ask, then write,
 * and only then refresh the grid and show the update notice. A required read that fails ends the
 * save before the first write.
 */
#include "settingsconsole/shell/UserSaves.h"

#include "common/StringListNoCase.h"
#include "platform/text/Text.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {

namespace {

constexpr const char* kUsersReplacedQuestion =
    "This list contains users that already exist and will be replaced.Do you want to continue?";
constexpr const char* kRuleUserNotMoved =
    "Cannot modify following user to current selected group as they are running under rule managemnt.";
constexpr const char* kGroupExists = "Group with this name already exists.";
constexpr const char* kUsersMoveQuestion =
    "Some user(s) are already added to other group(s). They will be moved to this group. Do you want to continue?";
constexpr int kBlockedOnAdd = 101;
constexpr int kBlockedOnModify = 102;

// The stored group of a user (first Settings_UsersList row of the name).
std::string StoredGroup(CSettingDBManagement& store, const std::string& user) {
  std::string domain, group, policy, type;
  store.GetUserDetails(user, domain, group, policy, type);
  return group;
}

// Drops the selected users at `blocked` (indexes in ascending order).
void DropUsers(UserGroupDialogValues& group, const std::vector<size_t>& blocked) {
  // Goes from the back so that an erase does not shift the indexes still to come: for {1, 3},
  // entry 3 goes first and 1 still points to the right user. The other two columns may be shorter
  // and are checked for each index.
  for (auto it = blocked.rbegin(); it != blocked.rend(); ++it) {
    group.users.erase(group.users.begin() + static_cast<std::ptrdiff_t>(*it));
    if (*it < group.domains.size()) group.domains.erase(group.domains.begin() + static_cast<std::ptrdiff_t>(*it));
    if (*it < group.userTypes.size())
      group.userTypes.erase(group.userTypes.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

bool SaveGroupRow(CSettingDBManagement& store, const UserGroupDialogValues& group) {
  return store.SaveUserGroup(group.name, group.policy, group.description, group.users, group.userTypes,
                             group.domains);
}

}  // namespace

// Gathers the users that rules refer to: an identity of type "User Group" is replaced by its
// members, anything else is taken as a user name. Duplicates may remain, which does not matter for
// lookups. On false the list may be partly filled and must not be used.
bool RuleNamedUsers(CSettingDBManagement& store, StringArray& named) {
  named.clear();
  StringArray values, types;
  if (!store.GetRuleIdentities(values, types)) return false;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i < types.size() && types[i] == "User Group") {
      StringArray members;
      if (!store.ReadGroupMemberNames(values[i], members)) return false;
      named.insert(named.end(), members.begin(), members.end());
    } else {
      named.push_back(values[i]);
    }
  }
  return true;
}

// Looks for the given users in each group except the named one; name and domain must both match,
// ignoring case. Hits are appended to the three output arrays in step, once for each group, so a
// user found in two groups appears twice. False means either no hit or a failed read, so callers
// must test readFailed first.
bool FindUsersInOtherGroups(CSettingDBManagement& store, const std::string& group, const StringArray& allGroups,
                            const StringArray& users, const StringArray& domains, StringArray& outGroups,
                            StringArray& outUsers, StringArray& outDomains, bool& readFailed) {
  readFailed = false;
  bool found = false;
  for (const std::string& other : allGroups) {
    if (EqualsNoCase(other, group)) continue;
    StringArray members, memberDomains, memberTypes;
    if (!store.GetGroupUsersWithDomains(other, members, memberDomains, memberTypes)) {
      readFailed = true;
      return false;
    }
    for (size_t i = 0; i < users.size(); ++i) {
      const int at = FindStringNoCase(users[i], members);
      if (at < 0 || static_cast<size_t>(at) >= memberDomains.size()) continue;
      const std::string domain = i < domains.size() ? domains[i] : std::string();
      if (!EqualsNoCase(memberDomains[static_cast<size_t>(at)], domain)) continue;
      outGroups.push_back(other);
      outUsers.push_back(users[i]);
      outDomains.push_back(domain);
      found = true;
    }
  }
  return found;
}

// Returns 0 when nothing was attempted (no values, failed read, question declined) and 1 once the
// write has been tried, whether or not it succeeded.
int SaveNewUsers(ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto rows = ValuesAs<UsersDialogValues>(dialog.GetValues());
  if (!rows) return 0;
  CSettingDBManagement& store = frame.Store();
  const size_t count = rows->users.size();
  const auto at = [](const StringArray& column, size_t i) { return i < column.size() ? column[i] : std::string(); };

  if (dialog.ModifyFlag() == 0) {
    StringArray users, domains, groups, policies, types;
    // Without the stored users nobody could be warned about a replacement.
    if (!store.GetUsersList(users, domains, groups, policies, types)) {
      ShowStoreError(frame, &dialog);
      return 0;
    }
    // The same name in a different domain is another user and raises no question. The first real
    // match asks for the whole list, and the loop then ends, so the user is asked at most once.
    for (size_t i = 0; i < count; ++i) {
      const int stored = FindStringNoCase(rows->users[i], users);
      if (stored < 0 || !EqualsNoCase(at(domains, static_cast<size_t>(stored)), at(rows->domains, i))) continue;
      if (!frame.AskYesNo(&dialog, kUsersReplacedQuestion, "Add New User")) return 0;
      break;
    }
  }

  // All rows or none: a failure part-way leaves the users as they were.
  const bool saved = store.RunInTransaction([&] {
    for (size_t i = 0; i < count; ++i) {
      if (!store.SaveUser(rows->users[i], at(rows->domains, i), at(rows->groups, i), at(rows->policies, i),
                          at(rows->types, i)))
        return false;
    }
    return true;
  });
  if (!saved) {
    ShowStoreError(frame, &dialog);
    return 1;
  }
  frame.RefreshGrid(SaveGrid::Users);
  frame.ShowAgentUpdateNotice();
  dialog.SetModifyFlag(0);
  return 1;
}

// Saves changed rows of existing users. One rule-named user whose group would change refuses the
// whole save, not just that row.
int SaveEditedUsers(ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto rows = ValuesAs<UsersDialogValues>(dialog.GetValues());
  if (!rows) return 0;
  CSettingDBManagement& store = frame.Store();
  const size_t count = rows->users.size();
  const auto at = [](const StringArray& column, size_t i) { return i < column.size() ? column[i] : std::string(); };

  StringArray ruleNamed;
  if (!RuleNamedUsers(store, ruleNamed)) {
    ShowStoreError(frame, &dialog);
    return 0;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!IsStringInArrayNoCase(rows->users[i], ruleNamed)) continue;
    // A rule-named user may still be edited as long as the group stays the same apart from case;
    // only a change of group is refused.
    if (!EqualsNoCase(StoredGroup(store, rows->users[i]), at(rows->groups, i))) {
      frame.ShowMessage(nullptr, kRuleUserNotMoved, "", MessageIcon::Information);
      return 0;
    }
  }

  const bool saved = store.RunInTransaction([&] {
    for (size_t i = 0; i < count; ++i) {
      if (!store.AddUserToGroup(rows->users[i], at(rows->groups, i), at(rows->domains, i), at(rows->types, i)) ||
          !store.SaveUser(rows->users[i], at(rows->domains, i), at(rows->groups, i), at(rows->policies, i),
                          at(rows->types, i)))
        return false;
    }
    // Runs after all rows: if one user leaves a group and a later row puts another in, the group
    // is empty only in between and must not be dropped. Its result does not affect the
    // transaction.
    store.DeleteEmptyUserGroups();
    return true;
  });
  if (!saved) {
    ShowStoreError(frame, &dialog);
    return 1;
  }
  frame.RefreshGrid(SaveGrid::UserGroups);
  frame.ShowAgentUpdateNotice();
  return 1;
}

// Adds or modifies a group. Both ways look for users who sit in other groups, ask before moving
// them and leave out those that a rule holds in place; the modify path also takes out members no
// longer listed.
int SaveUserGroup(ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto read = ValuesAs<UserGroupDialogValues>(dialog.GetValues());
  if (!read) return 0;
  UserGroupDialogValues group = *read;
  // The name is trimmed and lowered before any comparison, so " Sales " is looked up and saved as
  // "sales".
  group.name = LowerName(platform::text::TrimWhite(group.name));
  for (std::string& user : group.users) user = LowerName(user);
  // Pads or cuts both columns to the number of users, so that index i is the same user in all
  // three.
  group.domains.resize(group.users.size());
  group.userTypes.resize(group.users.size());
  CSettingDBManagement& store = frame.Store();

  // A read that fails refuses the save: taken as "no group", "no member" or
  // "no rule" it would move users that must stay or leave a user in two groups.
  StringArray allGroups;
  if (!store.GetUserGroupNames(allGroups)) {
    ShowStoreError(frame, &dialog);
    return 0;
  }
  const bool exists = IsStringInArrayNoCase(group.name, allGroups);
  const bool modify = dialog.ModifyFlag() != 0;
  if (exists && !modify) {
    frame.ShowMessage(nullptr, kGroupExists, "", MessageIcon::Information);
    return 0;
  }

  StringArray movingGroups, movingUsers, movingDomains;
  bool readFailed = false;
  const bool moves = FindUsersInOtherGroups(store, group.name, allGroups, group.users, group.domains, movingGroups,
                                            movingUsers, movingDomains, readFailed);
  // Tested before moves is used, because a failed read also returns false and would otherwise pass
  // for "no user is elsewhere".
  if (readFailed) {
    ShowStoreError(frame, &dialog);
    return 0;
  }

  // Decided by the stored names and not by the modify flag: a name that is not stored yet takes
  // this path in either mode.
  if (!exists) {
    if (!moves) {
      if (!SaveGroupRow(store, group)) {
        ShowStoreError(frame, &dialog);
        return 1;
      }
      frame.LogActivity("User group added", group.name);
      frame.RefreshGrid(SaveGrid::UserGroups);
      frame.ShowAgentUpdateNotice();
      return 1;
    }
    if (!frame.AskYesNo(&dialog, kUsersMoveQuestion, "Add User Group")) return 0;
    StringArray ruleNamed;
    if (!RuleNamedUsers(store, ruleNamed)) {
      ShowStoreError(frame, &dialog);
      return 0;
    }
    std::vector<size_t> blocked;
    StringArray blockedUsers, blockedGroups;
    // A group that does not exist yet cannot be anyone's stored group, so each rule-named user is
    // blocked without comparing groups, unlike in the modify path.
    for (size_t i = 0; i < group.users.size(); ++i) {
      if (!IsStringInArrayNoCase(group.users[i], ruleNamed)) continue;
      blocked.push_back(i);
      blockedUsers.push_back(group.users[i]);
      blockedGroups.push_back(StoredGroup(store, group.users[i]));
    }
    if (!blocked.empty()) {
      // Declining cancels the save; agreeing continues without the blocked users, who stay where
      // they are.
      if (!frame.ConfirmBlockedUsers(&dialog, kBlockedOnAdd, blockedUsers, blockedGroups)) return 0;
      DropUsers(group, blocked);
    }
    if (!SaveGroupRow(store, group)) {
      ShowStoreError(frame, &dialog);
      return 0;
    }
    frame.RefreshGrid(SaveGrid::UserGroups);
    frame.ShowAgentUpdateNotice();
    return 1;
  }

  // Modify.
  if (moves && !frame.AskYesNo(&dialog, kUsersMoveQuestion, "Modify User Group")) return 0;
  StringArray ruleNamed;
  if (!RuleNamedUsers(store, ruleNamed)) {
    ShowStoreError(frame, &dialog);
    return 0;
  }
  std::vector<size_t> blocked;
  StringArray blockedUsers, blockedGroups;
  for (size_t i = 0; i < group.users.size(); ++i) {
    if (!IsStringInArrayNoCase(group.users[i], ruleNamed)) continue;
    const std::string stored = StoredGroup(store, group.users[i]);
    // A rule-named user already stored in this group is not being moved and stays in the list.
    if (EqualsNoCase(stored, group.name)) continue;
    blocked.push_back(i);
    blockedUsers.push_back(group.users[i]);
    blockedGroups.push_back(stored);
  }
  if (!blocked.empty()) {
    if (!frame.ConfirmBlockedUsers(&dialog, kBlockedOnModify, blockedUsers, blockedGroups)) return 0;
    DropUsers(group, blocked);
  }

  // Members left out and the group's new rows go together.
  const bool saved = store.RunInTransaction([&] {
    // Without the current members the ones left out could not be taken out.
    StringArray users, domains, groups, policies, types;
    if (!store.GetUsersList(users, domains, groups, policies, types)) return false;
    StringArray members, memberDomains, memberTypes;
    if (!store.GetGroupUsersWithDomains(group.name, members, memberDomains, memberTypes)) return false;
    for (size_t i = 0; i < members.size(); ++i) {
      if (IsStringInArrayNoCase(members[i], group.users)) continue;
      const int stored = FindStringNoCase(members[i], users);
      // Takes a member out only when the user's stored row names this very group. A user whose row
      // names another group, such as one just dropped as blocked, is left alone.
      if (stored < 0 || static_cast<size_t>(stored) >= groups.size() ||
          groups[static_cast<size_t>(stored)] != group.name)
        continue;
      const std::string domain = i < memberDomains.size() ? memberDomains[i] : std::string();
      if (!store.RemoveUserFromGroup(members[i], domain, group.name)) return false;
    }
    // The group is written after the removals, with the list that remains once blocked users are
    // dropped; its result decides the transaction.
    return SaveGroupRow(store, group);
  });
  if (!saved) {
    ShowStoreError(frame, &dialog);
    return 1;
  }
  frame.LogActivity("User group modified", group.name);
  dialog.SetModifyFlag(0);
  frame.RefreshGrid(SaveGrid::UserGroups);
  frame.ShowAgentUpdateNotice();
  frame.ReloadActiveView();
  return 1;
}

}  // namespace console
