#pragma once
// CSettingDBManagement: the one data-access class over the settings database
// (DBSetting/FSDB.db). The settings console owns one object; its user
// interface and worker threads share it, so every operation holds the
// store's mutex from start to end. Operations that write several statements
// run in one transaction, committed when the operation succeeds and rolled
// back when it fails.
//
// Conventions of every operation:
//   * texts are UTF-8; readers replace (or append to, where said) the arrays
//     they are given, index i of parallel arrays belonging to one row;
//   * false means failure; the text of the last failure stays in the error
//     text (GetErrorText) until the next failure of the same thread: each
//     thread reads the text of its own calls;
//   * values reach SQL only as bound parameters; table and column names that
//     a caller passes must be names of the settings schema (SettingsSchema.h),
//     anything else is refused;
//   * passwords are scrambled before they are stored and unscrambled after
//     they are read (common/PasswordScramble.h).
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "agent/RulesSet.h"
#include "common/DbSQLite.h"
#include "remoteadmin/TovikADManagement.h"
#include "settingsstore/SettingsRecords.h"

namespace settingsstore_detail {
struct MemberListKind;
}

class CSettingDBManagement {
 public:
  // Receives the messages the store shows to a person ("Could not open ");
  // the console shows them in a message box, the server logs them.
  using Notifier = std::function<void(const std::string& message)>;
  // A value bound to a statement: text or integer.
  using SqlValue = std::variant<std::string, std::int64_t>;

  static constexpr const char* kReadErrorText = "Database read error:";

  CSettingDBManagement();
  virtual ~CSettingDBManagement();
  CSettingDBManagement(const CSettingDBManagement&) = delete;
  CSettingDBManagement& operator=(const CSettingDBManagement&) = delete;

  void SetNotifier(Notifier notifier);

  // ---------------------------------------------------------------- access
  // Opens (creating an empty file when missing) the database. A failure is
  // reported to the notifier as "Could not open ". Does not create tables:
  // CreateSettingsDatabase (SettingsSchema.h) does.
  bool OpenDatabase(const std::string& path);
  std::string GetErrorText() const;
  // Statements run on the store's connection so far (CDbSQLite::StatementCount).
  std::uint64_t StatementCount() const { return m_db.StatementCount(); }

  // A row whose `column` equals `value` exists and its first column is not
  // empty. The duplicate-name test of the editors.
  bool IsRecordExist(const std::string& table, const std::string& column, const std::string& value);
  bool IsRecordExistInTable(const std::string& table, const std::string& column, const std::string& value);
  // Rows that a fixed query yields (values bound in order); 0 when it fails.
  int GetRowCount(const std::string& query, const std::vector<SqlValue>& params = {});
  // One more than the largest id of the column; 1 for an empty table.
  int GetNextId(const std::string& table, const std::string& idColumn);

  // Runs `work` (which calls operations of this store) in one transaction,
  // with the store to itself: committed when it returns true, rolled back
  // otherwise. An operation inside that fails undoes only its own part. The
  // settings restore uses it.
  bool RunInTransaction(const std::function<bool()>& work);
  // Runs `done` once what the store has written so far is committed: at once
  // outside a transaction, else after the outermost one commits (never when
  // it rolls back). What others read of a change - the central server after
  // the alert marker - must not be told of before it can be read.
  void AfterCommit(std::function<void()> done);

  // --------------------------------------------------------- generic readers
  // Appends columns 0..n-1 of every row of a fixed query to columns[0..n-1].
  // True when the statement ran (also with no row).
  bool ReadColumns(const std::string& sql, std::span<StringArray> columns,
                   const std::vector<SqlValue>& params = {});
  // The same, but true only when at least one row came.
  bool FetchColumns(const std::string& sql, std::span<StringArray> columns,
                    const std::vector<SqlValue>& params = {});
  // valueColumn of the rows whose keyColumn equals key; `value` gets the last
  // row's text. True when a row matched; value unchanged otherwise.
  bool GetColumnValues(const std::string& table, const std::string& keyColumn, const std::string& valueColumn,
                       const std::string& key, std::string& value);
  // The same lookup with the arguments in the readers' order.
  bool FindColumnValues(const std::string& table, const std::string& valueColumn, const std::string& keyColumn,
                        const std::string& key, std::string& value);

  bool GetFileTypeListNames(StringArray& names);
  bool GetFileNameListNames(StringArray& names);
  bool GetProcessListNames(StringArray& names);
  bool GetDirectoryListNames(StringArray& names);
  bool GetMonitoringTimeListNames(StringArray& names);
  bool GetRuleNames(StringArray& names);
  // Identity_Value and Identity_Type of every rule's identity rows; false
  // (with the engine's text) when the read fails.
  bool GetRuleIdentities(StringArray& values, StringArray& types);

  // ------------------------------------------------------ file-server hosts
  bool GetAllHosts(StringArray& names, StringArray& domains, StringArray& installed, StringArray& audit,
                   StringArray& logonNames, StringArray& passwords, StringArray& lastUpdates);
  // As GetAllHosts; with no row one default entry ("0", "0", "", "", "") and false.
  bool GetAllHostsOrDefault(StringArray& names, StringArray& domains, StringArray& installed, StringArray& audit,
                            StringArray& logonNames, StringArray& passwords, StringArray& lastUpdates);
  bool AddHosts(const StringArray& names, const StringArray& domains);
  bool GetHostDomain(const std::string& host, std::string& domain);
  bool GetHostsWithCredentials(StringArray& names, StringArray& domains, StringArray& logonNames,
                               StringArray& passwords, StringArray& lastUpdates);
  bool DeleteHost(const std::string& host);

  // ----------------------------------------------------------- member lists
  bool GetFileNameLists(StringArray& names, StringArray& descriptions);
  bool GetFileNameListItems(const std::string& list, StringArray& items);
  bool SaveFileNameList(const std::string& list, const std::string& description, const StringArray& items);
  bool DeleteFileNameList(const std::string& list);

  bool GetFileTypeLists(StringArray& names, StringArray& descriptions);
  bool GetFileTypeListItems(const std::string& list, StringArray& items);
  bool SaveFileTypeList(const std::string& list, const std::string& description, const StringArray& items);
  bool DeleteFileTypeList(const std::string& list);

  bool GetProcessLists(StringArray& names, StringArray& descriptions);
  bool GetProcessListItems(const std::string& list, StringArray& items);
  bool SaveProcessList(const std::string& list, const std::string& description, const StringArray& items);
  bool DeleteProcessList(const std::string& list);

  bool GetDriveLists(StringArray& names, StringArray& descriptions);
  bool GetDriveListItems(const std::string& list, StringArray& items);
  bool SaveDriveList(const std::string& list, const std::string& description, const StringArray& items);
  bool DeleteDriveList(const std::string& list);

  bool GetDirectoryLists(StringArray& names, StringArray& descriptions);
  bool GetDirectoryListItems(const std::string& list, StringArray& items);
  bool SaveDirectoryList(const std::string& list, const std::string& description, const StringArray& items);
  bool DeleteDirectoryList(const std::string& list);

  bool GetEventLists(StringArray& names, StringArray& descriptions);
  bool GetEventListItems(const std::string& list, StringArray& fileEvents, StringArray& folderEvents);
  // Every list of one kind with its members in a fixed number of statements,
  // whatever the number of lists (the list views' refill). kind:
  // "FileNameList", "FileTypeList", "ProcessList", "DriveList",
  // "DirectoryList" or "EventList" (any case; events give the file events in
  // items, the folder events in secondItems). Lists in table order, each
  // with the members the per-list readers give it.
  bool GetListsWithItems(const std::string& kind, StringArray& names, StringArray& descriptions,
                         std::vector<StringArray>& items, std::vector<StringArray>& secondItems);
  bool SaveEventList(const std::string& list, const std::string& description, const StringArray& fileEvents,
                     const StringArray& folderEvents);
  bool DeleteEventList(const std::string& list);

  // ------------------------------------------- policies and object lists
  bool GetPolicies(StringArray& names, StringArray& descriptions);
  // New or replaced policy; an existing policy keeps its Policy_ID.
  bool SavePolicy(const ST_POLICY_INFO& policy);
  // inUse = 1 (and the reason as error text) when a user, group or rule uses it.
  bool CanDeletePolicy(const std::string& policy, int& inUse);
  bool DeletePolicy(const std::string& policy);
  // Largest Priority_ID of Settings_Rules or Settings_RulesManagement; 0 when none.
  int GetMaxRulePriority(const std::string& table);
  bool GetRuleListNames(StringArray& names);
  bool GetRuleListEntry(ST_OBJECT_LIST_INFO& entry);
  bool DeleteRuleListEntry(const std::string& objectList);

  // ------------------------------------------------ user groups and users
  bool SaveUserGroup(const std::string& group, const std::string& policy, const std::string& description,
                     const StringArray& users, const StringArray& userTypes, const StringArray& domains);
  bool DeleteEmptyUserGroups();
  // Deletes the group's row and its member rows; its Settings_UsersList rows
  // stay for the caller (RemoveUserFromGroup takes them).
  bool DeleteUserGroup(const std::string& group);
  bool SetGroupPolicy(const std::string& group, const std::string& policy);
  // Takes the user's member row out of the group and deletes every
  // Settings_UsersList row of the group (SaveUserGroup writes the remaining
  // members' rows again).
  bool RemoveUserFromGroup(const std::string& user, const std::string& domain, const std::string& group);
  bool SaveUser(const std::string& user, const std::string& domain, const std::string& group,
                const std::string& policy, const std::string& userType);
  bool GetUserGroups(StringArray& names, StringArray& policyNames, StringArray& descriptions);
  bool GetUserGroupNames(StringArray& names);  // false (engine's text) when the read fails
  bool GetGroupUserNames(const std::string& group, StringArray& users);
  // The member names of a group; a group that is gone has none. False (with
  // the engine's text) only when the read fails.
  bool ReadGroupMemberNames(const std::string& group, StringArray& users);
  bool GetGroupUsers(const std::string& group, StringArray& users, StringArray& userTypes);
  bool GetGroupUsersAndTypes(const std::string& group, StringArray& users, StringArray& userTypes);
  bool GetGroupUsersWithDomains(const std::string& group, StringArray& users, StringArray& domains,
                                StringArray& userTypes);
  bool GetUsersList(StringArray& users, StringArray& domains, StringArray& groups, StringArray& policies,
                    StringArray& userTypes);
  bool GetUserDetails(const std::string& user, std::string& domain, std::string& group, std::string& policy,
                      std::string& userType);
  bool GetGroupPolicyName(const std::string& group, std::string& policy);
  // The user-group view in four statements, whatever the number of groups
  // and members: every group in table order with its policy name and
  // description, and its members in table order, each with the domain, user
  // type and policy name of the first Settings_UsersList row of that user
  // name (empty when there is none) - what GetUserGroups, GetGroupUserNames
  // and GetUserDetails per member give. False when a read failed.
  bool GetUserGroupMembers(std::vector<ST_USER_GROUP_MEMBERS>& groups);
  // Puts the user into the group's members (moving it from another group).
  bool AddUserToGroup(const std::string& user, const std::string& group, const std::string& domain,
                      const std::string& userType);

  // ------------------------------------------------- monitoring time lists
  bool GetMonitoringTimeLists(ST_MONITORING_TIME_ROWS& rows);
  // Appends the first row of the list to `rows`; true when the read ran.
  bool GetMonitoringTimeList(const std::string& list, ST_MONITORING_TIME_ROWS& rows);
  bool DeleteMonitoringTimeList(const std::string& list);
  // inUse = 1 when a policy's object list names the list in `column`, one of
  // the seven member-list columns of Settings_Rules.
  bool GetRuleColumnWhere(const std::string& column, const std::string& list, int& inUse);

  // ------------------------------------------------------ rules and alerts
  bool GetRulesByPriority(StringArray& names, StringArray& alertStatuses, StringArray& ruleStatuses,
                          StringArray& fileServers, StringArray& usersModes, StringArray& policyModes,
                          StringArray& ruleIds);
  bool GetRuleDetails(const std::string& ruleId, ST_RULE_INFO& rule);
  bool AddRule(const ST_RULE_INFO& rule);
  bool UpdateRule(const ST_RULE_INFO& rule, const std::string& ruleId);
  bool DeleteRule(const std::string& ruleId);
  bool SetRulePriorities(std::span<const int> priorities, int count, std::span<const int> ruleIds);
  bool SetRuleAlertStatus(int ruleId, int status);
  bool AddHostToRule(const std::string& rule, const std::string& server);
  bool RemoveHostFromRule(const std::string& rule, const std::string& server);
  bool GetHostNamesAndDomains(StringArray& names, StringArray& domains);
  // used = 1 when a rule's alert links the named item (case-insensitive).
  bool IsEmailRecipientUsed(const std::string& name, int& used);
  bool IsEmailAccountUsed(const std::string& name, int& used);
  bool IsNetworkHostRecipientUsed(const std::string& name, int& used);
  bool IsNetworkUserRecipientUsed(const std::string& name, int& used);
  bool IsSmsAccountUsed(const std::string& name, int& used);
  bool IsSmsRecipientUsed(const std::string& name, int& used);

  // ----------------------------------------------------------- alert queries
  bool GetQueries(StringArray& names, StringArray& subjects, StringArray& descriptions, StringArray& values);
  bool GetQueryDetails(const std::string& name, std::string& subject, std::string& description, std::string& value);
  bool SaveQuery(const std::string& name, const std::string& subject, const std::string& description,
                 const std::string& value);
  bool DeleteQuery(const std::string& name);
  bool IsQueryUsed(const std::string& name, int& used);

  // -------------------------------------------- message accounts, recipients
  bool GetEmailServerSettings(std::string& host, std::string& port, int& authMode, std::string& user,
                              std::string& password, std::string& senderAddress, std::string& displayName);
  bool SaveEmailServerSettings(const std::string& host, const std::string& port, int authMode,
                               const std::string& user, const std::string& password,
                               const std::string& senderAddress, const std::string& displayName);
  // The e-mail account is named by its SMTP server (HostName).
  bool DeleteEmailAccount(const std::string& name);

  bool GetEmailRecipients(StringArray& names, StringArray& descriptions, StringArray& addresses);
  bool GetEmailRecipient(const std::string& name, std::string& description, std::string& address);
  bool SaveEmailRecipient(const std::string& name, const std::string& description, const std::string& address);
  bool DeleteEmailRecipient(const std::string& name);

  bool GetNetworkUserRecipients(StringArray& names, StringArray& descriptions, StringArray& accounts,
                                StringArray& accountTypes);
  bool GetNetworkUserRecipient(const std::string& name, std::string& description, std::string& account,
                               std::string& accountType);
  bool SaveNetworkUserRecipient(const std::string& name, const std::string& description, const std::string& account,
                                const std::string& accountType);
  bool DeleteNetworkUserRecipient(const std::string& name);

  bool SaveNetworkHostRecipient(const std::string& name, const std::string& description, const std::string& host);
  bool DeleteNetworkHostRecipient(const std::string& name);

  bool GetSmsRecipients(StringArray& names, StringArray& descriptions, StringArray& numbers);
  bool GetSmsRecipient(const std::string& name, std::string& description, std::string& number);
  bool SaveSmsRecipient(const std::string& name, const std::string& description, const std::string& number);
  bool DeleteSmsRecipient(const std::string& name);

  bool GetSmsAccounts(StringArray& names);
  bool GetSmsAccount(const std::string& name, std::string& description, std::string& mobile);
  bool SaveSmsAccount(const std::string& name, const std::string& description, const std::string& mobile);
  bool DeleteSmsAccount(const std::string& name);

  // --------------------------------------------------------- backup records
  bool GetBackups(StringArray& names, StringArray& folders, StringArray& times);
  bool SaveBackupEntry(const std::string& name, const std::string& folder, const std::string& time);
  bool DeleteBackupEntry(const std::string& name);

  // ------------------------------------------------- rule-set assembly
  // Fills `set` with the rules enabled on the server, in the server's order.
  // True when every read ran, with or without rules; false (error text set)
  // when a read failed, so that a failure is never taken for "no rules".
  // `third` is passed by callers and not used.
  bool LoadRulesSetForHost(const std::string& server, const std::string& address, const std::string& third,
                           CRulesSet& set);
  // applies = 1 when an element of the comma-separated host text equals the
  // server's name or address (ignoring case) or names every server.
  bool IsHostInRule(const std::string& server, const std::string& address, const std::string& third,
                    const std::string& hostText, int& applies);
  bool GetRuleRowForHost(const std::string& ruleId, StringArray& hostTexts, StringArray& identities,
                         StringArray& assignTypes, StringArray& ruleStatuses, StringArray& ruleIds);
  bool GetUserPolicies(StringArray& users, StringArray& policies);
  bool GetUsersWithGroupPolicy(StringArray& users, StringArray& policies);
  bool GetRulePolicyName(const std::string& ruleId, std::string& policy);
  bool GetRuleIdentityUsers(const std::string& ruleId, StringArray& users);
  bool GetUserPolicyName(const std::string& user, std::string& policy);
  bool GetUserGroupPolicyName(const std::string& user, std::string& policy);
  bool LoadUserPolicy(const std::string& policy, CUserPolicy& userPolicy);
  bool GetListStatus(const std::string& policy, const std::string& objectList, const std::string& memberList,
                     int listType, int& include);
  bool FillFileTypeListPart(const std::string& list, ST_RULE_ITEMS& part);
  bool FillFileNameListPart(const std::string& list, ST_RULE_FILE_MASKS& part);
  bool FillProcessListPart(const std::string& list, ST_RULE_ITEMS& part);
  bool FillDriveListPart(const std::string& list, ST_RULE_ITEMS& part);
  bool FillDirectoryListPart(const std::string& list, ST_RULE_ITEMS& part);
  bool FillEventListPart(const std::string& list, ST_RULE_EVENTS& part);
  bool FillMonitoringTimePart(const std::string& list, ST_RULE_TIME& part);

  // ---------------------------------- rule order and state per file server
  bool AddRuleHostStatus(const ST_RULE_INFO& rule, const StringArray& hosts);
  bool UpdateRuleHostStatus(const ST_RULE_INFO& rule, const StringArray& hosts);
  // Puts the rule, enabled and alerting, last on each named server; the
  // servers' other rules stay.
  bool ApplyRuleToHosts(const std::string& rule, const std::string& hosts);
  bool MoveRuleDown(const std::string& ruleId, const std::string& host);
  bool SetRulePriority(const std::string& ruleId, const std::string& host, int priority);
  int GetHostRuleStatus(const std::string& ruleId, const std::string& host);
  bool SetHostRuleStatus(const std::string& ruleId, const std::string& host, int status);
  bool SetRuleStatusAllHosts(const std::string& ruleId, int status);
  bool IsRuleEnabledOnAnyHost(const std::string& ruleId);
  bool DeleteRuleHostStatus(const std::string& ruleId, const std::string& shownHost = {});
  bool GetHostRules(const std::string& host, StringArray& ruleIds, StringArray& ruleStatuses,
                    StringArray& alertStatuses);
  std::string GetRuleNameById(const std::string& ruleId);
  bool IsHostUsedByRules(const std::string& host, int& used);

  // ---------------------------------------------------- agent host information
  bool SaveAgentHostInfo(const std::string& host, int hostType, const std::string& agentName, int connectionType,
                         const std::string& userName, const std::string& password, const std::string& extra);
  bool DeleteAgentHostInfo(const std::string& host);
  bool GetAgentHostInfo(const std::string& host, int& hostType, std::string& agentName, int& connectionType,
                        std::string& userName, std::string& password, std::string& extra);
  bool SetAgentCredentials(const std::string& host, const std::string& agentName, const std::string& userName,
                           const std::string& password);
  bool SetConnectionType(const std::string& host, int connectionType);
  bool GetHostType(const std::string& host, int& hostType);
  bool GetConnectionType(const std::string& host, int& connectionType);

  // ------------------------------------------- host states and credentials
  bool GetInstalledHosts(StringArray& hosts, StringArray& domains);
  bool GetAgentReachableHosts(StringArray& hosts, StringArray& domains);
  bool GetStoppedHosts(StringArray& hosts, StringArray& domains);
  bool GetAuditedHosts(StringArray& hosts, StringArray& domains);
  bool GetNotInstalledHosts(StringArray& hosts, StringArray& domains);
  bool HasInstalledHosts(int& any);
  bool SetInstalledStatus(const std::string& host, const std::string& domain, int status);
  bool SetAuditStatus(const std::string& host, const std::string& domain, int status);
  bool UpdateHost(const std::string& host, const std::string& domain, int installedStatus, int auditStatus,
                  const std::string& logonName, const std::string& password, const std::string& lastUpdate);
  bool SetHostCredentials(const std::string& host, const std::string& domain, const std::string& logonName,
                          const std::string& password);
  bool SetHostLastUpdate(const std::string& host, const std::string& domain, const std::string& lastUpdate);
  bool GetHostCredentials(const std::string& host, const std::string& domain, std::string& logonName,
                          std::string& password, std::string& lastUpdate);
  bool GetHostCredentialsByName(const std::string& host, std::string& domain, std::string& logonName,
                                std::string& lastUpdate, std::string& password);
  // Host name of a dotted IPv4 address (up to its first "."), or the address
  // of a name; empty (error text set) when it cannot be resolved.
  std::string ResolveHostName(const std::string& nameOrAddress);

  // ----------------------------------------------- table copy, list renames
  // Names of the database's tables, in the database's order; `names` is
  // left as it was when there is none.
  void GetTableNames(StringArray& names);
  int GetTableRowCount(const std::string& table);
  // Result columns of the table when it has a row; 0 for an empty table.
  int GetTableColumnCount(const std::string& table);
  // kinds[i] = 'y' when the first row's value in column i is an integer,
  // else 'n'; `kinds` grows to the column count when shorter and is left as
  // it was for an empty table.
  bool GetTableColumnKinds(const std::string& table, std::u16string& kinds);
  bool DeleteAllRows(const std::string& table);
  // One statement built by the caller from fixed text and table names of
  // GetTableNames (quoted with QuoteSqlIdentifier); values bound in order.
  bool ExecuteSql(const std::string& sql, const std::vector<SqlValue>& values);
  // kind: "DriveList", "DirectoryList", "FileNameList", "FileTypeList",
  // "ProcessList", "EventList", "MonitoringTimeList" (any case). False, with
  // the error text, when the kind is unknown, the list is not there or a
  // statement failed.
  bool RenameList(const std::string& oldName, const std::string& newName, const std::string& kind);
  bool DeleteListItem(const std::string& list, const std::string& member, const std::string& kind);

 private:
  friend struct ST_POLICY_INFO;
  friend struct ST_OBJECT_LIST_INFO;
  friend struct ST_MONITORING_TIME_INFO;
  class Transaction;
  using Rows = std::vector<StringArray>;  // row-major

  bool LoadPolicyRules(ST_POLICY_INFO& policy);
  bool SaveObjectList(const ST_OBJECT_LIST_INFO& entry);
  bool SaveMonitoringTime(const ST_MONITORING_TIME_INFO& info);

  // Runs one change; true when it ran.
  bool Exec(const std::string& sql, const std::vector<SqlValue>& args = {});
  // Runs a query to see that it runs, then appends its rows (all columns).
  // A failed query counts in m_failedReads.
  bool Select(const std::string& sql, const std::vector<SqlValue>& args, Rows& rows);
  // First column of the first row; `found` tells whether a row came.
  std::string SelectFirst(const std::string& sql, const std::vector<SqlValue>& args, bool* found = nullptr);
  void SetError(const std::string& text);
  void SetDbError();

  bool GetLists(const settingsstore_detail::MemberListKind& kind, StringArray& names, StringArray& descriptions);
  bool GetListItems(const settingsstore_detail::MemberListKind& kind, const std::string& list, StringArray& items);
  bool SaveList(const settingsstore_detail::MemberListKind& kind, const std::string& list, const std::string& description,
                const StringArray& items, const StringArray& secondItems);
  bool DeleteList(const settingsstore_detail::MemberListKind& kind, const std::string& list);
  bool FillItemsPart(const std::string& itemTable, const std::string& itemColumn, const std::string& listTable,
                     const std::string& idColumn, const std::string& list, std::vector<std::string>& members);
  bool ReadNames(const std::string& sql, StringArray& names, bool clearErrorOnFailure);
  bool SelectHosts(const std::string& sql, StringArray& hosts, StringArray& domains, bool dbErrorText);
  bool IsItemUsed(const std::string& sql, const std::string& name, int& used);
  bool SaveNamedRow(const std::string& table, const std::string& nameColumn, const std::string& idColumn,
                    const std::vector<SqlValue>& values, bool setErrorOnFailure);
  bool DeleteNamedRows(const std::string& table, const std::string& nameColumn, const std::string& name);
  bool WriteRuleLinks(std::int64_t ruleId, const ST_RULE_INFO& rule);
  bool WriteRuleHostRows(const ST_RULE_INFO& rule, const StringArray& hosts, bool keepPriority);
  int NextHostPriority();
  void AddRuleUsers(CRules& rules, const std::string& ruleId, int identities, int assignType);

  mutable std::recursive_mutex m_mutex;
  CTovikADManagement m_directory;
  CDbSQLite m_db;
  // The text of the last failure is kept per calling thread (thread-local,
  // by store): a worker's failure (the agent refresh) never replaces the
  // text that the window is about to show for its own call.
  Notifier m_notifier;
  int m_txDepth = 0;
  std::vector<std::function<void()>> m_afterCommit;  // AfterCommit's work for the open transaction
  int m_failedReads = 0;        // reads that failed, for the rule-set assembly
  std::string m_lastReadError;  // the connection's message for the last of them
};
