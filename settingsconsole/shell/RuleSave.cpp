/*
 * Saves a new or modified rule and hooks the rule, file server and advanced settings handlers into
 * the save hub. SaveRule is the centre: it tests the name, reduces the dialog's values through
 * StoredRule, then checks references and writes all rows in one CommitRuleChange. RuleSaveCheck
 * carries the reason for a refusal out of that transaction, since the commit itself reports only
 * true or false. A modify also depends on the rule id that the console state kept when the dialog
 * was opened, and on the per-server states read before the write.
 */
#include "settingsconsole/shell/RuleSave.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/text/Text.h"
#include "settingsconsole/shell/ConsoleState.h"
#include "settingsconsole/shell/FileServerSave.h"
#include "settingsconsole/shell/RuleChangeCommit.h"
#include "settingsstore/RuleHostList.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {

// The rule and advanced settings handlers keep a reference to views, so views must live as long as
// the hub can call them.
void RegisterRuleAndServerSaves(CSaveHub& hub, ISaveViews& views) {
  hub.SetHandler(okid::kRule,
                 [&views](ISaveFrame& frame, ISettingsDialog& dialog) { return SaveRule(frame, views, dialog); });
  hub.SetHandler(okid::kFileServerSettings, SaveFileServerSettings);
  hub.SetHandler(okid::kAdvancedSettings,
                 [&views](ISaveFrame& frame, ISettingsDialog&) { return ApplyAdvancedSettings(frame, views); });
}

// Builds the rule to store field by field, so that values left in parts of the dialog that are
// switched off do not reach the store. The status comes from the caller, not from the dialog.
ST_RULE_INFO StoredRule(const ST_RULE_INFO& fromDialog, int ruleStatus) {
  ST_RULE_INFO rule;
  rule.ruleName = LowerName(fromDialog.ruleName);
  rule.fileServers = fromDialog.fileServers;
  rule.usersMode = fromDialog.usersMode;
  rule.identityValues = fromDialog.identityValues;
  rule.identityTypes = fromDialog.identityTypes;
  rule.policyMode = fromDialog.policyMode;
  // Only mode 2 names a policy; in other modes the dialog's policy name is dropped.
  if (rule.policyMode == 2) rule.policyName = fromDialog.policyName;
  rule.ruleStatus = ruleStatus;
  rule.emailPriority = fromDialog.emailPriority;
  rule.smsPriority = fromDialog.smsPriority;
  rule.alertStatus = fromDialog.alertStatus;
  if (rule.alertStatus != 0) {
    rule.queryName = fromDialog.queryName;
    rule.emailRecipientNames = fromDialog.emailRecipientNames;
    rule.emailAddresses = fromDialog.emailAddresses;
    rule.networkRecipientNames = fromDialog.networkRecipientNames;
    rule.networkUserAccounts = fromDialog.networkUserAccounts;
    rule.smsRecipientNames = fromDialog.smsRecipientNames;
    rule.smsNumbers = fromDialog.smsNumbers;
    // The channel flags follow from the lists and not from the dialog: two e-mail recipients and
    // no SMS recipient give throughEmail 1 and throughSms 0.
    rule.throughEmail = rule.emailRecipientNames.empty() ? 0 : 1;
    rule.throughNetwork = rule.networkRecipientNames.empty() ? 0 : 1;
    rule.throughSms = rule.smsRecipientNames.empty() ? 0 : 1;
  }
  return rule;
}

namespace {

StringArray RuleHosts(const ST_RULE_INFO& rule) {
  const std::vector<std::string> hosts = SplitRuleHostList(rule.fileServers);
  return StringArray(hosts.begin(), hosts.end());
}

// The Configure Database view shows the rules of the current file server in
// its own grids; elsewhere the Rule Management grid is refilled.
void ShowSavedRule(ISaveFrame& frame, ISaveViews& views) {
  if (views.State().CurrentViewId() == kViewConfigureDatabase) {
    views.SendToRightHandView(msg::kAuditDbConnect);
    views.SendToRightHandView(msg::kRefillOverview);
  } else {
    frame.RefreshGrid(SaveGrid::Rules);
  }
}

void ShowRuleStoreError(ISaveFrame& frame, ISettingsDialog& dialog) {
  std::string text = frame.Store().GetErrorText();
  // An error without text would show an empty box, so the general read error stands in.
  if (text.empty()) text = CSettingDBManagement::kReadErrorText;
  frame.ShowMessage(&dialog, text, kConsoleCaption, MessageIcon::Error);
}

}  // namespace

// The result tells whether the rules could be read; taken means something only when it is true. An
// empty exceptRuleId, as for a new rule, lets every rule clash, while a modify passes its own id
// so that keeping its name is allowed.
bool IsRuleNameTaken(CSettingDBManagement& store, const std::string& name, const std::string& exceptRuleId,
                     bool& taken) {
  taken = false;
  StringArray names, alerts, statuses, servers, usersModes, policyModes, ids;
  if (!store.GetRulesByPriority(names, alerts, statuses, servers, usersModes, policyModes, ids)) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A row without an id gets an empty one, so during a modify it counts as another rule.
    const std::string id = i < ids.size() ? ids[i] : std::string();
    if (platform::text::EqualsNoCaseAscii(names[i], name) && (exceptRuleId.empty() || id != exceptRuleId))
      taken = true;
  }
  return true;
}

// Returns false only when a lookup failed. On true, an empty missing means that all names checked
// exist; otherwise it holds the message for the first one that does not, in the order policy,
// query, recipients.
bool FindMissingRuleReference(CSettingDBManagement& store, const ST_RULE_INFO& rule, std::string& missing) {
  missing.clear();
  // The store looks each name up exactly, so the test does too.
  auto held = [&store](const char* sql, const std::string& name, bool& found) {
    // A count query gives one row even when nothing matches, so an empty column is a failed read
    // and not a missing name.
    StringArray read[1];
    if (!store.ReadColumns(sql, read, {name}) || read[0].empty()) return false;
    found = read[0].front() != "0";
    return true;
  };
  bool found = true;
  if (rule.policyMode == 2) {
    if (!held("SELECT count(*) FROM Settings_PolicyManagement WHERE Policy_Name = ?", rule.policyName, found))
      return false;
    if (!found) {
      missing = "The policy \"" + rule.policyName + "\" does not exist any more.";
      return true;
    }
  }
  // Without alerts the rule refers to no query or recipients, so only the policy matters.
  if (rule.alertStatus != 1) return true;
  if (!held("SELECT count(*) FROM Settings_Query WHERE Query_Name = ?", rule.queryName, found)) return false;
  if (!found) {
    missing = "The query \"" + rule.queryName + "\" does not exist any more.";
    return true;
  }
  // One alert channel: its flag, its recipient names and the query that counts a name in that
  // channel's table.
  struct Channel {
    int flag;
    const StringArray* names;
    const char* sql;
  };
  const Channel channels[] = {
      {rule.throughEmail, &rule.emailRecipientNames,
       "SELECT count(*) FROM Settings_EmailRecipients WHERE Recipients_Name = ?"},
      {rule.throughNetwork, &rule.networkRecipientNames,
       "SELECT count(*) FROM Settings_NetworkUserRecipients WHERE Recipients_Name = ?"},
      {rule.throughSms, &rule.smsRecipientNames, "SELECT count(*) FROM Settings_SMSRecipients WHERE Account_Name = ?"},
  };
  for (const Channel& channel : channels) {
    // The names of a channel that is switched off are not looked up, so they cannot block the
    // save.
    if (channel.flag != 1) continue;
    for (const std::string& name : *channel.names) {
      if (!held(channel.sql, name, found)) return false;
      if (!found) {
        missing = "The recipient \"" + name + "\" does not exist any more.";
        return true;
      }
    }
  }
  return true;
}

namespace {

// The refusals a save can meet inside its transaction.
struct RuleSaveCheck {
  std::string refusal;  // shown with the dialog's caption; the dialog stays
  bool readFailed = false;
};

// Inside the save's transaction, so nothing can go between check and write.
bool CheckReferences(CSettingDBManagement& store, const ST_RULE_INFO& rule, RuleSaveCheck& check) {
  // The two failures stay apart: a read error sets readFailed, a vanished name leaves its message
  // in refusal. Either makes this return false and so ends the transaction without a write.
  if (!FindMissingRuleReference(store, rule, check.refusal)) {
    check.readFailed = true;
    return false;
  }
  return check.refusal.empty();
}

// Users mode 1 comes only from a rule stored that way; the store writes
// identity rows for modes 0 and 3, so the save writes mode 1's itself.
bool WriteGroupModeIdentities(CSettingDBManagement& store, const ST_RULE_INFO& rule, const std::string& ruleId) {
  if (rule.usersMode != 1) return true;
  const std::int64_t id = std::atoll(ruleId.c_str());
  // The old rows go first, so that saving the rule again does not double its identities. Both
  // statements run in the caller's transaction, and a failed insert brings the old rows back.
  if (!store.ExecuteSql("DELETE FROM Settings_Rules_Identity_users WHERE Rules_ID = ?", {id})) return false;
  for (std::size_t i = 0; i < rule.identityValues.size(); ++i) {
    // A value without a matching type is stored with an empty type, which keeps the index within
    // the types list.
    const std::string type = i < rule.identityTypes.size() ? rule.identityTypes[i] : std::string();
    if (!store.ExecuteSql("INSERT INTO Settings_Rules_Identity_users VALUES (?, ?, ?)",
                          {id, rule.identityValues[i], type}))
      return false;
  }
  return true;
}

}  // namespace

// Returns 0 when the dialog has no fitting values, the name is taken or a reference is gone, and 1
// after a save or a shown store error. Adding and modifying take separate paths, because only a
// modify has an id, old per-server states and a modify flag to clear.
int SaveRule(ISaveFrame& frame, ISaveViews& views, ISettingsDialog& dialog) {
  const auto values = ValuesAs<RuleDialogValues>(dialog.GetValues());
  if (!values) return 0;
  CSettingDBManagement& store = frame.Store();
  CConsoleState& state = views.State();
  const bool modify = dialog.ModifyFlag() != 0;
  const char* caption = modify ? "Modify Rule" : "Add Rule";
  RuleSaveCheck check;
  // Turns the outcome of CheckReferences into a message and a return value. It captures check by
  // reference, so it reports what the transaction put there later.
  auto refused = [&]() {
    if (check.readFailed) {
      ShowRuleStoreError(frame, dialog);
      return 1;
    }
    frame.ShowMessage(&dialog, check.refusal, caption, MessageIcon::Information);
    return 0;
  };

  if (!modify) {
    const std::string name = LowerName(values->rule.ruleName);
    bool taken = false;
    if (!IsRuleNameTaken(store, name, std::string(), taken)) {
      ShowRuleStoreError(frame, dialog);
      return 1;
    }
    if (taken) {
      frame.ShowMessage(&dialog, "Rule with specified name already exists.", "Add Rule", MessageIcon::Information);
      return 0;
    }
    // A new rule starts enabled, whatever rule the grid has selected.
    const ST_RULE_INFO rule = StoredRule(values->rule, 1);
    const StringArray hosts = RuleHosts(rule);
    const bool stored = CommitRuleChange(
        store, RuleChangeReach::kRuleSets,
        [&] { return CheckReferences(store, rule, check) && store.AddRule(rule) && store.AddRuleHostStatus(rule, hosts); },
        SignalsOf(frame));
    // Looked at before stored, because a refusal also makes the commit fail and would otherwise be
    // shown as a store error.
    if (!check.refusal.empty() || check.readFailed) return refused();
    if (!stored) {
      ShowRuleStoreError(frame, dialog);
      return 1;
    }
    ShowSavedRule(frame, views);
    return 1;
  }

  // The id comes from the console state, as the dialog's values are not used to identify the row.
  const std::string ruleId = state.ModifiedRuleId();
  if (ruleId.empty()) {  // no Modify opened the dialog: there is no row to update
    frame.ShowMessage(&dialog, CSettingDBManagement::kReadErrorText, kConsoleCaption, MessageIcon::Error);
    return 1;
  }
  // The per-server rows are found by the rule's name: a name another rule
  // has (in any case) would hand that rule's rows over to this one.
  bool taken = false;
  if (!IsRuleNameTaken(store, LowerName(values->rule.ruleName), ruleId, taken)) {
    ShowRuleStoreError(frame, dialog);
    return 1;
  }
  if (taken) {
    frame.ShowMessage(&dialog, "Rule with specified name already exists.", "Modify Rule", MessageIcon::Information);
    return 0;
  }
  // The state each server holds for the rule (Disable Rule writes only
  // these rows; the grid's row may not show it).
  StringArray held[2];
  if (!store.ReadColumns("SELECT Host_Name, Rule_Status FROM Settings_Rule_InfoStatus WHERE Rule_ID = ?", held,
                         {static_cast<std::int64_t>(std::atoll(ruleId.c_str()))})) {
    ShowRuleStoreError(frame, dialog);
    return 1;
  }
  // One status has to stand for all servers. With no rows the remembered status decides, and
  // anything but 0 counts as enabled. With rows the rule is enabled if at least one server has it
  // enabled: states 0, 1, 0 give 1, and 0, 0 give 0.
  int status = held[0].empty() ? (state.ModifiedRuleStatus() == 0 ? 0 : 1) : 0;
  for (const std::string& s : held[1])
    if (s == "1") status = 1;
  const ST_RULE_INFO rule = StoredRule(values->rule, status);
  const StringArray hosts = RuleHosts(rule);
  // The rule, its identities and its per-server rows change together: false from any step undoes
  // the earlier ones.
  const bool stored = CommitRuleChange(store, RuleChangeReach::kRuleSets, [&] {
    if (!CheckReferences(store, rule, check) || !store.UpdateRule(rule, ruleId) ||
        !WriteGroupModeIdentities(store, rule, ruleId) || !store.UpdateRuleHostStatus(rule, hosts))
      return false;
    for (std::size_t i = 0; i < held[0].size(); ++i) {
      // Puts back the states that differ from the common status. If A held 1 and B held 0, status
      // is 1 and B is set to 0 again. A server no longer in the rule is skipped, and a newly added
      // one is not in held, so it is not touched here.
      const int was = held[1][i] == "1" ? 1 : 0;
      const bool stays = std::find(hosts.begin(), hosts.end(), held[0][i]) != hosts.end();
      if (stays && was != status && !store.SetHostRuleStatus(ruleId, held[0][i], was)) return false;
    }
    return true;
  }, SignalsOf(frame));
  if (!check.refusal.empty() || check.readFailed) return refused();
  if (!stored) {
    ShowRuleStoreError(frame, dialog);
    return 1;
  }
  ShowSavedRule(frame, views);
  // The remembered rule is forgotten only after success, so a refused dialog can be corrected and
  // saved again under the same id. Once it is cleared, a modify without a newly remembered rule
  // stops at the empty id test above.
  state.SetModifiedRule(std::string(), 1);
  dialog.SetModifyFlag(0);
  frame.LogActivity("Rule modified", rule.ruleName);
  return 1;
}

}  // namespace console
