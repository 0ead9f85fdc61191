// Assembly of one file server's rule set (the objects of "Sett.ndr") from
// the rules, users, policies and member lists.
#include <array>
#include <string_view>

#include "platform/text/Text.h"
#include "settingsstore/RuleHostList.h"
#include "settingsstore/SettingDBInternal.h"
#include "settingsstore/SettingDBManagement.h"

using platform::text::EqualsNoCaseAscii;
using settingsstore_detail::Lock;
using settingsstore_detail::ToInt;
using settingsstore_detail::ToInt64;

namespace {

// Stands in as the user name of the single entry that AddRuleUsers makes when a rule applies to
// any live user under its own policy. GetRuleDetails spells out the same text for its identity
// list, so a change here has to be made there too.
constexpr const char* kAnyLiveUser = "Any Live User";

// List_Type codes of Settings_AttributeStatus.
enum ListType { kDrive = 1, kDirectory = 2, kFileName = 3, kFileType = 4, kProcess = 5, kEvent = 6 };

// The agent knows default member lists by their name; they carry no items.
bool IsDefault(const std::string& list, const char* defaultName) { return EqualsNoCaseAscii(list, defaultName); }

// The months as the agent compares them ("Jan".."Dec"). The console has
// always written October as "oct", which the agent would never match.
std::string CanonicalMonths(const std::string& months) {
  // Matching ignores case but does not trim, so "oct" becomes "Oct" while " oct" with a leading
  // blank passes through unchanged.
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string out;
  size_t start = 0;
  // The test is <= so that an empty part after a trailing comma still gets its pass. For "jan,oct"
  // (7 characters) start goes 0, 4, 8 and the result is "Jan,Oct"; for an empty string one pass
  // adds nothing.
  while (start <= months.size()) {
    size_t comma = months.find(',', start);
    if (comma == std::string::npos) comma = months.size();
    std::string token = months.substr(start, comma - start);
    for (std::string_view m : kMonths)
      if (EqualsNoCaseAscii(token, m)) token = std::string(m);
    // Asks for the position rather than whether out is empty, so a leading empty part keeps its
    // comma: ",oct" gives ",Oct".
    if (start > 0) out += ',';
    out += token;
    start = comma + 1;
  }
  return out;
}

}  // namespace

// Takes the server's rows from GetHostRules in priority order, drops rules that are switched off
// there or whose host list does not cover the server, and lets AddRuleUsers expand the rest into
// user entries with their policy records. On failure it returns false and leaves the caller's set
// as it was.
bool CSettingDBManagement::LoadRulesSetForHost(const std::string& server, const std::string& address,
                                               const std::string& third, CRulesSet& set) {
  Lock lock(m_mutex);
  // One read transaction: the set reflects one state of the settings even
  // while another thread or program saves.
  Transaction tx(*this, Transaction::Mode::kRead);
  if (!tx.Begun()) return false;
  // The helpers called below drop many of their read results. Comparing this counter before and
  // after is how a failure deep in the assembly is noticed, so it has to be taken before the first
  // read.
  const int failedBefore = m_failedReads;

  // Rules are collected here first, so a failed read cannot leave a half-built set with the
  // caller.
  CRulesSet built;
  StringArray ruleIds, ruleStatuses, alertStatuses;
  if (GetHostRules(server, ruleIds, ruleStatuses, alertStatuses)) {
    for (size_t i = 0; i < ruleIds.size(); ++i) {
      // This is the state for this one server, from Settings_Rule_InfoStatus, and not the
      // Rule_Status column of the rule itself.
      if (ToInt(ruleStatuses[i]) != 1) continue;
      StringArray hostTexts, identities, assignTypes, statuses, ids;
      // A status row may name a rule id that yields no rule row. It is skipped here, before the
      // front() calls below, which need at least one element.
      if (!GetRuleRowForHost(ruleIds[i], hostTexts, identities, assignTypes, statuses, ids)) continue;
      int applies = 0;
      // A status row for the server is not enough: the host list stored with the rule must cover
      // the server's name or address as well.
      if (!IsHostInRule(server, address, third, hostTexts.front(), applies)) continue;
      CRules* rules = built.AddRules();
      AddRuleUsers(*rules, ids.front(), ToInt(identities.front()), ToInt(assignTypes.front()));
    }
  }
  tx.Finish(true);
  // Without this check a failed read would look like a rule without users or a policy without
  // records, and the agent would be given a smaller set.
  if (m_failedReads != failedBefore) {
    SetError(std::string(kReadErrorText) + " " + m_lastReadError);
    return false;
  }
  // Appends to the set, so rules already in it stay in front of the new ones.
  for (CRules& rules : built.rules) set.rules.push_back(std::move(rules));
  return true;
}

// Two choices decide the entries. With identities 2 the users come from the settings' whole user
// list, otherwise from the rule's identity rows; assignType then picks each user's own policy (0),
// the policy of the user's group (1) or the policy assigned to the rule (2).
void CSettingDBManagement::AddRuleUsers(CRules& rules, const std::string& ruleId, int identities, int assignType) {
  const int usersMode = identities == 2 ? 2 : identities;
  // Adds one entry. The result of LoadUserPolicy is not looked at, so a policy name that is not
  // found still gives an entry with its names but without records.
  auto add = [&](const std::string& user, const std::string& policy, bool loadRecords) {
    CUserPolicy* entry = rules.AddUserPolicy();
    if (loadRecords) LoadUserPolicy(policy, *entry);
    entry->userName = user;
    entry->policyName = policy;
    entry->ruleId = ruleId;
    entry->usersMode = usersMode;
  };

  if (identities == 2) {
    StringArray users, policies;
    switch (assignType) {
      case 0:
        GetUserPolicies(users, policies);
        break;
      case 1:
        GetUsersWithGroupPolicy(users, policies);
        break;
      case 2: {
        // Stays empty if the rule has no assigned policy; the entry is added all the same.
        std::string policy;
        GetRulePolicyName(ruleId, policy);
        add(kAnyLiveUser, policy, true);
        return;
      }
      default:
        return;
    }
    for (size_t i = 0; i < users.size() && i < policies.size(); ++i) add(users[i], policies[i], true);
    return;
  }

  // Checked before the users are read, so a rule with another assignType gets no entries.
  if (assignType < 0 || assignType > 2) return;
  StringArray users;
  GetRuleIdentityUsers(ruleId, users);
  std::string rulePolicy;
  if (assignType == 2) GetRulePolicyName(ruleId, rulePolicy);
  for (size_t i = 0; i < users.size(); ++i) {
    // Declared inside the loop because the lookups leave it unchanged when they find nothing. A
    // user without a policy then gets an empty name and not that of the user before.
    std::string policy;
    if (assignType == 0) GetUserPolicyName(users[i], policy);
    else if (assignType == 1) GetUserGroupPolicyName(users[i], policy);
    else policy = rulePolicy;
    // With one policy for the whole rule, the agent takes the first entry's
    // records for the others.
    add(users[i], policy, assignType != 2 || i == 0);
  }
}

// Writes applies on a match only, so the caller sets it to 0 first. The third name takes no part
// in the test.
bool CSettingDBManagement::IsHostInRule(const std::string& server, const std::string& address,
                                        const std::string& /*third*/, const std::string& hostText, int& applies) {
  if (!RuleHostListCovers(hostText, server, address)) return false;
  applies = 1;
  return true;
}

// Appends to the five arrays and does not clear them; LoadRulesSetForHost passes new ones for each
// rule, so front() is that rule's row.
bool CSettingDBManagement::GetRuleRowForHost(const std::string& ruleId, StringArray& hostTexts,
                                             StringArray& identities, StringArray& assignTypes,
                                             StringArray& ruleStatuses, StringArray& ruleIds) {
  Lock lock(m_mutex);
  StringArray read[5];
  const bool any = FetchColumns(
      "SELECT Host_Name, Identities, Assign_Policy_Type, Rule_Status, Rules_ID FROM Settings_RulesManagement WHERE "
      "Rules_ID = ? ORDER BY Priority_ID",
      read, {ToInt64(ruleId)});
  for (size_t i = 0; i < read[0].size(); ++i) {
    hostTexts.push_back(read[0][i]);
    identities.push_back(read[1][i]);
    assignTypes.push_back(read[2][i]);
    ruleStatuses.push_back(read[3][i]);
    ruleIds.push_back(read[4][i]);
  }
  return any;
}

// Clears both arrays, then looks up each user's policy name by id. The result says whether there
// are user rows at all, so true can come with two empty arrays.
bool CSettingDBManagement::GetUserPolicies(StringArray& users, StringArray& policies) {
  Lock lock(m_mutex);
  Rows rows;
  Select("SELECT User_Name,Policy_ID FROM Settings_UsersList", {}, rows);
  users.clear();
  policies.clear();
  for (const StringArray& row : rows) {
    bool found = false;
    const std::string policy =
        SelectFirst("SELECT Policy_Name FROM Settings_PolicyManagement WHERE Policy_ID = ?", {row[1]}, &found);
    if (!found) continue;  // keeps the two arrays paired
    users.push_back(row[0]);
    policies.push_back(policy);
  }
  return !rows.empty();
}

// The inner joins leave out a user whose group is missing or whose group's policy is missing. When
// the fetch gives false, both arrays keep what they held, unlike in GetUserPolicies.
bool CSettingDBManagement::GetUsersWithGroupPolicy(StringArray& users, StringArray& policies) {
  Lock lock(m_mutex);
  StringArray read[2];
  if (!FetchColumns("SELECT u.User_Name, p.Policy_Name FROM Settings_UsersList u "
                    "INNER JOIN Settings_UserGroup g ON u.Group_ID = g.Group_ID "
                    "INNER JOIN Settings_PolicyManagement p ON g.Policy_ID = p.Policy_ID",
                    read))
    return false;
  users = std::move(read[0]);
  policies = std::move(read[1]);
  return true;
}

// True means that the rule has an assignment row. If the policy it points to no longer exists, the
// result is still true and policy is left unchanged.
bool CSettingDBManagement::GetRulePolicyName(const std::string& ruleId, std::string& policy) {
  Lock lock(m_mutex);
  bool found = false;
  const std::string policyId =
      SelectFirst("SELECT Policy_ID FROM Settings_Rules_Assign_Policy WHERE Rules_ID = ?", {ToInt64(ruleId)}, &found);
  if (!found) return false;
  bool named = false;
  const std::string name =
      SelectFirst("SELECT Policy_Name FROM Settings_PolicyManagement WHERE Policy_ID = ?", {policyId}, &named);
  if (named) policy = name;
  return true;
}

// Flattens the rule's identities into user names, replacing a group by its members. Names are
// appended without removing duplicates, so a user listed directly and again through a group
// appears twice.
bool CSettingDBManagement::GetRuleIdentityUsers(const std::string& ruleId, StringArray& users) {
  Lock lock(m_mutex);
  Rows identities;
  Select("SELECT Identity_Value, Identity_Type FROM Settings_Rules_Identity_users WHERE Rules_ID = ?",
         {ToInt64(ruleId)}, identities);
  for (const StringArray& row : identities) {
    // Any type other than "User" is taken as a group, with Identity_Value as the group's name.
    if (EqualsNoCaseAscii(row[1], "User")) {
      users.push_back(row[0]);
      continue;
    }
    bool found = false;
    const std::string groupId =
        SelectFirst("SELECT Group_ID FROM Settings_UserGroup WHERE Group_Name = ?", {row[0]}, &found);
    if (!found) continue;
    Rows members;
    Select("SELECT User_Name FROM Settings_UserNames WHERE Group_ID = ?", {groupId}, members);
    for (const StringArray& member : members) users.push_back(member[0]);
  }
  return !identities.empty();
}

// Returns false and leaves policy unchanged if the user is missing or the user's Policy_ID has no
// policy row, as the join needs both.
bool CSettingDBManagement::GetUserPolicyName(const std::string& user, std::string& policy) {
  Lock lock(m_mutex);
  bool found = false;
  const std::string name = SelectFirst(
      "SELECT p.Policy_Name FROM Settings_UsersList u INNER JOIN Settings_PolicyManagement p "
      "ON u.Policy_ID = p.Policy_ID WHERE u.User_Name = ?",
      {user}, &found);
  if (found) policy = name;
  return found;
}

// Goes from user to group to policy in three lookups. False means the user is unknown; a missing
// group or policy gives true with policy unchanged, so callers should pass in an empty string.
bool CSettingDBManagement::GetUserGroupPolicyName(const std::string& user, std::string& policy) {
  Lock lock(m_mutex);
  bool hasUser = false;
  const std::string groupId =
      SelectFirst("SELECT Group_ID FROM Settings_UsersList WHERE User_Name = ?", {user}, &hasUser);
  if (!hasUser) return false;
  bool hasGroup = false;
  const std::string policyId =
      SelectFirst("SELECT Policy_ID FROM Settings_UserGroup WHERE Group_ID = ?", {groupId}, &hasGroup);
  if (!hasGroup) return true;
  bool named = false;
  const std::string name =
      SelectFirst("SELECT Policy_Name FROM Settings_PolicyManagement WHERE Policy_ID = ?", {policyId}, &named);
  if (named) policy = name;
  return true;
}

// Adds one ST_POLICY_RULES for each Settings_Rules row of the policy, in Priority_ID order. Each
// row names its member lists; the flag tells whether a list includes or excludes, and the Fill
// methods add the members. A policy without rows gives true, an unknown name false.
bool CSettingDBManagement::LoadUserPolicy(const std::string& policy, CUserPolicy& userPolicy) {
  Lock lock(m_mutex);
  bool found = false;
  const std::string policyId =
      SelectFirst("SELECT Policy_ID FROM Settings_PolicyManagement WHERE Policy_Name = ?", {policy}, &found);
  if (!found) return false;
  Rows rows;
  // The row indexes below follow this column order, from 0 for Rule_Name to 7 for Event_List.
  Select("SELECT Rule_Name, File_Type_List, File_Name_List, Process_List, Monitoring_Time_List, Driver_List, "
         "Directory_List, Event_List FROM Settings_Rules WHERE Policy_ID = ? ORDER BY Priority_ID",
         {policyId}, rows);
  for (const StringArray& row : rows) {
    ST_POLICY_RULES* r = userPolicy.AddPolicyRules();
    const std::string& objectList = row[0];
    auto flag = [&](const std::string& list, int type) {
      // GetListStatus leaves this alone if there is no status row, so a list without one counts as
      // excluded.
      int include = 0;
      GetListStatus(policy, objectList, list, type, include);
      return include;
    };
    r->fileTypes.include = flag(row[1], kFileType);
    FillFileTypeListPart(row[1], r->fileTypes);
    // The agent's file-name test fails on the default list, so only an
    // excluded default list lets every file through; the editors show it as
    // "All Files" and store Include for "every file".
    r->fileNames.include = IsDefault(row[2], "Default File Name List") ? 0 : flag(row[2], kFileName);
    FillFileNameListPart(row[2], r->fileNames);
    r->processes.include = flag(row[3], kProcess);
    FillProcessListPart(row[3], r->processes);
    // The monitoring time has no include flag; its part holds a schedule instead of members.
    FillMonitoringTimePart(row[4], r->time);
    r->drives.include = flag(row[5], kDrive);
    FillDriveListPart(row[5], r->drives);
    r->directories.include = flag(row[6], kDirectory);
    FillDirectoryListPart(row[6], r->directories);
    r->events.include = flag(row[7], kEvent);
    FillEventListPart(row[7], r->events);
    r->objectListName = objectList;
  }
  return true;
}

// One status belongs to a policy, object list, member list and list type together, so the type
// keeps apart lists of different kinds that share a name. Without a row it returns false and does
// not write include.
bool CSettingDBManagement::GetListStatus(const std::string& policy, const std::string& objectList,
                                         const std::string& memberList, int listType, int& include) {
  Lock lock(m_mutex);
  bool found = false;
  const std::string status = SelectFirst(
      "SELECT Status FROM Settings_AttributeStatus WHERE Policy_Name = ? AND Rule_Name = ? AND Type_Name = ? AND "
      "List_Type = ?",
      {policy, objectList, memberList, listType}, &found);
  if (!found) return false;
  // Any stored text other than "Include", in whatever case, gives 0.
  include = EqualsNoCaseAscii(status, "Include") ? 1 : 0;
  return true;
}

// Table and column names cannot be bound as parameters, so they are joined into the text while the
// list name is bound. For file types this gives "SELECT m.File_Types FROM Settings_FileTypes m
// INNER JOIN Settings_FileTypeList l ON m.File_Type_ID = l.File_Type_ID WHERE l.List_Name = ?
// ORDER BY m.rowid". Members are replaced on success and otherwise left as they were.
bool CSettingDBManagement::FillItemsPart(const std::string& itemTable, const std::string& itemColumn,
                                         const std::string& listTable, const std::string& idColumn,
                                         const std::string& list, std::vector<std::string>& members) {
  Lock lock(m_mutex);
  StringArray read[1];
  // In the order the items were saved.
  if (!FetchColumns("SELECT m." + itemColumn + " FROM " + itemTable + " m INNER JOIN " + listTable + " l ON m." +
                        idColumn + " = l." + idColumn + " WHERE l.List_Name = ? ORDER BY m.rowid",
                    read, {list}))
    return false;
  members = std::move(read[0]);
  return true;
}

bool CSettingDBManagement::FillFileTypeListPart(const std::string& list, ST_RULE_ITEMS& part) {
  // The name is set before the default test because a default list is passed on by name alone. The
  // other Fill methods keep the same order.
  part.listName = list;
  if (IsDefault(list, "Default File Type List")) return true;
  return FillItemsPart("Settings_FileTypes", "File_Types", "Settings_FileTypeList", "File_Type_ID", list, part.items);
}

bool CSettingDBManagement::FillFileNameListPart(const std::string& list, ST_RULE_FILE_MASKS& part) {
  part.listName = list;
  if (IsDefault(list, "Default File Name List")) return true;
  return FillItemsPart("Settings_Files", "File_Names", "Settings_FileNameList", "File_Name_ID", list, part.masks);
}

bool CSettingDBManagement::FillProcessListPart(const std::string& list, ST_RULE_ITEMS& part) {
  part.listName = list;
  if (IsDefault(list, "Default Process List")) return true;
  return FillItemsPart("Settings_Processes", "Processes", "Settings_ProcessList", "Process_ID", list, part.items);
}

bool CSettingDBManagement::FillDriveListPart(const std::string& list, ST_RULE_ITEMS& part) {
  part.listName = list;
  if (IsDefault(list, "Default Drive List")) return true;
  return FillItemsPart("Settings_Drives", "Drives_Name", "Settings_DriveList", "Drive_List_ID", list, part.items);
}

bool CSettingDBManagement::FillDirectoryListPart(const std::string& list, ST_RULE_ITEMS& part) {
  part.listName = list;
  if (IsDefault(list, "Default Directory List")) return true;
  return FillItemsPart("Settings_Directories", "Directory_Name", "Settings_DirectoryList", "Directory_List_ID", list,
                       part.items);
}

// One event list has its members in two tables, file events and folder events, which share
// Event_List_ID. One of the two fetches succeeding is enough for true.
bool CSettingDBManagement::FillEventListPart(const std::string& list, ST_RULE_EVENTS& part) {
  part.listName = list;
  if (IsDefault(list, "Default Event List")) return true;
  // Both results are stored before they are combined; calling the second fetch inside the || would
  // skip the folder events whenever file events were found.
  const bool files =
      FillItemsPart("Settings_FileEvents", "File_Events_Name", "Settings_EventList", "Event_List_ID", list,
                    part.fileEvents);
  const bool folders = FillItemsPart("Settings_FolderEvents", "Folder_Events_Name", "Settings_EventList",
                                     "Event_List_ID", list, part.folderEvents);
  return files || folders;
}

bool CSettingDBManagement::FillMonitoringTimePart(const std::string& list, ST_RULE_TIME& part) {
  Lock lock(m_mutex);
  // Clears what an earlier schedule left behind, as each type below sets just its own fields.
  part = ST_RULE_TIME{};
  part.listName = list;
  if (IsDefault(list, "Default Monitoring Time List")) return true;
  Rows rows;
  Select("SELECT Type, Start_Time, End_Time, Weekly_Week_Details, Month_Details, Month_Type, Month_Set_Day, "
         "Month_Set_Week_Day, One_Time_Date FROM Settings_MonitoringTimeList WHERE List_Name = ?",
         {list}, rows);
  if (rows.empty()) return false;
  // The first row counts if several share the list name. Indexes follow the SELECT, from 0 for
  // Type to 8 for One_Time_Date.
  const StringArray& r = rows[0];
  const std::string& type = r[0];
  if (EqualsNoCaseAscii(type, "Always")) {
    part.type = ST_RULE_TIME::kAlways;
  } else if (EqualsNoCaseAscii(type, "Daily")) {
    part.type = ST_RULE_TIME::kDaily;
    part.startTime = r[1];
    part.endTime = r[2];
  } else if (EqualsNoCaseAscii(type, "Weekly")) {
    part.type = ST_RULE_TIME::kWeekly;
    part.startTime = r[1];
    part.endTime = r[2];
    // The days field holds the week details here, as stored, but the month names in a monthly
    // schedule.
    part.days = r[3];
  } else if (EqualsNoCaseAscii(type, "Monthly")) {
    part.type = ST_RULE_TIME::kMonthly;
    part.startTime = r[1];
    part.endTime = r[2];
    part.days = CanonicalMonths(r[4]);
    // "Set Day" uses a day number (mode 0); any other month type uses the stored week day text
    // (mode 1).
    if (EqualsNoCaseAscii(r[5], "Set Day")) {
      part.monthlyMode = 0;
      part.dayOfMonth = ToInt(r[6]);
    } else {
      part.monthlyMode = 1;
      part.weekOfMonth = r[7];
    }
  } else if (EqualsNoCaseAscii(type, "One Time Only")) {
    part.type = ST_RULE_TIME::kOneTime;
    part.oneTimeDate = r[8];
    part.startTime = r[1];
    part.endTime = r[2];
  }
  // A type that matches none of the names also ends here, with the type that ST_RULE_TIME starts
  // with.
  return true;
}
