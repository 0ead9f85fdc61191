#pragma once
// The settings console's refill benchmarks: a fresh settings database in a
// temporary folder, each refill timed by manual time with the statements it
// sends, and the RESULT lines printed after the run.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bench/BenchSupport.h"

class CSettingDBManagement;

namespace bench {

class SettingsRefillBench {
 public:
  // The refill's rows, or nothing when its read failed.
  using Refill = std::function<std::optional<std::size_t>(CSettingDBManagement&)>;

  // Creates FSDB.db in a new folder named after `prefix`; ends the process
  // when that fails.
  explicit SettingsRefillBench(const std::string& prefix);
  ~SettingsRefillBench();

  CSettingDBManagement& Store() { return *store_; }
  [[noreturn]] void Die(const std::string& why) const;

  // One benchmark run of `refill`: fails the run when the read fails or,
  // with `expectedRows`, when the rows differ.
  void Time(benchmark::State& state, const char* what, const Refill& refill,
            std::optional<std::size_t> expectedRows = std::nullopt);

  // Runs the registered benchmarks under the report's heading and removes
  // the database; the process's exit code.
  int Run(int* argc, char** argv, const std::string& title, const Flags& flags, Clock::time_point filledFrom);

 private:
  std::string folder_;
  std::unique_ptr<CSettingDBManagement> store_;
  std::map<std::string, std::string> lines_;  // by label, in the order benchmarks ran
  std::map<std::string, int> order_;
  bool failed_ = false;
};

}  // namespace bench
