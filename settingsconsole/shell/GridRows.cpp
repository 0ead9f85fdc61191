/*
 * Turns columns read from the settings store into display rows for the grids. The builders read
 * whole columns first, give back a result marked readFailed when a read fails, and otherwise make
 * their rows by index, so the store's order is the grid's order. Policy and rule rows join several
 * reads in memory through hash maps, while agent rows ask the store again for each server. Small
 * helpers make the labels, pad short columns and choose the pictures. No state is kept here
 * between calls; the store is passed in each time.
 */
#include "settingsconsole/shell/GridRows.h"

#include <unordered_map>
#include <unordered_set>

#include "common/StringListNoCase.h"
#include "settingsconsole/shell/AgentStatusText.h"
#include "settingsstore/RuleHostList.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {
namespace {

// The error text is fetched from the store at this moment, so call this directly after the failed
// read, before another store call can replace the text.
GridRows Failed(CSettingDBManagement& store, bool showError) {
  GridRows result;
  result.readFailed = true;
  result.showError = showError;
  result.errorText = store.GetErrorText();
  // Some readers fail without a text of their own; the box is never empty.
  if (result.errorText.empty()) result.errorText = CSettingDBManagement::kReadErrorText;
  return result;
}

// Leaves the pictures and the stored name empty, which suits grids that have neither.
GridRow TextRow(StringArray cells) { return GridRow{std::move(cells), {}, {}}; }

// [name, second, third] per name; a shorter column gives "".
GridRows ThreeColumnRows(const StringArray& names, const StringArray& second, const StringArray& third) {
  auto at = [](const StringArray& column, std::size_t i) { return i < column.size() ? column[i] : std::string(); };
  GridRows result;
  for (std::size_t i = 0; i < names.size(); ++i) result.rows.push_back(TextRow({names[i], at(second, i), at(third, i)}));
  return result;
}

// The store's kind word of a member-list kind and whether a failed read is shown.
struct MemberListReader {
  const char* kindWord;
  bool messageOnFailure;
};

// The kind word selects the lists that GetListsWithItems reads, so it must match the store's
// spelling exactly. The flag becomes showError when that read fails.
MemberListReader ReaderOf(MemberListKind kind) {
  switch (kind) {
    case MemberListKind::FileName: return {"FileNameList", true};
    case MemberListKind::FileType: return {"FileTypeList", true};
    case MemberListKind::Process: return {"ProcessList", false};
    case MemberListKind::Drive: return {"DriveList", false};
    case MemberListKind::Directory: return {"DirectoryList", false};
    // Event leaves the switch and shares the final return, which also gives the function a result
    // for a value outside the enum.
    case MemberListKind::Event: break;
  }
  return {"EventList", false};
}

}  // namespace

// ObjectListLabel compares stored list names with these texts exactly, so changing a letter here
// would give the built-in list a count in its label.
const char* BuiltInListName(MemberListKind kind) {
  switch (kind) {
    case MemberListKind::FileName: return "Default File Name List";
    case MemberListKind::FileType: return "Default File Type List";
    case MemberListKind::Process: return "Default Process List";
    case MemberListKind::Drive: return "Default Drive List";
    case MemberListKind::Directory: return "Default Directory List";
    case MemberListKind::Event: return "Default Event List";
  }
  return "";
}

// A list "Office" with three items becomes "Office (3)". The comparison is against the given
// kind's built-in name, so another kind's built-in name does get a count.
std::string ObjectListLabel(MemberListKind kind, const std::string& name, std::size_t count) {
  if (name == BuiltInListName(kind)) return name;
  return name + " (" + std::to_string(count) + ")";
}

// A group "Sales" with two members and policy "P1" becomes "Sales (Users: 2, Policy: P1)".
std::string UserGroupLabel(const std::string& name, std::size_t members, const std::string& policy) {
  if (name == "Default User Group") return name;
  return name + " (Users: " + std::to_string(members) + ", Policy: " + policy + ")";
}

// For "List: Office Files (3)" the cut at the colon leaves " Office Files (3)", the cut at the
// last blank leaves " Office Files", and trimming gives "Office Files". Without a colon the whole
// text is used; without a blank after that step the result is empty.
std::string ListNameFromGridLabel(const std::string& label) {
  std::string text = label;
  if (const auto colon = text.find(':'); colon != std::string::npos) text = text.substr(colon + 1);
  const auto blank = text.rfind(' ');
  text = blank == std::string::npos ? std::string() : text.substr(0, blank);
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// Makes one row per item and repeats the list's label and description on each, so that the grid
// can group by the first cell. The undecorated list name goes into the row's name field for the
// commands.
GridRows BuildMemberListRows(CSettingDBManagement& store, MemberListKind kind) {
  const MemberListReader reader = ReaderOf(kind);
  StringArray names, descriptions;
  std::vector<StringArray> items, secondItems;
  if (!store.GetListsWithItems(reader.kindWord, names, descriptions, items, secondItems))
    return Failed(store, reader.messageOnFailure);

  GridRows result;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The conditional makes a temporary string in both cases, and binding it to a const reference
    // keeps it alive for this pass of the loop.
    const std::string& description = i < descriptions.size() ? descriptions[i] : std::string();
    // The two item columns are indexed without a length check, unlike the descriptions: the store
    // must give one entry per name in both, an empty one for a list without items.
    const StringArray& first = items[i];
    const StringArray& second = secondItems[i];
    // The count covers both item columns: an event list with two file events and three folder
    // events is labelled "(5)" on all five of its rows.
    const std::string label = ObjectListLabel(kind, names[i], first.size() + second.size());
    const bool events = kind == MemberListKind::Event;
    for (const std::string& item : first)
      result.rows.push_back(GridRow{{label, events ? "File - " + item : item, description}, {}, names[i]});
    for (const std::string& event : second)
      result.rows.push_back(GridRow{{label, "Folder - " + event, description}, {}, names[i]});
  }
  return result;
}

GridRows BuildAuditListRows(CSettingDBManagement& store) {
  StringArray names;
  if (!store.GetRuleListNames(names)) return Failed(store, true);
  GridRows result;
  for (const std::string& name : names) result.rows.push_back(GridRow{{name}, {kImageList}, {}});
  return result;
}

namespace {

// A refill read that failed after the main one: the store's read-error text.
GridRows ReadFailed() {
  GridRows result;
  result.readFailed = true;
  result.showError = true;
  result.errorText = CSettingDBManagement::kReadErrorText;
  return result;
}

// The zero bytes keep neighbouring fields apart: without them "ab" + "c" and "a" + "bc" would give
// the same key. Lookups must pass the four parts in the same order as the code that fills the map.
std::string StatusKey(const std::string& policy, const std::string& objectList, const std::string& list,
                      const std::string& listType) {
  return policy + '\0' + objectList + '\0' + list + '\0' + listType;
}

}  // namespace

// Each policy name is followed to its id, from the id to its first object list, and from there to
// the states of six attribute lists. A name that drops out on the way gets no row, so the row
// index need not equal the policy's index in the store's result.
GridRows BuildPolicyRows(CSettingDBManagement& store) {
  StringArray names, descriptions;
  if (!store.GetPolicies(names, descriptions)) return Failed(store, true);
  // Three more reads whatever the number of policies: the ids, every object
  // list of every policy and every include/exclude state, joined here the
  // way each policy's own read (ST_POLICY_INFO::LoadRules) joins them.
  StringArray ids[2];
  // The order must follow the columns of the Settings_Rules SELECT below, since each value is the
  // index of that column's array. kColumns comes last and gives the number of arrays.
  enum { kId, kName, kFileType, kFileName, kProcess, kMonitoringTime, kDrive, kDirectory, kEvent, kColumns };
  StringArray lists[kColumns];
  StringArray states[5];
  // The reads stop at the first failure and the whole refill is given up, so a grid is not filled
  // with rows that lack ids, lists or states.
  if (!store.ReadColumns("SELECT Policy_Name, Policy_ID FROM Settings_PolicyManagement", ids) ||
      !store.ReadColumns("SELECT Policy_ID, Rule_Name, File_Type_List, File_Name_List, Process_List, "
                         "Monitoring_Time_List, Driver_List, Directory_List, Event_List FROM Settings_Rules",
                         lists) ||
      !store.ReadColumns("SELECT Policy_Name, Rule_Name, Type_Name, List_Type, Status FROM Settings_AttributeStatus",
                         states)) {
    return ReadFailed();
  }
  // A name's id is its last row's; a policy's first object list is its
  // first Settings_Rules row; a state is the first row of its key.
  std::unordered_map<std::string, std::string> idOfName;
  // Assignment overwrites an earlier entry while emplace keeps it, and the maps below rely on that
  // difference: rows (P, 1) and (P, 2) leave P with id 2, but two Settings_Rules rows for id 2
  // leave the first one's index.
  for (std::size_t i = 0; i < ids[0].size(); ++i) idOfName[ids[0][i]] = ids[1][i];
  std::unordered_map<std::string, std::size_t> firstRowOfId;
  for (std::size_t i = 0; i < lists[kId].size(); ++i) firstRowOfId.emplace(lists[kId][i], i);
  std::unordered_map<std::string, std::string> stateOf;
  for (std::size_t i = 0; i < states[0].size(); ++i)
    stateOf.emplace(StatusKey(states[0][i], states[1][i], states[2][i], states[3][i]), states[4][i]);

  GridRows result;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto id = idOfName.find(names[i]);
    if (id == idOfName.end() || id->second.empty()) continue;
    const auto first = firstRowOfId.find(id->second);
    // A policy without object lists reads as no policy.
    if (first == firstRowOfId.end()) continue;
    const std::size_t r = first->second;
    const std::string& objectList = lists[kName][r];
    // Looks up the state under the stored policy name, not the shown one, because the keys were
    // built from stored names. A missing row gives an empty text, which the picture choice below
    // treats as not "Include".
    auto state = [&](int column, const char* listType) {
      const auto found = stateOf.find(StatusKey(names[i], objectList, lists[column][r], listType));
      return found == stateOf.end() ? std::string() : found->second;
    };

    std::string shownName = names[i];
    // Changes only the letter case on screen: a stored "audit shares only" is shown as "Audit
    // Shares Only". Other names stay as stored.
    for (const char* builtIn : {"Audit Shares Only", "Audit all but Shares"}) {
      if (EqualsNoCase(shownName, builtIn)) shownName = builtIn;
    }
    GridRow row;
    row.cells = {shownName, objectList, i < descriptions.size() ? descriptions[i] : "", lists[kMonitoringTime][r]};
    // The policy and its object list have pictures; the description and the monitoring time do
    // not. Cells and pictures must be added in step, as a picture belongs to the cell at the same
    // index.
    row.images = {kImagePolicy, kImageList, -1, -1};
    // Columns 5-10: drive, directory, file name, file type, process, event.
    const std::pair<int, const char*> kinds[] = {{kDrive, "1"},    {kDirectory, "2"}, {kFileName, "3"},
                                                 {kFileType, "4"}, {kProcess, "5"},   {kEvent, "6"}};
    for (const auto& [column, listType] : kinds) {
      const std::string& name = lists[column][r];
      row.cells.push_back(name);
      // A list name "-" gets no picture. With any other name, the exact state "Include" gives the
      // include picture and everything else, a missing state too, gives the exclude picture.
      row.images.push_back(name == "-" ? -1 : (state(column, listType) == "Include" ? kImageInclude : kImageExclude));
    }
    // The eleventh cell is a constant with no picture; it completes the four cells set first and
    // the six from the loop.
    row.cells.push_back("0");
    row.images.push_back(-1);
    result.rows.push_back(std::move(row));
  }
  return result;
}

GridRows BuildUserRows(CSettingDBManagement& store) {
  StringArray users, domains, groups, policies, types;
  if (!store.GetUsersList(users, domains, groups, policies, types)) return Failed(store, true);
  GridRows result;
  for (std::size_t i = 0; i < users.size(); ++i) {
    // Missing entries in a shorter column become empty cells, so the number of user rows follows
    // the users column alone. The cell order differs from the order of the read: the type comes
    // before the group.
    auto at = [&](const StringArray& column) { return i < column.size() ? column[i] : std::string(); };
    result.rows.push_back(TextRow({users[i], at(domains), at(types), at(groups), at(policies)}));
  }
  return result;
}

GridRows BuildUserGroupRows(CSettingDBManagement& store) {
  // One joined read: a fixed number of statements for any number of groups.
  std::vector<ST_USER_GROUP_MEMBERS> groups;
  if (!store.GetUserGroupMembers(groups)) return Failed(store, true);
  GridRows result;
  for (const ST_USER_GROUP_MEMBERS& group : groups) {
    // The label is made once from the full member count and repeated for each member. A group
    // without members passes the inner loop without adding a row, so it does not appear in the
    // grid.
    const std::string label = UserGroupLabel(group.name, group.users.size(), group.policy);
    for (std::size_t i = 0; i < group.users.size(); ++i) {
      // The member columns share one index without a length check; the store must fill all four to
      // the same length.
      result.rows.push_back(GridRow{{label, group.users[i], group.domains[i], group.userTypes[i],
                                     group.userPolicies[i], group.description},
                                    {},
                                    group.name});
    }
  }
  return result;
}

// The first four cells are fixed texts for the button columns, whose pictures BuildRuleRows sets.
// A users or policy mode outside the known values gives an empty text instead of a failure.
StringArray RuleRowCells(const std::string& name, const std::string& servers, const std::string& usersMode,
                         const std::string& policyMode, const std::string& policyName, const std::string& id) {
  const std::string fileServers =
      EqualsNoCase(servers, "Default File Server Group") ? std::string("All File Server Group") : servers;
  const std::string usersText = usersMode == "0"   ? "Include User"
                                : usersMode == "1" ? "User Group"
                                : usersMode == "2" ? "All users"
                                : usersMode == "3" ? "Exclude User"
                                                   : "";
  const std::string policyText = policyMode == "0"   ? "Individual User Policy"
                                 : policyMode == "1" ? "Group Policy"
                                 : policyMode == "2" ? policyName
                                                     : "";
  return {"1", "2", "3", "4", name, fileServers, usersText, policyText, id};
}

GridRows BuildRuleRows(CSettingDBManagement& store) {
  StringArray names, alerts, statuses, servers, usersModes, policyModes, ids;
  if (!store.GetRulesByPriority(names, alerts, statuses, servers, usersModes, policyModes, ids))
    return Failed(store, true);
  // The assigned policies' names in two reads for all rules, as each rule's
  // own lookup (GetRulePolicyName) finds them: its first link, that id's
  // first policy row.
  StringArray links[2], policies[2], enabled[1];
  // A rule's switch lives in its per-server rows (what the agents' rule sets
  // are built from); it shows as enabled when any of its servers has it on.
  if (!store.ReadColumns("SELECT Rules_ID, Policy_ID FROM Settings_Rules_Assign_Policy", links) ||
      !store.ReadColumns("SELECT Policy_ID, Policy_Name FROM Settings_PolicyManagement", policies) ||
      !store.ReadColumns("SELECT DISTINCT Rule_ID FROM Settings_Rule_InfoStatus WHERE Rule_Status = 1", enabled)) {
    return ReadFailed();
  }
  // A set is enough here, as the query returns just the ids of rules that are on for some server;
  // a rule missing from it is shown as off.
  const std::unordered_set<std::string> enabledRules(enabled[0].begin(), enabled[0].end());
  std::unordered_map<std::string, std::string> policyOfRule, nameOfPolicy;
  // emplace keeps the first entry for a repeated key, so a rule with links to policies 3 and 8, in
  // that order, resolves to 3.
  for (std::size_t i = 0; i < links[0].size(); ++i) policyOfRule.emplace(links[0][i], links[1][i]);
  for (std::size_t i = 0; i < policies[0].size(); ++i) nameOfPolicy.emplace(policies[0][i], policies[1][i]);

  GridRows result;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto at = [&](const StringArray& column) { return i < column.size() ? column[i] : std::string(); };
    std::string policyName;
    // Mode "2" is the one mode whose text is a policy name. Rule 7 linked to policy 3 takes the
    // name stored for id 3; if the link or the policy row is missing, the name stays empty and so
    // does the cell.
    if (at(policyModes) == "2") {
      if (const auto link = policyOfRule.find(at(ids)); link != policyOfRule.end()) {
        if (const auto name = nameOfPolicy.find(link->second); name != nameOfPolicy.end()) policyName = name->second;
      }
    }
    GridRow row;
    row.cells = RuleRowCells(names[i], at(servers), at(usersModes), at(policyModes), policyName, at(ids));
    // Nine pictures for the nine cells of RuleRowCells: the first two depend on the alert and the
    // switch, the next two are fixed, and the text cells have none.
    row.images = {at(alerts) == "1" ? 1 : 0, enabledRules.count(at(ids)) != 0 ? 5 : 4, 2, 3, -1, -1, -1, -1, -1};
    result.rows.push_back(std::move(row));
  }
  return result;
}

GridRows BuildQueryRows(CSettingDBManagement& store) {
  StringArray names, subjects, descriptions, values;
  if (!store.GetQueries(names, subjects, descriptions, values)) return Failed(store, true);
  return ThreeColumnRows(names, subjects, descriptions);
}

GridRows BuildBackupRows(CSettingDBManagement& store) {
  StringArray names, paths, times;
  if (!store.GetBackups(names, paths, times)) return Failed(store, true);
  return ThreeColumnRows(names, paths, times);
}

GridRows BuildEmailRecipientRows(CSettingDBManagement& store) {
  StringArray names, descriptions, addresses;
  if (!store.GetEmailRecipients(names, descriptions, addresses)) return Failed(store, true);
  // The address goes before the description although the store gives them the other way round; the
  // network and SMS builders swap their columns likewise.
  return ThreeColumnRows(names, addresses, descriptions);
}

GridRows BuildNetworkRecipientRows(CSettingDBManagement& store) {
  StringArray names, descriptions, accounts, types;
  if (!store.GetNetworkUserRecipients(names, descriptions, accounts, types)) return Failed(store, true);
  return ThreeColumnRows(names, accounts, descriptions);
}

GridRows BuildSmsRecipientRows(CSettingDBManagement& store) {
  StringArray names, descriptions, numbers;
  if (!store.GetSmsRecipients(names, descriptions, numbers)) return Failed(store, true);
  return ThreeColumnRows(names, numbers, descriptions);
}

GridRows BuildMonitoringTimeRows(CSettingDBManagement& store) {
  ST_MONITORING_TIME_ROWS rows;
  if (!store.GetMonitoringTimeLists(rows)) return Failed(store, true);
  const auto& c = rows.columns;
  // The columns are picked by the store's own index constants, which puts the type before the
  // description.
  return ThreeColumnRows(c[kMtListName], c[kMtType], c[kMtDescription]);
}

namespace {

// Fetches the host type and, where needed, the rule use for this one server, so filling the grid
// costs up to two more store calls per row. A failure in either does not drop the row.
GridRow AgentRow(CSettingDBManagement& store, const std::string& name, const std::string& domain,
                 const std::string& installed, const std::string& audit, const std::string& lastUpdate) {
  int hostType = -1;
  // The type is set back to -1 on failure because the call may have written to it; AgentStatusText
  // then receives -1 as for an unknown type.
  if (!store.GetHostType(name, hostType)) hostType = -1;
  int used = 0;
  // Audit values "0" and "3" skip the rule lookup and leave the server as not used by rules. For
  // other values a failed lookup counts as not used too.
  if (audit != "0" && audit != "3" && !store.IsHostUsedByRules(name, used)) used = 0;
  GridRow row;
  row.cells = {name, domain, AgentStatusText(installed, hostType), AuditStatusText(audit, used != 0),
               LastUpdateText(lastUpdate)};
  row.images = {AgentStatusImage(installed, audit), -1, -1, -1, -1};
  return row;
}

}  // namespace

// Both outputs are emptied before the read, so a failure leaves no old entries behind. Names and
// domains are added in pairs and stay the same length, with an empty domain where the store gave
// none.
bool ConfiguredFileServers(CSettingDBManagement& store, StringArray& names, StringArray& domains) {
  StringArray allNames, allDomains;
  names.clear();
  domains.clear();
  if (!store.GetHostNamesAndDomains(allNames, allDomains)) return false;
  for (std::size_t i = 0; i < allNames.size(); ++i) {
    if (allNames[i].empty() || IsAllFileServersName(allNames[i])) continue;
    names.push_back(allNames[i]);
    domains.push_back(i < allDomains.size() ? allDomains[i] : std::string());
  }
  return true;
}

GridRows BuildAgentRows(CSettingDBManagement& store) {
  StringArray names, domains, installed, audit, logons, passwords, updates;
  GridRows result;
  if (!store.GetAllHosts(names, domains, installed, audit, logons, passwords, updates)) {
    // The error text and showError stay unset, unlike in Failed, so the refill has no message to
    // show.
    result.readFailed = true;
    return result;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The same filter as in ConfiguredFileServers; keep the two alike, or the grid and the list of
    // servers would disagree about which servers exist.
    if (names[i].empty() || IsAllFileServersName(names[i])) continue;
    auto at = [&](const StringArray& column) { return i < column.size() ? column[i] : std::string(); };
    result.rows.push_back(AgentRow(store, names[i], at(domains), at(installed), at(audit), at(updates)));
  }
  return result;
}

// Reads the whole host table and then picks one entry. The row is written on success alone, so a
// caller keeps its old row when this returns false.
bool BuildAgentRowFor(CSettingDBManagement& store, const std::string& server, GridRow& row) {
  StringArray names, domains, installed, audit, logons, passwords, updates;
  if (!store.GetAllHosts(names, domains, installed, audit, logons, passwords, updates)) return false;
  // Exact name, case ignored: "srv1" never stands for "srv10".
  const int index = FindStringNoCase(server, names);
  if (index < 0 || IsAllFileServersName(server)) return false;
  const auto i = static_cast<std::size_t>(index);
  auto at = [&](const StringArray& column) { return i < column.size() ? column[i] : std::string(); };
  // The stored spelling goes into the row, not the caller's: asking for "SRV1" when "srv1" is
  // stored shows "srv1".
  row = AgentRow(store, names[i], at(domains), at(installed), at(audit), at(updates));
  return true;
}

}  // namespace console
