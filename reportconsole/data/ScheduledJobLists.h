#pragma once
// The report console's scheduled jobs as the activity pages and the log
// exports list them: the report schedules due again today and the archive
// jobs with their databases. Jobs come from the platform's job store; a job
// is the console's when its program is the ReportConsole program and its
// first argument is the switch "\s" (reports) or "\a" (archives).
//
// The job store has no ".job" suffix in its job names, so a job's name is
// the schedule's name whole (a name with a "." keeps all of it). Names read
// from INI files become file names only after the schedule-name check.
#include <cstdint>
#include <string>
#include <vector>
#include "common/SettingsFolderFiles.h"

namespace platform::scheduler {
class ZoneClock;
}

inline constexpr const char* kScheduleListFileName = settings_folder::kReportScheduleList;
inline constexpr const char* kNeverRun = "Never";

// Where the job lists look and what "now" is; the defaults are the system
// root's job store, the machine's zone and the clock.
struct ScheduledJobSource {
  std::string jobFolder;                                  // empty: the store's default
  const platform::scheduler::ZoneClock* zone = nullptr;  // null: local
  std::int64_t nowUtc = 0;                                // 0: now
};

// The report schedules whose next run falls later today (not before now),
// in job-name order: report name (the section of ScheduleReport.ini that
// holds the schedule's name as a key, case ignored), schedule name, state
// ("Ready", "Running", "Not Scheduled"), last and next run as
// "%m/%d/%Y %I:%M:%S %p" or "Never". A schedule no section names is passed
// over. False when the job store cannot be read (the arrays untouched).
bool GetScheduleTaskStates(std::vector<std::string>& reportNames, std::vector<std::string>& scheduleNames,
                           std::vector<std::string>& states, std::vector<std::string>& lastRuns,
                           std::vector<std::string>& nextRuns, const ScheduledJobSource& source = {});

// Appends one element to each array per archive job that DataArchive.ini
// names and whose own INI file holds the section "DataArchive": archive
// name, source server and database (DataArchive.ini), archive server and
// database (the job's file), last and next run ("Never" without one).
// False when the job store cannot be read (the arrays untouched).
bool ListArchiveJobs(std::vector<std::string>& archiveNames, std::vector<std::string>& sourceServers,
                     std::vector<std::string>& sourceDatabases, std::vector<std::string>& archiveServers,
                     std::vector<std::string>& archiveDatabases, std::vector<std::string>& lastRuns,
                     std::vector<std::string>& nextRuns, const ScheduledJobSource& source = {});

// "%m/%d/%Y %I:%M:%S %p" of a UTC instant in the zone.
std::string FormatJobTime(std::int64_t utcSeconds, const platform::scheduler::ZoneClock& zone);
// "%m/%d/%Y" of the instant's local day.
std::string FormatJobDate(std::int64_t utcSeconds, const platform::scheduler::ZoneClock& zone);
