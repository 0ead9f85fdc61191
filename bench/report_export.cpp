// Report export: 200,000 rows of "Files and Folder Deleted" (type 24) in each
// of the five formats, and an "All Changes" export grouped by "File Name"
// with 10,000 values, through the report console's exporter on the session's
// report views. Each export runs in a child process of its own, so the peak
// resident memory reported (the child's, from wait4) is that export's.
//
//   VARNEL_PG_ENV=<build>/pg-local/env build/bench/bench_report_export
//   ... --rows=200000 --groups=10000 --formats=txt,csv,html,doc,pdf --grouped=txt
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/tests/PgTestCluster.h"
#include "bench/BenchSupport.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/export/ReportExporter.h"

namespace {

namespace fs = std::filesystem;

// What the parent learns about one export: ok, seconds and error are parsed from the line the
// child sends, peakKiB comes from wait4 and bytes from the file on disk.
struct Result {
  bool ok = false;
  double seconds = 0;
  long peakKiB = 0;
  uintmax_t bytes = 0;
  std::string error;
};

// Cuts at commas and drops empty items, so "txt,,csv," gives txt and csv. An empty flag gives no
// items, and the loop over it in main then runs no export.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// One export in a child: its own connection, views, exporter and (for the
// PDF writer's fonts) QGuiApplication. The child reports through a pipe.
Result RunChild(const std::string& database, int reportType, int formatId, const std::vector<std::string>& grouping,
                const ReportDateTime& from, const ReportDateTime& to, const std::string& path) {
  // The pipe must exist before the fork so that both processes inherit it: the child writes to
  // fds[1], the parent reads from fds[0].
  int fds[2];
  if (pipe(fds) != 0) return {false, 0, 0, 0, "pipe"};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication keeps referring to argc and argv for its whole life, so both are locals that
    // outlive it. The name is a writable array because argv holds char*, and the list ends with a
    // null pointer.
    int argc = 1;
    char name[] = "bench_report_export";
    char* argv[] = {name, nullptr};
    // Built after the fork, so every child has Qt state of its own, and after QT_QPA_PLATFORM is
    // set, because the platform is chosen during construction. "offscreen" needs no display.
    QGuiApplication app(argc, argv);
    std::string line;
    DBManupulation db;
    // A failed connection sends a line of the same shape as an export does (flag, seconds, text),
    // so the parent parses both alike.
    if (db.Connect(0, reporttest::AuditTestDatabase::Server(), database, "", "") != 1) {
      line = "0 0 connect: " + db.GetLastErrorText();
    } else {
      CTovikFilterMain filters;
      ST_TIME_SPAN span;
      span.kind = 1;
      span.hours.clear();
      span.from = from;
      span.to = to;
      filters.SetTimeSpan(span);
      CReportExporter exporter;
      // No notifier: the messages go nowhere, the outcome says it all.
      exporter.sources.database = &db;
      exporter.sources.filters = &filters;
      exporter.sources.header.title = "Benchmark";
      exporter.sources.groupColumns = grouping;
      // The clock starts after Qt, the connection and the filters are set up, so the seconds cover
      // ExportReport alone. The peak memory covers the whole child.
      const auto start = bench::Clock::now();
      const ExportOutcome outcome = exporter.ExportReport(reportType, formatId, path);
      const double seconds = bench::SecondsSince(start);
      line = std::string(outcome.written ? "1 " : "0 ") + std::to_string(seconds) + " " + outcome.error;
    }
    // The parent reads the error with one getline, so a line break inside the text would cut it
    // short there.
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    line += "\n";
    (void)!write(fds[1], line.data(), line.size());
    close(fds[1]);
    // Leaves without running exit handlers or flushing stdio buffers inherited from the parent.
    // With a normal exit, output the parent had buffered before the fork could be printed a second
    // time.
    _exit(0);
  }
  // The parent must give up its own write end before reading. read returns 0 only once every write
  // end is closed, so the loop below would otherwise never finish.
  close(fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  // Reaped only after the pipe is drained, so the child can't be stuck on a full pipe while the
  // parent waits. On Linux ru_maxrss is in KiB.
  wait4(child, &status, 0, &usage);
  Result r;
  // If the child died before writing, the text is empty, and ok and seconds stay 0.
  std::istringstream in(text);
  int ok = 0;
  in >> ok >> r.seconds;
  std::getline(in, r.error);
  // Both the flag and a normal exit are needed: a child that wrote "1" and was then killed still
  // counts as failed, and the signal number replaces its text.
  r.ok = ok == 1 && WIFEXITED(status);
  if (!WIFEXITED(status)) r.error = "child ended by signal " + std::to_string(WTERMSIG(status));
  r.peakKiB = usage.ru_maxrss;
  std::error_code ec;
  r.bytes = fs::file_size(path, ec);
  return r;
}

// Sizes are converted for reading, so 204800 KiB prints as 200.0 MB. snprintf cuts a long error
// text to fit the 512 bytes.
std::string Report(const std::string& what, const Result& r) {
  char line[512];
  std::snprintf(line, sizeof line, "RESULT %-32s %s %8.2f s  peak RSS %7.1f MB  file %9.1f MB%s%s", what.c_str(),
                r.ok ? "ok    " : "FAILED", r.seconds, static_cast<double>(r.peakKiB) / 1024.0,
                static_cast<double>(r.bytes) / (1024.0 * 1024.0), r.error.empty() ? "" : "  ",
                r.error.c_str());
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv,
                     {{"rows", "200000"},
                      {"groups", "10000"},
                      {"formats", "txt,csv,html,doc,pdf"},
                      {"grouped", "txt,csv,html,doc,pdf"},
                      {"folder", "/tmp"},
                      {"explain", "0"}});
  if (flags.HelpAsked()) {
    std::printf("bench_report_export [flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  bench::Say("Report export: the five formats of a large flat report and a grouped export, on PostgreSQL 15");
  bench::Say(bench::MachineLine());
  bench::Say("flags: " + flags.Describe());
  if (!pgtest::GetCluster().available) {
    bench::Say("no PostgreSQL cluster: start one with scripts/pg-local start and set VARNEL_PG_ENV");
    return 1;
  }
  const long rows = flags.Integer("rows");
  const long groups = flags.Integer("groups");

  reporttest::AuditTestDatabase db(reporttest::Schema::Current, "vbex");
  if (!db.ok()) {
    bench::Say("database: " + db.error());
    return 1;
  }
  auto start = bench::Clock::now();
  // The flat report's deletions end on 03/10/2025; the grouped export's
  // rows (one path each) lie on 03/12/2025 alone.
  if (!db.AddEventSeries(static_cast<int>(rows), "2025-03-10 23:00:00", "FS1", "CORP\\deleter",
                         "C:\\Data\\Projects\\Quarterly reports", "DE") ||
      !db.AddEventSeries(static_cast<int>(groups), "2025-03-12 20:00:00", "FS2", "CORP\\grouped",
                         "C:\\Data\\Grouped", "MD")) {
    bench::Say("load: " + db.Admin().GetErrorText());
    return 1;
  }
  const platform::Result indexes = AuditDatabaseSchema::EnsureReportIndexes(db.Admin());
  if (!indexes.ok()) bench::Say("report indexes: " + indexes.error());
  // Refreshes the planner's statistics after the bulk load, so the plans chosen for the exports
  // rest on the rows that are really there.
  db.Execute("ANALYZE");
  bench::Say("loaded " + std::to_string(rows + groups) + " events in " + std::to_string(bench::SecondsSince(start)) +
             " s");

  if (flags.Integer("explain") != 0) {
    // The plan of one leaf group of the grouped export, as the exporter
    // asks for it (the report type's condition is empty for type 0).
    DBManupulation session;
    CTovikFilterMain filters;
    ST_TIME_SPAN span;
    span.kind = 1;
    span.from = ReportDateTime::FromParts(2025, 3, 12);
    span.to = ReportDateTime::FromParts(2025, 3, 12, 23, 59, 59);
    filters.SetTimeSpan(span);
    std::vector<std::string> plan;
    const std::string path = "C:\\Data\\Grouped\\5";
    // Each step runs only if the one before it succeeded. The path is bound twice, once for the
    // hash comparison and once for the exact one, which rules out paths that differ only in case.
    if (session.Connect(0, reporttest::AuditTestDatabase::Server(), db.name(), "", "") != 1 ||
        filters.CreateReportViews(&session) != 1 ||
        session.QueryFirstColumn(plan,
                                 "EXPLAIN (ANALYZE, BUFFERS) SELECT * FROM VarnelView8 WHERE "
                                 "md5(lower(PATH_NAME)) = md5(lower(?)) AND PATH_NAME = ? "
                                 "ORDER BY LOG_TIME_STAMP DESC, num DESC",
                                 {SqlParam::Text(path), SqlParam::Text(path)}) != 1) {
      bench::Say("explain: " + session.GetLastErrorText());
    }
    for (const std::string& line : plan) bench::Say(line);
  }

  // The process id keeps runs started side by side apart, and lets remove_all at the end take away
  // this run's folder only.
  const std::string folder = flags.Text("folder") + "/bench_report_export_" + std::to_string(getpid());
  fs::create_directories(folder);
  // The two ranges don't overlap, so neither export picks up the rows of the other series.
  const ReportDateTime flatFrom = ReportDateTime::FromParts(2025, 3, 1);
  const ReportDateTime flatTo = ReportDateTime::FromParts(2025, 3, 11, 23, 59, 59);
  const ReportDateTime groupedFrom = ReportDateTime::FromParts(2025, 3, 12);
  const ReportDateTime groupedTo = ReportDateTime::FromParts(2025, 3, 12, 23, 59, 59);

  int failures = 0;
  for (const std::string& extension : Split(flags.Text("formats"))) {
    // The format is looked up from a made-up file name such as "x.csv". An extension that yields 0
    // is passed over without counting as a failure.
    const int formatId = ExportFormatFromPath("x." + extension);
    if (formatId == 0) continue;
    const std::string path = folder + "/flat24." + extension;
    const Result r = RunChild(db.name(), 24, formatId, {}, flatFrom, flatTo, path);
    bench::Say(Report("type 24, " + std::to_string(rows) + " rows, " + extension, r));
    failures += r.ok ? 0 : 1;
    // Deleted as soon as it is measured, so the disk holds one export at a time.
    fs::remove(path);
  }
  for (const std::string& extension : Split(flags.Text("grouped"))) {
    const int formatId = ExportFormatFromPath("x." + extension);
    if (formatId == 0) continue;
    const std::string path = folder + "/grouped0." + extension;
    const Result r = RunChild(db.name(), 0, formatId, {"File Name"}, groupedFrom, groupedTo, path);
    bench::Say(Report("type 0 by File Name, " + std::to_string(groups) + " groups, " + extension, r));
    failures += r.ok ? 0 : 1;
    fs::remove(path);
  }
  fs::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
