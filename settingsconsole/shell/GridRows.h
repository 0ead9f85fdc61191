#pragma once
// The rows of the settings views' grids, read from the settings store
// without widgets: each builder gives the cell texts (and picture indexes
// where the grid has pictures) that the frame's refill appends in order.
// Nothing here writes to the store.
#include <string>
#include <vector>

#include "settingsstore/SettingsRecords.h"

class CSettingDBManagement;

namespace console {

struct GridRow {
  StringArray cells;
  std::vector<int> images;  // one per cell, -1 none; empty for grids without pictures
  // The stored name of the item the row belongs to (member lists, user
  // groups), which the commands act on instead of reading it back from a label.
  std::string name = {};
};

struct GridRows {
  std::vector<GridRow> rows;
  // The main read failed: the refill shows the store's error text
  // ("read failure message") when showError is set, and the grid stays empty.
  bool readFailed = false;
  bool showError = false;
  std::string errorText;
};

// Picture indexes of strip 435.
inline constexpr int kImageInclude = 4;
inline constexpr int kImageExclude = 5;
inline constexpr int kImageList = 11;
inline constexpr int kImagePolicy = 19;

enum class MemberListKind { FileName, FileType, Process, Drive, Directory, Event };
// The kind's built-in list ("Default File Name List", ...).
const char* BuiltInListName(MemberListKind kind);

// "<name> (<count>)"; the kind's built-in name (exact case) stays bare.
std::string ObjectListLabel(MemberListKind kind, const std::string& name, std::size_t count);
// "<name> (Users: <n>, Policy: <policy>)"; "Default User Group" stays bare.
std::string UserGroupLabel(const std::string& name, std::size_t members, const std::string& policy);
// The list name back from a grouping grid's first-cell text: after the first
// colon, before the last blank, leading blanks removed.
std::string ListNameFromGridLabel(const std::string& label);

// [label, item, description] per item (events: "File - x" rows, then
// "Folder - y"), each row named by its list; a list without items adds no
// row. A fixed number of store reads, whatever the number of lists. Process,
// drive, directory and event lists fail without a message.
GridRows BuildMemberListRows(CSettingDBManagement& store, MemberListKind kind);
// View 2: [name] with picture 11.
GridRows BuildAuditListRows(CSettingDBManagement& store);
// View 11: eleven cells from each policy's first object list; a policy
// without object lists has no row. Four reads, whatever the policies.
GridRows BuildPolicyRows(CSettingDBManagement& store);
// View 13: [user, domain, type, group, policy].
GridRows BuildUserRows(CSettingDBManagement& store);
// View 14: [label, user, domain, type, user's policy, description] per member.
GridRows BuildUserGroupRows(CSettingDBManagement& store);
// View 15: "1".."4", name, servers, users text, policy text, id; images of
// the four button columns: alert 1/0, rule 5/4 (5 when the rule is switched
// on for at least one of its servers), 2, 3. Four reads, whatever the rules.
GridRows BuildRuleRows(CSettingDBManagement& store);
// The nine cells of one rule row: "Default File Server Group" shows as "All
// File Server Group", users mode "0".."3" and policy mode "0"/"1" as their
// texts, policy mode "2" as `policyName`.
StringArray RuleRowCells(const std::string& name, const std::string& servers, const std::string& usersMode,
                         const std::string& policyMode, const std::string& policyName, const std::string& id);
// View 17: [name, subject, description].
GridRows BuildQueryRows(CSettingDBManagement& store);
// View 20: [name, path, creation time].
GridRows BuildBackupRows(CSettingDBManagement& store);
// Recipients 54/55/56: [name, address | account | number, description].
GridRows BuildEmailRecipientRows(CSettingDBManagement& store);
GridRows BuildNetworkRecipientRows(CSettingDBManagement& store);
GridRows BuildSmsRecipientRows(CSettingDBManagement& store);
// View 4: [list name, type, description] (the table's first, third and second columns).
GridRows BuildMonitoringTimeRows(CSettingDBManagement& store);
// The file servers of HostsList in table order, without the rows that stand
// for every server in rules ("Default File Server Group", "Any File Server").
// False when the read failed.
bool ConfiguredFileServers(CSettingDBManagement& store, StringArray& names, StringArray& domains);

// View 16 and the file-server panes: [server, domain, agent status,
// auditing status, last update], picture of the first cell, one per
// configured file server. A failed read leaves no rows and no message.
GridRows BuildAgentRows(CSettingDBManagement& store);
// The same row for one file server; false when it is not in HostsList.
bool BuildAgentRowFor(CSettingDBManagement& store, const std::string& server, GridRow& row);

}  // namespace console
