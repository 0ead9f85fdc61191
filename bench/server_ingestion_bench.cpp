// Server ingestion: events per second that the central server stores in the
// audit database when 10 filer agents upload at once, beside the rate of
// PostgreSQL's own COPY of the same rows into the same table, in the same
// run.
//
// Everything is the system's own: a private system root holds the settings
// database (made by the settings store, with the 10 filers registered as file
// servers whose agents run on agent hosts) and AuditDbInfoFile with one
// section per filer naming the audit database, which the database wizard's
// code creates on the private PostgreSQL cluster (scripts/pg-local,
// VARNEL_PG_ENV). The AuditServer program of the build runs as a child
// process with the product's timings. Each agent is the agent's exchange
// client (CTovikSocketComm) sending batches of --records spool records, as
// the agent's spool encoder writes them, one batch after the other.
//
// The rate is the events stored (counted in the database) divided by the
// time from the agents' start until the last of them is visible. COPY then
// loads the stored rows once more, through psql, into tblVarnelReportLogs.
// What the server does besides is measured on its own afterwards: one client
// round trip, and the insert procedure (the fallback's) run inside
// PostgreSQL without any client. Then the same batches from one agent alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/EventSpoolFile.h"
#include "agent/EventTime.h"
#include "agent/TovikSocketComm.h"
#include "bench/BenchSupport.h"
#include "bench/BenchSystem.h"
#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/OdbcConnection.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLogColumns =
    "LOG_TIME_STAMP, HOST_ID, USER_ID, PATH_ID, PPATH_ID, RENAME_PATH, EVENT_INFO, EVENT_STS, PROCESS_ID, "
    "CLIENTHOST_ID, SECURITY_INFO";

// The filers: registered as "10.77.0.<n>", named FAS<nn>, each with its own
// agent host.
struct Filer {
  std::string host;
  std::string name;
  std::string agentName;
};

Filer FilerNumber(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "FAS%02d", n);
  char agent[24];
  std::snprintf(agent, sizeof agent, "AGENTHOST%02d", n);
  return Filer{"10.77.0." + std::to_string(n), name, agent};
}

// The records of one batch, as an agent's spool holds them: distinct files
// in 100 department folders, 500 users, 5 programs, 200 client computers.
std::string BatchPayload(const Filer& filer, int agent, int batch, int records) {
  static constexpr int32_t kOps[] = {EventOperation::kRead,   EventOperation::kModify, EventOperation::kRead,
                                     EventOperation::kCreate, EventOperation::kRead,   EventOperation::kModify,
                                     EventOperation::kDelete, EventOperation::kRename};
  static constexpr const char* kProcesses[] = {"winword.exe", "excel.exe", "explorer.exe", "system", "acrord32.exe"};
  const EventDateTime now = FileTimeToLocalDateTime(CurrentFileTime());
  std::string payload;
  for (int r = 0; r < records; ++r) {
    const uint64_t i = (static_cast<uint64_t>(agent) * 1000003u + static_cast<uint64_t>(batch)) * 100003u +
                       static_cast<uint64_t>(r);
    ST_EVENT_NODE node;
    node.eventTime = now;
    node.eventTime.value -= static_cast<double>(records - r) / 86400.0 / 100.0;  // spread over the last seconds
    node.userName = "CORP\\user" + std::to_string(i % 500);
    node.isFolder = 0;
    char folder[96];
    std::snprintf(folder, sizeof folder, "\\\\%s\\vol\\vol0\\Dept%02d\\projects\\p%02d", filer.name.c_str(),
                  static_cast<int>(i % 100), static_cast<int>(i % 53));
    node.path = std::string(folder) + "\\report " + std::to_string(batch) + "-" + std::to_string(r) + ".docx";
    node.operation = kOps[i % 8];
    if (node.operation == EventOperation::kRename)
      node.newPath = std::string(folder) + "\\renamed " + std::to_string(batch) + "-" + std::to_string(r) + ".docx";
    node.result = EventResult::kAllowed;
    node.isShared = 1;
    node.processName = kProcesses[i % 5];
    node.clientHost = "PC-" + std::to_string(i % 200);
    node.ruleId = std::to_string(1 + i % 100);
    payload += EncodeSpoolRecord(node);
  }
  return payload;
}

struct RunResult {
  long long stored = 0;
  long long expected = 0;
  double seconds = 0;      // agents' start .. last event visible
  double sendSeconds = 0;  // agents' start .. last final "ACKNOW"
  double copySeconds = 0;  // psql's time of the COPY
  long long copyRows = 0;   // every stored row, the warm-up's too
  double roundTripMicros = 0;
  double procedurePerSecond = 0;
  // The report indexes' cost: the insert procedure without them, and their
  // concurrent build over the rows the table then holds.
  double procedureWithoutIndexesPerSecond = 0;
  double indexBuildSeconds = 0;
  long long indexRows = 0;
  int failedSends = 0;
  bool ok = false;
  std::string error;
  double Rate() const { return seconds > 0 ? stored / seconds : 0; }
  double CopyRate() const { return copySeconds > 0 ? copyRows / copySeconds : 0; }
};

// agents: how many upload at once; probes: COPY and the per-event probes after the run.
RunResult RunIngestion(const bench::Flags& flags, int agents, bool probes) {
  RunResult result;
  const int batches = static_cast<int>(flags.Integer("batches"));
  const int records = static_cast<int>(flags.Integer("records"));

  std::vector<Filer> filers;
  std::vector<bench::FilerEntry> entries;
  for (int n = 1; n <= agents; ++n) {
    filers.push_back(FilerNumber(n));
    entries.push_back({filers.back().host, filers.back().name, filers.back().agentName});
  }
  bench::BenchSystem system;
  if (!system.Install(entries, &result.error)) return result;

  // The payloads are made before the clock starts.
  std::vector<std::vector<std::string>> payloads(static_cast<size_t>(agents));
  for (int a = 0; a < agents; ++a)
    for (int b = 0; b < batches; ++b) payloads[a].push_back(BatchPayload(filers[a], a, b, records));
  result.expected = static_cast<long long>(agents) * batches * records;

  bench::AuditServerProcess server(bench::BinFolder() + "/AuditServer");
  const uint16_t port = server.WaitForPort();
  if (port == 0) {
    result.error = "AuditServer did not start listening";
    return result;
  }

  OdbcConnection counter;
  if (!system.Connect(counter, &result.error)) return result;

  // Polls the stored count until it reaches `target`; false when it stops
  // growing for a minute.
  auto waitStored = [&](long long target, long long& stored) {
    long long last = -1;
    auto lastChange = bench::Clock::now();
    for (;;) {
      stored = bench::QueryNumber(counter, "SELECT count(*) FROM tblVarnelReportLogs").value_or(-1);
      if (stored >= target) return true;
      if (stored != last) {
        last = stored;
        lastChange = bench::Clock::now();
      } else if (bench::SecondsSince(lastChange) > 60) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };

  // Warm-up: the agents one after the other send one batch naming every
  // user, program and client computer of the timed batches, so that those
  // exist in the database and the server's caches, as on a server that has
  // been running. (Without it, concurrent batches that add the same new names
  // deadlock inside PostgreSQL: see docs/PERFORMANCE.md; --cold=1 shows it.)
  long long warmRows = 0;
  if (flags.Integer("cold") == 0) {
    for (int a = 0; a < agents; ++a) {
      const std::string folder = system.Root() + "/QvrAgent/" + filers[a].name;
      fs::create_directories(folder);
      CTovikSocketComm comm(AgentExchangeContext{folder, filers[a].host, filers[a].name, AgentTimings{}});
      comm.SetHostFacts(filers[a].agentName, "127.0.0.1");
      if (!comm.SendEventBatch(BatchPayload(filers[a], a, batches, records), "127.0.0.1", std::to_string(port))) {
        result.error = "warm-up batch not acknowledged: " + comm.LastError();
        return result;
      }
      warmRows += records;
      long long stored = 0;
      if (!waitStored(warmRows, stored)) {
        result.error = "warm-up batch not stored. Server log:\n" + system.ServerLogTail();
        return result;
      }
    }
  }

  std::atomic<int> failedSends{0};
  std::barrier ready(agents + 1);
  std::vector<std::thread> threads;
  for (int a = 0; a < agents; ++a) {
    threads.emplace_back([&, a] {
      const std::string folder = system.Root() + "/QvrAgent/" + filers[a].name;
      fs::create_directories(folder);
      CTovikSocketComm comm(AgentExchangeContext{folder, filers[a].host, filers[a].name, AgentTimings{}});
      comm.SetHostFacts(filers[a].agentName, "127.0.0.1");
      ready.arrive_and_wait();
      for (const std::string& payload : payloads[a]) {
        // An agent sends a batch again until the server has acknowledged it.
        int tries = 0;
        while (!comm.SendEventBatch(payload, "127.0.0.1", std::to_string(port)) && ++tries < 5) {
          ++failedSends;
          std::this_thread::sleep_for(std::chrono::seconds(1));
        }
      }
    });
  }
  ready.arrive_and_wait();
  const auto start = bench::Clock::now();
  std::atomic<bool> sent{false};
  std::thread joiner([&] {
    for (std::thread& t : threads) t.join();
    result.sendSeconds = bench::SecondsSince(start);
    sent = true;
  });

  long long stored = 0;
  const bool complete = waitStored(warmRows + result.expected, stored);
  result.seconds = bench::SecondsSince(start);
  result.stored = stored - warmRows;
  if (!complete) {
    result.error = "stored " + std::to_string(result.stored) + " of " + std::to_string(result.expected) +
                   " events; nothing more for a minute. Server log:\n" + system.ServerLogTail();
  }
  joiner.join();
  result.failedSends = failedSends;
  server.Stop();
  if (!result.error.empty()) return result;
  if (!probes) {
    result.ok = true;
    return result;
  }

  // COPY of the same rows into the same table, timed by psql.
  const std::string psql = system.Psql();
  const std::string rowsFile = system.Root() + "/rows.copy";
  if (!bench::RunCommand(psql + " -c " +
                  bench::ShellQuote(std::string("COPY (SELECT ") + kLogColumns +
                        " FROM tblVarnelReportLogs ORDER BY num) TO STDOUT") +
                  " > " + bench::ShellQuote(rowsFile))) {
    result.error = "rows not exported for COPY";
    return result;
  }
  const std::optional<std::string> copied =
      bench::RunCommand(psql + " -c '\\timing on' -c " +
                 bench::ShellQuote(std::string("COPY tblVarnelReportLogs (") + kLogColumns + ") FROM STDIN") + " < " +
                 bench::ShellQuote(rowsFile));
  const std::optional<double> copySeconds = copied ? bench::PsqlSeconds(*copied) : std::nullopt;
  if (!copySeconds) {
    result.error = "COPY failed";
    return result;
  }
  result.copySeconds = *copySeconds;
  result.copyRows = warmRows + result.stored;

  // What the server pays besides the rows: a round trip of the client (the
  // set storage makes about a dozen per batch) ...
  {
    const int pairs = 5000;
    counter.BeginTransaction();
    const auto t = bench::Clock::now();
    for (int i = 0; i < pairs; ++i) {
      counter.Execute("SAVEPOINT varnel_bench");
      counter.Execute("RELEASE SAVEPOINT varnel_bench");
    }
    result.roundTripMicros = bench::SecondsSince(t) * 1e6 / (2 * pairs);
    counter.Rollback();
  }
  // ... and the insert procedure alone inside PostgreSQL, for new paths.
  {
    const int calls = 20000;
    const std::string body =
        "DO $$ DECLARE h int; p int; c int; u int; BEGIN "
        "SELECT HOST_ID INTO h FROM tblVarnelReportHost LIMIT 1; "
        "SELECT PROCESS_ID INTO p FROM tblVarnelReportProcess LIMIT 1; "
        "SELECT CLIENTHOST_ID INTO c FROM tblVarnelReportClientHost LIMIT 1; "
        "SELECT USER_ID INTO u FROM tblVarnelReportUser LIMIT 1; "
        "FOR i IN 1.." + std::to_string(calls) + " LOOP "
        "CALL InsertEventInfo(to_char(now(), 'YYYY-MM-DD\"T\"HH24:MI:SS'), h::text, p::text, c::text, u::text, "
        "'\\\\FAS01\\vol\\vol0\\Dept07\\projects\\p07\\alone ' || i || '.docx', "
        "'\\\\FAS01\\vol\\vol0\\Dept07\\projects\\p07', '', 'MDZ', '1', '(null)'); "
        "END LOOP; END $$";
    const std::optional<std::string> out = bench::RunCommand(psql + " -c '\\timing on' -c " + bench::ShellQuote(body));
    if (const std::optional<double> s = out ? bench::PsqlSeconds(*out) : std::nullopt; s && *s > 0)
      result.procedurePerSecond = calls / *s;

    // The same calls without the report indexes (the database was made with
    // them), then their build as an upgrade makes it: concurrently, while
    // inserts could go on.
    for (const char* index : {"ix_varnelreportlogs_keyset", "ix_varnelreportlogs_host", "ix_varnelreportlogs_user",
                              "ix_varnelreportlogs_event", "ix_varnelreportlogs_path", "ix_varnelreportpath_trgm"}) {
      counter.Execute(std::string("DROP INDEX IF EXISTS ") + index);
    }
    const std::optional<std::string> bare =
        bench::RunCommand(psql + " -c '\\timing on' -c " + bench::ShellQuote(body));
    if (const std::optional<double> s = bare ? bench::PsqlSeconds(*bare) : std::nullopt; s && *s > 0)
      result.procedureWithoutIndexesPerSecond = calls / *s;
    result.indexRows = bench::QueryNumber(counter, "SELECT count(*) FROM tblVarnelReportLogs").value_or(0);
    const auto built = bench::Clock::now();
    if (const platform::Result r = AuditDatabaseSchema::EnsureReportIndexes(counter); !r) {
      result.error = "report indexes not built: " + r.error();
      return result;
    }
    result.indexBuildSeconds = bench::SecondsSince(built);
  }
  result.ok = true;
  return result;
}

const bench::Flags* gFlags = nullptr;
RunResult gResult;
RunResult gAlone;  // one agent alone, same batches

void BM_ServerIngestion(benchmark::State& state) {
  for (auto _ : state) {
    gResult = RunIngestion(*gFlags, static_cast<int>(gFlags->Integer("agents")), true);
    state.SetIterationTime(gResult.seconds > 0 ? gResult.seconds : 1e-9);
    if (!gResult.error.empty()) state.SkipWithError(gResult.error.c_str());
  }
  state.counters["stored_per_s"] = gResult.Rate();
  state.counters["copy_per_s"] = gResult.CopyRate();
  state.counters["ratio"] = gResult.CopyRate() > 0 ? gResult.Rate() / gResult.CopyRate() : 0;
  state.counters["events"] = static_cast<double>(gResult.stored);
}
BENCHMARK(BM_ServerIngestion)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The same batches from one agent alone: what a single filer's agent gets
// stored (it pauses closeDelay after each acknowledged batch).
void BM_ServerIngestionOneAgent(benchmark::State& state) {
  for (auto _ : state) {
    gAlone = RunIngestion(*gFlags, 1, false);
    state.SetIterationTime(gAlone.seconds > 0 ? gAlone.seconds : 1e-9);
    if (!gAlone.error.empty()) state.SkipWithError(gAlone.error.c_str());
  }
  state.counters["stored_per_s"] = gAlone.Rate();
  state.counters["events"] = static_cast<double>(gAlone.stored);
}
BENCHMARK(BM_ServerIngestionOneAgent)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv, {{"agents", "10"}, {"batches", "20"}, {"records", "1000"}, {"cold", "0"}});
  if (flags.HelpAsked()) {
    std::printf("bench_server_ingestion [flags] [Google Benchmark flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  gFlags = &flags;
  benchmark::Initialize(&argc, argv);
  bench::Say("Server ingestion: agents' batches -> rows of the audit database (AuditServer, PostgreSQL 15)");
  bench::Say(bench::MachineLine());
  bench::Say("settings: " + flags.Describe() + " (agents uploading at once, batches per agent, records per batch; cold=1: no warm-up)");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const RunResult& r = gResult;
  if (!r.ok) {
    bench::Say("RESULT server ingestion FAILED: " + r.error);
    return 1;
  }
  char line[1024];
  std::snprintf(line, sizeof line,
                "RESULT server ingestion: %.0f events/s stored (%lld events in %.2f s; last ACKNOW after %.2f s; "
                "%d sends repeated)\n"
                "RESULT PostgreSQL COPY of the same rows: %.0f rows/s (%lld rows in %.3f s)\n"
                "RESULT ratio ingestion / COPY: %.3f\n"
                "RESULT besides: client round trip %.0f us (about a dozen per batch), InsertEventInfo (the "
                "event-by-event fallback) inside PostgreSQL alone %.0f calls/s\n"
                "RESULT report indexes: InsertEventInfo %.0f calls/s without them; built concurrently over "
                "%lld rows in %.2f s",
                r.Rate(), r.stored, r.seconds, r.sendSeconds, r.failedSends, r.CopyRate(), r.copyRows, r.copySeconds,
                r.CopyRate() > 0 ? r.Rate() / r.CopyRate() : 0.0, r.roundTripMicros, r.procedurePerSecond,
                r.procedureWithoutIndexesPerSecond, r.indexRows, r.indexBuildSeconds);
  bench::Say(line);
  if (gAlone.ok) {
    std::snprintf(line, sizeof line,
                  "RESULT one agent alone: %.0f events/s stored (%lld events in %.2f s; last ACKNOW after %.2f s)",
                  gAlone.Rate(), gAlone.stored, gAlone.seconds, gAlone.sendSeconds);
    bench::Say(line);
  }
  return 0;
}
