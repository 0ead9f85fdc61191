// The settings console's refills on a large site: 10,000 users in 100
// groups, 1,000 object lists with their private lists and 1,000 file-name
// lists. Timed, with the statements each refill sends: the group view, the
// file-name and drive member-list views, the object-list
// grid and the details of one object list. Each refill must send the same
// number of statements however many groups, members or lists there are.
//
//   build/bench/bench_lists_refill [--groups=100] [--users-per-group=100] [--lists=1000]
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench/SettingsRefillBench.h"
#include "settingsconsole/lists/ObjectLists.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

// main sets the sizes from the flags, creates gBench and has Fill load its settings store before
// Run is called. Each entry of kRefills pairs a label with a function that rebuilds one view from
// the store and returns its row count, or nullopt on failure. BM_Refill picks an entry by its
// index and hands it to gBench for timing. gBench must exist before Fill, which uses it to report
// failure.
long long gGroups = 100, gUsersPerGroup = 100, gLists = 1000;
std::unique_ptr<bench::SettingsRefillBench> gBench;

void Fill(CSettingDBManagement& store) {
  // All saves share one transaction, and the first one that fails ends the callback with false.
  const bool filled = store.RunInTransaction([&] {
    for (long long g = 0; g < gGroups; ++g) {
      StringArray users, types, domains;
      for (long long u = 0; u < gUsersPerGroup; ++u) {
        // Numbering runs on across groups, so no user is in two of them: with 100 users per group,
        // group2 holds user200 to user299. The three arrays are parallel, one index per user.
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
      // Each pass saves the object list, its two private lists under the names just put into the
      // entry, and one separate masks list. 1,000 passes therefore save 2,000 file-name lists and
      // 1,000 drive lists.
      if (!entry.Save(store) || !store.SaveDriveList(entry.driveList, "-", {"C:", "D:"}) ||
          !store.SaveFileNameList(entry.fileNameList, "-", {"*.doc", "*.xls"}) ||
          !store.SaveFileNameList("masks" + std::to_string(l), "-", {"*.a", "*.b", "*.c"})) {
        return false;
      }
    }
    return true;
  });
  if (!filled) gBench->Die("cannot fill the settings database");
}

// Keeps a failed read apart from a grid that was read and has 0 rows.
std::optional<std::size_t> Rows(const console::GridRows& grid) {
  if (grid.readFailed) return std::nullopt;
  return grid.rows.size();
}

const struct {
  const char* what;
  bench::SettingsRefillBench::Refill run;
} kRefills[] = {
    {"group view", [](CSettingDBManagement& s) { return Rows(console::BuildUserGroupRows(s)); }},
    {"file-name lists view",
     [](CSettingDBManagement& s) { return Rows(console::BuildMemberListRows(s, console::MemberListKind::FileName)); }},
    {"drive lists view",
     [](CSettingDBManagement& s) { return Rows(console::BuildMemberListRows(s, console::MemberListKind::Drive)); }},
    {"object-list grid", [](CSettingDBManagement& s) { return Rows(console::BuildAuditListRows(s)); }},
    {"object-list details",
     [](CSettingDBManagement& s) -> std::optional<std::size_t> {
       const auto details = BuildObjectListDetails(s, "objects7");
       // Fill has stored objects7, so empty details count as a failure rather than as zero rows.
       if (details.empty()) return std::nullopt;
       return details.size();
     }},
};

void BM_Refill(benchmark::State& state) {
  const auto& refill = kRefills[state.range(0)];
  gBench->Time(state, refill.what, refill.run);
}
// The range includes both ends: five entries give arguments 0 to 4. An entry added to kRefills is
// registered without a change here.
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
  // At least 8 lists are needed so that objects7, which the details refill asks for, exists.
  gLists = std::max(8LL, flags.Integer("lists"));
  gBench = std::make_unique<bench::SettingsRefillBench>("bench_lists");
  // Taken before Fill, so the time measured from it includes filling the store.
  const auto start = bench::Clock::now();
  Fill(gBench->Store());
  const int code =
      gBench->Run(&argc, argv, "Settings console refills: group, member-list and object-list views", flags, start);
  // Destroys the bench while main is still running instead of leaving it to static destruction.
  gBench.reset();
  return code;
}
