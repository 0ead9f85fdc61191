/*
 * Wraps each rule change in a store transaction and signals it only after the commit. The
 * functions for one server supply just the write and hand it to CommitRuleChange, which runs it
 * and queues the signals. The SignalsOf overloads turn a frame into those signals.
 */
#include "settingsconsole/shell/RuleChangeCommit.h"

#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/SaveHub.h"
#include "settingsconsole/shell/SettingsChangeFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {

bool CommitRuleChange(CSettingDBManagement& store, RuleChangeReach reach, const std::function<bool()>& write,
                      const RuleChangeSignals& notify) {
  if (!store.RunInTransaction(write)) return false;
  // The callback holds its own copies of reach and notify, because inside an outer transaction it
  // can run after this function has returned.
  store.AfterCommit([reach, notify] {
    if (reach == RuleChangeReach::kRuleSets && notify.agentUpdateNotice) notify.agentUpdateNotice();
    if (notify.marker) {
      notify.marker();
    } else {
      WriteAlertChangeMarker();
    }
  });
  return true;
}

bool SetRuleStateOnServer(CSettingDBManagement& store, const std::string& ruleId, const std::string& server,
                          bool enabled, const RuleChangeSignals& notify) {
  return CommitRuleChange(
      store, RuleChangeReach::kRuleSets, [&] { return store.SetHostRuleStatus(ruleId, server, enabled ? 1 : 0); },
      notify);
}

bool MoveRuleDownOnServer(CSettingDBManagement& store, const std::string& ruleId, const std::string& server,
                          const RuleChangeSignals& notify) {
  return CommitRuleChange(store, RuleChangeReach::kRuleSets, [&] { return store.MoveRuleDown(ruleId, server); },
                          notify);
}

bool SetServerRuleOrder(CSettingDBManagement& store, const std::string& server,
                        const std::vector<std::string>& ruleIds, const RuleChangeSignals& notify) {
  // All priorities or none: a half-stored order would give two rules one place.
  return CommitRuleChange(store, RuleChangeReach::kRuleSets, [&] {
    for (std::size_t i = 0; i < ruleIds.size(); ++i) {
      // Priorities follow the list from 1: for ids 7, 3, 9 they become 1, 2, 3. The first failure
      // returns false, which fails the whole write.
      if (!store.SetRulePriority(ruleIds[i], server, static_cast<int>(i) + 1)) return false;
    }
    return true;
  }, notify);
}

RuleChangeSignals SignalsOf(ISaveFrame& frame) {
  // The signals refer to the frame and do not own it, so it must outlive a commit that is still
  // pending.
  return {[&frame] { frame.AlertSettingsChanged(); }, [&frame] { frame.ShowAgentUpdateNotice(); }};
}

RuleChangeSignals SignalsOf(ISettingsChangeFrame& frame) {
  // The marker is left empty, so CommitRuleChange writes the alert-change marker directly.
  return {{}, [&frame] { frame.ShowAgentUpdateNotice(true, false); }};
}

}  // namespace console
