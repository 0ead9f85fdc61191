/*
 * Serves the benchmark programs with settings from the command line, figures for their reports and
 * a count of the records in a growing file. Flags starts from the defaults it is given and closes
 * the gaps in argv, so a parser that runs after it sees just the arguments it did not take.
 * SpoolFollower keeps its offset, unfinished bytes and count between polls and so reads each
 * stretch of the file once.
 */
#include "bench/BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace bench {

Flags::Flags(int* argc, char** argv, const std::map<std::string, std::string>& known) : values_(known) {
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") help_ = true;
    bool taken = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      // In --name=500 the equals sign is at 6, so 4 characters from index 2 on give the name.
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      auto it = values_.find(name);
      if (it != values_.end() && eq != std::string::npos) {
        it->second = arg.substr(eq + 1);
        taken = true;
      }
    }
    if (!taken) argv[out++] = argv[i];
  }
  *argc = out;
  argv[out] = nullptr;
}

std::string Flags::Text(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

// Text that does not start with a number, and an unknown name, read as 0.
double Flags::Number(const std::string& name) const { return std::atof(Text(name).c_str()); }

long long Flags::Integer(const std::string& name) const { return std::atoll(Text(name).c_str()); }

std::string Flags::Describe() const {
  std::string out;
  for (const auto& [name, value] : values_) out += (out.empty() ? "" : ", ") + name + "=" + value;
  return out;
}

std::string Flags::Usage() const {
  std::string out;
  for (const auto& [name, value] : values_) out += "  --" + name + "=" + value + "\n";
  return out;
}

// Sorts the caller's samples in place and takes the nearest rank: 10 samples at 0.95 give rank
// ceil(9.5) = 10, which is index 9.
double Percentile(std::vector<double>& samples, double fraction) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end());
  const double rank = std::ceil(fraction * static_cast<double>(samples.size()));
  const size_t index = rank < 1.0 ? 0 : std::min(samples.size() - 1, static_cast<size_t>(rank) - 1);
  return samples[index];
}

std::string MachineLine() {
  std::ostringstream s;
  s << "cores: " << std::thread::hardware_concurrency() << " (hardware threads)";
  std::ifstream load("/proc/loadavg");
  std::string a, b, c;
  if (load >> a >> b >> c) s << ", load average at start: " << a << " " << b << " " << c;
  return s.str();
}

std::string BinFolder() {
  if (const char* bin = std::getenv("VARNEL_BIN_DIR"); bin != nullptr && *bin != '\0') return bin;
  return VARNEL_BENCH_BIN_DIR;
}

uint64_t SpoolFollower::Poll() {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return count_;
  in.seekg(0, std::ios::end);
  const long long size = static_cast<long long>(in.tellg());
  if (size <= offset_) return count_;
  in.seekg(offset_);
  std::string fresh(static_cast<size_t>(size - offset_), '\0');
  in.read(fresh.data(), static_cast<std::streamsize>(fresh.size()));
  fresh.resize(static_cast<size_t>(in.gcount()));
  offset_ += static_cast<long long>(fresh.size());
  partial_ += fresh;
  size_t at = 0;
  while (partial_.size() - at >= 4) {
    int32_t units = 0;
    std::memcpy(&units, partial_.data() + at, 4);  // little-endian host
    // A record is a 4-byte count and that many 2-byte units, so 5 units take 14 bytes; a negative
    // count is taken as 0.
    const size_t bytes = 4 + 2 * static_cast<size_t>(units < 0 ? 0 : units);
    // An unfinished record waits in partial_ for the rest to arrive by a later poll.
    if (partial_.size() - at < bytes) break;
    at += bytes;
    ++count_;
  }
  partial_.erase(0, at);
  return count_;
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace bench
