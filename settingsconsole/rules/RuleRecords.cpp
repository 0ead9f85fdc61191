/*
 * Converts rule fields between their dialog and stored forms, and stores a new rule or applies an
 * existing one to more servers. Both store operations do their reads and writes in a callback
 * given to CommitRuleChange, which returns false to give up. Flags captured by reference tell the
 * code after the commit why it gave up, so that a refusal the user can act on is reported
 * differently from a store error. A default outcome means success.
 */
#include "settingsconsole/rules/RuleRecords.h"

#include <cstdint>

#include "platform/text/Text.h"
#include "settingsconsole/rules/AccountRules.h"
#include "settingsconsole/shell/RuleSave.h"
#include "settingsconsole/shell/SaveHub.h"
#include "settingsstore/RuleHostList.h"
#include "settingsstore/SettingDBManagement.h"

namespace rules {

using platform::text::EqualsNoCaseAscii;

// Pairs with RowOfUsersMode: rows 0, 1 and 2 stand for modes 2, 0 and 3. An unknown row gives mode
// 2 and an unknown mode gives row 0, so both fall back to the same choice.
int UsersModeOfRow(int row) {
  switch (row) {
    case 1: return 0;
    case 2: return 3;
    default: return 2;
  }
}

int RowOfUsersMode(int mode) {
  switch (mode) {
    case 0: return 1;
    case 3: return 2;
    default: return 0;
  }
}

std::string FileServerText(const StringArray& checked) {
  std::string text;
  for (std::size_t i = 0; i < checked.size(); ++i) {
    if (i > 0) text += ',';
    text += checked[i];
  }
  // Compared after joining, so the replacement happens when the whole text equals the constant,
  // not when it is one name among several.
  if (EqualsNoCaseAscii(text, kAllFileServerText)) return kDefaultFileServerGroup;
  return text;
}

std::string CleanRuleName(const std::string& typed, bool& removed) {
  const std::size_t first = typed.find_first_not_of(" \t\r\n");
  // A name of blanks alone has no first position, and substr would throw on npos, so that case
  // yields an empty string.
  const std::string trimmed =
      first == std::string::npos ? std::string() : typed.substr(first, typed.find_last_not_of(" \t\r\n") - first + 1);
  const std::string cleaned = WithoutForbiddenNameCharacters(trimmed);
  // Compared with the trimmed text, so stripping outer blanks alone does not count as a removal.
  removed = cleaned != trimmed;
  return cleaned;
}

std::string ForbiddenRuleNameMessage() {
  return std::string("Rule name cannot contain following characters:\r\n ") + kForbiddenNameCharacters;
}

namespace {

RuleStoreOutcome Failed(CSettingDBManagement& store) {
  RuleStoreOutcome outcome;
  outcome.kind = RuleStoreOutcome::kFailed;
  outcome.text = store.GetErrorText();
  // The caller gets a text to show even when the store gives none.
  if (outcome.text.empty()) outcome.text = CSettingDBManagement::kReadErrorText;
  outcome.caption = console::kConsoleCaption;
  return outcome;
}

RuleStoreOutcome Refused(std::string text, std::string caption) {
  RuleStoreOutcome outcome;
  outcome.kind = RuleStoreOutcome::kRefused;
  outcome.text = std::move(text);
  outcome.caption = std::move(caption);
  return outcome;
}

}  // namespace

RuleStoreOutcome StoreNewRule(CSettingDBManagement& store, const ST_RULE_INFO& fromWizard,
                              const console::RuleChangeSignals& notify) {
  // The same record the dialog's save stores, but the name keeps its case.
  ST_RULE_INFO rule = console::StoredRule(fromWizard, 1);
  rule.ruleName = fromWizard.ruleName;
  const StringArray hosts = [&] {
    const std::vector<std::string> split = SplitRuleHostList(rule.fileServers);
    return StringArray(split.begin(), split.end());
  }();

  std::string refusal;
  bool taken = false, readFailed = false;
  const bool stored = console::CommitRuleChange(store, console::RuleChangeReach::kRuleSets, [&] {
    // The checks run in the same callback as the inserts. The || skips the reference check when
    // the name check could not be read.
    if (!console::IsRuleNameTaken(store, rule.ruleName, std::string(), taken) ||
        !console::FindMissingRuleReference(store, rule, refusal)) {
      readFailed = true;
      return false;
    }
    if (taken || !refusal.empty()) return false;
    return store.AddRule(rule) && store.AddRuleHostStatus(rule, hosts);
  }, notify);
  // A failed read is ruled out first, since taken and refusal mean nothing then. A taken name is
  // reported ahead of a missing reference.
  if (!readFailed && taken) return Refused("Rule with specified name already exists.", "Add Rule");
  if (!readFailed && !refusal.empty()) return Refused(refusal, "Add Rule");
  if (!stored) return Failed(store);
  return {};
}

RuleStoreOutcome ApplyExistingRule(CSettingDBManagement& store, const std::string& ruleName,
                                   const StringArray& servers, const console::RuleChangeSignals& notify) {
  bool missing = false;
  const bool stored = console::CommitRuleChange(store, console::RuleChangeReach::kRuleSets, [&] {
    StringArray read[1];
    if (!store.ReadColumns("SELECT Host_Name FROM Settings_RulesManagement WHERE Rule_Name = ?", read, {ruleName}))
      return false;
    // No row means there is no such rule. The flag turns the false return into a refusal instead
    // of a store error.
    if (read[0].empty()) {
      missing = true;
      return false;
    }
    std::vector<std::string> named = SplitRuleHostList(read[0].front());
    // A server the rule names already keeps its spelling, so its row is replaced, not doubled.
    StringArray appended, applied;
    // If the rule names "SRV1" and servers holds "srv1", "srv2" and "SRV2", appended becomes
    // "srv2" and applied becomes "SRV1", "srv2".
    for (const std::string& server : servers) {
      if (server.empty()) continue;
      std::string spelling = server;
      bool known = false;
      for (const std::string& name : named) {
        if (EqualsNoCaseAscii(name, server)) {
          spelling = name;
          known = true;
          break;
        }
      }
      if (!known) {
        appended.push_back(server);
        // Also added to named, so a later duplicate in another case finds this spelling instead of
        // being appended again.
        named.push_back(server);
      }
      bool listed = false;
      for (const std::string& name : applied) listed = listed || EqualsNoCaseAscii(name, spelling);
      if (!listed) applied.push_back(spelling);
    }
    // With no non-empty server there is nothing to write, and the call succeeds.
    if (applied.empty()) return true;
    auto join = [](const StringArray& names) {
      std::string text;
      for (std::size_t i = 0; i < names.size(); ++i) text += (i > 0 ? "," : "") + names[i];
      return text;
    };
    // New servers are added to the rule before it is applied to them; servers it already names
    // skip this step.
    if (!appended.empty() && !store.AddHostToRule(ruleName, join(appended))) return false;
    return store.ApplyRuleToHosts(ruleName, join(applied));
  }, notify);
  // Tested before stored, which is false in this case as well.
  if (missing) return Refused("Please select a rule.", "Add Rule");
  if (!stored) return Failed(store);
  return {};
}

}  // namespace rules
