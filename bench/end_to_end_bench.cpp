// End to end: the time from a screened operation on the filer to its row in
// the audit database, at a steady rate, with the product's timers.
//
// The filer is peers/filer's FilerPeer (in this process, so the moment each
// screen request goes out is known); the agent is the AuditAgent program of
// the build, running from its folder under a private system root with the
// product's periods; the central server is the AuditServer program with the
// product's periods; the audit database lives on the private PostgreSQL
// cluster. The settings database and AuditDbInfoFile are made by the
// system's classes (see BenchSystem.h); the agent's own files (its filer
// settings, CommSett.txt with the hold time, an "Audit All" rule set in
// Sett.ndr, the upload flag) are written in their formats here.
//
// For --seconds the filer sends --rate screen requests a second, each for a
// different file (create, write, read in turn), so nothing is merged or
// dropped as a repeat. The database is polled every 100 ms; an event's
// latency is the time from its request until its row is first seen. The
// agent holds each event for the hold time (CommSett.txt), writes due events
// to the spool every flush period and uploads the spool every upload period;
// those timers, not the work, make the latency, so expect tens of seconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/AgentSettingsFiles.h"
#include "agent/AgentTimings.h"
#include "agent/EventSpoolFile.h"
#include "agent/FilerSettings.h"
#include "agent/RuleSetFile.h"
#include "agent/TovikSocketComm.h"
#include "bench/BenchSupport.h"
#include "bench/BenchSystem.h"
#include "auditdb/OdbcConnection.h"
#include "peers/filer/FilerPeer.h"
#include "platform/paths/Paths.h"
#include "platform/pipe/PipeConnection.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Int32File.h"
#include "platform/text/Text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace fp = platform::fpolicy;

constexpr const char* kFilerName = "FAS01";
constexpr const char* kFilerHost = "127.0.0.1";
constexpr const char* kAgentFolderName = "fas01";
constexpr const char* kUserSid = "S-1-5-21-1-2-3-1001";
constexpr const char* kPathPrefix = "\\vol\\vol0\\e2e\\f";

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string CommSettBytes(const std::string& first, const std::string& second, const std::string& port,
                          int32_t hold) {
  std::string out;
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(first));
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(second));
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(port));
  platform::text::AppendInt32(out, hold);
  platform::text::AppendInt32(out, 0);
  return out;
}

// The filer agent as a process, started from its folder.
class AgentProcess {
 public:
  // The agent's console output goes to `outputPath`.
  AgentProcess(const std::string& program, const std::string& outputPath) {
    char* argv[] = {const_cast<char*>("AuditAgent"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~AgentProcess() { Kill(); }
  bool Running() const { return pid_ > 0; }

  // As its service host stops it: a connection to its stop pipe; then the
  // wait for its end. False when it had to be killed.
  bool Stop(const std::string& agentFolderName) {
    if (pid_ <= 0) return true;
    std::string reply;
    platform::pipe::CallPipe(agentFolderName, "", reply, std::chrono::seconds(60));
    const auto start = bench::Clock::now();
    int status = 0;
    while (bench::SecondsSince(start) < 120) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Kill();
    return false;
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

struct RunResult {
  long sent = 0;
  long accepted = 0;  // screen requests the agent answered with 0
  long seen = 0;
  long duplicates = 0;
  double median = 0, p99 = 0, minimum = 0, maximum = 0;
  double seconds = 0;  // first request .. last row seen
  int32_t hold = 0;
  AgentTimings timings;
  bool ok = false;
  std::string error;
};

RunResult RunEndToEnd(const bench::Flags& flags) {
  RunResult result;
  result.hold = static_cast<int32_t>(flags.Integer("hold"));
  const double rate = flags.Number("rate");
  const double seconds = flags.Number("seconds");
  const long count = static_cast<long>(rate * seconds);

  bench::BenchSystem system;
  const std::string folder = AgentFolderPath(kAgentFolderName);
  fs::create_directories(folder);
  // The agent's computer name, as its exchange client reports it to the
  // server, names the agent host of the filer.
  const std::string computer =
      CTovikSocketComm(AgentExchangeContext{folder, kFilerHost, kFilerName, AgentTimings{}}).ComputerName();
  if (!system.Install({{kFilerHost, kFilerName, computer}}, &result.error)) return result;

  bench::AuditServerProcess server(bench::BinFolder() + "/AuditServer");
  const uint16_t serverPort = server.WaitForPort();
  if (serverPort == 0) {
    result.error = "AuditServer did not start listening";
    return result;
  }

  filerpeer::FilerPeer filer(kFilerName, system.Root() + "/filer-journal.txt");
  if (std::string error; !filer.Start("127.0.0.1", 0, &error)) {
    result.error = "filer peer not started: " + error;
    return result;
  }
  filer.SetAccount(kUserSid, "CORP", "alice");

  // The agent's folder: the program, its filer settings, the console's files
  // and the upload flag.
  std::error_code ec;
  fs::create_hard_link(bench::BinFolder() + "/AuditAgent", platform::paths::Join(folder, "AuditAgent"), ec);
  if (ec) fs::copy_file(bench::BinFolder() + "/AuditAgent", platform::paths::Join(folder, "AuditAgent"), ec);
  WriteFile(platform::paths::Join(folder, kFilerAgentInfoFileName),
            std::string("[FilerInfo]\n{SERVERNAME} =") + kFilerName + "\n{SERVERIP} =" + kFilerHost +
                "\n{SERVERDOMAIN} =CORP\n{USERNAME} =CORP\\svc\n{POLICYNAME} =pol\n{PIPENAME} =pol\n"
                "{OPERATIONS} =Create,rename,delete,setattr,write,read,open\n{VSRSION} =8.1\n{RESUST} =1\n"
                "{ASYNC} =TRUE\n{FPOLICYPORT} =" +
                std::to_string(filer.Port()) + "\n");
  WriteFile(platform::paths::Join(folder, kAgentCommSettingsFileName),
            CommSettBytes(computer, "127.0.0.1", std::to_string(serverPort), result.hold));
  CRulesSet rules;
  CUserPolicy* policy = rules.AddRules()->AddUserPolicy();
  policy->userName = "Any Live User";
  policy->usersMode = 2;
  policy->policyName = "Audit All";
  policy->ruleId = "1";
  if (platform::Result r = StoreRuleSetFile(platform::paths::Join(folder, kAgentRuleSetFileName), rules); !r) {
    result.error = "rule set not written: " + r.error();
    return result;
  }
  platform::text::WriteInt32File(AgentUploadFlagPath(folder), 1);

  AgentProcess agent(platform::paths::Join(folder, "AuditAgent"), platform::paths::Join(folder, "console.txt"));
  if (!agent.Running() || !filer.WaitRegistrations(1, std::chrono::seconds(120))) {
    result.error = "the agent did not register with the filer";
    return result;
  }

  OdbcConnection db;
  if (!system.Connect(db, &result.error)) return result;

  std::vector<bench::Clock::time_point> sentAt(static_cast<size_t>(count));
  std::vector<double> latency(static_cast<size_t>(count), -1.0);
  std::atomic<long> sent{0};
  std::atomic<long> accepted{0};
  const auto start = bench::Clock::now();
  std::thread sender([&] {
    static constexpr uint32_t kOps[] = {0x2, 0x4000, 0x2000};  // create, write, read
    for (long i = 0; i < count; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(i * 1e6 / rate)));
      fp::ScreenRequestV2Params p;
      p.path = kPathPrefix + std::to_string(i) + ".txt";
      p.displayPath = std::string("\\\\") + kFilerName + *p.path;
      p.clientAddress = "127.0.0.1";
      p.clientSid = {static_cast<int32_t>(std::string(kUserSid).size()), std::string(kUserSid)};
      p.operation = kOps[i % 3];
      filerpeer::PendingChange change;
      change.path = *p.path;
      change.operation = p.operation;
      sentAt[static_cast<size_t>(i)] = bench::Clock::now();
      sent = i + 1;
      const filerpeer::FilerPeer::ScreenOutcome outcome = filer.SendScreen(p, false, change);
      if (!outcome.fault && outcome.result == 0) ++accepted;
    }
  });

  // Rows are stored a batch at a time, in one transaction, after the rows of
  // earlier batches: new rows lie above the highest number seen.
  const std::string marker = std::string("\\\\") + kFilerName + kPathPrefix;
  long long lastNum = 0;
  long seen = 0;
  auto lastProgress = bench::Clock::now();
  const double patience =
      result.hold + std::chrono::duration<double>(result.timings.flushPeriod + result.timings.uploadPeriod).count() +
      120.0;
  while (seen < count) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    OdbcStatement s(db);
    if (!s.Execute("SELECT l.num, p.PATH_NAME FROM tblVarnelReportLogs l JOIN tblVarnelReportPath p "
                   "ON p.PATH_ID = l.PATH_ID WHERE l.num > ? ORDER BY l.num",
                   {SqlParam::Text(std::to_string(lastNum))})) {
      result.error = "rows not readable: " + s.GetErrorText();
      break;
    }
    const auto now = bench::Clock::now();
    while (s.Fetch() == 1) {
      std::optional<std::string> num, path;
      s.GetText(1, num);
      s.GetText(2, path);
      if (num) lastNum = std::max(lastNum, std::stoll(*num));
      if (!path || path->rfind(marker, 0) != 0) continue;
      const long i = std::atol(path->c_str() + marker.size());
      if (i < 0 || i >= sent.load()) continue;
      double& l = latency[static_cast<size_t>(i)];
      if (l >= 0) {
        ++result.duplicates;
        continue;
      }
      l = std::chrono::duration<double>(now - sentAt[static_cast<size_t>(i)]).count();
      ++seen;
      lastProgress = now;
    }
    if (sent.load() == count && bench::SecondsSince(lastProgress) > patience) {
      result.error = "only " + std::to_string(seen) + " of " + std::to_string(count) + " events stored. Server log:\n" +
                     system.ServerLogTail();
      break;
    }
  }
  result.seconds = bench::SecondsSince(start);
  sender.join();
  agent.Stop(kAgentFolderName);
  server.Stop();

  result.sent = sent;
  result.accepted = accepted;
  result.seen = seen;
  std::vector<double> samples;
  for (double l : latency)
    if (l >= 0) samples.push_back(l);
  if (!samples.empty()) {
    result.median = bench::Percentile(samples, 0.5);
    result.p99 = bench::Percentile(samples, 0.99);
    result.minimum = samples.front();
    result.maximum = samples.back();
  }
  result.ok = result.error.empty() && seen == count;
  return result;
}

const bench::Flags* gFlags = nullptr;
RunResult gResult;

void BM_EndToEnd(benchmark::State& state) {
  for (auto _ : state) {
    gResult = RunEndToEnd(*gFlags);
    state.SetIterationTime(gResult.seconds > 0 ? gResult.seconds : 1e-9);
    if (!gResult.error.empty()) state.SkipWithError(gResult.error.c_str());
  }
  state.counters["median_s"] = gResult.median;
  state.counters["p99_s"] = gResult.p99;
  state.counters["events"] = static_cast<double>(gResult.seen);
}
BENCHMARK(BM_EndToEnd)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv, {{"seconds", "180"}, {"rate", "20"}, {"hold", "10"}});
  if (flags.HelpAsked()) {
    std::printf("bench_end_to_end [flags] [Google Benchmark flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  gFlags = &flags;
  benchmark::Initialize(&argc, argv);
  const AgentTimings product;
  char timers[256];
  std::snprintf(timers, sizeof timers,
                "agent timers (the product's): hold time %lld s (CommSett.txt \"Duplicate Entry\"), flush %lld s, "
                "upload %lld s",
                flags.Integer("hold"), static_cast<long long>(product.flushPeriod.count() / 1000),
                static_cast<long long>(product.uploadPeriod.count() / 1000));
  bench::Say("End to end: screened operation on the filer -> its row in the audit database");
  bench::Say(bench::MachineLine());
  bench::Say("settings: " + flags.Describe() + " (run length, screen requests per second)");
  bench::Say(timers);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const RunResult& r = gResult;
  char line[768];
  std::snprintf(line, sizeof line,
                "RESULT end to end: median %.1f s, 99th percentile %.1f s (min %.1f s, max %.1f s) over %ld events "
                "at %.0f/s; %ld of %ld requests answered 0, %ld rows seen, %ld seen twice; %s%s%s",
                r.median, r.p99, r.minimum, r.maximum, r.seen, flags.Number("rate"), r.accepted, r.sent, r.seen,
                r.duplicates, timers, r.ok ? "" : "\nRESULT end to end FAILED: ", r.error.c_str());
  bench::Say(line);
  return r.ok ? 0 : 1;
}
