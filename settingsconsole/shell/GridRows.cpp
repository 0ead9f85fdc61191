#include "settingsconsole/shell/GridRows.h"

#include "common/StringListNoCase.h"
#include "settingsconsole/shell/AgentStatusText.h"
#include "settingsstore/RuleHostList.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {
namespace {

GridRows Failed(CSettingDBManagement& store, bool showError) {
  GridRows result;
  result.readFailed = true;
  result.showError = showError;
  result.errorText = store.GetErrorText();
  // Some readers fail without a text of their own; the box is never empty.
  if (result.errorText.empty()) result.errorText = CSettingDBManagement::kReadErrorText;
  return result;
}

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

MemberListReader ReaderOf(MemberListKind kind) {
  switch (kind) {
    case MemberListKind::FileName: return {"FileNameList", true};
    case MemberListKind::FileType: return {"FileTypeList", true};
    case MemberListKind::Process: return {"ProcessList", false};
    case MemberListKind::Drive: return {"DriveList", false};
    case MemberListKind::Directory: return {"DirectoryList", false};
    case MemberListKind::Event: break;
  }
  return {"EventList", false};
}

}  // namespace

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

std::string ObjectListLabel(MemberListKind kind, const std::string& name, std::size_t count) {
  if (name == BuiltInListName(kind)) return name;
  return name + " (" + std::to_string(count) + ")";
}

std::string UserGroupLabel(const std::string& name, std::size_t members, const std::string& policy) {
  if (name == "Default User Group") return name;
  return name + " (Users: " + std::to_string(members) + ", Policy: " + policy + ")";
}

std::string ListNameFromGridLabel(const std::string& label) {
  std::string text = label;
  if (const auto colon = text.find(':'); colon != std::string::npos) text = text.substr(colon + 1);
  const auto blank = text.rfind(' ');
  text = blank == std::string::npos ? std::string() : text.substr(0, blank);
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

GridRows BuildMemberListRows(CSettingDBManagement& store, MemberListKind kind) {
  const MemberListReader reader = ReaderOf(kind);
  StringArray names, descriptions;
  std::vector<StringArray> items, secondItems;
  if (!store.GetListsWithItems(reader.kindWord, names, descriptions, items, secondItems))
    return Failed(store, reader.messageOnFailure);

  GridRows result;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& description = i < descriptions.size() ? descriptions[i] : std::string();
    const StringArray& first = items[i];
    const StringArray& second = secondItems[i];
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

GridRows BuildPolicyRows(CSettingDBManagement& store) {
  StringArray names, descriptions;
  if (!store.GetPolicies(names, descriptions)) return Failed(store, true);
  GridRows result;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ST_POLICY_INFO policy;
    policy.name = names[i];
    if (!policy.LoadRules(store) || policy.arrays[ST_POLICY_INFO::kObjectLists].empty()) continue;
    const auto& a = policy.arrays;
    auto first = [&](std::size_t array) { return a[array].empty() ? std::string() : a[array][0]; };

    std::string shownName = names[i];
    for (const char* builtIn : {"Audit Shares Only", "Audit all but Shares"}) {
      if (EqualsNoCase(shownName, builtIn)) shownName = builtIn;
    }
    GridRow row;
    row.cells = {shownName, first(ST_POLICY_INFO::kObjectLists), i < descriptions.size() ? descriptions[i] : "",
                 first(ST_POLICY_INFO::kMonitoringTimeLists)};
    row.images = {kImagePolicy, kImageList, -1, -1};
    // Columns 5-10: drive, directory, file name, file type, process, event.
    const std::pair<std::size_t, std::size_t> lists[] = {
        {ST_POLICY_INFO::kDriveLists, ST_POLICY_INFO::kDriveStatus},
        {ST_POLICY_INFO::kDirectoryLists, ST_POLICY_INFO::kDirectoryStatus},
        {ST_POLICY_INFO::kFileNameLists, ST_POLICY_INFO::kFileNameStatus},
        {ST_POLICY_INFO::kFileTypeLists, ST_POLICY_INFO::kFileTypeStatus},
        {ST_POLICY_INFO::kProcessLists, ST_POLICY_INFO::kProcessStatus},
        {ST_POLICY_INFO::kEventLists, ST_POLICY_INFO::kEventStatus},
    };
    for (const auto& [list, status] : lists) {
      const std::string name = first(list);
      row.cells.push_back(name);
      row.images.push_back(name == "-" ? -1 : (first(status) == "Include" ? kImageInclude : kImageExclude));
    }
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
    const std::string label = UserGroupLabel(group.name, group.users.size(), group.policy);
    for (std::size_t i = 0; i < group.users.size(); ++i) {
      result.rows.push_back(GridRow{{label, group.users[i], group.domains[i], group.userTypes[i],
                                     group.userPolicies[i], group.description},
                                    {},
                                    group.name});
    }
  }
  return result;
}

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
  GridRows result;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto at = [&](const StringArray& column) { return i < column.size() ? column[i] : std::string(); };
    std::string policyName;
    if (at(policyModes) == "2") store.GetRulePolicyName(at(ids), policyName);
    GridRow row;
    row.cells = RuleRowCells(names[i], at(servers), at(usersModes), at(policyModes), policyName, at(ids));
    row.images = {at(alerts) == "1" ? 1 : 0, at(statuses) == "1" ? 5 : 4, 2, 3, -1, -1, -1, -1, -1};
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
  return ThreeColumnRows(c[kMtListName], c[kMtType], c[kMtDescription]);
}

namespace {

GridRow AgentRow(CSettingDBManagement& store, const std::string& name, const std::string& domain,
                 const std::string& installed, const std::string& audit, const std::string& lastUpdate) {
  int hostType = -1;
  if (!store.GetHostType(name, hostType)) hostType = -1;
  int used = 0;
  if (audit != "0" && audit != "3" && !store.IsHostUsedByRules(name, used)) used = 0;
  GridRow row;
  row.cells = {name, domain, AgentStatusText(installed, hostType), AuditStatusText(audit, used != 0),
               LastUpdateText(lastUpdate)};
  row.images = {AgentStatusImage(installed, audit), -1, -1, -1, -1};
  return row;
}

}  // namespace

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
    result.readFailed = true;
    return result;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty() || IsAllFileServersName(names[i])) continue;
    auto at = [&](const StringArray& column) { return i < column.size() ? column[i] : std::string(); };
    result.rows.push_back(AgentRow(store, names[i], at(domains), at(installed), at(audit), at(updates)));
  }
  return result;
}

bool BuildAgentRowFor(CSettingDBManagement& store, const std::string& server, GridRow& row) {
  StringArray names, domains, installed, audit, logons, passwords, updates;
  if (!store.GetAllHosts(names, domains, installed, audit, logons, passwords, updates)) return false;
  // Exact name, case ignored: "srv1" never stands for "srv10".
  const int index = FindStringNoCase(server, names);
  if (index < 0 || IsAllFileServersName(server)) return false;
  const auto i = static_cast<std::size_t>(index);
  auto at = [&](const StringArray& column) { return i < column.size() ? column[i] : std::string(); };
  row = AgentRow(store, names[i], at(domains), at(installed), at(audit), at(updates));
  return true;
}

}  // namespace console
