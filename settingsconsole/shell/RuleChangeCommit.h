#pragma once
// The one way the console stores a change of rule, rule-status, priority or
// file-server rows. Whatever can change which alert a stored event gets must
// reach the central server through the alert-change marker, and the agents'
// rule sets through Update Agent: a save path that writes those rows itself
// is bound to forget one of the two, as the add-rule wizard's "Use existing
// rule" and the priority dialog once did.
#include <functional>
#include <string>
#include <vector>

class CSettingDBManagement;

namespace console {

class ISaveFrame;
class ISettingsChangeFrame;

enum class RuleChangeReach {
  kAlerts,    // which alert an event gets (alert switch, a file server added or removed): the marker
  kRuleSets,  // the agents' rule sets too (rules, order, state, servers of a rule): marker and notice
};

struct RuleChangeSignals {
  std::function<void()> marker;             // empty: WriteAlertChangeMarker
  std::function<void()> agentUpdateNotice;  // shown for kRuleSets
};

// Runs `write` in one store transaction. Once it is committed (by the
// outermost transaction when the store is inside one already, so the
// server's reload never reads a half-stored rule and then waits for a marker
// that came too early), writes the marker once and, for kRuleSets, shows the
// notice. False, with nothing signalled, when `write` or the commit failed.
bool CommitRuleChange(CSettingDBManagement& store, RuleChangeReach reach, const std::function<bool()>& write,
                      const RuleChangeSignals& notify = {});

// The Rule Management pane's writes for one file server: the rule's state
// there, one step down, and the whole order (priority 1 first), all or none.
bool SetRuleStateOnServer(CSettingDBManagement& store, const std::string& ruleId, const std::string& server,
                          bool enabled, const RuleChangeSignals& notify = {});
bool MoveRuleDownOnServer(CSettingDBManagement& store, const std::string& ruleId, const std::string& server,
                          const RuleChangeSignals& notify = {});
bool SetServerRuleOrder(CSettingDBManagement& store, const std::string& server,
                        const std::vector<std::string>& ruleIds, const RuleChangeSignals& notify = {});

// The frames' own marker and notice.
RuleChangeSignals SignalsOf(ISaveFrame& frame);
RuleChangeSignals SignalsOf(ISettingsChangeFrame& frame);

}  // namespace console
