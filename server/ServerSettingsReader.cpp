/*
 * Runs fixed queries on the settings database and hands the rows back as parallel text columns,
 * where one index means one row. Most getters go through ReadColumnsOrFail, which turns the read
 * status into a result and a separate failure flag. LoadAlertRules builds on them to join each
 * active rule with its query and recipients.
 */
#include "server/ServerSettingsReader.h"

#include "common/PasswordScramble.h"
#include "settingsstore/RuleHostList.h"

namespace {

// The flag is only raised and never cleared, so one flag can go through several reads and tell
// whether any of them failed. The caller has to start it at false.
void SetFlag(bool* flag, bool value) {
  if (flag != nullptr && value) *flag = true;
}

}  // namespace

bool CServerSettingsReader::ReadColumnsOrFail(const std::string& sql, const StringArray& params,
                                              std::vector<StringArray>& columns, int count, bool* failed) {
  std::vector<StringArray> read;
  const ReadStatus status = ReadRows(sql, params, read, count);
  // Done before the status is looked at, so that columns[0..count-1] exist even after a failed or
  // empty read. GetRuleNamesAndIds relies on this.
  if (columns.size() < size_t(count)) columns.resize(size_t(count));
  if (status == ReadStatus::kFailed) SetFlag(failed, true);
  if (status != ReadStatus::kRows) return false;
  for (size_t i = 0; i < read.size(); ++i) {
    columns[i].insert(columns[i].end(), read[i].begin(), read[i].end());
  }
  return true;
}

bool CServerSettingsReader::GetEmailAccount(ST_EMAIL_ACCOUNT& account, bool* failed) {
  std::vector<StringArray> c;
  if (!ReadColumnsOrFail("SELECT HostName,Port,AUTH_MODE,User_Name,Password,Sender_E_Mail_Add,Sender_Display_Name "
                         "FROM Settings_EmailsAccount",
                         {}, c, 7, failed)) {
    return false;
  }
  // Index 0 is valid here because a true result means at least one row.
  account.server = c[0][0];
  account.port = c[1][0];
  account.authMode = c[2][0];
  account.user = c[3][0];
  // The account carries the unscrambled password, whereas GetAllHosts passes its passwords on as
  // stored.
  account.password = UnscrambleStoredPassword(c[4][0]);
  account.senderAddress = c[5][0];
  account.senderDisplayName = c[6][0];
  return true;
}

bool CServerSettingsReader::GetRuleEmailRecipients(const std::string& ruleId, StringArray& addresses, bool* failed) {
  std::vector<StringArray> c;
  // Rule ids travel as text, so the CAST makes the comparison numeric: "7" picks the link rows
  // whose Rules_ID is 7, and the join turns those into addresses.
  if (!ReadColumnsOrFail(
          "SELECT r.EMail_Add FROM Settings_EmailRecipients r "
          "INNER JOIN Settings_Alert_Email_Recipient_account_ID l ON r.EMail_Recip_ID = l.EMail_Recip_ID "
          "WHERE l.Rules_ID = CAST(?1 AS INTEGER)",
          {ruleId}, c, 1, failed)) {
    return false;
  }
  addresses = std::move(c[0]);
  return true;
}

bool CServerSettingsReader::GetRuleNetworkRecipients(const std::string& ruleId, StringArray& accounts,
                                                     StringArray& types, bool* failed) {
  std::vector<StringArray> c;
  if (!ReadColumnsOrFail("SELECT r.User_Account, r.Account_Type FROM Settings_NetworkUserRecipients r "
                         "INNER JOIN Settings_Alert_NW_User_Recipient_ID l ON r.NW_USER_ID = l.NW_User_Recip_ID "
                         "WHERE l.Rules_ID = CAST(?1 AS INTEGER)",
                         {ruleId}, c, 2, failed)) {
    return false;
  }
  accounts = std::move(c[0]);
  types = std::move(c[1]);
  return true;
}

bool CServerSettingsReader::GetRuleSmsRecipients(const std::string& ruleId, StringArray& numbers, bool* failed) {
  std::vector<StringArray> c;
  if (!ReadColumnsOrFail("SELECT r.Mobile_Num FROM Settings_SMSRecipients r "
                         "INNER JOIN Settings_Alert_SMS_Recip_Account_ID l ON r.SMS_Recipients_ID = l.SMS_Recip_ID "
                         "WHERE l.Rules_ID = CAST(?1 AS INTEGER)",
                         {ruleId}, c, 1, failed)) {
    return false;
  }
  numbers = std::move(c[0]);
  return true;
}

bool CServerSettingsReader::GetRuleNamesAndIds(StringArray& names, StringArray& ids, bool* failed) {
  std::vector<StringArray> c;
  const bool ok = ReadColumnsOrFail("Select Rule_Name,Rules_ID From Settings_RulesManagement", {}, c, 2, failed);
  // Moved whatever the result was: after a failed or empty read both columns are empty, which
  // clears the caller's old lists.
  names = std::move(c[0]);
  ids = std::move(c[1]);
  return ok;
}

bool CServerSettingsReader::LoadAlertRules(std::vector<ST_ALERT_RULE>& rules, ST_EMAIL_ACCOUNT& account, bool* failed) {
  // The result is not used, so a missing e-mail account does not keep the rules from loading; a
  // failed statement still shows in the flag.
  GetEmailAccount(account, failed);
  std::vector<StringArray> r;
  bool result = ReadColumnsOrFail(
      "SELECT Host_Name,Alert_Status,Query_Name,Through_Email,Through_NW,Through_SMS,Rules_ID "
      "FROM Settings_RulesManagement",
      {}, r, 7, failed);
  if (!result) return false;
  for (size_t i = 0; i < r[0].size(); ++i) {
    // When no rule is active, nothing is appended and the result stays true from the read above.
    if (r[1][i] != "1") continue;
    ST_ALERT_RULE rule;
    rule.ruleId = r[6][i];
    rule.hostText = r[0][i];
    rule.hosts = SplitRuleHostList(r[0][i]);

    std::vector<StringArray> q;
    result = ReadColumnsOrFail("SELECT Query_Value, Query_Subject FROM Settings_Query WHERE Query_Name = ?1", {r[2][i]},
                               q, 2, failed);
    // A rule whose query name is not found is still appended, with empty query and subject. The
    // false result lasts only until the next read replaces it.
    if (result) {
      rule.query = q[0][0];
      rule.subject = q[1][0];
    }
    // Recipients are read only for channels switched on with "1"; the lists of the others stay
    // empty.
    if (r[3][i] == "1") result = GetRuleEmailRecipients(rule.ruleId, rule.emailAddresses, failed);
    if (r[4][i] == "1")
      result = GetRuleNetworkRecipients(rule.ruleId, rule.networkAccounts, rule.networkAccountTypes, failed);
    if (r[5][i] == "1") result = GetRuleSmsRecipients(rule.ruleId, rule.smsNumbers, failed);
    rules.push_back(std::move(rule));
  }
  return result;
}

bool CServerSettingsReader::IsFilerHost(const std::string& host) {
  std::vector<StringArray> c;
  // No flag is passed on, so a failed read and an unknown host both answer false, that is, not a
  // filer.
  if (!ReadColumnsOrFail("SELECT HostType FROM AgentHostsInfo WHERE Host_Name = ?1", {host}, c, 1, nullptr)) return false;
  return c[0][0] == "1";
}

bool CServerSettingsReader::GetAllHosts(StringArray& names, StringArray& domains, StringArray& installed,
                                        StringArray& audited, StringArray& logonNames, StringArray& logonPasswords,
                                        StringArray& lastUpdates) {
  // A read that fails gives what an empty table gives.
  std::vector<StringArray> c(7);
  // The statement names no columns, so the outputs depend on the table's column order; a column
  // inserted among the first seven would shift them.
  ReadRows("Select * FROM HostsList", {}, c, 7);
  names = std::move(c[0]);
  domains = std::move(c[1]);
  installed = std::move(c[2]);
  audited = std::move(c[3]);
  logonNames = std::move(c[4]);
  logonPasswords = std::move(c[5]);
  lastUpdates = std::move(c[6]);
  // The names column alone decides whether there were rows.
  if (!names.empty()) return true;
  installed = {"0"};
  audited = {"0"};
  logonNames = {""};
  logonPasswords = {""};
  lastUpdates = {""};
  return false;
}
