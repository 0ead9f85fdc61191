// The settings console's policy and rule grids on a large site: 1,000
// policies with two object lists each and 1,000 rules, a quarter of them
// with a policy of their own. Timed, with the statements each refill sends:
// the Audit Policies grid and the Audit Rules grid, beside the reads they
// replaced (one policy or rule at a time). Each refill must send the same
// number of statements however many policies or rules there are.
//
//   build/bench/bench_policies_rules_refill [--policies=1000] [--rules=1000]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

namespace fs = std::filesystem;

long long gPolicies = 1000, gRules = 1000;
std::string gFolder;
std::unique_ptr<CSettingDBManagement> gStore;
std::map<int, std::string> gLines;
bool gFailed = false;

void Die(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", why.c_str(), gStore ? gStore->GetErrorText().c_str() : "");
  std::exit(1);
}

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
  if (!filled) Die("cannot fill the settings database");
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

struct Refill {
  const char* what;
  std::function<console::GridRows(CSettingDBManagement&)> run;
  std::size_t rows;
};

Refill gRefills[] = {
    {"policy grid", [](CSettingDBManagement& s) { return console::BuildPolicyRows(s); }, 0},
    {"rule grid", [](CSettingDBManagement& s) { return console::BuildRuleRows(s); }, 0},
    {"policy grid, read policy by policy", PolicyRowsOneByOne, 0},
    {"rule grid, read rule by rule", RuleRowsOneByOne, 0},
};

void BM_Refill(benchmark::State& state) {
  const auto index = static_cast<int>(state.range(0));
  const Refill& refill = gRefills[index];
  double seconds = 0;
  int runs = 0;
  std::uint64_t statements = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    const std::uint64_t before = gStore->StatementCount();
    const auto start = bench::Clock::now();
    const console::GridRows result = refill.run(*gStore);
    const double took = bench::SecondsSince(start);
    statements = gStore->StatementCount() - before;
    rows = result.rows.size();
    seconds += took;
    ++runs;
    state.SetIterationTime(took);
    if (result.readFailed || rows != refill.rows) {
      gFailed = true;
      state.SkipWithError("the refill failed or gave the wrong rows");
      return;
    }
  }
  state.SetLabel(refill.what);
  state.counters["statements"] = static_cast<double>(statements);
  char line[256];
  std::snprintf(line, sizeof line, "RESULT %s: %.1f ms, %zu rows, %llu statements", refill.what,
                runs ? 1000 * seconds / runs : 0.0, rows, static_cast<unsigned long long>(statements));
  gLines[index] = line;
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
  std::string pattern = (fs::temp_directory_path() / "bench_policies_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  gFolder = pattern;
  const std::string path = gFolder + "/FSDB.db";
  if (const platform::Result created = CreateSettingsDatabase(path); !created.ok()) Die(created.error());
  gStore = std::make_unique<CSettingDBManagement>();
  if (!gStore->OpenDatabase(path)) Die("cannot open " + path);
  const auto start = bench::Clock::now();
  // The database comes with the three built-in policies.
  const std::size_t builtIn = console::BuildPolicyRows(*gStore).rows.size();
  Fill(*gStore);
  gRefills[0].rows = builtIn + static_cast<std::size_t>(gPolicies);
  gRefills[1].rows = static_cast<std::size_t>(gRules);
  gRefills[2].rows = gRefills[0].rows;
  gRefills[3].rows = gRefills[1].rows;

  benchmark::Initialize(&argc, argv);
  bench::Say("Settings console refills: the policy and rule grids");
  bench::Say(bench::MachineLine());
  bench::Say("settings: " + flags.Describe());
  char filled[128];
  std::snprintf(filled, sizeof filled, "filled in %.1f s", bench::SecondsSince(start));
  bench::Say(filled);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [index, line] : gLines) bench::Say(line);
  gStore.reset();
  std::error_code ec;
  fs::remove_all(gFolder, ec);
  return gFailed ? 1 : 0;
}
