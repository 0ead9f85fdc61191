// Rules with their users, assigned policy and alert links; the rules' order
// and state per file server.
#include "platform/text/Text.h"
#include "settingsstore/RuleHostList.h"
#include "settingsstore/SettingDBInternal.h"
#include "settingsstore/SettingDBManagement.h"

using platform::text::EqualsNoCaseAscii;
using settingsstore_detail::Lock;
using settingsstore_detail::ToInt;
using settingsstore_detail::ToInt64;

namespace {

// Every part of s between commas, empty parts included.
StringArray SplitAtCommas(const std::string& s) {
  // Gives one part more than there are commas: "a,,b" becomes "a", "", "b", and an empty string
  // gives one empty part. JoinWithCommas therefore restores the exact text.
  StringArray parts;
  size_t start = 0;
  for (size_t comma; (comma = s.find(',', start)) != std::string::npos; start = comma + 1)
    parts.push_back(s.substr(start, comma - start));
  // The rest after the last comma, or the whole string if there is none.
  parts.push_back(s.substr(start));
  return parts;
}

// Puts back what SplitAtCommas took apart. An empty array and an array with one empty part both
// give an empty string.
std::string JoinWithCommas(const StringArray& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ',';
    out += parts[i];
  }
  return out;
}

}  // namespace

// -------------------------------------------------------------------- rules

bool CSettingDBManagement::GetRulesByPriority(StringArray& names, StringArray& alertStatuses,
                                              StringArray& ruleStatuses, StringArray& fileServers,
                                              StringArray& usersModes, StringArray& policyModes,
                                              StringArray& ruleIds) {
  Lock lock(m_mutex);
  // One array per column, in the order of the SELECT. They are moved to the caller after a
  // successful read, so a failure leaves the caller's arrays unchanged.
  StringArray read[7];
  if (!ReadColumns("Select Rule_Name,Alert_Status,Rule_Status,Host_Name,Identities,Assign_Policy_Type,Rules_ID From "
                   "Settings_RulesManagement ORDER BY Priority_ID",
                   read)) {
    SetDbError();
    return false;
  }
  names = std::move(read[0]);
  alertStatuses = std::move(read[1]);
  ruleStatuses = std::move(read[2]);
  fileServers = std::move(read[3]);
  usersModes = std::move(read[4]);
  policyModes = std::move(read[5]);
  ruleIds = std::move(read[6]);
  return true;
}

// Reads the rule's row, then its identities, its policy and the recipients of the channels that
// are on. Placeholders and recipients are appended, so pass an empty ST_RULE_INFO. False may come
// with a partly filled rule, because reading goes on after a failed link read.
bool CSettingDBManagement::GetRuleDetails(const std::string& ruleId, ST_RULE_INFO& rule) {
  Lock lock(m_mutex);
  Rows rows;
  // SELECT * ties the indexes below to the table's column order, the same order in which AddRule
  // inserts its values. The size test guards the highest index used, 13, which is Rules_ID; index
  // 12 is the priority, which is not passed on.
  if (!Select("SELECT * FROM Settings_RulesManagement WHERE Rules_ID = ?", {ToInt64(ruleId)}, rows) || rows.empty() ||
      rows[0].size() < 14)
    return false;
  const StringArray& r = rows[0];
  rule.ruleName = r[0];
  rule.fileServers = r[1];
  rule.usersMode = ToInt(r[2]);
  rule.policyMode = ToInt(r[3]);
  rule.ruleStatus = ToInt(r[4]);
  rule.alertStatus = ToInt(r[5]);
  rule.queryName = r[6];
  rule.throughEmail = ToInt(r[7]);
  rule.throughNetwork = ToInt(r[8]);
  rule.throughSms = ToInt(r[9]);
  rule.emailPriority = ToInt(r[10]);
  rule.smsPriority = ToInt(r[11]);
  const std::int64_t id = ToInt64(r[13]);

  // A read that fails must not pass for a rule without users or recipients;
  // the first one that fails gives the error text.
  bool ok = true;
  // Keeps ok false once a read has failed and sets the error text for the first failure alone, so
  // later reads cannot replace it.
  auto ran = [&](bool result) {
    if (!result && ok) SetDbError();
    ok = ok && result;
  };
  // These modes have rows of their own for users and groups. Any other mode is shown as a single
  // placeholder name without a type, so identityTypes gets no matching element.
  if (rule.usersMode == 0 || rule.usersMode == 1 || rule.usersMode == 3) {
    StringArray read[2];
    ran(ReadColumns("SELECT Identity_Value, Identity_Type FROM Settings_Rules_Identity_users WHERE Rules_ID = ?",
                    read, {id}));
    rule.identityValues = std::move(read[0]);
    rule.identityTypes = std::move(read[1]);
  } else {
    rule.identityValues.push_back("Any Live User");
  }
  // Mode 2 is the one in which the rule names its own policy; in the other modes the policy is
  // found through the user or the group.
  if (rule.policyMode == 2) {
    StringArray read[1];
    ran(ReadColumns("SELECT Policy_ID FROM Settings_Rules_Assign_Policy WHERE Rules_ID = ?", read, {id}));
    if (!read[0].empty())
      FindColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", read[0].front(), rule.policyName);
  }
  // The recipients of one channel: linked ids, then each id's row; an id
  // whose recipient is gone is skipped.
  auto readRecipients = [&](const char* linkSql, const char* recipientSql, StringArray& names, StringArray& values) {
    StringArray ids[1];
    ran(ReadColumns(linkSql, ids, {id}));
    for (const std::string& recipientId : ids[0]) {
      StringArray read[2];
      ran(ReadColumns(recipientSql, read, {recipientId}));
      if (read[0].empty()) continue;
      // Both values come from the same row, which keeps names and addresses paired by index.
      names.push_back(read[0].front());
      values.push_back(read[1].front());
    }
  };
  // Recipients are read for a channel that is on; links stored for a channel that is off are not
  // reported.
  if (rule.throughEmail == 1)
    readRecipients("SELECT EMail_Recip_ID FROM Settings_Alert_Email_Recipient_account_ID WHERE Rules_ID = ?",
                   "SELECT Recipients_Name, EMail_Add FROM Settings_EmailRecipients WHERE EMail_Recip_ID = ?",
                   rule.emailRecipientNames, rule.emailAddresses);
  if (rule.throughNetwork == 1)
    readRecipients("SELECT NW_User_Recip_ID FROM Settings_Alert_NW_User_Recipient_ID WHERE Rules_ID = ?",
                   "SELECT Recipients_Name, User_Account FROM Settings_NetworkUserRecipients WHERE NW_USER_ID = ?",
                   rule.networkRecipientNames, rule.networkUserAccounts);
  if (rule.throughSms == 1)
    readRecipients("SELECT SMS_Recip_ID FROM Settings_Alert_SMS_Recip_Account_ID WHERE Rules_ID = ?",
                   "SELECT Account_Name, Mobile_Num FROM Settings_SMSRecipients WHERE SMS_Recipients_ID = ?",
                   rule.smsRecipientNames, rule.smsNumbers);
  return ok;
}

// Turns the recipient names of each channel that is on into ids and inserts one link row for each.
// It only adds rows and starts no transaction, so the caller must have removed old links and must
// undo everything if this returns false.
bool CSettingDBManagement::WriteRuleLinks(std::int64_t ruleId, const ST_RULE_INFO& rule) {
  bool ok = true;
  auto link = [&](const StringArray& names, const char* table, const char* nameColumn, const char* idColumn,
                  const char* linkTable) {
    for (const std::string& name : names) {
      // After the first failed insert the remaining names, and the channels after this one, are
      // passed over.
      if (!ok) return;
      std::string recipientId;  // a name without a row links id 0
      GetColumnValues(table, nameColumn, idColumn, name, recipientId);
      ok = Exec(std::string("INSERT INTO ") + linkTable + " VALUES (?, ?)", {ruleId, ToInt64(recipientId)});
    }
  };
  if (rule.throughEmail == 1)
    link(rule.emailRecipientNames, "Settings_EmailRecipients", "Recipients_Name", "EMail_Recip_ID",
         "Settings_Alert_Email_Recipient_account_ID");
  if (rule.throughNetwork == 1)
    link(rule.networkRecipientNames, "Settings_NetworkUserRecipients", "Recipients_Name", "NW_USER_ID",
         "Settings_Alert_NW_User_Recipient_ID");
  if (rule.throughSms == 1)
    link(rule.smsRecipientNames, "Settings_SMSRecipients", "Account_Name", "SMS_Recipients_ID",
         "Settings_Alert_SMS_Recip_Account_ID");
  return ok;
}

// Inserts the rule's row, gives it an id, then writes identities, policy and recipient links under
// that id. One transaction covers all of it, because a rule without its links would apply to the
// wrong users or alert nobody.
bool CSettingDBManagement::AddRule(const ST_RULE_INFO& rule) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  const int max = GetMaxRulePriority("Settings_RulesManagement");
  // Puts the new rule last in the order: with a highest priority of 4 it gets 5, and a negative
  // result gives 0.
  const int priority = max < 0 ? 0 : max + 1;
  // The values go in by column position, so they must follow the table's order. The closing 0
  // holds the place of Rules_ID until the UPDATE below.
  if (!Exec("INSERT INTO Settings_RulesManagement VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
            {rule.ruleName, rule.fileServers, rule.usersMode, rule.policyMode, rule.ruleStatus, rule.alertStatus,
             rule.queryName, rule.throughEmail, rule.throughNetwork, rule.throughSms, rule.emailPriority,
             rule.smsPriority, priority}))
    return tx.Finish(false);
  const std::int64_t id = GetNextId("Settings_RulesManagement", "Rules_ID");
  // The new row has no id to be found by yet, so it is addressed by name. This relies on rule
  // names being unique.
  if (!Exec("UPDATE Settings_RulesManagement SET Rules_ID = ? WHERE Rule_Name = ?", {id, rule.ruleName})) {
    SetError(kReadErrorText);
    return tx.Finish(false);
  }
  // Every row of the rule goes in, or none does.
  bool ok = true;
  if (rule.usersMode == 0 || rule.usersMode == 3) {
    for (size_t i = 0; ok && i < rule.identityValues.size(); ++i) {
      // The two arrays run in parallel; a value without a matching type is stored with an empty
      // one.
      const std::string type = i < rule.identityTypes.size() ? rule.identityTypes[i] : std::string();
      ok = Exec("INSERT INTO Settings_Rules_Identity_users VALUES (?, ?, ?)", {id, rule.identityValues[i], type});
    }
  }
  if (ok && rule.policyMode == 2) {
    std::string policyId;
    GetColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", rule.policyName, policyId);
    ok = Exec("INSERT INTO Settings_Rules_Assign_Policy VALUES (?, ?)", {id, ToInt64(policyId)});
  }
  // Links are written when the rule's alerts are on and at least one channel is in use.
  if (ok && rule.alertStatus == 1 &&
      (rule.throughEmail == 1 || rule.throughNetwork == 1 || rule.throughSms == 1))
    ok = WriteRuleLinks(id, rule);
  return tx.Finish(ok);
}

// Rewrites the rule's row and replaces its links by deleting and inserting again. Priority_ID is
// not among the columns set, so the rule keeps its place, and the per-server rows are left to
// UpdateRuleHostStatus.
bool CSettingDBManagement::UpdateRule(const ST_RULE_INFO& rule, const std::string& ruleId) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  const std::int64_t id = ToInt64(ruleId);
  bool ok = Exec(
      "UPDATE Settings_RulesManagement SET Rule_Name = ?, Host_Name = ?, Identities = ?, Assign_policy_Type = ?, "
      "Rule_status = ?, Alert_Status = ?, Query_Name = ?, Through_Email = ?, Through_NW = ?, Through_SMS = ?, "
      "Email_Priority = ?, SMS_priority = ? WHERE Rules_ID = ?",
      {rule.ruleName, rule.fileServers, rule.usersMode, rule.policyMode, rule.ruleStatus, rule.alertStatus,
       rule.queryName, rule.throughEmail, rule.throughNetwork, rule.throughSms, rule.emailPriority, rule.smsPriority,
       id});
  // Any statement that fails undoes the whole update.
  if (ok && (rule.usersMode == 0 || rule.usersMode == 3 || rule.usersMode == 2)) {
    ok = Exec("DELETE FROM Settings_Rules_Identity_users WHERE Rules_ID = ?", {id});
    // Mode 2 means any live user and has no identity rows, so the old ones are deleted without a
    // replacement.
    if (rule.usersMode != 2) {
      for (size_t i = 0; ok && i < rule.identityValues.size(); ++i) {
        const std::string type = i < rule.identityTypes.size() ? rule.identityTypes[i] : std::string();
        ok = Exec("INSERT INTO Settings_Rules_Identity_users VALUES (?, ?, ?)", {id, rule.identityValues[i], type});
      }
    }
  }
  // In another mode an old assignment row stays in the table, but GetRuleDetails and AddRuleUsers
  // look at it in mode 2 alone.
  if (ok && rule.policyMode == 2) {
    std::string policyId;
    GetColumnValues("Settings_PolicyManagement", "Policy_Name", "Policy_ID", rule.policyName, policyId);
    ok = Exec("DELETE FROM Settings_Rules_Assign_Policy WHERE Rules_ID = ?", {id}) &&
         Exec("INSERT INTO Settings_Rules_Assign_Policy VALUES (?, ?)", {id, ToInt64(policyId)});
  }
  // The links of all three channels go, even of those now switched off, and WriteRuleLinks then
  // adds the current ones. Deleting after it would remove the new links too.
  ok = ok && Exec("DELETE FROM Settings_Alert_Email_Recipient_account_ID WHERE Rules_ID = ?", {id}) &&
       Exec("DELETE FROM Settings_Alert_NW_User_Recipient_ID WHERE Rules_ID = ?", {id}) &&
       Exec("DELETE FROM Settings_Alert_SMS_Recip_Account_ID WHERE Rules_ID = ?", {id});
  if (ok && (rule.throughEmail == 1 || rule.throughNetwork == 1 || rule.throughSms == 1)) ok = WriteRuleLinks(id, rule);
  return tx.Finish(ok);
}

// Removes the rule's row and its five kinds of links. The per-server rows in
// Settings_Rule_InfoStatus are not touched; DeleteRuleHostStatus takes those away.
bool CSettingDBManagement::DeleteRule(const std::string& ruleId) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  const std::int64_t id = ToInt64(ruleId);
  // The rule goes with all its links or not at all.
  bool ok = Exec("DELETE FROM Settings_RulesManagement WHERE Rules_ID = ?", {id});
  for (const char* table : {"Settings_Rules_Identity_users", "Settings_Rules_Assign_Policy",
                            "Settings_Alert_Email_Recipient_account_ID", "Settings_Alert_NW_User_Recipient_ID",
                            "Settings_Alert_SMS_Recip_Account_ID"})
    ok = ok && Exec(std::string("DELETE FROM ") + table + " WHERE Rules_ID = ?", {id});
  if (!ok) SetError(kReadErrorText);
  return tx.Finish(ok);
}

bool CSettingDBManagement::SetRulePriorities(std::span<const int> priorities, int count,
                                             std::span<const int> ruleIds) {
  Lock lock(m_mutex);
  // Takes the smallest of the three lengths so that neither span is read past its end: count 5
  // with 3 priorities and 4 ids updates 3 rules. A negative count becomes 0 before the conversion
  // to size_t, which would otherwise make it huge.
  const size_t n = std::min({count < 0 ? size_t{0} : static_cast<size_t>(count), priorities.size(), ruleIds.size()});
  // Nothing to update is reported as false, before a transaction is opened.
  if (n == 0) return false;
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  bool ok = true;
  // The first update that fails ends the loop and the whole new order is undone, so old and new
  // priorities do not mix.
  for (size_t i = 0; ok && i < n; ++i)
    ok = Exec("UPDATE Settings_RulesManagement SET Priority_ID = ? WHERE Rules_ID = ?", {priorities[i], ruleIds[i]});
  return tx.Finish(ok);
}

// Changes the alert state in the rule's own row. The Alert_Status kept per server in
// Settings_Rule_InfoStatus stays as it is.
bool CSettingDBManagement::SetRuleAlertStatus(int ruleId, int status) {
  Lock lock(m_mutex);
  if (Exec("UPDATE Settings_RulesManagement SET Alert_Status = ? WHERE Rules_ID = ?", {status, ruleId})) return true;
  SetError("Database read error::");
  return false;
}

// Adds the server to the end of the comma-separated Host_Name text of the rule. It writes no
// per-server status row, and LoadRulesSetForHost needs that row too before the rule takes effect
// on the server.
bool CSettingDBManagement::AddHostToRule(const std::string& rule, const std::string& server) {
  Lock lock(m_mutex);
  if (!IsRecordExistInTable("Settings_RulesManagement", "Rule_Name", rule)) return false;
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  std::string id;
  GetColumnValues("Settings_RulesManagement", "Rule_Name", "Rules_ID", rule, id);
  StringArray read[1];
  if (!ReadColumns("SELECT Host_Name FROM Settings_RulesManagement WHERE Rules_ID = ?", read, {id}))
    return tx.Finish(false);
  const std::string hosts = read[0].empty() ? std::string() : read[0].front();
  // "FS1,FS2" with "FS3" becomes "FS1,FS2,FS3"; an empty list becomes just "FS3", without a
  // leading comma.
  const std::string list = hosts.empty() ? server : hosts + "," + server;
  const bool ok = Exec("UPDATE Settings_RulesManagement SET Host_Name = ? WHERE Rules_ID = ?", {list, id});
  if (!ok) SetError("");
  return tx.Finish(ok);
}

// Takes the server out of the rule's Host_Name text and deletes its per-server row in one
// transaction. An unknown rule name returns false before anything is changed.
bool CSettingDBManagement::RemoveHostFromRule(const std::string& rule, const std::string& server) {
  Lock lock(m_mutex);
  if (!IsRecordExistInTable("Settings_RulesManagement", "Rule_Name", rule)) return false;
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  std::string id;
  GetColumnValues("Settings_RulesManagement", "Rule_Name", "Rules_ID", rule, id);
  StringArray read[1];
  // The server leaves the rule's list and its per-server row together.
  if (!ReadColumns("SELECT Host_Name FROM Settings_RulesManagement WHERE Rules_ID = ?", read, {id})) {
    SetDbError();
    return tx.Finish(false);
  }
  if (!read[0].empty()) {
    StringArray kept;
    bool dropped = false;
    for (std::string& name : SplitAtCommas(read[0].front())) {
      // The comparison is exact, with case and blanks. Every matching part goes and the others
      // stay in order: "FS1,FS2,FS3" without "FS2" becomes "FS1,FS3".
      if (name == server) dropped = true;
      else kept.push_back(std::move(name));
    }
    // The text is written back only if a part was removed.
    if (dropped &&
        !Exec("UPDATE Settings_RulesManagement SET Host_Name = ? WHERE Rules_ID = ?", {JoinWithCommas(kept), id}))
      return tx.Finish(false);
  }
  // Runs even if the server was not in the text, so a status row left on its own is removed as
  // well.
  return tx.Finish(Exec("DELETE FROM Settings_Rule_InfoStatus WHERE Rule_ID = ? AND Host_Name = ?", {id, server}));
}

bool CSettingDBManagement::GetHostNamesAndDomains(StringArray& names, StringArray& domains) {
  Lock lock(m_mutex);
  StringArray read[2];
  const bool ok = ReadColumns("Select Host_Name, Doamain_Name From HostsList", read);
  // Moved whether or not the read succeeded, so the caller's old contents are gone in both cases.
  names = std::move(read[0]);
  domains = std::move(read[1]);
  if (!ok) SetError(kReadErrorText);
  return ok;
}

// ---------------------------------------------------------------- use tests

bool CSettingDBManagement::IsItemUsed(const std::string& sql, const std::string& name, int& used) {
  // The statement passed in returns the names of the items that some link row refers to, and the
  // loop looks for the name among them. The result tells whether the read worked; the answer is in
  // used.
  Lock lock(m_mutex);
  StringArray read[1];
  if (!ReadColumns(sql, read)) {
    SetError(m_directory.GetLastErrorText());
    return false;
  }
  // Sets used to 1 on a match but does not reset it, so the caller has to start with 0. Comparing
  // here rather than in SQL makes the match ignore ASCII case.
  for (const std::string& linked : read[0])
    if (EqualsNoCaseAscii(linked, name)) used = 1;
  return true;
}

// A recipient counts as used as soon as a link row holds its id, whether or not the rule behind
// that link is enabled. The other link tests work in the same way on their own tables.
bool CSettingDBManagement::IsEmailRecipientUsed(const std::string& name, int& used) {
  return IsItemUsed(
      "SELECT Recipients_Name FROM Settings_EmailRecipients WHERE EMail_Recip_ID IN "
      "(SELECT EMail_Recip_ID FROM Settings_Alert_Email_Recipient_account_ID)",
      name, used);
}

// Looks at the sender links, not the recipient links, and compares the account's HostName.
bool CSettingDBManagement::IsEmailAccountUsed(const std::string& name, int& used) {
  return IsItemUsed(
      "SELECT HostName FROM Settings_EmailsAccount WHERE Account_id IN "
      "(SELECT Email_Acc_id FROM Settings_Alert_Email_Sender_account_ID)",
      name, used);
}

bool CSettingDBManagement::IsNetworkHostRecipientUsed(const std::string& name, int& used) {
  return IsItemUsed(
      "SELECT Recipients_Name FROM Settings_NetworkHostRecipients WHERE NW_Host_ID IN "
      "(SELECT NW_Host_recip_id FROM Settings_Alert_NW_Host_Recipient_ID)",
      name, used);
}

// The id is called NW_USER_ID in the recipient table and NW_User_Recip_ID in the link table;
// WriteRuleLinks copies the one into the other.
bool CSettingDBManagement::IsNetworkUserRecipientUsed(const std::string& name, int& used) {
  return IsItemUsed(
      "SELECT Recipients_Name FROM Settings_NetworkUserRecipients WHERE NW_USER_ID IN "
      "(SELECT NW_User_Recip_ID FROM Settings_Alert_NW_User_Recipient_ID)",
      name, used);
}

bool CSettingDBManagement::IsSmsAccountUsed(const std::string& name, int& used) {
  return IsItemUsed(
      "SELECT Account_Name FROM Settings_SMSAccount WHERE SMS_Account_ID IN "
      "(SELECT SMS_Acc_id FROM Settings_Alert_SMS_Sender_Account_ID)",
      name, used);
}

// SMS recipients are known by Account_Name, the same column WriteRuleLinks uses to find their ids.
bool CSettingDBManagement::IsSmsRecipientUsed(const std::string& name, int& used) {
  return IsItemUsed(
      "SELECT Account_Name FROM Settings_SMSRecipients WHERE SMS_Recipients_ID IN "
      "(SELECT SMS_Recip_ID FROM Settings_Alert_SMS_Recip_Account_ID)",
      name, used);
}

// A rule stores its query by name, so no link table is involved and the database does the
// comparison. Unlike IsItemUsed, this writes used as 0 or 1 after a successful read.
bool CSettingDBManagement::IsQueryUsed(const std::string& name, int& used) {
  Lock lock(m_mutex);
  StringArray read[1];
  if (!ReadColumns("SELECT Query_Name FROM Settings_RulesManagement WHERE Query_Name = ?", read, {name})) {
    SetError(m_directory.GetLastErrorText());
    return false;
  }
  used = read[0].empty() ? 0 : 1;
  return true;
}

// --------------------------------------------- rule order per file server

int CSettingDBManagement::NextHostPriority() {
  // The maximum runs over all servers, so the next value lies behind the existing rows of each: a
  // highest priority of 7 gives 8. A failed read leaves max at 0 and returns 1, which is why
  // callers compare m_failedReads afterwards.
  Rows rows;
  int max = 0;
  if (Select("SELECT MAX(Priority) FROM Settings_Rule_InfoStatus", {}, rows) && !rows.empty())
    max = ToInt(rows.back()[0]);
  return max < 0 ? 0 : max + 1;
}

// Replaces all per-server rows of a rule with one row for each host given. An empty host list
// therefore removes the rule from every server and still succeeds.
bool CSettingDBManagement::WriteRuleHostRows(const ST_RULE_INFO& rule, const StringArray& hosts, bool keepPriority) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  // Taken before NextHostPriority, so that a failed read in there is noticed too.
  const int failedBefore = m_failedReads;
  int priority = keepPriority ? 0 : NextHostPriority();
  if (!IsRecordExistInTable("Settings_RulesManagement", "Rule_Name", rule.ruleName)) return tx.Finish(false);
  std::string id;
  GetColumnValues("Settings_RulesManagement", "Rule_Name", "Rules_ID", rule.ruleName, id);
  if (keepPriority) {
    Rows rows;
    // One priority is kept for the whole rule, from the last row returned, and goes into every new
    // row. A rule that had no rows gets 0. This must run before the DELETE below, which removes
    // the rows it reads.
    if (Select("SELECT Priority FROM Settings_Rule_InfoStatus WHERE Rule_ID = ?", {id}, rows) && !rows.empty())
      priority = ToInt(rows.back()[0]);
  }
  // A read that failed would give the rows a wrong rule id or place.
  if (m_failedReads != failedBefore) {
    SetError(m_lastReadError);
    return tx.Finish(false);
  }
  // The rule's rows are replaced as a whole: one that does not go in undoes all.
  bool ok = Exec("DELETE FROM Settings_Rule_InfoStatus WHERE Rule_ID = ?", {id});
  for (size_t i = 0; ok && i < hosts.size(); ++i)
    ok = Exec("INSERT INTO Settings_Rule_InfoStatus VALUES (?, ?, ?, ?, ?)",
              {hosts[i], ToInt64(id), rule.ruleStatus, priority, rule.alertStatus});
  return tx.Finish(ok);
}

// For a new rule: it goes behind the existing rows on each of its servers.
bool CSettingDBManagement::AddRuleHostStatus(const ST_RULE_INFO& rule, const StringArray& hosts) {
  return WriteRuleHostRows(rule, hosts, false);
}

// For a changed rule: its rows are rebuilt with the priority they had.
bool CSettingDBManagement::UpdateRuleHostStatus(const ST_RULE_INFO& rule, const StringArray& hosts) {
  return WriteRuleHostRows(rule, hosts, true);
}

// Switches a rule on for each server named in hosts, with rule and alert status 1. The Host_Name
// text of the rule is not changed here.
bool CSettingDBManagement::ApplyRuleToHosts(const std::string& rule, const std::string& hosts) {
  Lock lock(m_mutex);
  const std::vector<std::string> names = SplitRuleHostList(hosts);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  const int failedBefore = m_failedReads;
  // Read once before the loop, so the rule gets the same last place on every server. A server that
  // already had the rule sees it move to the end.
  const int priority = NextHostPriority();
  if (!IsRecordExistInTable("Settings_RulesManagement", "Rule_Name", rule)) return tx.Finish(false);
  std::string id;
  GetColumnValues("Settings_RulesManagement", "Rule_Name", "Rules_ID", rule, id);
  if (m_failedReads != failedBefore) {
    SetError(m_lastReadError);
    return tx.Finish(false);
  }
  // A text that yields no server names is a failure, not an empty success.
  bool ok = !names.empty();
  for (size_t i = 0; ok && i < names.size(); ++i) {
    // Only this rule's row on the server is replaced; its other rules stay.
    ok = Exec("DELETE FROM Settings_Rule_InfoStatus WHERE Host_Name = ? AND Rule_ID = ?", {names[i], id}) &&
         Exec("INSERT INTO Settings_Rule_InfoStatus VALUES (?, ?, 1, ?, 1)", {names[i], ToInt64(id), priority});
  }
  return tx.Finish(ok);
}

// Swaps the rule's priority on one server with that of the next rule in the order. Both updates
// share a transaction, since one alone would leave two rules with the same priority.
bool CSettingDBManagement::MoveRuleDown(const std::string& ruleId, const std::string& host) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  // A read that failed must not pass for a rule that is missing or last.
  const int failedBefore = m_failedReads;
  auto readFailed = [&] {
    if (m_failedReads == failedBefore) return false;
    SetError(m_lastReadError);
    return true;
  };
  Rows order;
  Select("SELECT Rule_ID, Priority FROM Settings_Rule_InfoStatus WHERE Host_Name = ? ORDER BY Priority", {host}, order);
  bool found = false;
  const int p = ToInt(SelectFirst("SELECT Priority FROM Settings_Rule_InfoStatus WHERE Host_Name = ? AND Rule_ID = ?",
                                  {host, ToInt64(ruleId)}, &found));
  // The failure test comes first so that its error text is set; a rule that has no row on this
  // server returns false without one.
  if (readFailed() || !found) return tx.Finish(false);
  const StringArray* next = nullptr;
  // Looks for the first strictly higher priority, so gaps do not matter. With priorities 2, 5, 9
  // and the rule at 5, q is 9; the rule then gets 9 and its neighbour 5.
  for (const StringArray& row : order)
    if (row.size() == 2 && ToInt(row[1]) > p) {
      next = &row;
      break;
    }
  // The rule is last already, which counts as success with nothing changed.
  if (next == nullptr) return tx.Finish(true);
  const int q = ToInt((*next)[1]);
  // Both ids are read before the first update, while p and q still tell the two rows apart.
  const std::string atP =
      SelectFirst("SELECT Rule_ID FROM Settings_Rule_InfoStatus WHERE Host_Name = ? AND Priority = ?", {host, p});
  const std::string atQ =
      SelectFirst("SELECT Rule_ID FROM Settings_Rule_InfoStatus WHERE Host_Name = ? AND Priority = ?", {host, q});
  if (readFailed()) return tx.Finish(false);
  // After the first update both rows have priority q. The Rule_ID condition in the second keeps it
  // from moving the first row back to p.
  return tx.Finish(
      Exec("UPDATE Settings_Rule_InfoStatus SET Priority = ? WHERE Host_Name = ? AND Priority = ? AND Rule_ID = ?",
           {q, host, p, atP}) &&
      Exec("UPDATE Settings_Rule_InfoStatus SET Priority = ? WHERE Host_Name = ? AND Priority = ? AND Rule_ID = ?",
           {p, host, q, atQ}));
}

// Writes the given value as it is; the server's other rules are not shifted to make room for it.
bool CSettingDBManagement::SetRulePriority(const std::string& ruleId, const std::string& host, int priority) {
  Lock lock(m_mutex);
  return Exec("UPDATE Settings_Rule_InfoStatus SET Priority = ? WHERE Host_Name = ? AND Rule_ID = ?",
              {priority, host, ToInt64(ruleId)});
}

// The return value is the bare status and does not tell the caller whether the rule has a row on
// that server.
int CSettingDBManagement::GetHostRuleStatus(const std::string& ruleId, const std::string& host) {
  Lock lock(m_mutex);
  return ToInt(SelectFirst("SELECT Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = ? AND Host_Name = ?",
                           {ToInt64(ruleId), host}));
}

// Changes the state on one server. LoadRulesSetForHost takes up a rule there only with status 1.
bool CSettingDBManagement::SetHostRuleStatus(const std::string& ruleId, const std::string& host, int status) {
  Lock lock(m_mutex);
  return Exec("UPDATE Settings_Rule_InfoStatus SET Rule_Status = ? WHERE Host_Name = ? AND Rule_ID = ?",
              {status, host, ToInt64(ruleId)});
}

// Covers every server that has a row for the rule; the Rule_Status in Settings_RulesManagement
// stays as it is.
bool CSettingDBManagement::SetRuleStatusAllHosts(const std::string& ruleId, int status) {
  Lock lock(m_mutex);
  return Exec("UPDATE Settings_Rule_InfoStatus SET Rule_Status = ? WHERE Rule_ID = ?", {status, ToInt64(ruleId)});
}

// One server with status 1 is enough. The rule's own Rule_Status is not consulted.
bool CSettingDBManagement::IsRuleEnabledOnAnyHost(const std::string& ruleId) {
  Lock lock(m_mutex);
  return GetRowCount("SELECT Host_Name FROM Settings_Rule_InfoStatus WHERE Rule_ID = ? AND Rule_Status = 1",
                     {ToInt64(ruleId)}) > 0;
}

// Deletes the rule's rows for all servers; the host passed in does not narrow it down.
bool CSettingDBManagement::DeleteRuleHostStatus(const std::string& ruleId, const std::string& /*shownHost*/) {
  Lock lock(m_mutex);
  return Exec("DELETE FROM Settings_Rule_InfoStatus WHERE Rule_ID = ?", {ToInt64(ruleId)});
}

// The ORDER BY here fixes the order of the rules in the set that LoadRulesSetForHost builds. The
// three arrays are parallel and are replaced even if the read fails, so check the result before
// using them.
bool CSettingDBManagement::GetHostRules(const std::string& host, StringArray& ruleIds, StringArray& ruleStatuses,
                                        StringArray& alertStatuses) {
  Lock lock(m_mutex);
  StringArray read[3];
  const bool ok = ReadColumns(
      "SELECT Rule_ID, Rule_Status, Alert_Status FROM Settings_Rule_InfoStatus WHERE Host_Name = ? ORDER BY Priority",
      read, {host});
  ruleIds = std::move(read[0]);
  ruleStatuses = std::move(read[1]);
  alertStatuses = std::move(read[2]);
  return ok;
}

std::string CSettingDBManagement::GetRuleNameById(const std::string& ruleId) {
  Lock lock(m_mutex);
  // Starts empty, so a lookup that writes nothing gives the caller an empty name.
  std::string name;
  GetColumnValues("Settings_RulesManagement", "Rules_ID", "Rule_Name", ruleId, name);
  return name;
}

// The return value says whether the rules could be read, and used carries the answer. Rules that
// are switched off count as well, as the status is not looked at.
bool CSettingDBManagement::IsHostUsedByRules(const std::string& host, int& used) {
  Lock lock(m_mutex);
  used = 0;
  StringArray read[1];
  if (!ReadColumns("Select Host_Name From Settings_RulesManagement", read)) {
    SetError(kReadErrorText);
    return false;
  }
  for (const std::string& hostText : read[0])
    for (const std::string& name : SplitRuleHostList(hostText))
      if (EqualsNoCaseAscii(name, host)) {
        used = 1;
        return true;
      }
  return true;
}
