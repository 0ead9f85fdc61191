// Agent pipeline: events per second from the hand-over of a screened
// operation (its two crash journal records, then message 1126,
// CTovikZyrAgentView::PostEvent) to its record in the spool "EventInfo.ini",
// through the one worker and a 100-rule set.
//
// The whole agent runs in this process (frame, view, worker, flush timer)
// on a private system root, without a filer and with uploads off. A producer
// hands over screened operations for --seconds, dated at the moment of the
// hand-over as a filer dates them, as fast as the agent takes them: at most
// --inflight events wait for the worker (the agent's hand-over queue is that
// long), so the worker never waits and memory stays bounded. Then the stop
// message makes the agent
// write every queued event to the spool, as it does when it is stopped. The
// rate is the events handed over divided by the time from the first
// hand-over until the stop has spooled the last one; the spool is then read
// back and must hold exactly the events the rules keep. The worker thread's
// CPU time gives the rate per worker core.
//
// Every event names a different file (--read_share percent are reads, the
// rest modify, create, delete and rename); a tenth lie in a folder no rule
// names and are dropped after all 100 rules were tried. The hold time
// ("Duplicate Entry" of CommSett.txt) and the flush period are the product's
// unless --hold / --flush_ms say otherwise; only the start-up delays are
// shortened.
//
// Three smaller benchmarks time parts of the worker's and the flush's work
// on their own (the rules' verdict, the duplicate check against queues of
// growing length, the merge of growing numbers of parked reads): their cost
// per event must not grow with the size. A last one queues --memory_events
// events (no reads) under a hold time of an hour and reports the resident
// memory they take.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "agent/AgentLog.h"
#include "agent/AgentSettingsFiles.h"
#include "agent/AgentViewMessage.h"
#include "agent/EventSpoolFile.h"
#include "agent/EventTime.h"
#include "agent/FilerSettings.h"
#include "agent/MainFrame.h"
#include "agent/PackedEvents.h"
#include "agent/MonitoringTime.h"
#include "agent/RuleEvaluation.h"
#include "agent/RuleSetFile.h"
#include "agent/TovikZyrAgentApp.h"
#include "bench/AgentBench.h"
#include "bench/BenchSupport.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"

namespace {

using bench::EventMix;
using bench::HundredRuleSet;
using bench::kRuleCount;

constexpr const char* kFiler = "FAS01";

// The whole agent in this process on a private system root, with the
// 100-rule set loaded.
class Agent {
 public:
  Agent(int32_t hold, AgentTimings timings) {
    folder_ = AgentFolderPath("filer1");
    std::filesystem::create_directories(folder_);
    SetAgentLogFolder(folder_);
    bench::WriteFile(platform::paths::Join(folder_, kAgentCommSettingsFileName),
                     bench::CommSettBytes("127.0.0.1", "127.0.0.1", std::to_string(bench::ClosedPort()), hold));
    bench::WriteFile(platform::paths::Join(folder_, kFilerAgentInfoFileName),
                     std::string("[FilerInfo]\n{SERVERNAME} =") + kFiler + "\n{SERVERIP} =10.0.0.5\n{SERVERDOMAIN} =CORP\n");
    if (platform::Result r = StoreRuleSetFile(platform::paths::Join(folder_, kAgentRuleSetFileName), HundredRuleSet());
        !r) {
      error_ = "rule set not written: " + r.error();
      return;
    }
    timings.startMessageDelay = std::chrono::milliseconds(0);
    timings.startNoticeDelay = std::chrono::milliseconds(0);
    app_.InitInstance(folder_);
    FilerSettings settings;
    FilerTexts texts;
    if (ReadFilerSettings(app_.ProgramFolder(), settings, texts)) app_.SetFilerSettings(settings, texts);
    frame_ = std::make_unique<CMainFrame>(app_, timings);
    if (platform::Result r = frame_->Create(); !r) {
      error_ = "agent not created: " + r.error();
      return;
    }
    loop_ = std::thread([this] { frame_->Run(); });
    // The start message loads the rule set before the worker starts.
    const auto startWait = bench::Clock::now();
    for (;;) {
      size_t rules = 0;
      if (frame_->View().IsStarted()) {
        std::lock_guard<std::mutex> lock(Pipeline().AgentLock());
        rules = Pipeline().RuleSetLocked().rules.size();
      }
      if (rules == static_cast<size_t>(kRuleCount)) break;
      if (bench::SecondsSince(startWait) > 30) {
        error_ = "the agent did not load the rule set";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~Agent() {
    if (loop_.joinable()) Stop();
  }

  const std::string& Error() const { return error_; }
  const std::string& Folder() const { return folder_; }
  CTovikZyrAgentView& View() { return frame_->View(); }
  CEventPipeline& Pipeline() { return frame_->View().Pipeline(); }
  size_t Held(size_t* bytes = nullptr) {
    std::lock_guard<std::mutex> lock(Pipeline().AgentLock());
    if (bytes) *bytes = Pipeline().HeldBytesLocked();
    return Pipeline().QueueLocked().size() + Pipeline().PendingReadsLocked().size();
  }
  // The stop message: everything queued goes to the spool.
  void Stop() {
    frame_->SendToView(AgentViewMessage::kStop);
    loop_.join();
  }
  // Ends the agent without its stop (nothing is written).
  void Abandon() {
    frame_->Loop().Quit();
    loop_.join();
  }

 private:
  platform::paths::TestSysRoot root_;
  std::string folder_;
  CTovikZyrAgentApp app_;
  std::unique_ptr<CMainFrame> frame_;
  std::thread loop_;
  std::string error_;
};

struct RunResult {
  uint64_t handedOver = 0;
  uint64_t expectedKept = 0;
  uint64_t spooled = 0;
  double seconds = 0;          // first hand-over .. last event spooled
  double handOverSeconds = 0;  // first .. last hand-over
  double stopSeconds = 0;      // stop message .. agent ended
  double workerCpuSeconds = 0;  // the worker's CPU time until the stop
  size_t peakQueued = 0;
  size_t peakHeldBytes = 0;  // as the agent counts them against its limit
  size_t earlySpoolEpisodes = 0;  // times the memory limit made the flush write early
  bool ok = false;
  std::string error;
};

size_t CountLines(const std::string& path, const std::string& part) {
  std::ifstream in(path);
  size_t n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

RunResult RunPipeline(const bench::Flags& flags) {
  RunResult result;
  AgentTimings timings;  // the product's periods
  timings.flushPeriod = std::chrono::milliseconds(flags.Integer("flush_ms"));
  timings.workQueueLimit = static_cast<size_t>(flags.Integer("inflight"));
  Agent agent(static_cast<int32_t>(flags.Integer("hold")), timings);
  if (!agent.Error().empty()) {
    result.error = agent.Error();
    return result;
  }

  bench::SpoolFollower spool(platform::paths::Join(agent.Folder(), kAgentEventSpoolFileName));
  const double runSeconds = flags.Number("seconds");
  const double cpuBefore = bench::ThreadCpuSeconds("agent-worker");

  const auto start = bench::Clock::now();
  uint64_t i = 0;
  uint64_t kept = 0;
  while (bench::SecondsSince(start) < runSeconds) {
    // The hand-over waits when the worker is --inflight events behind.
    for (int burst = 0; burst < 1024; ++burst, ++i) {
      if (EventMix::Kept(i)) ++kept;
      // As a screen request goes: into the crash journal before its
      // completion, again once its look-ups are done, then handed over.
      TmpEventNode node = EventMix::Make(i, kFiler);
      CEventJournal& journal = agent.View().Journal();
      node.journalSeq = journal.Record(node);
      journal.Finish(node.journalSeq, node);
      agent.View().PostEvent(std::move(node));
    }
    if (i % (64 * 1024) == 0) {
      size_t bytes = 0;
      result.peakQueued = std::max(result.peakQueued, agent.Held(&bytes));
      result.peakHeldBytes = std::max(result.peakHeldBytes, bytes);
    }
  }
  result.handOverSeconds = bench::SecondsSince(start);
  result.workerCpuSeconds = bench::ThreadCpuSeconds("agent-worker") - cpuBefore;
  const auto stopAt = bench::Clock::now();
  agent.Stop();
  result.stopSeconds = bench::SecondsSince(stopAt);
  result.seconds = bench::SecondsSince(start);
  result.handedOver = i;
  result.expectedKept = kept;
  result.spooled = spool.Poll();
  result.earlySpoolEpisodes =
      CountLines(platform::paths::Join(agent.Folder(), kAgentLogFileName), "Events held in memory passed");
  result.ok = result.spooled == result.expectedKept;
  if (!result.ok) {
    result.error = "the spool holds " + std::to_string(result.spooled) + " records, the rules keep " +
                   std::to_string(result.expectedKept);
  }
  return result;
}

const bench::Flags* gFlags = nullptr;
RunResult gResult;

void BM_AgentPipeline(benchmark::State& state) {
  for (auto _ : state) {
    gResult = RunPipeline(*gFlags);
    state.SetIterationTime(gResult.seconds);
    if (!gResult.error.empty()) state.SkipWithError(gResult.error.c_str());
  }
  state.counters["events_per_s"] = gResult.seconds > 0 ? gResult.handedOver / gResult.seconds : 0;
  state.counters["kept_per_s"] = gResult.seconds > 0 ? gResult.spooled / gResult.seconds : 0;
  state.counters["events"] = static_cast<double>(gResult.handedOver);
  state.counters["spooled"] = static_cast<double>(gResult.spooled);
}
BENCHMARK(BM_AgentPipeline)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The event as the worker's final stage builds it for the rules.
ST_EVENT_INFO RuleInput(const TmpEventNode& n) {
  ST_EVENT_INFO r;
  r.eventTime = FileTimeToLocalDateTime(n.eventTime);
  r.result = n.result;
  r.userName = n.userName;
  r.processName = n.processName;
  r.clientHost = n.clientHost;
  r.path = n.path;
  r.newPath = n.newPath;
  r.isFolder = n.isFile ? 0 : 1;
  r.operation = n.operation;
  return r;
}

// Parts of the worker's step on their own, to show where its time goes.
// The 100-rule verdict for the same event mix.
void BM_RuleSetVerdict(benchmark::State& state) {
  const auto set = CCompiledRuleSet::Compile(HundredRuleSet());
  std::vector<ST_EVENT_INFO> events;
  for (uint64_t i = 0; i < 4096; ++i) events.push_back(RuleInput(EventMix::Make(i, kFiler)));
  RuleEventScratch scratch;
  const int now = CurrentLocalSecondsOfDay();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(set->Evaluate(events[i++ % events.size()], now, scratch));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RuleSetVerdict)->MinTime(2.0);

// The duplicate check of one new event against a queue of `range(0)` events
// of the same second (all within the hold time, none a repeat): what each
// event costs once the queue holds hold-time x rate events.
void BM_DuplicateCheck(benchmark::State& state) {
  EventQueue queue;
  for (int64_t i = 0; i < state.range(0); ++i) {
    const ST_EVENT_INFO r = RuleInput(EventMix::Make(static_cast<uint64_t>(i) * 20 + 8, kFiler));  // not reads
    ST_EVENT_NODE node;
    node.eventTime = r.eventTime;
    node.userName = r.userName;
    node.path = r.path;
    node.newPath = r.newPath;
    node.operation = r.operation;
    node.result = r.result;
    node.processName = r.processName;
    queue.push_back(std::move(node));
  }
  // Fresh events: most find no queued event with their key, every 8th is a
  // repeat of a queued one.
  std::vector<ST_EVENT_INFO> fresh;
  for (uint64_t k = 0; k < 4096; ++k) {
    ST_EVENT_INFO e = RuleInput(EventMix::Make(k % 8 == 0 ? (k % static_cast<uint64_t>(state.range(0))) * 20 + 8
                                                          : (1ull << 40) + k,
                                               kFiler));
    if (k % 8 != 0) e.operation = EventOperation::kModify;
    fresh.push_back(std::move(e));
  }
  size_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(queue.IsDuplicate(fresh[k++ % fresh.size()], 10, std::chrono::seconds(25)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DuplicateCheck)->Arg(1000)->Arg(10000)->Arg(50000);

// The flush's merge of `range(0)` parked reads of different objects.
void BM_PendingReadReduce(benchmark::State& state) {
  std::vector<ST_EVENT_INFO> reads;
  for (int64_t i = 0; i < state.range(0); ++i) {
    ST_EVENT_INFO r = RuleInput(EventMix::Make(static_cast<uint64_t>(i) * 20, kFiler));
    r.operation = EventOperation::kRead;
    reads.push_back(std::move(r));
  }
  for (auto _ : state) {
    state.PauseTiming();
    CPendingReads pending;
    for (const ST_EVENT_INFO& r : reads) pending.Park(r, "1");
    state.ResumeTiming();
    CPackedEvents merged = pending.TakeMerged();
    benchmark::DoNotOptimize(merged.size());
    state.PauseTiming();
    merged.clear();  // freeing is not the merge's
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PendingReadReduce)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

struct MemoryResult {
  size_t queued = 0;
  size_t residentBefore = 0;
  size_t residentAfter = 0;
  size_t estimated = 0;  // what the agent counts against its limit
  std::string error;
};
MemoryResult gMemory;

// --memory_events kept events queued (no reads) under a hold time of an
// hour, with the limit out of the way: the resident memory they take.
void BM_QueuedEventMemory(benchmark::State& state) {
  for (auto _ : state) {
    const int readShare = EventMix::readShare;
    EventMix::readShare = 0;
    const uint64_t wanted = static_cast<uint64_t>(gFlags->Integer("memory_events"));
    MemoryResult m;
    // What earlier runs left in the pools goes back to the system first.
    CEventBlockPool::Instance().Trim(0);
    malloc_trim(0);
    m.residentBefore = bench::ResidentBytes();
    {
      AgentTimings timings;
      timings.flushPeriod = std::chrono::hours(1);
      timings.heldEventBytesLimit = size_t{64} << 30;
      Agent agent(3600, timings);
      m.error = agent.Error();
      uint64_t i = 0;
      uint64_t kept = 0;
      for (; m.error.empty() && kept < wanted; ++i) {
        if (!EventMix::Kept(i)) continue;
        ++kept;
        agent.View().PostEvent(EventMix::Make(i, kFiler));
      }
      const auto waitStart = bench::Clock::now();
      while (m.error.empty() && agent.Held() < kept) {
        if (bench::SecondsSince(waitStart) > 300) m.error = "the worker did not queue every event";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      m.queued = agent.Held();
      m.residentAfter = bench::ResidentBytes();
      {
        std::lock_guard<std::mutex> lock(agent.Pipeline().AgentLock());
        m.estimated = agent.Pipeline().HeldBytesLocked();
      }
      agent.Abandon();
    }
    EventMix::readShare = readShare;
    gMemory = m;
    if (!m.error.empty()) state.SkipWithError(m.error.c_str());
  }
  state.counters["queued"] = static_cast<double>(gMemory.queued);
  state.counters["resident_per_event"] =
      gMemory.queued ? static_cast<double>(gMemory.residentAfter - gMemory.residentBefore) / gMemory.queued : 0;
}
BENCHMARK(BM_QueuedEventMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv,
                     {{"seconds", "30"},
                      {"hold", "10"},
                      {"flush_ms", "20000"},
                      {"inflight", "10000"},
                      {"read_share", "40"},
                      {"memory_events", "1000000"}});
  if (flags.HelpAsked()) {
    std::printf("bench_agent_pipeline [flags] [Google Benchmark flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  gFlags = &flags;
  EventMix::readShare = static_cast<int>(flags.Integer("read_share"));
  benchmark::Initialize(&argc, argv);
  bench::Say("Agent pipeline: screened operation handed over (1126) -> record in the spool");
  bench::Say(bench::MachineLine());
  bench::Say("settings: " + flags.Describe() + "; " + std::to_string(kRuleCount) +
             "-rule set, one worker, hold time and flush period as set, product start-up shortened");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bool ok = true;
  char line[1024];
  const RunResult& r = gResult;
  if (r.seconds > 0 || !r.error.empty()) {
    std::snprintf(line, sizeof line,
                  "RESULT agent pipeline: %.0f events/s handed over and spooled (%llu events, %llu kept and "
                  "spooled, %.1f s; hand-over %.1f s, stop %.1f s; queue+pending peak %zu events, %.0f MiB; memory "
                  "limit of %.0f MiB reached %zu times)%s%s",
                  r.seconds > 0 ? r.handedOver / r.seconds : 0.0, static_cast<unsigned long long>(r.handedOver),
                  static_cast<unsigned long long>(r.spooled), r.seconds, r.handOverSeconds, r.stopSeconds,
                  r.peakQueued, r.peakHeldBytes / 1048576.0, AgentTimings{}.heldEventBytesLimit / 1048576.0,
                  r.earlySpoolEpisodes, r.ok ? "" : " FAILED: ", r.error.c_str());
    bench::Say(line);
    std::snprintf(line, sizeof line,
                  "RESULT per worker core: 1 worker; %.0f events/s over the hand-over, its CPU %.1f s of %.1f s, "
                  "%.0f events per CPU second of the worker",
                  r.handOverSeconds > 0 ? r.handedOver / r.handOverSeconds : 0.0, r.workerCpuSeconds,
                  r.handOverSeconds, r.workerCpuSeconds > 0 ? r.handedOver / r.workerCpuSeconds : 0.0);
    bench::Say(line);
    ok = ok && r.ok;
  }
  const MemoryResult& m = gMemory;
  if (m.queued > 0 || !m.error.empty()) {
    const double perEvent =
        m.queued ? static_cast<double>(m.residentAfter - m.residentBefore) / static_cast<double>(m.queued) : 0;
    std::snprintf(line, sizeof line,
                  "RESULT queued events in memory: %zu queued, resident %.0f MiB (%.0f MiB more than before the "
                  "agent), %.0f bytes per queued event; the agent counts %.0f bytes per event against its limit%s%s",
                  m.queued, m.residentAfter / 1048576.0, (m.residentAfter - m.residentBefore) / 1048576.0, perEvent,
                  m.queued ? static_cast<double>(m.estimated) / static_cast<double>(m.queued) : 0.0,
                  m.error.empty() ? "" : " FAILED: ", m.error.c_str());
    bench::Say(line);
    ok = ok && m.error.empty();
  }
  return ok ? 0 : 1;
}
