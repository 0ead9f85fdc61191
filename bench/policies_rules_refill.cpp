// The settings console's policy and rule grids on a large site: 1,000
// policies with two object lists each and 1,000 rules, a quarter of them
// with a policy of their own. Timed, with the statements each refill sends:
// the Audit Policies grid and the Audit Rules grid, beside the reads they
// replaced (one policy or rule at a time). Each refill must send the same
// number of statements however many policies or rules there are.
//
//   build/bench/bench_policies_rules_refill [--policies=1000] [--rules=1000]
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench/SettingsRefillBench.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

long long gPolicies = 1000, gRules = 1000;
std::unique_ptr<bench::SettingsRefillBench> gBench;

void AddObjectList(ST_POLICY_INFO& policy, const std::string& name, const char* state) {
  auto& a = policy.arrays;
  a[ST_POLICY_INFO::kObjectLists].push_back(name);
  const char* suffixes[] = {"filetypelist", "filenamelist",  "processlist", "monitoringtimelist",
                            "drivelist",    "directorylist", "eventlist"};
  for (std::size_t k = 0; k < 7; ++k) {
    a[1 + k].push_back(name + suffixes[k]);
    a[ST_POLICY_INFO::kFileTypeStatus + k].push_back(state);
  }
}

void Fill(CSettingDBManagement& store) {
  const bool filled = store.RunInTransaction([&] {
    for (long long p = 0; p < gPolicies; ++p) {
      ST_POLICY_INFO policy;
      policy.name = "policy" + std::to_string(p);
      policy.description = "department " + std::to_string(p);
      AddObjectList(policy, "objects" + std::to_string(p), p % 2 ? "Include" : "Exclude");
      AddObjectList(policy, "extra" + std::to_string(p), "Include");
      if (!store.SavePolicy(policy)) return false;
    }
    for (long long r = 0; r < gRules; ++r) {
      ST_RULE_INFO rule;
      rule.ruleName = "rule" + std::to_string(r);
      rule.fileServers = "fs" + std::to_string(r % 20) + ",fs" + std::to_string((r + 1) % 20);
      rule.usersMode = 2;
      rule.policyMode = r % 4 == 0 ? 2 : 0;
      if (rule.policyMode == 2) rule.policyName = "policy" + std::to_string(r % gPolicies);
      if (!store.AddRule(rule)) return false;
    }
    return true;
  });
  if (!filled) gBench->Die("cannot fill the settings database");
}

// The reads the grids made before, one policy or rule at a time: each
// policy's object lists and states (ST_POLICY_INFO::LoadRules), each rule's
// assigned policy (GetRulePolicyName). Only the rows' count is kept.
console::GridRows PolicyRowsOneByOne(CSettingDBManagement& store) {
  console::GridRows result;
  StringArray names, descriptions;
  if (!store.GetPolicies(names, descriptions)) result.readFailed = true;
  for (const std::string& name : names) {
    ST_POLICY_INFO policy;
    policy.name = name;
    if (policy.LoadRules(store)) result.rows.push_back({});
  }
  return result;
}

console::GridRows RuleRowsOneByOne(CSettingDBManagement& store) {
  console::GridRows result;
  StringArray names, alerts, statuses, servers, modes, policyModes, ids;
  if (!store.GetRulesByPriority(names, alerts, statuses, servers, modes, policyModes, ids)) result.readFailed = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string policy;
    if (policyModes[i] == "2") store.GetRulePolicyName(ids[i], policy);
    result.rows.push_back({});
  }
  return result;
}

std::optional<std::size_t> Rows(const console::GridRows& grid) {
  if (grid.readFailed) return std::nullopt;
  return grid.rows.size();
}

struct {
  const char* what;
  bench::SettingsRefillBench::Refill run;
  std::size_t rows;
} gRefills[] = {
    {"policy grid", [](CSettingDBManagement& s) { return Rows(console::BuildPolicyRows(s)); }, 0},
    {"rule grid", [](CSettingDBManagement& s) { return Rows(console::BuildRuleRows(s)); }, 0},
    {"policy grid, read policy by policy", [](CSettingDBManagement& s) { return Rows(PolicyRowsOneByOne(s)); }, 0},
    {"rule grid, read rule by rule", [](CSettingDBManagement& s) { return Rows(RuleRowsOneByOne(s)); }, 0},
};

void BM_Refill(benchmark::State& state) {
  const auto& refill = gRefills[state.range(0)];
  gBench->Time(state, refill.what, refill.run, refill.rows);
}
BENCHMARK(BM_Refill)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv, {{"policies", "1000"}, {"rules", "1000"}});
  if (flags.HelpAsked()) {
    std::printf("bench_policies_rules_refill [flags] [Google Benchmark flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  gPolicies = std::max(1LL, flags.Integer("policies"));
  gRules = std::max(1LL, flags.Integer("rules"));
  gBench = std::make_unique<bench::SettingsRefillBench>("bench_policies");
  CSettingDBManagement& store = gBench->Store();
  const auto start = bench::Clock::now();
  // The database comes with the three built-in policies.
  const std::size_t builtIn = console::BuildPolicyRows(store).rows.size();
  Fill(store);
  gRefills[0].rows = builtIn + static_cast<std::size_t>(gPolicies);
  gRefills[1].rows = static_cast<std::size_t>(gRules);
  gRefills[2].rows = gRefills[0].rows;
  gRefills[3].rows = gRefills[1].rows;
  const int code = gBench->Run(&argc, argv, "Settings console refills: the policy and rule grids", flags, start);
  gBench.reset();
  return code;
}
