#pragma once
// Decides from the rule set whether an event is audited, which console rule
// it belongs to and with which object scope. The caller holds the agent lock.
#include <cstdint>
#include <string>

#include "agent/EventRecords.h"
#include "agent/RulesSet.h"

// Object scope of a kept event.
namespace RuleScope {
constexpr int32_t kAllObjects = 0;
constexpr int32_t kSharedOnly = 1;
constexpr int32_t kAllButShared = 2;  // the event is dropped
constexpr int32_t kNone = 3;          // no scope named: the file filters are skipped
}  // namespace RuleScope

struct RuleVerdict {
  bool kept = false;
  std::string ruleId;  // set only when kept
  int32_t scope = RuleScope::kNone;
  bool operator==(const RuleVerdict&) const = default;
};

// The name rules use for an operation ("Create", "Open (Fail)" for a folder,
// "Open/Modify (Fail)" for a file, ...); empty for an operation without one.
std::string OperationRuleName(int32_t operation, bool isFolder);

// Monitoring times are tested against `nowSecondsOfDay`, the agent's local
// time of day (not the event's); the event's own date picks the weekday,
// month and day of the month.
RuleVerdict EvaluateRuleSet(const CRulesSet& set, const ST_EVENT_INFO& event, int nowSecondsOfDay);
// The same at the machine's current local time.
RuleVerdict EvaluateRuleSet(const CRulesSet& set, const ST_EVENT_INFO& event);
