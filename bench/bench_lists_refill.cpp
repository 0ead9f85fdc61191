// The settings console's refills on a large site: 10,000 users in 100
// groups, 1,000 object lists with their private lists and 1,000 file-name
// lists. Timed, with the statements each refill sends: the group view, the
// file-name and drive member-list views, the object-list
// grid and the details of one object list. Each refill must send the same
// number of statements however many groups, members or lists there are.
//
//   build/bench/bench_lists_refill [--groups=100] [--users-per-group=100] [--lists=1000]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "settingsconsole/lists/ObjectLists.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

namespace fs = std::filesystem;

long long gGroups = 100, gUsersPerGroup = 100, gLists = 1000;
std::string gFolder;
std::unique_ptr<CSettingDBManagement> gStore;
std::map<int, std::string> gLines;
bool gFailed = false;

void Die(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", why.c_str(), gStore ? gStore->GetErrorText().c_str() : "");
  std::exit(1);
}

void Fill(CSettingDBManagement& store) {
  const bool filled = store.RunInTransaction([&] {
    for (long long g = 0; g < gGroups; ++g) {
      StringArray users, types, domains;
      for (long long u = 0; u < gUsersPerGroup; ++u) {
        users.push_back("user" + std::to_string(g * gUsersPerGroup + u));
        types.push_back("Domain User");
        domains.push_back("CORP");
      }
      if (!store.SaveUserGroup("group" + std::to_string(g), "Audit All", "-", users, types, domains)) return false;
    }
    for (long long l = 0; l < gLists; ++l) {
      const std::string name = "objects" + std::to_string(l);
      ST_OBJECT_LIST_INFO entry;
      entry.name = name;
      entry.fileTypeList = "Default File Type List";
      entry.fileNameList = PrivateListName(name, "FileNameList");
      entry.processList = "Default Process List";
      entry.monitoringTimeList = "Default Monitoring Time List";
      entry.driveList = PrivateListName(name, "DriveList");
      entry.directoryList = "Default Directory List";
      entry.eventList = "Default Event List";
      if (!entry.Save(store) || !store.SaveDriveList(entry.driveList, "-", {"C:", "D:"}) ||
          !store.SaveFileNameList(entry.fileNameList, "-", {"*.doc", "*.xls"}) ||
          !store.SaveFileNameList("masks" + std::to_string(l), "-", {"*.a", "*.b", "*.c"})) {
        return false;
      }
    }
    return true;
  });
  if (!filled) Die("cannot fill the settings database");
}

struct Refill {
  const char* what;
  std::function<bool(CSettingDBManagement&)> run;
};

const Refill kRefills[] = {
    {"group view", [](CSettingDBManagement& s) { return !console::BuildUserGroupRows(s).readFailed; }},
    {"file-name lists view",
     [](CSettingDBManagement& s) {
       return !console::BuildMemberListRows(s, console::MemberListKind::FileName).readFailed;
     }},
    {"drive lists view",
     [](CSettingDBManagement& s) { return !console::BuildMemberListRows(s, console::MemberListKind::Drive).readFailed; }},
    {"object-list grid", [](CSettingDBManagement& s) { return !console::BuildAuditListRows(s).readFailed; }},
    {"object-list details", [](CSettingDBManagement& s) { return !BuildObjectListDetails(s, "objects7").empty(); }},
};

void BM_Refill(benchmark::State& state) {
  const auto index = static_cast<int>(state.range(0));
  const Refill& refill = kRefills[index];
  double seconds = 0;
  int runs = 0;
  std::uint64_t statements = 0;
  for (auto _ : state) {
    const std::uint64_t before = gStore->StatementCount();
    const auto start = bench::Clock::now();
    const bool ok = refill.run(*gStore);
    const double took = bench::SecondsSince(start);
    statements = gStore->StatementCount() - before;
    seconds += took;
    ++runs;
    state.SetIterationTime(took);
    if (!ok) {
      gFailed = true;
      state.SkipWithError("the refill's read failed");
      return;
    }
  }
  state.SetLabel(refill.what);
  state.counters["statements"] = static_cast<double>(statements);
  char line[256];
  std::snprintf(line, sizeof line, "RESULT %s: %.1f ms, %llu statements", refill.what,
                runs ? 1000 * seconds / runs : 0.0, static_cast<unsigned long long>(statements));
  gLines[index] = line;
}
BENCHMARK(BM_Refill)
    ->DenseRange(0, static_cast<int>(std::size(kRefills)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv, {{"groups", "100"}, {"users-per-group", "100"}, {"lists", "1000"}});
  if (flags.HelpAsked()) {
    std::printf("bench_lists_refill [flags] [Google Benchmark flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  gGroups = std::max(1LL, flags.Integer("groups"));
  gUsersPerGroup = std::max(1LL, flags.Integer("users-per-group"));
  gLists = std::max(8LL, flags.Integer("lists"));
  std::string pattern = (fs::temp_directory_path() / "bench_lists_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  gFolder = pattern;
  const std::string path = gFolder + "/FSDB.db";
  if (const platform::Result created = CreateSettingsDatabase(path); !created.ok()) Die(created.error());
  gStore = std::make_unique<CSettingDBManagement>();
  if (!gStore->OpenDatabase(path)) Die("cannot open " + path);
  const auto start = bench::Clock::now();
  Fill(*gStore);

  benchmark::Initialize(&argc, argv);
  bench::Say("Settings console refills: group, member-list and object-list views");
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
