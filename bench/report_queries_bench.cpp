// Report queries on a large audit database: 10 M events of 10 file
// servers, 2,000 users and 200,000 paths over 90 days, loaded through the id
// procedures (names) and COPY (events). Then, through the report console's
// own access object and its session views: the first page of the flat report
// and of filtered reports, Next at growing depth, Last, the page count on the
// second connection, a by-user grouped report (list, one count per group,
// page map, first page), and a 1 M-row export into a sink that keeps no row,
// with the process's peak memory beside that of a 100 k-row export.
//
//   VARNEL_PG_ENV=<build>/pg-local/env build/bench/bench_report_queries
//   ... --database=<name> --keep=1   reuse (and keep) a loaded database
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/ConnectionString.h"
#include "auditdb/RecordsetEx.h"
#include "auditdb/SchemaScript.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "auditdb/tests/PgTestCluster.h"
#include "bench/BenchSupport.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportViews.h"

namespace {

// Points at the Flags object local to main. It is set before the benchmarks run and stays valid
// until main returns.
bench::Flags* gFlags = nullptr;

// Shared by all the steps. An empty error means that everything so far worked; RunAll tests it
// before measuring, and main turns it into the exit status.
struct Lines {
  std::vector<std::string> results;
  std::string error;
};
Lines gOut;

// Builds the start of a shell command for popen. quote wraps a value in single quotes and writes a
// quote inside it as '\'', so a'b becomes 'a'\''b'. -X keeps a user's own psql startup file from
// changing the session.
std::string Psql(const std::string& database) {
  const pgtest::Cluster& c = pgtest::GetCluster();
  auto quote = [](const std::string& t) {
    std::string out = "'";
    for (char ch : t) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
  };
  return "/usr/lib/postgresql/15/bin/psql -X -q -v ON_ERROR_STOP=1 -h " + quote(c.socketDir) + " -p " +
         quote(c.port) + " -d " + quote(database);
}

// First column of the first row as text. A statement that can't be opened gives an empty string,
// which the numeric callers read as 0.
std::string Scalar(OdbcConnection& db, const std::string& sql) {
  CRecordsetEx rs(&db);
  if (!rs.Open(CRecordsetEx::forwardOnly, sql)) return "";
  std::string v;
  rs.GetFieldValue(0, v);
  return v;
}

// The resident set's peak since the last reset, and the reset.
long PeakKiB() {
  // The kernel writes this line as "VmHWM:", blanks, a number and "kB". rfind at position 0 is a
  // prefix test, + 6 skips the label, and atol skips the blanks and stops at the unit.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}
// The resident set at this moment, read the same way as the peak. exportRun takes it as the
// baseline for the growth it prints.
long RssKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}
// Writing 5 to clear_refs sets the kernel's peak back to the current resident size, so a later
// PeakKiB covers only what ran after this call.
void ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

struct Counts {
  long long events, filers, users, paths, days;
};

// Repeats act as weights, since Load picks an entry at random: RD fills 4 of the 22 entries, about
// 18 % of the events, and DE one, about 4.5 %. Load gives codes starting with "!" an EVENT_STS of
// 0 and the others 1.
const char* const kCodes[] = {"RD", "RD", "RD", "RD", "OP", "OP", "MD", "MD", "CR", "DE", "RE", "MV",
                              "!RD", "!OP", "FCR", "FDE", "RDZ", "MDZ", "MS", "OS", "SC", "CP"};

// Fills a new database in timed steps: names, events, report indexes, then statistics. The names
// must be stored first because the event rows carry their ids. It returns false at the first
// failure with the reason in error.
bool Load(OdbcConnection& db, const std::string& database, const Counts& n, std::string& error) {
  // Keeps the first 80 characters of the statement in the message, enough to tell which one failed
  // without printing the whole names block.
  auto run = [&](const std::string& sql) {
    if (db.Execute(sql)) return true;
    error = sql.substr(0, 80) + ": " + db.GetErrorText();
    return false;
  };
  auto t = bench::Clock::now();
  // Names through the id procedures, as the server adds them.
  const std::string names =
      "DO $$ DECLARE id integer; parent integer; BEGIN "
      "FOR i IN 1.." + std::to_string(n.filers) + " LOOP id := NULL; "
      "CALL GetHostIDByName('FILER' || i, '10.0.0.' || i, '', id); END LOOP; "
      "FOR i IN 1.." + std::to_string(n.users) + " LOOP id := NULL; "
      "CALL GetUserIDByName('CORP\\user' || i, id); END LOOP; "
      "FOR i IN 1..20 LOOP id := NULL; CALL GetProcessIDByName('proc' || i || '.exe', id); END LOOP; "
      "FOR i IN 1..200 LOOP id := NULL; "
      "CALL GetClientHostIDByName('PC' || i, '10.1.0.' || i, '', id); END LOOP; "
      "FOR d IN 1..2000 LOOP parent := NULL; "
      "CALL GetPathIDByName('C:\\Share\\D' || d, 0, parent); "
      "FOR f IN 1.." + std::to_string(n.paths / 2000 - 1) + " LOOP id := NULL; "
      "CALL GetPathIDByName('C:\\Share\\D' || d || '\\file' || f || '.txt', parent, id); END LOOP; "
      "END LOOP; END $$";
  // The block makes 2,000 folders, each with paths / 2000 - 1 files. With 200,000 paths that is 99
  // files and the folder itself, 100 paths for each folder. The folder's id stays in parent while
  // its files are added.
  if (!run(names)) return false;
  const double nameSeconds = bench::SecondsSince(t);

  // Ids as stored (contiguous in creation order).
  auto minId = [&](const char* table, const char* column) {
    return std::atoll(Scalar(db, std::string("SELECT min(") + column + ") FROM " + table).c_str());
  };
  // An event's id is the lowest id plus a random offset below the count, so a gap in the ids would
  // produce events that refer to no row.
  const long long host0 = minId("tblVarnelReportHost", "HOST_ID");
  const long long user0 = minId("tblVarnelReportUser", "USER_ID");
  const long long proc0 = minId("tblVarnelReportProcess", "PROCESS_ID");
  const long long client0 = minId("tblVarnelReportClientHost", "CLIENTHOST_ID");
  // Folders and their files: path id -> parent id.
  std::vector<std::pair<int, int>> files;
  {
    CRecordsetEx rs(&db);
    // Leaving out parent 0 drops the top folders, so events fall on files only.
    if (!rs.Open(CRecordsetEx::forwardOnly,
                 "SELECT PATH_ID, PARENT_PATH_ID FROM tblVarnelReportPath WHERE PARENT_PATH_ID <> 0")) {
      error = rs.GetLastErrorText();
      return false;
    }
    std::string a, b;
    while (!rs.IsEOF()) {
      rs.GetFieldValue(0, a);
      rs.GetFieldValue(1, b);
      files.emplace_back(std::atoi(a.c_str()), std::atoi(b.c_str()));
      if (!rs.MoveNext()) break;
    }
  }
  // Must be ruled out before the event loop, which takes a random number modulo files.size().
  if (files.empty()) {
    error = "no paths";
    return false;
  }

  // Events through COPY, oldest first as they arrive, 90 days up to
  // 2026-01-31 23:59:59.
  t = bench::Clock::now();
  // The column order must match the tab-separated fields printed in the loop below. RENAME_PATH
  // and SECURITY_INFO get nothing between their tabs, which COPY's text format reads as an empty
  // string and not as NULL.
  const std::string copy = Psql(database) + " -c \"COPY tblVarnelReportLogs (LOG_TIME_STAMP, HOST_ID, USER_ID, "
                                            "PATH_ID, PPATH_ID, RENAME_PATH, EVENT_INFO, EVENT_STS, PROCESS_ID, "
                                            "CLIENTHOST_ID, SECURITY_INFO) FROM STDIN\"";
  FILE* pipe = ::popen(copy.c_str(), "w");
  if (pipe == nullptr) {
    error = "psql could not be started";
    return false;
  }
  // The fixed seed makes every run with the same counts draw the same events, so timings of
  // different runs compare like with like.
  std::mt19937_64 random(20260131);
  const long long spanMs = n.days * 86400000LL;
  // Counts back from the last day, both ends included: 90 days up to 31 January 2026 begin on 3
  // November 2025.
  const std::chrono::sys_days firstDay =
      std::chrono::sys_days{std::chrono::year{2026} / 1 / 31} - std::chrono::days(n.days - 1);
  std::vector<char> buffer(1 << 20);
  size_t used = 0;
  for (long long i = 0; i < n.events; ++i) {
    // Spreads the events evenly and adds 0 to 996 ms. With the defaults they are 777.6 ms apart,
    // so event 1,000,000 starts from 777,600,000 ms, which is day 9, midnight on 12 November 2025.
    // The largest product, about 7.8e16, fits in 64 bits.
    const long long ms = (spanMs * i) / n.events + static_cast<long long>(random() % 997);
    const long long sec = ms / 1000;
    const int day = static_cast<int>(sec / 86400);
    // The last day is 2026-01-31.
    const std::chrono::year_month_day date{firstDay + std::chrono::days(day)};
    const int year = static_cast<int>(date.year());
    const int month = static_cast<int>(static_cast<unsigned>(date.month()));
    const int dom = static_cast<int>(static_cast<unsigned>(date.day()));
    const int secOfDay = static_cast<int>(sec % 86400);
    // Path and parent are drawn as one pair, so PATH_ID and PPATH_ID of an event always belong
    // together.
    const auto& file = files[random() % files.size()];
    const char* code = kCodes[random() % std::size(kCodes)];
    char line[256];
    // All fields are numbers or short codes, so a line stays well below 256 bytes and len is the
    // true length to copy.
    const int len = std::snprintf(
        line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d.%03lld\t%lld\t%lld\t%d\t%d\t\t%s\t%d\t%lld\t%lld\t\n", year,
        month, dom, secOfDay / 3600, secOfDay / 60 % 60, secOfDay % 60, ms % 1000,
        host0 + static_cast<long long>(random() % n.filers), user0 + static_cast<long long>(random() % n.users),
        file.first, file.second, code, code[0] == '!' ? 0 : 1, proc0 + static_cast<long long>(random() % 20),
        client0 + static_cast<long long>(random() % 200));
    // Empties the buffer before a line that would not fit, so the memcpy below never runs past its
    // end. Batches of up to 1 MiB save a library call for each line.
    if (used + static_cast<size_t>(len) > buffer.size()) {
      std::fwrite(buffer.data(), 1, used, pipe);
      used = 0;
    }
    std::memcpy(buffer.data() + used, line, static_cast<size_t>(len));
    used += static_cast<size_t>(len);
  }
  std::fwrite(buffer.data(), 1, used, pipe);
  // pclose ends psql's input, which completes the COPY, and waits for its exit status. The seconds
  // are taken after it, so they include the server's work on the last rows.
  if (::pclose(pipe) != 0) {
    error = "COPY failed";
    return false;
  }
  const double copySeconds = bench::SecondsSince(t);

  // Timed apart from the COPY, so that the row rate and the index time are separate figures.
  t = bench::Clock::now();
  const platform::Result indexes = AuditDatabaseSchema::EnsureReportIndexes(db);
  if (!indexes.ok()) {
    error = "indexes: " + indexes.error();
    return false;
  }
  const double indexSeconds = bench::SecondsSince(t);
  if (!run("ANALYZE")) return false;
  char line[256];
  std::snprintf(line, sizeof line,
                "RESULT load: names by the id procedures %.1f s, %lld events by COPY %.1f s (%.0f rows/s), "
                "report indexes %.1f s",
                nameSeconds, n.events, copySeconds, n.events / copySeconds, indexSeconds);
  gOut.results.push_back(line);
  bench::Say(line);
  return true;
}

// The range from 2000 to 2099 is wider than the loaded days, so it leaves out no event. The
// narrower cases start from this filter and change single fields.
ReportViewFilter Everything() {
  ReportViewFilter f;
  f.from = ReportDateTime::FromParts(2000, 1, 1);
  f.to = ReportDateTime::FromParts(2099, 12, 31, 23, 59, 59);
  return f;
}

// The views belong to the session and carry the filter, so the old ones are dropped before each
// change of filter. The base views come before the filter views, which are not tried if the base
// ones fail.
bool Views(DBManupulation& db, const ReportViewFilter& filter) {
  db.DropReportViews();
  return db.CreateBaseViews() == 1 && db.CreateFilterViews(filter) == 1;
}

// Counts rows and bytes and lets the values go, so memory growth during an export comes from the
// fetching and not from the receiver.
struct NullSink : ReportRowSink {
  long long rows = 0;
  size_t bytes = 0;
  void OnRow(std::vector<std::string>& values) override {
    ++rows;
    for (const auto& v : values) bytes += v.size();
  }
};

std::string Ms(double seconds) {
  char b[32];
  std::snprintf(b, sizeof b, "%.0f ms", seconds * 1000);
  return b;
}

// A flat report's first page as the report views generate it: views, then
// the page; median of five.
double gViewsSeconds = 0;  // of the last FirstPage: building the views (median)

// Returns the median seconds of five rounds, or -1 as soon as one fails; callers test for a
// negative value. Each sample includes building the views, whose own median goes to gViewsSeconds.
// rows receives the row count of the last round.
double FirstPage(DBManupulation& db, const ReportViewFilter& filter, long long* rows) {
  std::vector<double> samples, views;
  for (int i = 0; i < 5; ++i) {
    // The paging state is global and is read by the access object, so each round sets it back:
    // paged fetching, first row, no known page count.
    g_bFetchAllRows = 0;
    g_nPageRowOffset = 0;
    g_nPageCount = 0;
    const auto t = bench::Clock::now();
    if (!Views(db, filter)) return -1;
    views.push_back(bench::SecondsSince(t));
    ReportColumns columns;
    if (db.FetchAllEvents(columns) != 1) return -1;
    samples.push_back(bench::SecondsSince(t));
    *rows = static_cast<long long>(columns.RowCount());
    db.ResetPaging();  // the count this page started must not load the next sample
  }
  gViewsSeconds = bench::Percentile(views, 0.5);
  return bench::Percentile(samples, 0.5);
}

void MeasurePages(DBManupulation& db);
void MeasureExports(DBManupulation& db);

// Connects the console's access object, then either prints one plan and stops, or measures pages
// and exports. Exports are skipped when the pages left an error, so the first failure is the one
// reported.
void Measure(const std::string& database) {
  DBManupulation db;
  if (db.Connect(0, pgtest::GetCluster().SocketServer(), database, "", "") != 1) {
    gOut.error = "connect: " + db.GetLastErrorText();
    return;
  }
  if (!gFlags->Text("explain").empty()) {
    // The plan of a statement over the session's report views.
    ReportViewFilter filter = Everything();
    if (gFlags->Text("explain_user") != "") filter.users = {1, {gFlags->Text("explain_user")}};
    if (gFlags->Text("explain_day") == "1") {
      filter.from = ReportDateTime::FromParts(2026, 1, 10);
      filter.to = ReportDateTime::FromParts(2026, 1, 10, 23, 59, 59);
    }
    Views(db, filter);
    CRecordsetEx rs(&db.Connection());
    // ANALYZE really executes the statement given by the flag, so the plan shows true times and
    // row counts. If the open fails, IsOpen is false and the loop below is skipped.
    if (!rs.Open(CRecordsetEx::forwardOnly, "EXPLAIN (ANALYZE, BUFFERS) " + gFlags->Text("explain"))) {
      bench::Say("explain: " + rs.GetLastErrorText());
    }
    std::string planLine;
    while (rs.IsOpen() && !rs.IsEOF()) {
      rs.GetFieldValue(0, planLine);
      bench::Say(planLine);
      if (!rs.MoveNext()) break;
    }
    return;
  }

  if (gFlags->Text("parts") != "export") MeasurePages(db);
  if (gOut.error.empty()) MeasureExports(db);
}

// Works through the global paging state: g_nPageRowOffset selects the page to fetch, and
// g_nPageCount holds the result of the count. The count has to come before Next and Last, because
// both work out their pages from it.
void MeasurePages(DBManupulation& db) {
  auto say = [](const std::string& line) {
    gOut.results.push_back(line);
    bench::Say(line);
  };
  long long rows = 0;
  // First page of the whole report, then the count it starts.
  const double first = FirstPage(db, Everything(), &rows);
  if (first < 0) {
    gOut.error = "first page: " + db.GetLastErrorText();
    return;
  }
  // FirstPage ended with ResetPaging, which gave up the count it had started. One more first page
  // is fetched here to start a count that can be timed.
  g_nPageRowOffset = 0;
  g_nPageCount = 0;
  Views(db, Everything());
  ReportColumns page;
  db.FetchAllEvents(page);
  // Started once page 1 has arrived, so this is the wait that remains after the page is there, not
  // the full length of the count.
  auto t = bench::Clock::now();
  if (db.UpdatePageCount(true) != 1) {
    gOut.error = "count: " + db.GetLastErrorText();
    return;
  }
  const double count = bench::SecondsSince(t);
  say("RESULT all events: first page " + Ms(first) + " (views " + Ms(gViewsSeconds) + ", " +
      std::to_string(rows) + " rows); page count " +
      std::to_string(g_nPageCount) + " pages, ready " + Ms(count) + " after page 1 (second connection)");

  // Next, page after page, each generated as the views do (views anew).
  const long long depthMax = std::min<long long>(gFlags->Integer("depth"), g_nPageCount - 1);
  std::vector<double> nexts;
  // Pages are numbered from 0, so p = 1 is the first Next and the last page is g_nPageCount - 1.
  // With 50 pages and a depth of 200 the loop stops at 49.
  for (long long p = 1; p <= depthMax; ++p) {
    g_nPageRowOffset = static_cast<int32_t>(p * kReportPageRows);
    const auto tn = bench::Clock::now();
    Views(db, Everything());
    ReportColumns next;
    if (db.FetchAllEvents(next) != 1 || next.RowCount() != static_cast<size_t>(kReportPageRows)) {
      gOut.error = "Next at page " + std::to_string(p) + ": " + db.GetLastErrorText();
      return;
    }
    nexts.push_back(bench::SecondsSince(tn));
  }
  std::string nextLine = "RESULT Next at depth (page: time):";
  // nexts[0] belongs to page 1, hence d - 1. Depths that were not reached are left out, so the
  // default of 200 prints 1, 10, 50, 100 and 200.
  for (long long d : {1LL, 10LL, 50LL, 100LL, 200LL, 500LL, 1000LL}) {
    if (d <= static_cast<long long>(nexts.size())) nextLine += " " + std::to_string(d) + ": " + Ms(nexts[d - 1]);
  }
  say(nextLine);

  // Last, then Previous from it.
  g_nPageRowOffset = (g_nPageCount - 1) * kReportPageRows;
  // The offset set just above is the first row of the last page: with 5 pages it is 4 *
  // kReportPageRows.
  t = bench::Clock::now();
  Views(db, Everything());
  ReportColumns last;
  if (db.FetchAllEvents(last) != 1) {
    gOut.error = "Last: " + db.GetLastErrorText();
    return;
  }
  const double lastSeconds = bench::SecondsSince(t);
  // One page back from the last. The views are built anew for it too, so its time compares with
  // those of Next and Last.
  g_nPageRowOffset -= kReportPageRows;
  t = bench::Clock::now();
  Views(db, Everything());
  ReportColumns previous;
  db.FetchAllEvents(previous);
  say("RESULT Last " + Ms(lastSeconds) + " (" + std::to_string(last.RowCount()) + " rows), Previous from it " +
      Ms(bench::SecondsSince(t)));

  // Filtered reports: first page and count.
  struct FilterCase {
    const char* name;
    ReportViewFilter filter;
  };
  std::vector<FilterCase> filters;
  {
    // Every case starts again from Everything(), so no condition leaks from one into the next;
    // only the last case combines two.
    ReportViewFilter f = Everything();
    f.users = {1, {"user17"}};
    filters.push_back({"one user (*user17)", f});
    f = Everything();
    f.fileServers = {1, {"FILER3"}};
    filters.push_back({"one file server", f});
    f = Everything();
    // Two of the 22 entries in kCodes, so about 909,000 of 10 million events.
    f.eventCodes = {1, {"DE", "FDE"}};
    filters.push_back({"deletions", f});
    f = Everything();
    // One of 2,000 folders. With the default counts its 99 files hold about 5,000 events, far
    // fewer than the other single conditions on server, code or day.
    f.directories = {1, {"C:\\Share\\D17\\"}};
    filters.push_back({"one folder", f});
    f = Everything();
    f.from = ReportDateTime::FromParts(2026, 1, 10);
    f.to = ReportDateTime::FromParts(2026, 1, 10, 23, 59, 59);
    filters.push_back({"one day", f});
    f = Everything();
    f.users = {1, {"user17"}};
    f.eventCodes = {1, {"DE"}};
    filters.push_back({"one user's deletions", f});
  }
  for (FilterCase& c : filters) {
    // Measured like the whole report: the median of five first pages, then one further page whose
    // count is timed.
    const double firstFiltered = FirstPage(db, c.filter, &rows);
    if (firstFiltered < 0) {
      gOut.error = std::string(c.name) + ": " + db.GetLastErrorText();
      return;
    }
    g_nPageRowOffset = 0;
    g_nPageCount = 0;
    Views(db, c.filter);
    ReportColumns p1;
    db.FetchAllEvents(p1);
    t = bench::Clock::now();
    db.UpdatePageCount(true);
    say("RESULT filter " + std::string(c.name) + ": first page " + Ms(firstFiltered) + " (views " +
        Ms(gViewsSeconds) + ", " + std::to_string(rows) + " rows), " + std::to_string(g_nPageCount) +
        " pages counted in " + Ms(bench::SecondsSince(t)));
  }

  // Grouped by user: list, one count per group into the page map, first page.
  {
    // One clock runs through this block, so the list time includes building the views, and the
    // page map time includes both the views and the list.
    g_nPageRowOffset = 0;
    g_nPageCount = 0;
    t = bench::Clock::now();
    Views(db, Everything());
    db.ClearRecordMap();
    std::vector<std::string> users;
    db.ListUsers(users);
    const double listSeconds = bench::SecondsSince(t);
    // While this is set, and with no columns to fill, each call adds its user's count to the page
    // map. It must be cleared before the page fetches below, which want rows.
    db.m_bBuildPageMap = 1;
    for (const auto& user : users) db.FetchEventsForUser(nullptr, user);
    db.m_bBuildPageMap = 0;
    const double mapSeconds = bench::SecondsSince(t);
    const CRecInfo* page0 = db.GetPage(0);
    double firstGroupPage = -1, laterGroupPage = -1;
    // Takes the first page and the one in the middle of the map: with 101 pages, 0 and 50. Each is
    // timed with views of its own.
    for (int p : {0, static_cast<int>(db.PageMap().size()) / 2}) {
      const CRecInfo* info = db.GetPage(p);
      if (info == nullptr) break;
      const auto tp = bench::Clock::now();
      Views(db, Everything());
      for (size_t i = 0; i < info->groups.size(); ++i) {
        // A page may begin or end inside a group, so the map stores a start row and a row count
        // for each group on it. The three lists run in parallel, and the slice must be set before
        // the fetch that uses it.
        db.m_nGroupStartRow = static_cast<int>(info->startRows[i]);
        db.m_nGroupRowCount = static_cast<int>(info->rowCounts[i]);
        ReportColumns columns;
        db.FetchEventsForUser(&columns, info->groups[i]);
      }
      (p == 0 ? firstGroupPage : laterGroupPage) = bench::SecondsSince(tp);
    }
    say("RESULT grouped by user: " + std::to_string(users.size()) + " users listed in " + Ms(listSeconds) +
        ", page map of " + std::to_string(db.PageMap().size()) + " pages (one count per user) ready " +
        Ms(mapSeconds) + "; first page " + Ms(firstGroupPage) + " (" +
        std::to_string(page0 ? page0->groups.size() : 0) + " groups), a middle page " + Ms(laterGroupPage));
  }

}

// Runs two exports of very different size through the same steps, so their memory growth can be
// compared side by side.
void MeasureExports(DBManupulation& db) {
  auto say = [](const std::string& line) {
    gOut.results.push_back(line);
    bench::Say(line);
  };
  // Exports into a sink: about 100 k rows (one day) and 1 M rows (one file
  // server); the peak resident memory should not grow with the rows.
  auto exportRun = [&](const ReportViewFilter& filter, const char* name) {
    // Turns paging off for the export. It is switched back right after the fetch, before the error
    // check, so that a failed export doesn't leave it on.
    g_bFetchAllRows = 1;
    Views(db, filter);
    // The order matters: the baseline is read after the views are built, then the peak is reset,
    // so the growth printed belongs to the fetch alone.
    const long before = RssKiB();
    ResetPeak();
    NullSink sink;
    ReportColumns columns(&sink);
    const auto te = bench::Clock::now();
    const int ok = db.FetchAllEvents(columns);
    const double seconds = bench::SecondsSince(te);
    const long peak = PeakKiB();
    g_bFetchAllRows = 0;
    if (ok != 1) {
      gOut.error = std::string("export ") + name + ": " + db.GetLastErrorText();
      return;
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "RESULT export %s into a sink: %lld rows in %.1f s (%.0f rows/s), resident %ld MiB before, "
                  "peak %ld MiB (+%ld MiB)",
                  name, sink.rows, seconds, sink.rows / seconds, before / 1024, peak / 1024, (peak - before) / 1024);
    say(line);
  };
  // With the defaults one day is about 111,000 of 10 million events. The small export runs first,
  // so memory kept by the large one can't raise its baseline.
  ReportViewFilter day = Everything();
  day.from = ReportDateTime::FromParts(2026, 1, 10);
  day.to = ReportDateTime::FromParts(2026, 1, 10, 23, 59, 59);
  exportRun(day, "one day");
  // One server of ten, about 1 million events, nine times the rows of the day before it.
  ReportViewFilter filer = Everything();
  filer.fileServers = {1, {"FILER3"}};
  exportRun(filer, "one file server");
}

// Prepares a database, measures it, then drops or keeps it. Failures are left in gOut.error, and
// the drop at the end is reached after a failed load or measurement too.
void RunAll() {
  if (!pgtest::GetCluster().available) {
    gOut.error = "no PostgreSQL cluster: start scripts/pg-local and set VARNEL_PG_ENV";
    return;
  }
  const Counts n{gFlags->Integer("events"), gFlags->Integer("filers"), gFlags->Integer("users"),
                 gFlags->Integer("paths"), gFlags->Integer("days")};
  std::string database = gFlags->Text("database");
  // Loading is skipped only for a named database that already exists. A name that doesn't exist
  // yet is created and loaded, and with no name a unique one is made up.
  const bool reuse = !database.empty() && pgtest::DatabaseExists(database);
  if (database.empty()) database = pgtest::UniqueDatabaseName("vbrq");
  if (!reuse) {
    std::string error;
    if (!pgtest::AdminExecute("CREATE DATABASE " + sqldialect::QuoteIdentifier(database), &error)) {
      gOut.error = error;
      return;
    }
    CTovikODBCRecordSet schema;
    schema.SetTimeouts(30, 0);
    OdbcConnection load;
    load.SetQueryTimeout(0);
    const std::string cs = BuildConnectionString(pgtest::GetCluster().SocketServer(), database, false, "", "");
    if (!schema.Connect(cs)) {
      gOut.error = schema.GetLastErrorText();
    } else if (const platform::Result r = RunSchemaScriptBatches(schema, SchemaScriptPath(bench::BinFolder() + "/"));
               !r.ok()) {
      gOut.error = r.error();
    } else if (!load.Open(cs)) {
      gOut.error = load.GetErrorText();
    } else {
      // The last link of a chain in which each step runs only if the one before it worked. Load
      // writes its reason straight into gOut.error, so its return value isn't needed here.
      Load(load, database, n, gOut.error);
    }
  }
  if (gOut.error.empty()) Measure(database);
  // Applies to a reused database as well: naming one without a non-zero keep drops it after the
  // run. WITH (FORCE) ends sessions still connected to it, which would otherwise block the drop.
  if (gFlags->Integer("keep") == 0) {
    pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(database) + " WITH (FORCE)");
  } else {
    bench::Say("database kept: " + database);
  }
}

// The whole run is one iteration, so the framework's own time covers loading and measuring
// together; the RESULT lines carry the separate figures.
void BM_ReportQueries(benchmark::State& state) {
  for (auto _ : state) RunAll();
  if (!gOut.error.empty()) state.SkipWithError(gOut.error.c_str());
}
// A fixed single iteration stops the framework from repeating the load to settle its timing.
BENCHMARK(BM_ReportQueries)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Flags flags(&argc, argv,
                     {{"events", "10000000"}, {"filers", "10"}, {"users", "2000"}, {"paths", "200000"},
                      {"days", "90"}, {"depth", "200"}, {"database", ""}, {"keep", "0"},
                      {"explain", ""}, {"explain_user", ""}, {"explain_day", ""},
                      {"parts", "all"}});
  if (flags.HelpAsked()) {
    std::printf("bench_report_queries [flags] [Google Benchmark flags]\n%s", flags.Usage().c_str());
    return 0;
  }
  // Must be set before the benchmarks run, because RunAll and the steps below it read their
  // settings through this pointer.
  gFlags = &flags;
  benchmark::Initialize(&argc, argv);
  bench::Say("Report queries: the report console's pages, counts, groups and exports on PostgreSQL 15");
  bench::Say(bench::MachineLine());
  bench::Say("settings: " + flags.Describe());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The exit status is taken from gOut.error, since an error reported to the framework doesn't by
  // itself change what main returns.
  if (!gOut.error.empty()) {
    bench::Say("RESULT report queries FAILED: " + gOut.error);
    return 1;
  }
  return 0;
}
