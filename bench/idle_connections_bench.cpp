// Idle connections at the agent port: the time of one agent's exchanges (a
// batch, and a start notice, each from the connect until the final
// "ACKNOW") with no other connection open, then with --idle connections open
// that never send a byte, all from the same address, as their ratio. The
// batch's time is mostly its save (written and synced); the notice is saved
// nowhere, so its time is the exchange itself.
//
// The installation is the server benchmarks' (BenchSystem: settings
// database, AuditDbInfoFile, an audit database on the private PostgreSQL
// cluster, VARNEL_PG_ENV) with one filer, and the AuditServer program of the
// build (or of $VARNEL_BIN_DIR) with the product's timings: 64 serving
// threads and 60 s per wait for an agent. The agent is the agent's exchange
// client with the product's time-outs. Each batch is stored before the next
// exchange starts, so the exchanges do not share the server with storing.
#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "agent/EventSpoolFile.h"
#include "agent/EventTime.h"
#include "agent/TovikSocketComm.h"
#include "auditdb/OdbcConnection.h"
#include "bench/BenchSupport.h"
#include "bench/BenchSystem.h"
#include "platform/net/TcpSocket.h"

namespace {

namespace fs = std::filesystem;
using platform::net::TcpSocket;

const bench::FilerEntry kFiler{"10.77.0.1", "FAS01", "AGENTHOST01"};

std::string BatchPayload(int batch, int records) {
  static constexpr int32_t kOps[] = {EventOperation::kRead, EventOperation::kModify, EventOperation::kCreate,
                                     EventOperation::kDelete};
  const EventDateTime now = FileTimeToLocalDateTime(CurrentFileTime());
  std::string payload;
  for (int r = 0; r < records; ++r) {
    ST_EVENT_NODE node;
    node.eventTime = now;
    node.eventTime.value -= static_cast<double>(records - r) / 86400.0 / 100.0;
    node.userName = "CORP\\user" + std::to_string(r % 50);
    node.isFolder = 0;
    node.path = "\\\\FAS01\\vol\\vol0\\Dept" + std::to_string(r % 20) + "\\file " + std::to_string(batch) + "-" +
                std::to_string(r) + ".docx";
    node.operation = kOps[r % 4];
    node.result = EventResult::kAllowed;
    node.isShared = 1;
    node.processName = "winword.exe";
    node.clientHost = "PC-" + std::to_string(r % 20);
    node.ruleId = "1";
    payload += EncodeSpoolRecord(node);
  }
  return payload;
}

struct Phase {
  std::vector<double> seconds;  // per batch exchange
  std::vector<double> noticeSeconds;
  int failed = 0;
  double failedAfter = 0;       // seconds the failed exchange took
  size_t idleOpenAtEnd = 0;     // idle connections still open after the exchanges
  double Median() {
    std::vector<double> copy = seconds;
    return bench::Percentile(copy, 0.5);
  }
  double P90() {
    std::vector<double> copy = seconds;
    return bench::Percentile(copy, 0.9);
  }
  double NoticeMedian() {
    std::vector<double> copy = noticeSeconds;
    return bench::Percentile(copy, 0.5);
  }
  double NoticeP90() {
    std::vector<double> copy = noticeSeconds;
    return bench::Percentile(copy, 0.9);
  }
};

struct RunResult {
  Phase alone, withIdle;
  int idle = 0;
  bool ok = false;
  std::string error;
};

RunResult Run(const bench::Flags& flags) {
  RunResult result;
  const int exchanges = static_cast<int>(flags.Integer("exchanges"));
  const int records = static_cast<int>(flags.Integer("records"));
  result.idle = static_cast<int>(flags.Integer("idle"));

  bench::BenchSystem system;
  if (!system.Install({kFiler}, &result.error)) return result;
  bench::AuditServerProcess server(bench::BinFolder() + "/AuditServer");
  const uint16_t port = server.WaitForPort();
  if (port == 0) {
    result.error = "AuditServer did not start listening";
    return result;
  }
  OdbcConnection counter;
  if (!system.Connect(counter, &result.error)) return result;
  auto stored = [&] { return bench::QueryNumber(counter, "SELECT count(*) FROM tblVarnelReportLogs").value_or(-1); };
  auto waitStored = [&](long long target) {
    const auto start = bench::Clock::now();
    while (stored() < target) {
      if (bench::SecondsSince(start) > 120) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  };

  const std::string folder = system.Root() + "/QvrAgent/" + kFiler.name;
  fs::create_directories(folder);
  AgentTimings timings;
  timings.closeDelay = std::chrono::milliseconds(0);  // the next exchange need not wait for the close
  CTovikSocketComm comm(AgentExchangeContext{folder, kFiler.host, kFiler.name, timings});
  comm.SetHostFacts(kFiler.agentName, "127.0.0.1");

  int batch = 0;
  long long expected = 0;
  // One batch first names the users, programs and computers of the others.
  if (!comm.SendEventBatch(BatchPayload(batch++, records), "127.0.0.1", std::to_string(port)) ||
      !waitStored(expected += records)) {
    result.error = "warm-up batch not stored: " + comm.LastError() + "\n" + system.ServerLogTail();
    return result;
  }

  std::string notice = "STAT//AGNT";
  notice.resize(50, '\0');
  auto runPhase = [&](Phase& phase) {
    for (int i = 0; i < exchanges; ++i) {
      const std::string payload = BatchPayload(batch++, records);
      const auto start = bench::Clock::now();
      const bool sent = comm.SendEventBatch(payload, "127.0.0.1", std::to_string(port));
      const double took = bench::SecondsSince(start);
      if (!sent) {
        ++phase.failed;
        phase.failedAfter = took;
        return;  // a server that cannot serve one will not serve the rest
      }
      phase.seconds.push_back(took);
      if (!waitStored(expected += records)) {
        result.error = "batch not stored.\n" + system.ServerLogTail();
        return;
      }
      std::string error;
      const auto noticed = bench::Clock::now();
      if (!comm.SendControlMessage(notice, "127.0.0.1", std::to_string(port), error)) {
        result.error = "start notice not acknowledged: " + error;
        return;
      }
      phase.noticeSeconds.push_back(bench::SecondsSince(noticed));
    }
  };

  runPhase(result.alone);
  if (!result.error.empty()) return result;

  std::vector<TcpSocket> idle;
  for (int i = 0; i < result.idle; ++i) {
    idle.push_back(TcpSocket::Connect("127.0.0.1", port, std::chrono::seconds(20)));
    if (!idle.back().IsOpen()) {
      result.error = "idle connection " + std::to_string(i) + " not made: " + idle.back().ErrorText();
      return result;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all of them accepted (or queued)
  runPhase(result.withIdle);
  for (const TcpSocket& s : idle) {
    pollfd p{s.Descriptor(), POLLRDHUP, 0};
    if (::poll(&p, 1, 0) == 0) ++result.withIdle.idleOpenAtEnd;
  }
  idle.clear();
  server.Stop();
  result.ok = result.error.empty();
  return result;
}

const bench::Flags* gFlags = nullptr;
RunResult gResult;

void BM_IdleConnections(benchmark::State& state) {
  for (auto _ : state) {
    gResult = Run(*gFlags);
    if (!gResult.error.empty()) state.SkipWithError(gResult.error.c_str());
  }
  state.counters["alone_ms"] = gResult.alone.Median() * 1e3;
  state.counters["idle_ms"] = gResult.withIdle.Median() * 1e3;
}
BENCHMARK(BM_IdleConnections)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv, {{"idle", "500"}, {"exchanges", "20"}, {"records", "1000"}});
  if (flags.HelpAsked()) {
    std::printf("bench_idle_connections [flags] [Google Benchmark flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  gFlags = &flags;
  benchmark::Initialize(&argc, argv);
  bench::Say("Idle connections: one agent's exchange with none and with --idle connections open (AuditServer)");
  bench::Say(bench::MachineLine());
  bench::Say("settings: " + flags.Describe() +
             " (idle connections, exchanges per case, records per batch); programs from " + bench::BinFolder());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RunResult& r = gResult;
  if (!r.ok) {
    bench::Say("RESULT idle connections FAILED: " + r.error);
    return 1;
  }
  char line[1024];
  std::snprintf(line, sizeof line, "RESULT exchange alone: median %.1f ms, p90 %.1f ms (%zu exchanges, %d failed)",
                r.alone.Median() * 1e3, r.alone.P90() * 1e3, r.alone.seconds.size(), r.alone.failed);
  bench::Say(line);
  if (r.withIdle.failed > 0 && r.withIdle.seconds.empty()) {
    std::snprintf(line, sizeof line,
                  "RESULT exchange with %d idle connections: FAILED after %.1f s (%zu of them still open)", r.idle,
                  r.withIdle.failedAfter, r.withIdle.idleOpenAtEnd);
    bench::Say(line);
    return 0;
  }
  std::snprintf(line, sizeof line,
                "RESULT exchange with %d idle connections: median %.1f ms, p90 %.1f ms (%zu exchanges, %d failed; "
                "%zu of them still open at the end)",
                r.idle, r.withIdle.Median() * 1e3, r.withIdle.P90() * 1e3, r.withIdle.seconds.size(),
                r.withIdle.failed, r.withIdle.idleOpenAtEnd);
  bench::Say(line);
  std::snprintf(line, sizeof line, "RESULT ratio with idle / alone (medians): %.2f",
                r.alone.Median() > 0 ? r.withIdle.Median() / r.alone.Median() : 0.0);
  bench::Say(line);
  std::snprintf(line, sizeof line,
                "RESULT start notice alone: median %.2f ms, p90 %.2f ms; with %d idle: median %.2f ms, p90 %.2f ms; "
                "ratio %.2f",
                r.alone.NoticeMedian() * 1e3, r.alone.NoticeP90() * 1e3, r.idle, r.withIdle.NoticeMedian() * 1e3,
                r.withIdle.NoticeP90() * 1e3,
                r.alone.NoticeMedian() > 0 ? r.withIdle.NoticeMedian() / r.alone.NoticeMedian() : 0.0);
  bench::Say(line);
  return 0;
}
