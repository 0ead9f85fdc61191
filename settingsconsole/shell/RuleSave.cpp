#include "settingsconsole/shell/RuleSave.h"

#include <vector>

#include "settingsconsole/shell/ConsoleState.h"
#include "settingsconsole/shell/FileServerSave.h"
#include "settingsstore/RuleHostList.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {

void RegisterRuleAndServerSaves(CSaveHub& hub, ISaveViews& views) {
  hub.SetHandler(okid::kRule,
                 [&views](ISaveFrame& frame, ISettingsDialog& dialog) { return SaveRule(frame, views, dialog); });
  hub.SetHandler(okid::kFileServerSettings, SaveFileServerSettings);
  hub.SetHandler(okid::kAdvancedSettings,
                 [&views](ISaveFrame& frame, ISettingsDialog&) { return ApplyAdvancedSettings(frame, views); });
}

ST_RULE_INFO StoredRule(const ST_RULE_INFO& fromDialog, int ruleStatus) {
  ST_RULE_INFO rule;
  rule.ruleName = LowerName(fromDialog.ruleName);
  rule.fileServers = fromDialog.fileServers;
  rule.usersMode = fromDialog.usersMode;
  rule.identityValues = fromDialog.identityValues;
  rule.identityTypes = fromDialog.identityTypes;
  rule.policyMode = fromDialog.policyMode;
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
  if (text.empty()) text = CSettingDBManagement::kReadErrorText;
  frame.ShowMessage(&dialog, text, kConsoleCaption, MessageIcon::Error);
}

}  // namespace

int SaveRule(ISaveFrame& frame, ISaveViews& views, ISettingsDialog& dialog) {
  const auto values = ValuesAs<RuleDialogValues>(dialog.GetValues());
  if (!values) return 0;
  CSettingDBManagement& store = frame.Store();
  CConsoleState& state = views.State();
  const bool modify = dialog.ModifyFlag() != 0;

  if (!modify) {
    const std::string name = LowerName(values->rule.ruleName);
    if (store.IsRecordExist("Settings_RulesManagement", "Rule_Name", name)) {
      frame.ShowMessage(&dialog, "Rule with specified name already exists.", "Add Rule", MessageIcon::Information);
      return 0;
    }
    // A new rule starts enabled, whatever rule the grid has selected.
    const ST_RULE_INFO rule = StoredRule(values->rule, 1);
    const StringArray hosts = RuleHosts(rule);
    if (!store.RunInTransaction([&] { return store.AddRule(rule) && store.AddRuleHostStatus(rule, hosts); })) {
      ShowRuleStoreError(frame, dialog);
      return 1;
    }
    ShowSavedRule(frame, views);
    frame.ShowAgentUpdateNotice();
    frame.AlertSettingsChanged();
    return 1;
  }

  // The rule keeps the state of the row that Modify opened it from.
  const std::string ruleId = state.ModifiedRuleId();
  const ST_RULE_INFO rule = StoredRule(values->rule, state.ModifiedRuleStatus() == 0 ? 0 : 1);
  const StringArray hosts = RuleHosts(rule);
  if (ruleId.empty()) {  // no Modify opened the dialog: there is no row to update
    frame.ShowMessage(&dialog, CSettingDBManagement::kReadErrorText, kConsoleCaption, MessageIcon::Error);
    return 1;
  }
  // The per-server rows are found by the rule's name: a name another rule
  // has would hand that rule's rows over to this one.
  std::string holder;
  if (store.GetColumnValues("Settings_RulesManagement", "Rule_Name", "Rules_ID", rule.ruleName, holder) &&
      holder != ruleId) {
    frame.ShowMessage(&dialog, "Rule with specified name already exists.", "Modify Rule", MessageIcon::Information);
    return 0;
  }
  if (!store.RunInTransaction([&] { return store.UpdateRule(rule, ruleId) && store.UpdateRuleHostStatus(rule, hosts); })) {
    ShowRuleStoreError(frame, dialog);
    return 1;
  }
  ShowSavedRule(frame, views);
  state.SetModifiedRule(std::string(), 1);
  dialog.SetModifyFlag(0);
  frame.ShowAgentUpdateNotice();
  frame.AlertSettingsChanged();
  frame.LogActivity("Rule modified", rule.ruleName);
  return 1;
}

}  // namespace console
