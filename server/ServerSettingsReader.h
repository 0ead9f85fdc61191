#pragma once
// CServerSettingsReader: the reads of the settings database that the alert
// rules and the agent watch need: alert rules with their queries and
// recipients, the e-mail account, the rule names and the file servers. It
// reads through the server's one settings connection (CSettingDBManagement),
// so OpenDatabase opens it once and retries after a failed open.
//
// Values reach SQL only as bound parameters. A read answers false both when
// the statement failed and when it gave no row, as the callers expect; the
// `failed` flag tells the two apart.
#include <string>
#include <vector>

#include "server/AlertRecords.h"
#include "server/SettingDBManagement.h"

class CServerSettingsReader : public CSettingDBManagement {
 public:
  using StringArray = std::vector<std::string>;

  // Appends columns 0..count-1 of every row to columns[0..count-1] (grown to
  // count). True only when the statement ran and gave at least one row;
  // `failed` (when given) is set when the statement did not run.
  bool ReadColumnsOrFail(const std::string& sql, const StringArray& params, std::vector<StringArray>& columns,
                         int count, bool* failed);

  // Appends every rule whose Alert_Status is "1", in table order, with its
  // query (normalised later by the caller) and its recipients, and fills the
  // account. The result is that of the last read made, so a rule set to
  // alert through a channel without recipients reads as false. `failed` is
  // set when any statement did not run (as opposed to giving no row).
  bool LoadAlertRules(std::vector<ST_ALERT_RULE>& rules, ST_EMAIL_ACCOUNT& account, bool* failed = nullptr);
  // The first row; the account is not touched when there is none.
  bool GetEmailAccount(ST_EMAIL_ACCOUNT& account, bool* failed = nullptr);
  // Each replaces its outputs only when rows came.
  bool GetRuleEmailRecipients(const std::string& ruleId, StringArray& addresses, bool* failed = nullptr);
  bool GetRuleNetworkRecipients(const std::string& ruleId, StringArray& accounts, StringArray& types,
                                bool* failed = nullptr);
  bool GetRuleSmsRecipients(const std::string& ruleId, StringArray& numbers, bool* failed = nullptr);
  // Replaces both (emptied when there is no row).
  bool GetRuleNamesAndIds(StringArray& names, StringArray& ids, bool* failed = nullptr);

  // Whether the file server's AgentHostsInfo row marks it as a NetApp filer
  // (HostType "1"): its agent runs on an agent system, not on the server.
  bool IsFilerHost(const std::string& host);

  // Every HostsList row, columns in table order; the passwords stay
  // scrambled. With no row: false, names and domains empty, installed and
  // audited one "0" each, the other three one empty text each.
  bool GetAllHosts(StringArray& names, StringArray& domains, StringArray& installed, StringArray& audited,
                   StringArray& logonNames, StringArray& logonPasswords, StringArray& lastUpdates);
};
