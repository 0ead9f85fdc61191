/*
 * Gathers the monitor's rows from two sources and saves such rows as an HTML page.
 * CollectDailyReportMonitor reads the activity log first and then the job states, appending to one
 * list, so rows of the same group lie together. SaveMonitorListAsHtml relies on that order, as it
 * starts a new heading block whenever the group changes.
 */
#include "reportconsole/export/ScheduleMonitor.h"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/DbSQLite.h"
#include "platform/scheduler/ZoneClock.h"
#include "reportconsole/export/CreateHtmlPage.h"
#include "reportconsole/export/LogExports.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

constexpr const char* kMonitorCreator = "Varnel Software Pvt. Ltd.";

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string WithoutLineFeeds(std::string text) {
  std::erase(text, '\n');
  return text;
}

void ReadSentToday(const std::string& today, std::vector<MonitorRow>& rows) {
  // The monitor only reads: a missing log is not created.
  const std::string path = ActivityLogDatabaseFile();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  CDbSQLite db;
  if (!db.Open(path)) return;
  std::vector<std::vector<std::string>> result;
  if (!db.ExecuteWithRows("Select * From ScheduleLogs", result)) return;
  for (std::vector<std::string>& r : result) {
    // Rows with fewer than three columns are padded with empty strings, so the indexes below stay
    // in range.
    r.resize(3);
    // Compares the text before the first blank, or the whole text if there is none. An empty time
    // therefore never matches a date.
    if (!EqualNoCase(r[2].substr(0, r[2].find(' ')), today)) continue;
    rows.push_back({kReportsSentToday, r[0], r[1], r[2]});
  }
}

}  // namespace

std::vector<MonitorRow> CollectDailyReportMonitor(const ScheduledJobSource& source) {
  std::vector<MonitorRow> rows;
  // Declared outside the branch so that the clock `zone` points to lives until the function
  // returns.
  std::unique_ptr<platform::scheduler::ZoneClock> local;
  const platform::scheduler::ZoneClock* zone = source.zone;
  if (zone == nullptr) {
    local = platform::scheduler::ZoneClock::Local();
    zone = local.get();
  }
  // A nowUtc of 0 stands for the current time.
  const std::int64_t now = source.nowUtc != 0 ? source.nowUtc : static_cast<std::int64_t>(std::time(nullptr));
  ReadSentToday(FormatJobDate(now, *zone), rows);

  // Parallel lists: index i is the same job in each. The states and last runs are filled by the
  // call but not shown.
  std::vector<std::string> reports, schedules, states, lastRuns, nextRuns;
  if (GetScheduleTaskStates(reports, schedules, states, lastRuns, nextRuns, source)) {
    for (size_t i = 0; i < reports.size(); ++i) {
      rows.push_back({kReportsToBeSentToday, reports[i], schedules[i], nextRuns[i]});
    }
  }
  return rows;
}

std::string MonitorCreationText() {
  using namespace std::chrono;
  const local_seconds now = ReportNow().value;
  const local_days day = floor<days>(now);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{now - day};
  char text[48];
  // The day comes before the month: 5 March 2024, 09:07:03 gives "05/03/2024 09:07:03". That text
  // is 34 characters with its label, so it fits the buffer.
  std::snprintf(text, sizeof text, "Creation Time: %02u/%02u/%04d %02d:%02d:%02d",
                static_cast<unsigned>(ymd.day()), static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// Carries `ok` through each write, so nothing more is written after the first failure and the
// page's error text is still that of the failing step.
bool SaveMonitorListAsHtml(const std::string& path, const std::vector<MonitorRow>& rows, std::string& error) {
  CCreateHtmlPage page;
  page.m_bPlainHeader = true;
  if (!page.OpenFile(path, kMonitorCreator, MonitorCreationText())) {
    const int code = page.m_file.LastErrno();
    error = code != 0 ? FormatSystemError(code) : page.GetLastErrorText();
    return false;
  }
  const std::vector<std::string> blanks(3, " ");
  const std::vector<std::string> headings = {"Report Name", "Schedule Name", "Time"};
  const std::string width = "220";
  bool ok = page.WriteHead() && page.WriteReportHeader() && page.BeginTable(blanks, {width, width, width});
  std::string group;
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    // The test for i == 0 gives the first row its headings even if its group is empty. Groups A,
    // A, B make two heading blocks, but A, B, A would make three.
    if (i == 0 || rows[i].group != group) {
      group = rows[i].group;
      ok = page.WriteStyledRow(blanks, 2, width) && page.WriteStyledRow({group + " ", " ", " "}, 3, width) &&
           page.WriteStyledRow(blanks, 2, width) && page.WriteStyledRow(headings, 4, width);
    }
    ok = ok && page.WriteStyledRow({WithoutLineFeeds(rows[i].reportName), WithoutLineFeeds(rows[i].scheduleName),
                                    WithoutLineFeeds(rows[i].time)},
                                   0, width);
  }
  // The closing fragment after the table keeps the rows inside the body.
  ok = ok && page.EndTable() && page.WriteEnd();
  error = ok ? std::string() : page.GetLastErrorText();
  // Close() is reached only if all writes succeeded, and its own failure also discards the page.
  // The error code is taken before Remove(), and a system error replaces the page's text.
  if (!ok || !page.m_file.Close()) {
    const int code = page.m_file.LastErrno();
    page.m_file.Remove();
    if (code != 0) error = FormatSystemError(code);
    if (error.empty()) error = "Unable to save this file.";
    return false;
  }
  return true;
}
