// The "Sett.ndr" reader on damaged files. Whatever the bytes, a parse either
// fails and leaves the set in force as it was, or gives a set that stores and
// reads back to itself, bytes and all; a set within the reader's element
// limit is what every success holds, so no input makes the reader build more.
// Built as a libFuzzer target where the compiler has one, and run over the
// fixed corpus by the ordinary tests.
//
// Long run by hand (after building the target "agent_rule_set_fuzz"):
//   mkdir -p /tmp/rule-set-corpus
//   build/fuzz/agent_rule_set_fuzz -max_len=65536 /tmp/rule-set-corpus agent/fuzz/rule-set-corpus
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "agent/RuleSetFile.h"
#include "agent/RulesSet.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "rule-set reader broken: %s\n", what);
    std::abort();
  }
}

std::span<const uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A set in force before the load, told apart from anything a parse gives.
CRulesSet Previous() {
  CRulesSet set;
  CRules* rules = set.AddRules();
  rules->reserved1 = 7;
  CUserPolicy* policy = rules->AddUserPolicy();
  policy->userName = "previous";
  policy->AddPolicyRules()->directories.items = {"C:\\kept"};
  return set;
}

}  // namespace

int RuleSetFuzzOne(const uint8_t* data, size_t size) {
  static const CRulesSet previous = Previous();
  CRulesSet set = previous;
  const platform::Result parsed = ParseRuleSet(std::span<const uint8_t>(data, size), set);
  if (!parsed) {
    Check(!parsed.error().empty(), "a refusal without an error text");
    Check(set == previous, "a refused file changed the set in force");
    return 0;
  }
  // Narrow texts are stored back as UTF-16, so the first store may differ
  // from the input; from there on the bytes are fixed.
  const std::string stored = SerializeRuleSet(set);
  platform::archive::ArchiveReader ar(Span(stored));
  RuleSetReadBudget budget;
  CRulesSet again;
  Check(again.Serialize(ar, budget) && ar.AtEnd(), "a stored set does not read back");
  Check(again == set, "a stored set reads back different");
  Check(SerializeRuleSet(again) == stored, "storing twice gives other bytes");
  Check(budget.elements >= 0, "a set past the element limit was accepted");
  return 0;
}
