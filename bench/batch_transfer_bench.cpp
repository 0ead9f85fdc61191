// How a batch's rows reach PostgreSQL for the server's set storage: one
// statement with array parameters over the server's ODBC connection (what
// the server does), against libpq's COPY protocol, each into a temporary
// table of the same shape, with the same rows (the ingestion benchmark's:
// ten texts per event, paths of about 70 characters). Each way fills the
// table with --records rows --batches times, emptying it in between; the
// time per batch includes making the text that goes over the wire (the
// array literals, or COPY's lines).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "auditdb/ConnectionString.h"
#include "auditdb/OdbcConnection.h"
#include "auditdb/tests/PgTestCluster.h"
#include "bench/BenchSupport.h"
#include "server/EventSetStore.h"

namespace {

// Measure does the work: it builds every batch's rows first, runs all batches through ODBC, then
// all of them through libpq, and returns the two medians in a Result. main parses the flags and
// publishes them through gFlags, which must be set before the benchmark runs because
// BM_BatchTransfer dereferences it. BM_BatchTransfer leaves its Result in gResult, from which main
// prints the summary line after the run. A non-empty error string marks failure from Measure up to
// the exit code.
constexpr const char* kTable =
    "CREATE TEMP TABLE IF NOT EXISTS transfer_stage (ord integer, seq integer, ts text, usr text, code text, "
    "path text, ppath text, rename text, proc text, client text, sec text, status text)";
// The ten arrays are unnested side by side, so element k of each array forms one row. WITH
// ORDINALITY numbers rows from 1, and t.n - 1 makes ord start at 0 as it does on the COPY side.
// seq is not listed and so stays NULL. The order of the placeholders must match the field order of
// Row.
constexpr const char* kArrayInsert =
    "INSERT INTO transfer_stage (ord, ts, usr, code, path, ppath, rename, proc, client, sec, status)"
    " SELECT (t.n - 1)::integer, t.ts, t.usr, t.code, t.path, t.ppath, t.rename, t.proc, t.client, t.sec, t.status"
    " FROM unnest(?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[], ?::text[],"
    " ?::text[], ?::text[]) WITH ORDINALITY AS t(ts, usr, code, path, ppath, rename, proc, client, sec, status, n)";

using Row = std::vector<std::string>;  // ts, usr, code, path, ppath, rename, proc, client, sec, status

// The running number i is unique across batches, and the fields are derived from it by remainders.
// With records 1000, batch 2 and r 7, i is 2007: folder Dept07 and p46, user7, PC-7, explorer.exe.
// 2007 % 8 is 7, which picks code RN, and the same test fills the rename field; for other codes
// that field is an empty string.
std::vector<Row> MakeRows(int records, int batch) {
  static const char* const kCodes[] = {"R", "W", "R", "CR", "R", "W", "DE", "RN"};
  static const char* const kProcesses[] = {"winword.exe", "excel.exe", "explorer.exe", "system", "acrord32.exe"};
  std::vector<Row> rows;
  for (int r = 0; r < records; ++r) {
    const int i = batch * records + r;
    char folder[96];
    std::snprintf(folder, sizeof folder, "\\\\FAS01\\vol\\vol0\\Dept%02d\\projects\\p%02d", i % 100, i % 53);
    const std::string path = std::string(folder) + "\\report " + std::to_string(batch) + "-" + std::to_string(r) + ".docx";
    rows.push_back({"2026-12-17T10:11:12", "CORP\\user" + std::to_string(i % 500), kCodes[i % 8], path, folder,
                    i % 8 == 7 ? path + ".old" : "", kProcesses[i % 5], "PC-" + std::to_string(i % 200), "(null)",
                    "1"});
  }
  return rows;
}

// COPY's text format: tab between columns, backslash escapes.
void AppendCopyField(std::string& out, const std::string& value) {
  // Backslashes must be doubled because the paths are full of them: COPY would read the start of
  // an unescaped \vol as a vertical tab followed by "ol". Raw tabs and newlines would end the
  // column or the row. An empty value adds nothing, which COPY reads as an empty string, not as
  // NULL.
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

// Takes its argument by value, so sorting leaves the caller's samples in order. For an even count
// it returns the upper of the two middle values: with 200 samples that is v[100], the 101st
// smallest.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// An empty error means success. The two times stay 0 unless both ways finished every batch.
struct Result {
  double odbcMs = 0;
  double copyMs = 0;
  int records = 0;
  std::string error;
};
Result gResult;
const bench::Flags* gFlags = nullptr;

Result Measure(const bench::Flags& flags) {
  Result result;
  const int records = static_cast<int>(flags.Integer("records"));
  const int batches = static_cast<int>(flags.Integer("batches"));
  result.records = records;
  const pgtest::Cluster& cluster = pgtest::GetCluster();
  if (!cluster.available) {
    result.error = "no PostgreSQL cluster (VARNEL_PG_ENV)";
    return result;
  }
  pgtest::ScratchDatabase database("vbtr");
  std::vector<std::vector<Row>> data;
  // All rows are made before any clock starts, and both ways read the same data.
  for (int b = 0; b < batches; ++b) data.push_back(MakeRows(records, b));

  OdbcConnection odbc;
  // A temporary table belongs to its session, so this one is invisible to the libpq connection,
  // which creates its own below.
  if (!odbc.Open(BuildConnectionString(cluster.SocketServer(), database.name(), false, "", "")) ||
      !odbc.Execute(kTable)) {
    result.error = "ODBC: " + odbc.GetErrorText();
    return result;
  }
  std::vector<double> odbcMs;
  for (const auto& rows : data) {
    // The table is emptied before the clock starts, so truncation is not part of the batch time.
    odbc.Execute("TRUNCATE transfer_stage");
    const auto t = bench::Clock::now();
    // Turns the rows into ten columns, since each statement parameter carries one whole column as
    // an array literal. This work lies inside the timed span on purpose, as does building COPY's
    // text below.
    std::vector<std::string> columns[10];
    for (const Row& row : rows)
      for (int c = 0; c < 10; ++c) columns[c].push_back(row[static_cast<size_t>(c)]);
    SqlParams params;
    for (const auto& column : columns) params.push_back(SqlParam::Text(TextArrayLiteral(column)));
    if (!odbc.Execute(kArrayInsert, params)) {
      result.error = "ODBC: " + odbc.GetErrorText();
      return result;
    }
    odbcMs.push_back(bench::SecondsSince(t) * 1000);
  }

  const std::string conninfo = "host=" + cluster.socketDir + " port=" + cluster.port + " dbname=" + database.name();
  PGconn* pq = PQconnectdb(conninfo.c_str());
  // PQconnectdb's object has to be released with PQfinish even when the connection failed. The
  // message is copied into the string first, because PQfinish frees the buffer it lives in.
  if (PQstatus(pq) != CONNECTION_OK) {
    result.error = std::string("libpq: ") + PQerrorMessage(pq);
    PQfinish(pq);
    return result;
  }
  auto exec = [&](const char* sql) {
    PGresult* r = PQexec(pq, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    return ok;
  };
  exec(kTable);
  std::vector<double> copyMs;
  for (const auto& rows : data) {
    exec("TRUNCATE transfer_stage");
    const auto t = bench::Clock::now();
    std::string text;
    int ord = 0;
    for (const Row& row : rows) {
      text += std::to_string(ord++);
      // The \N is COPY's NULL and fills seq, the second column in the COPY list, matching what the
      // array insert leaves there. It is appended directly because AppendCopyField would double
      // its backslash.
      text += "\t\\N";
      for (const std::string& field : row) {
        text += '\t';
        AppendCopyField(text, field);
      }
      text += '\n';
    }
    PGresult* start = PQexec(pq,
                             "COPY transfer_stage (ord, seq, ts, usr, code, path, ppath, rename, proc, client, sec, "
                             "status) FROM STDIN");
    const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
    PQclear(start);
    // The whole batch goes out in one call whose length is an int, so a batch's text must stay
    // below 2 GB. The null argument to PQputCopyEnd ends the copy normally; a message there would
    // make the server fail it.
    if (!copying || PQputCopyData(pq, text.data(), static_cast<int>(text.size())) != 1 ||
        PQputCopyEnd(pq, nullptr) != 1) {
      result.error = std::string("libpq COPY: ") + PQerrorMessage(pq);
      PQfinish(pq);
      return result;
    }
    // The server's verdict on the rows arrives only after the end of the data, so a successful
    // send is not yet a stored batch. Results are then read until null, which marks the command as
    // finished before the next TRUNCATE.
    PGresult* done = PQgetResult(pq);
    const bool ok = PQresultStatus(done) == PGRES_COMMAND_OK;
    PQclear(done);
    while (PGresult* more = PQgetResult(pq)) PQclear(more);
    if (!ok) {
      result.error = std::string("libpq COPY: ") + PQerrorMessage(pq);
      PQfinish(pq);
      return result;
    }
    copyMs.push_back(bench::SecondsSince(t) * 1000);
  }
  PQfinish(pq);
  result.odbcMs = Median(odbcMs);
  result.copyMs = Median(copyMs);
  return result;
}

void BM_BatchTransfer(benchmark::State& state) {
  for (auto _ : state) {
    gResult = Measure(*gFlags);
    // Manual time is in seconds, so medians of 12 ms and 8 ms are reported as 0.020 s. This is the
    // sum of the medians, not the length of the run; the lower bound keeps the time above zero
    // when Measure failed.
    state.SetIterationTime(std::max(gResult.odbcMs + gResult.copyMs, 1e-6) / 1000);
    if (!gResult.error.empty()) state.SkipWithError(gResult.error.c_str());
  }
  state.counters["odbc_arrays_ms"] = gResult.odbcMs;
  state.counters["libpq_copy_ms"] = gResult.copyMs;
}
BENCHMARK(BM_BatchTransfer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv, {{"records", "1000"}, {"batches", "200"}});
  if (flags.HelpAsked()) {
    std::printf("bench_batch_transfer [flags] [Google Benchmark flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  gFlags = &flags;
  benchmark::Initialize(&argc, argv);
  bench::Say("Batch transfer: a batch's rows into a temporary table, ODBC array parameters vs libpq COPY");
  bench::Say(bench::MachineLine());
  bench::Say("settings: " + flags.Describe());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Result& r = gResult;
  if (!r.error.empty()) {
    bench::Say("RESULT batch transfer FAILED: " + r.error);
    return 1;
  }
  char line[512];
  // Rows per second is records * 1000 / ms: 1000 rows in 20 ms give 50000. A ratio above 1 means
  // COPY was faster. The zero checks avoid dividing by a time that was never measured, for example
  // when a benchmark filter skipped the run.
  std::snprintf(line, sizeof line,
                "RESULT batch transfer of %d rows (median): ODBC array parameters %.2f ms (%.0f rows/s), "
                "libpq COPY %.2f ms (%.0f rows/s), ratio %.2f",
                r.records, r.odbcMs, r.odbcMs > 0 ? r.records * 1000 / r.odbcMs : 0.0, r.copyMs,
                r.copyMs > 0 ? r.records * 1000 / r.copyMs : 0.0, r.copyMs > 0 ? r.odbcMs / r.copyMs : 0.0);
  bench::Say(line);
  return 0;
}
