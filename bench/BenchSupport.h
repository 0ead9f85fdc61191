#pragma once
// Support shared by the benchmarks: their own command-line flags (taken out
// before Google Benchmark sees the rest), a clock, percentiles, the machine
// line every report starts with, and a reader that counts the whole records
// an agent spool has gained since the last look.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// "--name=value" flags of the benchmark itself. The constructor removes the
// ones in `known` from argv, so that benchmark::Initialize sees only its own.
class Flags {
 public:
  Flags(int* argc, char** argv, const std::map<std::string, std::string>& known);

  std::string Text(const std::string& name) const;
  double Number(const std::string& name) const;
  long long Integer(const std::string& name) const;
  // "name=value, ..." of every flag, for the report.
  std::string Describe() const;
  // The flags and their defaults, for --help.
  std::string Usage() const;
  bool HelpAsked() const { return help_; }

 private:
  std::map<std::string, std::string> values_;
  bool help_ = false;
};

// The value below which `fraction` of the samples lie (nearest rank); 0 for
// no samples. Sorts `samples`.
double Percentile(std::vector<double>& samples, double fraction);

// "cores: N (hardware threads), load average: a b c" for the report.
std::string MachineLine();

// Where the programs of the build lie: $VARNEL_BIN_DIR, else the build's
// bin folder compiled in.
std::string BinFolder();

// Follows a growing agent spool (records of an int32 LE unit count and that
// many UTF-16 units): each Poll reads what was appended and counts the whole
// records in it. The spool must only grow while it is followed.
class SpoolFollower {
 public:
  explicit SpoolFollower(std::string path) : path_(std::move(path)) {}
  // The whole records counted so far.
  uint64_t Poll();
  uint64_t Count() const { return count_; }

 private:
  std::string path_;
  long long offset_ = 0;   // bytes read so far
  std::string partial_;    // bytes of a record not yet whole
  uint64_t count_ = 0;
};

// Prints a line to stdout at once (the reports are read while they run).
void Say(const std::string& line);

}  // namespace bench
