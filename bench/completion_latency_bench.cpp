// Completion latency: how long a screened operation waits for the agent.
// The filer holds its client's operation from the screen request until the
// agent's completion; this measures that time for every request while the
// filer screens --rate requests a second for --seconds.
//
// The filer is peers/filer's FilerPeer in rate mode (in this process, on
// --senders threads, each with a connection of its own); the agent is the
// AuditAgent program of the build (or of $VARNEL_BIN_DIR), running from its
// folder under a private system root with the 100-rule set of the pipeline
// benchmark in Sett.ndr and uploads off. Requests name a different file
// each in the rule set's department folders (open, read, write and create in
// turn), by one user from one client, so the agent's look-ups are answered
// from its caches after the first. A warm-up of one second at the same rate
// comes first and is not counted. The latency of a request is the time from
// sending it to receiving its completion; a request answered 1450 (no screen
// worker free) is refused and never completed.
//
// The agent's periods are the product's unless --agent_timings gives
// overrides as VARNEL_AGENT_TIMINGS takes them; the product's screen delay
// (fpolicy.screenDelay, 10 ms) is part of every completion, and
// --agent_timings=fpolicy.screenDelay=0 shows the agent's own part.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "agent/AgentSettingsFiles.h"
#include "agent/EventSpoolFile.h"
#include "agent/FilerSettings.h"
#include "agent/RuleSetFile.h"
#include "bench/AgentBench.h"
#include "bench/BenchSupport.h"
#include "peers/filer/FilerPeer.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/pipe/PipeConnection.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Int32File.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace fp = platform::fpolicy;

constexpr const char* kFilerName = "FAS01";
constexpr const char* kAgentFolderName = "fas01";
constexpr const char* kUserSid = "S-1-5-21-1-2-3-1001";

// The filer agent as a process, started from its folder.
class AgentProcess {
 public:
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
    platform::pipe::CallPipe(agentFolderName, "", reply, std::chrono::seconds(120));
    const auto start = bench::Clock::now();
    while (bench::SecondsSince(start) < 180) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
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
  filerpeer::RateReport report;
  double p50 = 0, p99 = 0, p999 = 0, maximum = 0;  // milliseconds
  uint64_t spooled = 0;
  bool ok = false;
  std::string error;
};

// The i-th request: a different file each, in the department folders.
void MakeRequest(long long i, fp::ScreenRequestV2Params* p, filerpeer::PendingChange* change) {
  static constexpr uint32_t kOps[] = {0x1, 0x2000, 0x4000, 0x2};  // open, read, write, create
  const uint64_t n = static_cast<uint64_t>(i);
  p->path = "\\vol\\vol0\\" + bench::EventMix::Folder(n) + "\\" + bench::EventMix::Name(n);
  p->displayPath = std::string("\\\\") + kFilerName + *p->path;
  p->clientAddress = "127.0.0.1";
  p->clientSid = {static_cast<int32_t>(std::string(kUserSid).size()), std::string(kUserSid)};
  p->operation = kOps[n % 4];
  change->path = *p->path;
  change->operation = p->operation;
}

double Millis(std::vector<double>& samples, double fraction) { return bench::Percentile(samples, fraction) * 1000.0; }

RunResult RunLatency(const bench::Flags& flags) {
  RunResult result;
  const long long rate = flags.Integer("rate");
  const long long count = static_cast<long long>(rate * flags.Number("seconds"));

  platform::paths::TestSysRoot root;
  const std::string timings = flags.Text("agent_timings");
  if (timings.empty()) {
    ::unsetenv("VARNEL_AGENT_TIMINGS");
  } else {
    ::setenv("VARNEL_AGENT_TIMINGS", timings.c_str(), 1);
  }
  const std::string folder = AgentFolderPath(kAgentFolderName);
  fs::create_directories(folder);

  filerpeer::FilerPeer filer(kFilerName, "");
  if (std::string error; !filer.Start("127.0.0.1", 0, &error)) {
    result.error = "filer peer not started: " + error;
    return result;
  }
  filer.SetAccount(kUserSid, "CORP", "alice");

  std::error_code ec;
  const std::string program = platform::paths::Join(folder, "AuditAgent");
  fs::create_hard_link(bench::BinFolder() + "/AuditAgent", program, ec);
  if (ec) fs::copy_file(bench::BinFolder() + "/AuditAgent", program, ec);
  bench::WriteFile(platform::paths::Join(folder, kFilerAgentInfoFileName),
                   std::string("[FilerInfo]\n{SERVERNAME} =") + kFilerName +
                       "\n{SERVERIP} =127.0.0.1\n{SERVERDOMAIN} =CORP\n{USERNAME} =CORP\\svc\n{POLICYNAME} =pol\n"
                       "{PIPENAME} =pol\n{OPERATIONS} =Create,rename,delete,setattr,write,read,open\n{VSRSION} =8.1\n"
                       "{RESUST} =1\n{ASYNC} =TRUE\n{FPOLICYPORT} =" +
                       std::to_string(filer.Port()) + "\n");
  bench::WriteFile(platform::paths::Join(folder, kAgentCommSettingsFileName),
                   bench::CommSettBytes("127.0.0.1", "127.0.0.1", std::to_string(bench::ClosedPort()), 10));
  if (platform::Result r = StoreRuleSetFile(platform::paths::Join(folder, kAgentRuleSetFileName), bench::HundredRuleSet());
      !r) {
    result.error = "rule set not written: " + r.error();
    return result;
  }
  // Notices stay out of the way; uploads are off.
  bench::WriteFile(platform::paths::Join(folder, kAgentUpdateMarkerFileName), "");
  platform::text::WriteInt32File(AgentUploadFlagPath(folder), 0);

  AgentProcess agent(program, platform::paths::Join(folder, "console.txt"));
  if (!agent.Running() || !filer.WaitRegistrations(1, std::chrono::seconds(120))) {
    result.error = "the agent did not register with the filer";
    return result;
  }

  filerpeer::RateOptions warmUp;
  warmUp.perSecond = rate;
  warmUp.count = rate;  // one second
  warmUp.senders = static_cast<int>(flags.Integer("senders"));
  warmUp.make = [&](long long i, fp::ScreenRequestV2Params* p, filerpeer::PendingChange* c) {
    MakeRequest(count + i, p, c);
  };
  filer.RunRate(warmUp);

  filerpeer::RateOptions options;
  options.perSecond = rate;
  options.count = count;
  options.senders = warmUp.senders;
  options.make = MakeRequest;
  result.report = filer.RunRate(options);

  if (!agent.Stop(kAgentFolderName)) result.error = "the agent did not stop through its pipe";
  bench::SpoolFollower spool(platform::paths::Join(folder, kAgentEventSpoolFileName));
  result.spooled = spool.Poll();

  std::vector<double>& l = result.report.latencies;
  if (!l.empty()) {
    result.p50 = Millis(l, 0.5);
    result.p99 = Millis(l, 0.99);
    result.p999 = Millis(l, 0.999);
    result.maximum = l.back() * 1000.0;
  }
  const filerpeer::RateReport& r = result.report;
  if (result.error.empty() && r.completed < r.accepted)
    result.error = std::to_string(r.accepted - r.completed) + " accepted requests were not completed";
  result.ok = result.error.empty();
  return result;
}

const bench::Flags* gFlags = nullptr;
RunResult gResult;

void BM_CompletionLatency(benchmark::State& state) {
  for (auto _ : state) {
    gResult = RunLatency(*gFlags);
    state.SetIterationTime(gResult.report.seconds > 0 ? gResult.report.seconds : 1e-9);
    if (!gResult.error.empty()) state.SkipWithError(gResult.error.c_str());
  }
  state.counters["p50_ms"] = gResult.p50;
  state.counters["p99_ms"] = gResult.p99;
  state.counters["p999_ms"] = gResult.p999;
  state.counters["refused"] = static_cast<double>(gResult.report.refusedFull);
}
BENCHMARK(BM_CompletionLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv,
                     {{"seconds", "60"}, {"rate", "10000"}, {"senders", "8"}, {"agent_timings", ""}});
  if (flags.HelpAsked()) {
    std::printf("bench_completion_latency [flags] [Google Benchmark flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  gFlags = &flags;
  benchmark::Initialize(&argc, argv);
  bench::Say("Completion latency: screen request sent by the filer -> the agent's completion received");
  bench::Say(bench::MachineLine());
  bench::Say("settings: " + flags.Describe() + "; agent " + bench::BinFolder() +
             "/AuditAgent, 100-rule set, uploads off, agent periods the product's" +
             (flags.Text("agent_timings").empty() ? std::string() : " but " + flags.Text("agent_timings")));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const RunResult& r = gResult;
  const filerpeer::RateReport& q = r.report;
  char line[1024];
  std::snprintf(line, sizeof line,
                "RESULT completion latency: p50 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms over %lld completed "
                "of %lld sent at %lld/s (sent in %.1f s, latest request %.1f ms behind its time); %lld accepted, "
                "%lld refused for a full pool (1450), %lld refused otherwise, %lld failed calls; %llu events in the "
                "spool after the stop%s%s",
                r.p50, r.p99, r.p999, r.maximum, q.completed, q.sent, flags.Integer("rate"), q.sendSeconds,
                q.latestSendLag * 1000.0, q.accepted, q.refusedFull, q.refusedOther, q.faults,
                static_cast<unsigned long long>(r.spooled), r.ok ? "" : " FAILED: ", r.error.c_str());
  bench::Say(line);
  return r.ok ? 0 : 1;
}
