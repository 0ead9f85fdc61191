// Agent pipeline: events per second from the hand-over of a screened
// operation (message 1126, CTovikZyrAgentView::PostEvent) to its record in
// the spool "EventInfo.ini", through the one worker and a 100-rule set.
//
// The whole agent runs in this process (frame, view, worker, flush timer)
// on a private system root, without a filer and with uploads off. A producer
// hands over screened operations for --seconds, dated at the moment of the
// hand-over as a filer dates them, keeping at most --inflight kept events
// in the agent that are neither queued nor spooled yet, so the worker never
// waits and memory stays bounded. Then the stop message makes the agent
// write every queued event to the spool, as it does when it is stopped. The
// rate is the events handed over divided by the time from the first
// hand-over until the stop has spooled the last one; the spool is then read
// back and must hold exactly the events the rules keep.
//
// Every event names a different file (--read_share percent are reads, the
// rest modify, create, delete and rename); a tenth lie in a folder no rule
// names and are dropped after all 100 rules were tried. The hold time
// ("Duplicate Entry" of CommSett.txt) and the flush period are the product's
// unless --hold / --flush_ms say otherwise; only the start-up delays are
// shortened.
//
// Three smaller benchmarks time parts of the worker's and the flush's work
// on their own (the rules' verdict, the duplicate check against a queue, the
// merge of parked reads), to show where the time goes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "agent/AgentLog.h"
#include "agent/AgentSettingsFiles.h"
#include "agent/AgentViewMessage.h"
#include "agent/EventSpoolFile.h"
#include "agent/EventTime.h"
#include "agent/FilerSettings.h"
#include "agent/MainFrame.h"
#include "agent/MonitoringTime.h"
#include "agent/RuleEvaluation.h"
#include "agent/RuleSetFile.h"
#include "agent/TovikZyrAgentApp.h"
#include "bench/BenchSupport.h"
#include "platform/net/TcpListener.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"

namespace {

constexpr int kRuleCount = 100;
constexpr const char* kFiler = "FAS01";

// One department folder per rule; a tenth of the events go to a folder no
// rule names and are dropped after all 100 rules were tried.
std::string DepartmentName(int k) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Dept%02d", k);
  return buf;
}

// The rule set as the settings console assembles it for one file server:
// one user-made policy per rule, applying to every user, with a directory
// list, a file-name list, the events it audits and, for every other rule, a
// weekly monitoring time (all day, every day, so it always lets through).
CRulesSet HundredRuleSet() {
  CRulesSet set;
  for (int k = 0; k < kRuleCount; ++k) {
    CUserPolicy* p = set.AddRules()->AddUserPolicy();
    p->userName = "Any Live User";
    p->usersMode = 2;
    p->policyName = DepartmentName(k) + " documents";
    p->ruleId = std::to_string(k + 1);
    ST_POLICY_RULES* r = p->AddPolicyRules();
    r->objectListName = "All Objects";
    if (k % 2 == 0) {
      r->time.listName = "Default Monitoring Time List";
    } else {
      r->time.listName = "Office week";
      r->time.type = ST_RULE_TIME::kWeekly;
      r->time.startTime = "00:00:00";
      r->time.endTime = "23:59:59";
      r->time.days = "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday";
    }
    r->fileNames.listName = "Office files";
    r->fileNames.include = 1;
    r->fileNames.masks = {"*.docx", "*.xlsx", "*.pptx", "*.pdf", "*.txt", "*.csv"};
    r->fileTypes.listName = "Default File Type List";
    r->fileTypes.include = 1;
    r->processes.listName = "Default Process List";
    r->processes.include = 1;
    r->drives.listName = "Default Drive List";
    r->drives.include = 1;
    r->directories.listName = DepartmentName(k) + " folders";
    r->directories.include = 1;
    r->directories.items = {DepartmentName(k)};
    r->events.listName = "File events";
    r->events.include = 1;
    r->events.fileEvents = {"Create", "Delete", "Move", "Rename", "Read", "Modify", "Open/Modify (Fail)",
                            "Security Change (Permissions)", "Security Change (Owner)", "Copy"};
    r->events.folderEvents = {"Create", "Delete", "Move", "Rename", "Open (Fail)"};
  }
  return set;
}

std::string CommSettBytes(const std::string& address, const std::string& port, int32_t hold) {
  std::string out;
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16("CONSOLE"));
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(address));
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(port));
  platform::text::AppendInt32(out, hold);
  platform::text::AppendInt32(out, 0);
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A port on 127.0.0.1 where nothing listens: the start and stop notices are
// refused at once instead of waiting for a server.
uint16_t ClosedPort() {
  platform::net::TcpListener l;
  if (!l.Listen("127.0.0.1", 0, 1).ok()) return 9;
  return l.LocalPort();
}

// The i-th screened operation. Every object is a different one, so nothing
// is dropped as a repeat and no read merges: each event walks the whole
// duplicate window of the queue (the costly case for that check).
struct EventMix {
  static constexpr const char* kExtensions[] = {".docx", ".xlsx", ".pdf", ".txt", ".pptx", ".csv"};
  static constexpr const char* kProcesses[] = {"winword.exe", "excel.exe", "explorer.exe", "system", "acrord32.exe"};
  // Reads take readShare percent (in steps of 5); the rest are, in turn,
  // modify 5, create 3, delete 2 and rename 2 of every 12.
  static inline int readShare = 40;
  static int32_t Operation(uint64_t i) {
    if (static_cast<int>(i % 20) < readShare / 5) return EventOperation::kRead;
    static constexpr int32_t kOthers[] = {EventOperation::kModify, EventOperation::kModify, EventOperation::kCreate,
                                          EventOperation::kModify, EventOperation::kDelete, EventOperation::kRename,
                                          EventOperation::kModify, EventOperation::kCreate, EventOperation::kModify,
                                          EventOperation::kDelete, EventOperation::kCreate, EventOperation::kRename};
    return kOthers[(i / 20 + i) % 12];
  }
  // Every tenth event lies outside the departments.
  static bool Kept(uint64_t i) { return i % 10 != 9; }

  static TmpEventNode Make(uint64_t i) {
    TmpEventNode n;
    n.operation = Operation(i);
    n.eventTime = CurrentFileTime();
    n.isFile = 1;
    n.result = EventResult::kAllowed;
    const int dept = static_cast<int>((i * 37) % kRuleCount);
    const std::string folder = std::string("\\\\") + kFiler + "\\vol\\vol0\\" +
                               (Kept(i) ? DepartmentName(dept) : std::string("Scratch")) + "\\projects\\p" +
                               std::to_string(i % 53);
    const std::string name = "report " + std::to_string(i) + kExtensions[i % 6];
    n.path = folder + "\\" + name;
    if (n.operation == EventOperation::kRename) n.newPath = folder + "\\renamed " + name;
    n.processName = kProcesses[i % 5];
    n.userName = "CORP\\user" + std::to_string(i % 500);
    n.clientHost = "10.1." + std::to_string((i / 250) % 250) + "." + std::to_string(i % 250);
    return n;
  }
};

struct RunResult {
  uint64_t handedOver = 0;
  uint64_t expectedKept = 0;
  uint64_t spooled = 0;
  double seconds = 0;          // first hand-over .. last event spooled
  double handOverSeconds = 0;  // first .. last hand-over
  double stopSeconds = 0;      // stop message .. agent ended
  size_t peakQueued = 0;
  bool ok = false;
  std::string error;
};

RunResult RunPipeline(const bench::Flags& flags) {
  RunResult result;
  platform::paths::TestSysRoot root;
  const std::string folder = AgentFolderPath("filer1");
  std::filesystem::create_directories(folder);
  SetAgentLogFolder(folder);

  const int32_t hold = static_cast<int32_t>(flags.Integer("hold"));
  WriteFile(platform::paths::Join(folder, kAgentCommSettingsFileName),
            CommSettBytes("127.0.0.1", std::to_string(ClosedPort()), hold));
  WriteFile(platform::paths::Join(folder, kFilerAgentInfoFileName),
            std::string("[FilerInfo]\n{SERVERNAME} =") + kFiler + "\n{SERVERIP} =10.0.0.5\n{SERVERDOMAIN} =CORP\n");
  if (platform::Result r = StoreRuleSetFile(platform::paths::Join(folder, kAgentRuleSetFileName), HundredRuleSet());
      !r) {
    result.error = "rule set not written: " + r.error();
    return result;
  }

  AgentTimings timings;  // the product's periods
  timings.startMessageDelay = std::chrono::milliseconds(0);
  timings.startNoticeDelay = std::chrono::milliseconds(0);
  timings.flushPeriod = std::chrono::milliseconds(flags.Integer("flush_ms"));

  CTovikZyrAgentApp app;
  app.InitInstance(folder);
  FilerSettings settings;
  FilerTexts texts;
  if (ReadFilerSettings(app.ProgramFolder(), settings, texts)) app.SetFilerSettings(settings, texts);
  CMainFrame frame(app, timings);
  if (platform::Result r = frame.Create(); !r) {
    result.error = "agent not created: " + r.error();
    return result;
  }
  std::thread loop([&] { frame.Run(); });
  // The start message loads the rule set before the worker starts.
  const auto startWait = bench::Clock::now();
  for (;;) {
    size_t rules = 0;
    if (frame.View().IsStarted()) {
      std::lock_guard<std::mutex> lock(frame.View().Pipeline().AgentLock());
      rules = frame.View().Pipeline().RuleSetLocked().rules.size();
    }
    if (rules == static_cast<size_t>(kRuleCount)) break;
    if (bench::SecondsSince(startWait) > 30) {
      result.error = "the agent did not load the rule set";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!result.error.empty()) {
    frame.SendToView(AgentViewMessage::kStop);
    loop.join();
    return result;
  }

  bench::SpoolFollower spool(platform::paths::Join(folder, kAgentEventSpoolFileName));
  const double runSeconds = flags.Number("seconds");
  const uint64_t inflightLimit = static_cast<uint64_t>(flags.Integer("inflight"));
  CEventPipeline& pipeline = frame.View().Pipeline();

  const auto start = bench::Clock::now();
  uint64_t i = 0;
  uint64_t kept = 0;
  while (bench::SecondsSince(start) < runSeconds) {
    for (int burst = 0; burst < 256; ++burst, ++i) {
      if (EventMix::Kept(i)) ++kept;
      frame.View().PostEvent(EventMix::Make(i));
    }
    // Kept events not yet queued, parked or spooled are still in the
    // worker's hands; beyond the limit the producer waits for it.
    for (;;) {
      size_t queued = 0;
      {
        std::lock_guard<std::mutex> lock(pipeline.AgentLock());
        queued = pipeline.QueueLocked().size() + pipeline.PendingReadsLocked().size();
      }
      result.peakQueued = std::max(result.peakQueued, queued);
      const uint64_t done = queued + spool.Poll();
      if (kept <= done + inflightLimit) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  result.handOverSeconds = bench::SecondsSince(start);
  const auto stopAt = bench::Clock::now();
  frame.SendToView(AgentViewMessage::kStop);
  loop.join();
  result.stopSeconds = bench::SecondsSince(stopAt);
  result.seconds = bench::SecondsSince(start);
  result.handedOver = i;
  result.expectedKept = kept;
  result.spooled = spool.Poll();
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
  for (uint64_t i = 0; i < 4096; ++i) events.push_back(RuleInput(EventMix::Make(i)));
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
    const ST_EVENT_INFO r = RuleInput(EventMix::Make(static_cast<uint64_t>(i) * 20 + 8));  // not reads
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
  ST_EVENT_INFO fresh = RuleInput(EventMix::Make(1ull << 40));
  fresh.operation = EventOperation::kModify;
  for (auto _ : state) benchmark::DoNotOptimize(queue.IsDuplicate(fresh, 10, std::chrono::seconds(25)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DuplicateCheck)->Arg(1000)->Arg(10000)->Arg(50000);

// The flush's merge of `range(0)` parked reads of different objects.
void BM_PendingReadReduce(benchmark::State& state) {
  std::vector<ST_EVENT_INFO> reads;
  for (int64_t i = 0; i < state.range(0); ++i) {
    ST_EVENT_INFO r = RuleInput(EventMix::Make(static_cast<uint64_t>(i) * 20));
    r.operation = EventOperation::kRead;
    reads.push_back(std::move(r));
  }
  for (auto _ : state) {
    state.PauseTiming();
    CPendingReads pending;
    for (const ST_EVENT_INFO& r : reads) pending.Park(r, "1");
    state.ResumeTiming();
    benchmark::DoNotOptimize(pending.TakeMerged().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PendingReadReduce)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv,
                     {{"seconds", "30"}, {"hold", "10"}, {"flush_ms", "20000"}, {"inflight", "10000"}, {"read_share", "40"}});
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
  const RunResult& r = gResult;
  if (r.seconds == 0 && r.error.empty()) return 0;  // the pipeline run was filtered out
  char line[512];
  std::snprintf(line, sizeof line,
                "RESULT agent pipeline: %.0f events/s handed over and spooled (%llu events, %llu kept and "
                "spooled, %.1f s; hand-over %.1f s, stop %.1f s; queue+pending peak %zu)%s%s",
                r.seconds > 0 ? r.handedOver / r.seconds : 0.0, static_cast<unsigned long long>(r.handedOver),
                static_cast<unsigned long long>(r.spooled), r.seconds, r.handOverSeconds, r.stopSeconds,
                r.peakQueued, r.ok ? "" : " FAILED: ", r.error.c_str());
  bench::Say(line);
  return r.ok ? 0 : 1;
}
