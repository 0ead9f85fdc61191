#pragma once
// What the rule dialog and the add-rule wizard decide without widgets: the
// users-mode rows of their combos, the file-server text of the checked
// servers, the rule name as typed, and the wizard's two stores (a new rule,
// or an existing rule applied to file servers).
#include <string>

#include "settingsconsole/shell/RuleChangeCommit.h"
#include "settingsstore/SettingsRecords.h"

class CSettingDBManagement;

namespace rules {

// The users-mode combo lists "All users", "Include Selected Users",
// "Exclude Selected Users": modes 2, 0 and 3. Mode 1 (a user group) has no
// row; it opens on "All users".
inline constexpr const char* kUsersModeTexts[] = {"All users", "Include Selected Users", "Exclude Selected Users"};
int UsersModeOfRow(int row);
int RowOfUsersMode(int mode);

// HostsList's "Default File Server Group" as the rule dialog offers it.
inline constexpr const char* kAllFileServerText = "All File Server";
inline constexpr const char* kDefaultFileServerGroup = "Default File Server Group";

// The checked servers joined by "," (no trailing ","); the dialog's single
// "All File Server" (any case) is "Default File Server Group".
std::string FileServerText(const StringArray& checked);

// The rule name as typed: trimmed, the eleven forbidden characters taken out.
// `removed` tells whether any was there (the editors then say so).
std::string CleanRuleName(const std::string& typed, bool& removed);
// The message of a cleaned name.
std::string ForbiddenRuleNameMessage();

// The outcome of a wizard store. A refusal keeps the wizard's page with its
// entries (information box, `caption`); a failure shows the store's text.
struct RuleStoreOutcome {
  enum Kind { kStored, kRefused, kFailed } kind = kStored;
  std::string text;
  std::string caption;
};

// The wizard's Finish: refuses a name any rule has in any case ("Add Rule")
// and a policy, query or recipient no longer stored; otherwise the rule (its
// name as typed, enabled, alert off meaning no query and no channel) with its
// links and one row per file server, all in one transaction; once stored,
// `notify` tells the agents and the central server.
RuleStoreOutcome StoreNewRule(CSettingDBManagement& store, const ST_RULE_INFO& fromWizard,
                              const console::RuleChangeSignals& notify = {});

// "Use existing rule": the rule's file-server text gains each server it does
// not name yet (in any case), and the rule becomes enabled and alerting,
// last, on each server; the servers' other rules stay. One transaction, then
// `notify` as for a new rule.
RuleStoreOutcome ApplyExistingRule(CSettingDBManagement& store, const std::string& ruleName,
                                   const StringArray& servers, const console::RuleChangeSignals& notify = {});

}  // namespace rules
