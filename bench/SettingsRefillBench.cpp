/*
 * Times operations on a throwaway settings database and reports them once all benchmarks are done.
 * The constructor creates and opens the database, the caller can fill it through Store, and Run
 * executes the registered benchmarks, whose bodies are expected to call Time. Time leaves its
 * result lines and the failure flag in members, from which Run prints the report and derives the
 * exit code.
 */
#include "bench/SettingsRefillBench.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace bench {

namespace fs = std::filesystem;

SettingsRefillBench::SettingsRefillBench(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "_XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) Die("cannot create a folder under " + fs::temp_directory_path().string());
  folder_ = pattern;
  const std::string path = folder_ + "/FSDB.db";
  if (const platform::Result created = CreateSettingsDatabase(path); !created.ok()) Die(created.error());
  store_ = std::make_unique<CSettingDBManagement>();
  if (!store_->OpenDatabase(path)) Die("cannot open " + path);
}

SettingsRefillBench::~SettingsRefillBench() {
  // The store goes first, so that the database is no longer in use when its folder is removed.
  store_.reset();
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

void SettingsRefillBench::Die(const std::string& why) const {
  // The store's own text is added only once a store exists; before that, the reason alone must
  // explain the failure.
  std::fprintf(stderr, "%s: %s\n", why.c_str(), store_ ? store_->GetErrorText().c_str() : "");
  std::exit(1);
}

void SettingsRefillBench::Time(benchmark::State& state, const char* what, const Refill& refill,
                               std::optional<std::size_t> expectedRows) {
  double seconds = 0;
  int runs = 0;
  std::uint64_t statements = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    const std::uint64_t before = store_->StatementCount();
    const auto start = Clock::now();
    const std::optional<std::size_t> result = refill(*store_);
    const double took = SecondsSince(start);
    // Counts the last iteration only, while the time is averaged: three runs taking 0.6 s together
    // print 200.0 ms.
    statements = store_->StatementCount() - before;
    seconds += took;
    ++runs;
    state.SetIterationTime(took);
    // A failure leaves before a result line is stored, and the flag is not cleared by later good
    // runs.
    if (!result || (expectedRows && *result != *expectedRows)) {
      failed_ = true;
      state.SkipWithError(result ? "the refill gave the wrong rows" : "the refill's read failed");
      return;
    }
    rows = *result;
  }
  state.SetLabel(what);
  state.counters["statements"] = static_cast<double>(statements);
  char line[256];
  std::snprintf(line, sizeof line, "RESULT %s: %.1f ms, %zu rows, %llu statements", what,
                runs ? 1000 * seconds / runs : 0.0, rows, static_cast<unsigned long long>(statements));
  // The library may call a benchmark several times while it settles the iteration count. The label
  // keeps its first position, and the line below is overwritten by the latest call.
  order_.try_emplace(what, static_cast<int>(order_.size()));
  lines_[what] = line;
}

int SettingsRefillBench::Run(int* argc, char** argv, const std::string& title, const Flags& flags,
                             Clock::time_point filledFrom) {
  // Taken before anything else, so that the library's start-up does not count as filling time.
  const double filledIn = SecondsSince(filledFrom);
  benchmark::Initialize(argc, argv);
  Say(title);
  Say(MachineLine());
  Say("settings: " + flags.Describe());
  char filled[128];
  std::snprintf(filled, sizeof filled, "filled in %.1f s", filledIn);
  Say(filled);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::vector<const std::string*> ordered(order_.size());
  // lines_ is sorted by label, so the stored positions restore the order of running. They run from
  // 0 without gaps, which leaves no pointer null.
  for (const auto& [what, index] : order_) ordered[static_cast<std::size_t>(index)] = &lines_[what];
  for (const std::string* line : ordered) Say(*line);
  return failed_ ? 1 : 0;
}

}  // namespace bench
