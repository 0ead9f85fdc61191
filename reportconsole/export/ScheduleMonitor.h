#pragma once
// The daily report monitor's list: the scheduled reports sent today (rows of
// ScheduleLogs whose time falls on today's date) and those still to be sent
// today (the report schedules whose next run is later today), and the list
// saved as an HTML page.
#include <string>
#include <vector>

#include "reportconsole/data/ScheduledJobLists.h"

inline constexpr const char* kReportsSentToday = "Reports sent today";
inline constexpr const char* kReportsToBeSentToday = "Reports to be sent today";

struct MonitorRow {
  std::string group;  // kReportsSentToday or kReportsToBeSentToday
  std::string reportName;
  std::string scheduleName;
  std::string time;
};

// The sent rows first, then the due ones. A missing or unreadable activity
// log leaves out the sent group, an unreadable job store the due group;
// neither is an error.
std::vector<MonitorRow> CollectDailyReportMonitor(const ScheduledJobSource& source = {});

// The page: a plain header (creator and creation time), then one table whose
// group rows are followed by their reports. False with the reason when the
// page could not be written; a failed page is removed.
bool SaveMonitorListAsHtml(const std::string& path, const std::vector<MonitorRow>& rows, std::string& error);

// "Creation Time: " and the report clock as "%d/%m/%Y %H:%M:%S".
std::string MonitorCreationText();
