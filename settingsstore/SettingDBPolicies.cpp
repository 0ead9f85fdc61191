// Policies, object lists and their include/exclude states; user groups and
// users.
#include <array>

#include "platform/text/Text.h"
#include "settingsstore/SettingDBInternal.h"
#include "settingsstore/SettingDBManagement.h"

using platform::text::EqualsNoCaseAscii;
using settingsstore_detail::Lock;
using settingsstore_detail::ToInt64;

namespace {

// DeleteEmptyUserGroups spares the group of this name, so it survives even with no members.
constexpr const char* kDefaultUserGroup = "Default User Group";

// The seven kinds in the order of the policy record's name arrays 1..7 (and
// status arrays 8..14), with the List_Type code of each.
constexpr std::array<int, 7> kListTypeOfArray = {4, 3, 5, 0, 1, 2, 6};
// SavePolicy needs this position to tell the monitoring time list from the other kinds, since that
// list carries no status of its own. kListTypeOfArray[3] gives it List_Type 0.
constexpr size_t kMonitoringTimeKind = 3;  // index into kListTypeOfArray

}  // namespace

// ------------------------------------------------------------------ policies

bool CSettingDBManagement::GetPolicies(StringArray& names, StringArray& descriptions) {
  Lock lock(m_mutex);
  StringArray read[2];
  // The columns are taken by position: SavePolicy inserts name, description and ID in that order,
  // so the first two land in read[0] and read[1].
  const bool ok = ReadColumns("Select * From Settings_PolicyManagement", read);
  names = std::move(read[0]);
  descriptions = std::move(read[1]);
  if (!ok) SetError("");
  return ok;
}

// Finds the policy's ID by its name, appends its rule rows to the record's arrays, then looks up
// the include/exclude state of each list named in those rows. The result is false when a read
// fails and also when the policy has no rules, so a caller cannot tell the two apart by the result
// alone.
bool CSettingDBManagement::LoadPolicyRules(ST_POLICY_INFO& policy) {
  Lock lock(m_mutex);
  // SelectFirst hands back just a string, so a failed state read looks like a missing row.
  // Comparing this counter before and after the reads is what tells them apart.
  const int failedBefore = m_failedReads;
  std::string id;
  GetColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", policy.name, id);
  Rows rows;
  if (!Select("SELECT * FROM Settings_Rules WHERE Policy_ID = ?", {id}, rows)) {
    SetDbError();
    return false;
  }
  auto& a = policy.arrays;
  // The arrays may already hold entries. The state lookup starts at this index, so it covers just
  // the rows appended by this call.
  const size_t first = a[ST_POLICY_INFO::kObjectLists].size();
  for (const StringArray& row : rows) {
    // The highest column used below is row[9], so a shorter row is skipped as a whole and the
    // arrays filled here stay equally long.
    if (row.size() < 10) continue;
    // Column 0 is the policy ID, so everything shifts by one: row[1], the object list name, goes
    // to array 0 and row[8] to array 7. Column 9 is the priority.
    for (size_t k = 0; k < 8; ++k) a[k].push_back(row[k + 1]);
    a[ST_POLICY_INFO::kPriorities].push_back(row[9]);
  }
  // States of the object lists read now; a missing state row reads as "".
  std::array<StringArray, 7> states;
  for (size_t i = first; i < a[ST_POLICY_INFO::kObjectLists].size(); ++i) {
    for (size_t kind = 0; kind < 7; ++kind) {
      // The same index picks the name array and the type code. For kind 0 the name comes from
      // array 1 with List_Type 4; for kind 3 it comes from array 4 with List_Type 0.
      states[kind].push_back(SelectFirst(
          "SELECT Status FROM Settings_AttributeStatus WHERE Policy_Name = ? AND Rule_Name = ? AND Type_Name = ? AND "
          "List_Type = ?",
          {policy.name, a[ST_POLICY_INFO::kObjectLists][i], a[kind + 1][i], kListTypeOfArray[kind]}));
    }
  }
  // A state that could not be read must not pass for a missing one.
  if (m_failedReads != failedBefore) {
    SetError(m_lastReadError);
    return false;
  }
  // The states reach the record only after the failure check above, and they replace the status
  // arrays instead of being appended: kind 0 fills array 8 and kind 6 fills array 14.
  for (size_t kind = 0; kind < 7; ++kind) a[ST_POLICY_INFO::kFileTypeStatus + kind] = std::move(states[kind]);
  if (rows.empty()) {
    SetError("");
    return false;
  }
  return true;
}

// Replaces the policy as a whole: its old rows are deleted and the record's are written anew, all
// in one transaction. Each object list is also written to Settings_RuleList, which is keyed by
// list name and not by policy, so saving one policy updates the entry that other policies with the
// same list name share.
bool CSettingDBManagement::SavePolicy(const ST_POLICY_INFO& policy) {
  Lock lock(m_mutex);
  const auto& a = policy.arrays;
  const size_t count = a[ST_POLICY_INFO::kObjectLists].size();
  // The loops below index these arrays up to count without further checks, so each must be at
  // least that long. Longer ones pass and their surplus is ignored. The monitoring time status is
  // exempt because it is never read; a fixed value is written for it.
  for (size_t k = 1; k <= ST_POLICY_INFO::kEventStatus; ++k) {
    if (k != ST_POLICY_INFO::kMonitoringTimeStatus && a[k].size() < count) {
      SetError("The policy's object lists are incomplete.");
      return false;
    }
  }
  // Opened after the length check, so a refused record has touched no table.
  Transaction tx(*this);
  if (!tx.Begun()) return false;

  std::int64_t oldId = 0;
  const bool existed = IsRecordExistInTable("Settings_PolicyManagement", "Policy_Name", policy.name);
  if (existed) {
    std::string id;
    // The ID has to be read before the deletes: the row that holds it goes first, and the rules
    // can be found by ID only.
    GetColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", policy.name, id);
    oldId = ToInt64(id);
    // Old rows that stay would be read back beside the new ones.
    if (!Exec("DELETE FROM Settings_PolicyManagement WHERE Policy_Name = ?", {policy.name}) ||
        !Exec("DELETE FROM Settings_Rules WHERE Policy_ID = ?", {oldId}) ||
        !Exec("DELETE FROM Settings_AttributeStatus WHERE Policy_Name = ?", {policy.name}))
      return tx.Finish(false);
  }
  // The row goes in with the old ID, or with 0 as a placeholder for a new policy. The update below
  // then sets the final ID, finding the row by name.
  if (!Exec("INSERT INTO Settings_PolicyManagement VALUES (?, ?, ?)", {policy.name, policy.description, oldId}))
    return tx.Finish(false);
  // A policy that existed keeps its ID, because users, user groups and rule assignments refer to
  // it by that number. A new number would leave those references pointing at nothing.
  const std::int64_t policyId = existed ? oldId : GetNextId("Settings_PolicyManagement", "Policy_ID");
  bool result = Exec("UPDATE Settings_PolicyManagement SET Policy_ID = ? WHERE Policy_Name = ?", {policyId, policy.name});
  if (!result) {
    SetDbError();
    return tx.Finish(false);
  }

  // Every row of the policy goes in, or the whole save is undone.
  for (size_t i = 0; result && i < count; ++i) {
    const std::string& objectList = a[ST_POLICY_INFO::kObjectLists][i];
    // Asked again for each rule, so the row inserted in the previous round counts. The maximum
    // covers the whole table, not just this policy: if the highest priority is 7, the next two
    // rules get 8 and 9. The priorities stored in the record are not used, so the order of the
    // arrays decides.
    const int max = GetMaxRulePriority("Settings_Rules");
    const int priority = max < 0 ? 0 : max + 1;
    // Values must follow the table's column order, as the insert names no columns: policy ID,
    // object list, seven list names, priority. That makes the ten placeholders.
    std::vector<SqlValue> rule{policyId, objectList};
    for (size_t k = 1; k <= 7; ++k) rule.emplace_back(a[k][i]);
    rule.emplace_back(std::int64_t{priority});
    if (!Exec("INSERT INTO Settings_Rules VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rule)) return tx.Finish(false);

    // An object list already known by this name gives up its row but keeps its Rule_ID, which is
    // fetched before the delete and put back after the insert.
    bool kept = false;
    std::int64_t keptId = 0;
    if (IsRecordExistInTable("Settings_RuleList", "Rule_Name", objectList)) {
      std::string id;
      GetColumnValues("Settings_RuleList", "Rule_Name", "Rule_ID", objectList, id);
      keptId = ToInt64(id);
      kept = true;
      if (!Exec("DELETE FROM Settings_RuleList WHERE Rule_Name = ?", {objectList})) return tx.Finish(false);
    }
    // Here the ID comes first and the name second, the order GetRuleListEntry reads back. The 0
    // stands in until the update below.
    std::vector<SqlValue> entry{std::int64_t{0}, objectList};
    for (size_t k = 1; k <= 7; ++k) entry.emplace_back(a[k][i]);
    if (!Exec("INSERT INTO Settings_RuleList VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", entry)) return tx.Finish(false);
    const std::int64_t objectListId = kept ? keptId : GetNextId("Settings_RuleList", "Rule_ID");
    if (!Exec("UPDATE Settings_RuleList SET Rule_ID = ? WHERE Rule_Name = ?", {objectListId, objectList}))
      return tx.Finish(false);

    // A failed insert clears result, which ends both loops and reaches Finish as a failure.
    for (size_t kind = 0; result && kind < 7; ++kind) {
      // The status arrays start at kFileTypeStatus in the same order as the kinds, so kind 1 reads
      // the second of them. Monitoring time is written as "Include" without looking at its array,
      // which may be too short to index.
      const std::string status =
          kind == kMonitoringTimeKind ? std::string("Include") : a[ST_POLICY_INFO::kFileTypeStatus + kind][i];
      result = Exec("INSERT INTO Settings_AttributeStatus VALUES (?, ?, ?, ?, ?)",
                    {policy.name, objectList, a[kind + 1][i], status, kListTypeOfArray[kind]});
    }
  }
  return tx.Finish(result);
}

// The result says whether the check could be made, not whether the policy may go. A policy in use
// returns true with inUse set to 1 and a message; false means an unknown policy or a failed read.
// inUse is not reset here, so the caller has to pass it in as 0.
bool CSettingDBManagement::CanDeletePolicy(const std::string& policy, int& inUse) {
  Lock lock(m_mutex);
  std::string id;
  if (!GetColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", policy, id)) return false;
  struct Use {
    const char* sql;
    const char* message;
  };
  static constexpr Use kUses[] = {
      {"SELECT Policy_ID FROM Settings_UsersList WHERE Policy_ID = ?",
       "Selected policy cannot be removed as it is assigned to user."},
      {"SELECT Policy_ID FROM Settings_UserGroup WHERE Policy_ID = ?",
       "Selected policy cannot be removed as it is assigned to user group."},
      {"SELECT Policy_ID FROM Settings_Rules_Assign_Policy WHERE Policy_ID = ?",
       "Selected policy cannot be removed as it is being used in a rule."},
  };
  // The first use found ends the search, so the order of the table decides the message: a policy
  // assigned to both a user and a group is reported as assigned to a user.
  for (const Use& use : kUses) {
    StringArray read[1];
    // A use that could not be checked must not pass for no use.
    if (!ReadColumns(use.sql, read, {id})) {
      SetDbError();
      return false;
    }
    if (!read[0].empty()) {
      inUse = 1;
      SetError(use.message);
      return true;
    }
  }
  return true;
}

// Does not look at whether the policy is still assigned; that question belongs to CanDeletePolicy,
// which has to be asked beforehand.
bool CSettingDBManagement::DeletePolicy(const std::string& policy) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  std::string id;
  // Settings_Rules is keyed by ID while the other two tables are keyed by name, so the ID must be
  // fetched while the policy row still exists.
  GetColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", policy, id);
  // The policy goes with all its rows or not at all; the error text is the
  // failing statement's.
  const bool ok = Exec("DELETE FROM Settings_PolicyManagement WHERE Policy_Name = ?", {policy}) &&
                  Exec("DELETE FROM Settings_Rules WHERE Policy_ID = ?", {id}) &&
                  Exec("DELETE FROM Settings_AttributeStatus WHERE Policy_Name = ?", {policy});
  return tx.Finish(ok);
}

int CSettingDBManagement::GetMaxRulePriority(const std::string& table) {
  // SavePolicy calls this while already holding the lock, so m_mutex must let the same thread take
  // it again.
  Lock lock(m_mutex);
  const char* fixed = nullptr;
  // A table name cannot be bound as a statement parameter. The argument is therefore only
  // compared, without regard to case, and the matching literal goes into the SQL. A name outside
  // this list yields 0, as does a failed read.
  for (const char* t : {"Settings_Rules", "Settings_RulesManagement"})
    if (EqualsNoCaseAscii(t, table)) fixed = t;
  if (fixed == nullptr) return 0;
  Rows rows;
  // MAX without GROUP BY returns one row even for an empty table, so an empty table passes this
  // test and its NULL is converted below.
  if (!Select(std::string("SELECT MAX(Priority_ID) FROM ") + fixed, {}, rows) || rows.empty()) return 0;
  return settingsstore_detail::ToInt(rows.back()[0]);
}

bool CSettingDBManagement::GetRuleListNames(StringArray& names) {
  Lock lock(m_mutex);
  StringArray read[2];
  const bool ok = ReadColumns("Select * From Settings_RuleList", read);
  // Column 0 of Settings_RuleList is the ID, so the names are in the second column.
  names = std::move(read[1]);
  if (!ok) SetError("");
  return ok;
}

// Fills the entry from the row with its name. If there is no such row, it returns false and leaves
// the entry as it was.
bool CSettingDBManagement::GetRuleListEntry(ST_OBJECT_LIST_INFO& entry) {
  Lock lock(m_mutex);
  if (!IsRecordExistInTable("Settings_RuleList", "Rule_Name", entry.name)) return false;
  Rows rows;
  Select("SELECT * FROM Settings_RuleList WHERE Rule_Name = ?", {entry.name}, rows);
  for (const StringArray& row : rows) {
    // row[8] is the last column used. The order below must match the insert in SaveObjectList; a
    // column moved in one place has to move in the other.
    if (row.size() < 9) continue;
    entry.fileTypeList = row[2];
    entry.fileNameList = row[3];
    entry.processList = row[4];
    entry.monitoringTimeList = row[5];
    entry.driveList = row[6];
    entry.directoryList = row[7];
    entry.eventList = row[8];
  }
  return !rows.empty();
}

// Replaces the entry of this name by delete and insert. Unlike SavePolicy, it does not carry the
// old Rule_ID over but takes a new one from GetNextId.
bool CSettingDBManagement::SaveObjectList(const ST_OBJECT_LIST_INFO& e) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  if (IsRecordExistInTable("Settings_RuleList", "Rule_Name", e.name) &&
      !Exec("DELETE FROM Settings_RuleList WHERE Rule_Name = ?", {e.name}))
    return tx.Finish(false);
  if (!Exec("INSERT INTO Settings_RuleList VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?)",
            {e.name, e.fileTypeList, e.fileNameList, e.processList, e.monitoringTimeList, e.driveList,
             e.directoryList, e.eventList}))
    return tx.Finish(false);
  const int newId = GetNextId("Settings_RuleList", "Rule_ID");
  return tx.Finish(Exec("UPDATE Settings_RuleList SET Rule_ID = ? WHERE Rule_Name = ?", {newId, e.name}));
}

// One statement needs no transaction. Settings_Rules and Settings_AttributeStatus hold the list's
// name as text and are not touched.
bool CSettingDBManagement::DeleteRuleListEntry(const std::string& objectList) {
  Lock lock(m_mutex);
  return Exec("DELETE FROM Settings_RuleList WHERE Rule_Name = ?", {objectList});
}

// --------------------------------------------------- user groups and users

namespace {
// One account whatever the case of its name and domain (ASCII).
constexpr const char* kSameUser = "lower(User_Name) = lower(?) AND lower(Domain_Name) = lower(?)";
}  // namespace

// Rewrites the group row and its memberships under a new Group_ID. The three lists are parallel:
// index i of each describes one member. A group saved with no users is itself empty, so the
// closing tidy-up removes it again unless it is the default group.
bool CSettingDBManagement::SaveUserGroup(const std::string& group, const std::string& policy,
                                         const std::string& description, const StringArray& users,
                                         const StringArray& userTypes, const StringArray& domains) {
  Lock lock(m_mutex);
  if (userTypes.size() != users.size() || domains.size() != users.size()) {
    SetError("The group's user, type and domain lists differ in length.");
    return false;
  }
  Transaction tx(*this);
  if (!tx.Begun()) return false;

  std::int64_t oldId = 0;
  if (IsRecordExistInTable("Settings_UserGroup", "Group_Name", group)) {
    std::string id;
    GetColumnValues("Settings_UserGroup", "Group_Name", "Group_ID", group, id);
    // Memberships hang on the old ID, so it is read before the group row is deleted.
    oldId = ToInt64(id);
    if (!Exec("DELETE FROM Settings_UserGroup WHERE Group_Name = ?", {group}) ||
        !Exec("DELETE FROM Settings_UserNames WHERE Group_ID = ?", {oldId}))
      return tx.Finish(false);
  }
  std::string policyText;
  GetColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", policy, policyText);
  const std::int64_t policyId = ToInt64(policyText);
  if (!Exec("INSERT INTO Settings_UserGroup VALUES (?, ?, ?, ?)", {group, policyId, description, oldId}))
    return tx.Finish(false);
  // From here on newId is the group's number, and both member tables below are pointed at it.
  const int newId = GetNextId("Settings_UserGroup", "Group_ID");
  bool result = Exec("UPDATE Settings_UserGroup SET Group_ID = ? WHERE Group_Name = ?", {newId, group});
  if (!result) return tx.Finish(false);

  // A member that does not go in fails the whole save. Names and domains
  // are matched without case (CORP\ann is corp\ann): an existing row moves,
  // and the user never ends up in two groups.
  for (size_t i = 0; result && i < users.size(); ++i) {
    const std::vector<SqlValue> who{users[i], domains[i]};
    // An existing row keeps its stored spelling and just changes group and type. If the list holds
    // ann and then ANN in the same domain, the second finds the row written for the first and
    // updates it, so the later type wins.
    bool ok = GetRowCount("SELECT Group_ID FROM Settings_UserNames WHERE " + std::string(kSameUser), who) > 0
                  ? Exec("UPDATE Settings_UserNames SET Group_ID = ?, User_Type = ? WHERE " + std::string(kSameUser),
                         {newId, userTypes[i], users[i], domains[i]})
                  : Exec("INSERT INTO Settings_UserNames VALUES (?, ?, ?, ?)", {newId, users[i], domains[i], userTypes[i]});
    if (!ok) return tx.Finish(false);
    // An existing user-list row keeps its Policy_ID; the group's policy is written only when the
    // row is new. RemoveUserFromGroup clears these rows beforehand so that the insert branch is
    // taken. The columns also differ in order from Settings_UserNames: the group comes third here,
    // not first.
    ok = GetRowCount("SELECT Group_ID FROM Settings_UsersList WHERE " + std::string(kSameUser), who) > 0
             ? Exec("UPDATE Settings_UsersList SET Group_ID = ?, User_Type = ? WHERE " + std::string(kSameUser),
                    {newId, userTypes[i], users[i], domains[i]})
             : Exec("INSERT INTO Settings_UsersList VALUES (?, ?, ?, ?, ?)",
                    {users[i], domains[i], newId, policyId, userTypes[i]});
    result = ok;
  }
  // Only a tidy-up: when it fails, its own part is undone and the save stands.
  if (result) DeleteEmptyUserGroups();
  return tx.Finish(result);
}

// Membership is judged by Settings_UserNames alone; rows in Settings_UsersList do not keep a group
// alive. SaveUserGroup calls this inside its own transaction and ignores the result.
bool CSettingDBManagement::DeleteEmptyUserGroups() {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  StringArray ids[1];
  // The IDs are collected first, so the deletes below do not disturb a running query on the same
  // table.
  bool result = ReadColumns("SELECT Group_ID FROM Settings_UserGroup", ids);
  if (!result) SetDbError();
  for (size_t i = 0; result && i < ids[0].size(); ++i) {
    Rows members;
    // A group whose members could not be read is kept, and the tidy-up fails.
    result = Select("SELECT User_Name FROM Settings_UserNames WHERE Group_ID = ?", {ids[0][i]}, members);
    if (!result) SetDbError();
    else if (members.empty())
      result = Exec("DELETE FROM Settings_UserGroup WHERE Group_ID = ? AND Group_Name <> ?",
                    {ids[0][i], kDefaultUserGroup});
  }
  return tx.Finish(result);
}

bool CSettingDBManagement::DeleteUserGroup(const std::string& group) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  std::string id;
  // The second delete below needs the ID, which is gone once the group row is deleted.
  GetColumnValues("Settings_UserGroup", "Group_Name", "Group_ID", group, id);
  // Settings_UsersList is left to the removal flow, which takes every member
  // out of the group (RemoveUserFromGroup) before it deletes the group.
  const bool ok = Exec("DELETE FROM Settings_UserGroup WHERE Group_Name = ?", {group}) &&
                  Exec("DELETE FROM Settings_UserNames WHERE Group_ID = ?", {id});
  return tx.Finish(ok);
}

// Changes the group's own row and nothing else. The Policy_ID that each member has in
// Settings_UsersList stays as it is.
bool CSettingDBManagement::SetGroupPolicy(const std::string& group, const std::string& policy) {
  Lock lock(m_mutex);
  std::string id;
  if (GetColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", policy, id) &&
      Exec("UPDATE Settings_UserGroup SET Policy_ID = ? WHERE Group_Name = ?", {ToInt64(id), group}))
    return true;
  SetError("");
  return false;
}

// Leaves the group half written on purpose: one membership goes, but so do all its user-list rows.
// SaveUserGroup has to follow with the remaining members, or they stay missing from
// Settings_UsersList.
bool CSettingDBManagement::RemoveUserFromGroup(const std::string& user, const std::string& domain,
                                               const std::string& group) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  std::string id;
  if (!GetColumnValues("Settings_UserGroup", "Group_Name", "Group_ID", group, id)) {
    SetDbError();
    return tx.Finish(false);
  }
  const bool ok =
      Exec("DELETE FROM Settings_UserNames WHERE Group_ID = ? AND Domain_Name = ? AND User_Name = ?",
           {id, domain, user}) &&
      // Every user-list row of the group goes: the group save that follows
      // writes the remaining members anew with the group's policy.
      Exec("DELETE FROM Settings_UsersList WHERE Group_ID = ?", {id});
  return tx.Finish(ok);
}

// Writes the user-list row only. Membership in Settings_UserNames is handled separately by
// AddUserToGroup or SaveUserGroup.
bool CSettingDBManagement::SaveUser(const std::string& user, const std::string& domain, const std::string& group,
                                    const std::string& policy, const std::string& userType) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  std::string groupId, policyId;
  GetColumnValues("Settings_UserGroup", "Group_Name", "Group_ID", group, groupId);
  GetColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", policy, policyId);
  // The user's old row must go, or the user would be listed twice.
  const bool ok = Exec("DELETE FROM Settings_UsersList WHERE " + std::string(kSameUser), {user, domain}) &&
                  Exec("INSERT INTO Settings_UsersList VALUES (?, ?, ?, ?, ?)",
                       {user, domain, ToInt64(groupId), ToInt64(policyId), userType});
  return tx.Finish(ok);
}

// names and descriptions are replaced, but policyNames is appended to, so it must come in empty
// for the three lists to match by index.
bool CSettingDBManagement::GetUserGroups(StringArray& names, StringArray& policyNames, StringArray& descriptions) {
  Lock lock(m_mutex);
  StringArray read[3];
  // A failed read must not pass for no group.
  const bool ok = ReadColumns("Select * From Settings_UserGroup", read);
  if (!ok) SetDbError();
  for (const std::string& policyId : read[1]) {
    std::string name;
    // The column arguments run the other way round from GetColumnValues: here the first column is
    // the one returned and the second is the one searched. GetColumnValues with the same two names
    // turns a policy name into its ID; this call turns the ID into the name.
    FindColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", policyId, name);
    // Pushed even when no policy was found, so that each group keeps its place in the list.
    policyNames.push_back(name);
  }
  names = std::move(read[0]);
  descriptions = std::move(read[2]);
  return ok;
}

bool CSettingDBManagement::GetUserGroupNames(StringArray& names) {
  Lock lock(m_mutex);
  const bool ok = ReadNames("Select Group_Name From Settings_UserGroup", names, false);
  if (!ok) SetDbError();
  return ok;
}

// Returns false both for an unknown group and for a failed read, and replaces users in either
// case. ReadGroupMemberNames tells the two apart.
bool CSettingDBManagement::GetGroupUserNames(const std::string& group, StringArray& users) {
  Lock lock(m_mutex);
  std::string id;
  const bool exists = GetColumnValues("Settings_UserGroup", "Group_Name", "Group_ID", group, id);
  StringArray read[1];
  const bool ok = ReadColumns("SELECT User_Name FROM Settings_UserNames WHERE Group_ID = ?", read, {id});
  if (!ok) SetDbError();
  users = std::move(read[0]);
  return exists && ok;
}

bool CSettingDBManagement::ReadGroupMemberNames(const std::string& group, StringArray& users) {
  Lock lock(m_mutex);
  StringArray read[1];
  // The join resolves the group name in the same statement, so an unknown group simply yields no
  // rows: the result is true with an empty list, and false means a failed read.
  const bool ok = ReadColumns(
      "SELECT n.User_Name FROM Settings_UserNames n JOIN Settings_UserGroup g ON n.Group_ID = g.Group_ID "
      "WHERE g.Group_Name = ?",
      read, {group});
  if (!ok) SetDbError();
  users = std::move(read[0]);
  return ok;
}

// The outcome is dropped and the result is always true. A caller that must know whether the group
// exists or the read worked needs GetGroupUsersAndTypes, which also takes the lock.
bool CSettingDBManagement::GetGroupUsers(const std::string& group, StringArray& users, StringArray& userTypes) {
  GetGroupUsersAndTypes(group, users, userTypes);
  return true;
}

bool CSettingDBManagement::GetGroupUsersAndTypes(const std::string& group, StringArray& users,
                                                 StringArray& userTypes) {
  Lock lock(m_mutex);
  std::string id;
  const bool exists = GetColumnValues("Settings_UserGroup", "Group_Name", "Group_ID", group, id);
  StringArray read[2];
  const bool ok = ReadColumns("SELECT User_Name, User_Type FROM Settings_UserNames WHERE Group_ID = ?", read, {id});
  if (!ok) SetDbError();
  users = std::move(read[0]);
  userTypes = std::move(read[1]);
  return exists && ok;
}

bool CSettingDBManagement::GetGroupUsersWithDomains(const std::string& group, StringArray& users,
                                                    StringArray& domains, StringArray& userTypes) {
  Lock lock(m_mutex);
  std::string id;
  // Returns before the outputs are touched, whereas GetGroupUsersAndTypes goes on to replace its
  // lists even for an unknown group.
  if (!GetColumnValues("Settings_UserGroup", "Group_Name", "Group_ID", group, id)) {
    SetDbError();
    return false;
  }
  StringArray read[3];
  const bool ok =
      ReadColumns("SELECT User_Name, Domain_Name, User_Type FROM Settings_UserNames WHERE Group_ID = ?", read, {id});
  if (!ok) SetDbError();
  users = std::move(read[0]);
  domains = std::move(read[1]);
  userTypes = std::move(read[2]);
  return ok;
}

// On a failed read the outputs stay unchanged. On success groups and policies are appended to
// while the other three are replaced, so those two must come in empty to match by index.
bool CSettingDBManagement::GetUsersList(StringArray& users, StringArray& domains, StringArray& groups,
                                        StringArray& policies, StringArray& userTypes) {
  Lock lock(m_mutex);
  StringArray read[5];
  if (!ReadColumns("Select * From Settings_UsersList", read)) {
    SetDbError();
    return false;
  }
  // Columns 2 and 3 hold the group and policy IDs, which are turned into names here. The strings
  // are declared inside the loop so that a failed lookup cannot repeat the previous user's name.
  for (size_t i = 0; i < read[0].size(); ++i) {
    std::string group, policy;
    FindColumnValues("Settings_UserGroup", "Group_Name", "Group_ID", read[2][i], group);
    FindColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", read[3][i], policy);
    groups.push_back(group);
    policies.push_back(policy);
  }
  users = std::move(read[0]);
  domains = std::move(read[1]);
  userTypes = std::move(read[4]);
  return true;
}

bool CSettingDBManagement::GetUserDetails(const std::string& user, std::string& domain, std::string& group,
                                          std::string& policy, std::string& userType) {
  Lock lock(m_mutex);
  Rows rows;
  // The search is by name alone, as the domain is an output. If several domains have a user of
  // this name, the first row returned is used.
  if (!Select("SELECT * FROM Settings_UsersList WHERE User_Name = ?", {user}, rows) || rows.empty() ||
      rows[0].size() < 5)
    return false;
  const StringArray& row = rows[0];
  domain = row[1];
  userType = row[4];
  FindColumnValues("Settings_UserGroup", "Group_Name", "Group_ID", row[2], group);
  // The result is that of the policy lookup, so false can come back with domain, group and type
  // already filled in.
  return FindColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", row[3], policy);
}

bool CSettingDBManagement::GetGroupPolicyName(const std::string& group, std::string& policy) {
  Lock lock(m_mutex);
  StringArray read[1];
  const bool ok = ReadColumns("SELECT Policy_ID FROM Settings_UserGroup WHERE Group_Name = ?", read, {group});
  if (!ok) SetError(kReadErrorText);
  std::string name;
  // An unknown group gives no row, and front() on an empty list is undefined. policy is
  // overwritten in any case, and the result reports only whether the group's row could be read.
  FindColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID",
                   read[0].empty() ? std::string() : read[0].front(), name);
  policy = name;
  return ok;
}

bool CSettingDBManagement::AddUserToGroup(const std::string& user, const std::string& group,
                                          const std::string& domain, const std::string& userType) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  std::string id;
  if (!GetColumnValues("Settings_UserGroup", "Group_Name", "Group_ID", group, id)) {
    SetError(kReadErrorText);
    return tx.Finish(false);
  }
  // An account already in some group is moved and keeps its stored type; userType is used only for
  // a new row. Since the match ignores case and one row is updated, the user does not end up in
  // two groups.
  const bool ok =
      GetRowCount("SELECT User_Name FROM Settings_UserNames WHERE " + std::string(kSameUser), {user, domain}) == 0
          ? Exec("INSERT INTO Settings_UserNames VALUES (?, ?, ?, ?)", {ToInt64(id), user, domain, userType})
          : Exec("UPDATE Settings_UserNames SET Group_ID = ? WHERE " + std::string(kSameUser), {ToInt64(id), user, domain});
  // Replaces the failing statement's own message with the general one, and does so before Finish
  // ends the transaction.
  if (!ok) SetError(kReadErrorText);
  return tx.Finish(ok);
}

// ------------------------------------------------------------------ records

bool ST_POLICY_INFO::LoadRules(CSettingDBManagement& store) { return store.LoadPolicyRules(*this); }

// The record only hands itself over; locking, transaction and error text are the store's business.
bool ST_OBJECT_LIST_INFO::Save(CSettingDBManagement& store) const { return store.SaveObjectList(*this); }

bool ST_MONITORING_TIME_INFO::Save(CSettingDBManagement& store) const { return store.SaveMonitoringTime(*this); }
