// CIniFile on large files: 100,000 keys in one section, 100,000 sections of
// one key, and 1,000 sections of 100 keys, each file written by the class
// itself (UTF-16). Timed: the load (open, read, every section and key
// found or added), a lookup of every key of the loaded file, and a save. A
// program holds the file's lock for the whole load, so other programs that
// open it meanwhile fail with "Error: 11"; the load must stay well under a
// second.
//
//   build/bench/bench_ini_load [--keys=100000]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "common/IniFile.h"

namespace {

namespace fs = std::filesystem;

struct Shape {
  const char* what;
  long long sections;  // the keys are shared out among them
};

const Shape kShapes[] = {
    {"one section", 1},
    {"a section per key", 0},  // 0: as many as keys
    {"sections of 100 keys", 100},
};

long long gKeys = 100000;
std::string gFolder;
std::map<size_t, std::string> gLines;  // RESULT line of each shape's last run, printed at the end
bool gFailed = false;

long long SectionCount(const Shape& shape) {
  if (shape.sections == 1) return 1;
  if (shape.sections == 0) return gKeys;
  return std::max(1LL, gKeys / shape.sections);
}

std::string SectionName(long long i) { return "Server " + std::to_string(i); }
std::string KeyName(long long i) { return "{Key " + std::to_string(i) + "}"; }

// The file of a shape, made once.
std::string FileOf(size_t shapeIndex) {
  const std::string path = gFolder + "/shape" + std::to_string(shapeIndex) + ".ini";
  if (fs::exists(path)) return path;
  const long long sections = SectionCount(kShapes[shapeIndex]);
  CIniFile ini(path, false);
  for (long long k = 0; k < gKeys; ++k)
    ini.SetKeyValue(SectionName(k % sections), KeyName(k), "value of key " + std::to_string(k));
  if (const platform::Result saved = ini.Save(); !saved) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), saved.error().c_str());
    std::exit(1);
  }
  return path;
}

void Fail(benchmark::State& state, const std::string& why) {
  gFailed = true;
  state.SkipWithError(why.c_str());
}

void BM_IniLoad(benchmark::State& state) {
  const auto shape = static_cast<size_t>(state.range(0));
  const std::string path = FileOf(shape);
  const long long sections = SectionCount(kShapes[shape]);
  double seconds = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto start = bench::Clock::now();
    CIniFile ini(path, true);
    const double took = bench::SecondsSince(start);
    seconds += took;
    ++runs;
    state.SetIterationTime(took);
    std::vector<CIniFile::CIniSection*> list;
    ini.GetSectionList(list);
    if (!ini.IsOpen() || static_cast<long long>(list.size()) != sections ||
        ini.GetKeyValue(SectionName((gKeys - 1) % sections), KeyName(gKeys - 1)) !=
            "value of key " + std::to_string(gKeys - 1))
      return Fail(state, "the loaded file is not the one written");
  }
  state.SetLabel(kShapes[shape].what);
  char line[256];
  std::snprintf(line, sizeof line, "RESULT load of %lld keys, %s (%lld): %.0f ms (goal: well under 1 s)", gKeys,
                kShapes[shape].what, sections, runs ? 1000 * seconds / runs : 0.0);
  gLines[shape] = line;
}
BENCHMARK(BM_IniLoad)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_IniLookupEveryKey(benchmark::State& state) {
  const auto shape = static_cast<size_t>(state.range(0));
  const long long sections = SectionCount(kShapes[shape]);
  CIniFile ini(FileOf(shape), true);
  for (auto _ : state) {
    size_t found = 0;
    for (long long k = 0; k < gKeys; ++k) found += !ini.GetKeyValue(SectionName(k % sections), KeyName(k)).empty();
    if (static_cast<long long>(found) != gKeys) return Fail(state, "a key is missing");
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(kShapes[shape].what);
  state.SetItemsProcessed(state.iterations() * gKeys);
}
BENCHMARK(BM_IniLookupEveryKey)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_IniSave(benchmark::State& state) {
  const auto shape = static_cast<size_t>(state.range(0));
  const std::string copy = gFolder + "/save.ini";
  fs::copy_file(FileOf(shape), copy, fs::copy_options::overwrite_existing);
  CIniFile ini(copy, false);
  for (auto _ : state) {
    if (const platform::Result saved = ini.Save(); !saved) return Fail(state, saved.error());
  }
  state.SetLabel(kShapes[shape].what);
}
BENCHMARK(BM_IniSave)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv, {{"keys", "100000"}});
  if (flags.HelpAsked()) {
    std::printf("bench_ini_load [flags] [Google Benchmark flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  gKeys = std::max(1LL, flags.Integer("keys"));
  std::string pattern = (fs::temp_directory_path() / "bench_ini_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  gFolder = pattern;
  benchmark::Initialize(&argc, argv);
  bench::Say("INI files: load, lookups and save of files written by CIniFile");
  bench::Say(bench::MachineLine());
  bench::Say("settings: " + flags.Describe());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [shape, line] : gLines) bench::Say(line);
  std::error_code ec;
  fs::remove_all(gFolder, ec);
  return gFailed ? 1 : 0;
}
