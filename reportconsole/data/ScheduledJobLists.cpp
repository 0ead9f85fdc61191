/*
 * Both list functions read the job store once, keep the jobs whose program and switch mark them as
 * the console's, and look each one up by name in INI files before appending one element to every
 * output array. A job that fails a test is skipped before the first append, so the arrays grow in
 * step. The zone and the current moment are fixed once per call, so all rows are judged against
 * the same instant. The arrays are appended to, not cleared.
 */
#include "reportconsole/data/ScheduledJobLists.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/scheduler/JobStore.h"
#include "platform/scheduler/ZoneClock.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ScheduleName.h"

namespace sch = platform::scheduler;

namespace {

constexpr const char* kProgramName = "ReportConsole";

// The console's own jobs with the given switch: the program is the
// ReportConsole program and the parameter text starts with the quoted
// switch (the switch at the text's second character).
bool IsConsoleJob(const sch::Job& job, const char* runSwitch) {
  // The file name must match exactly, case and extension included; the folder in front of it does
  // not matter.
  if (std::filesystem::path(job.program).filename().string() != kProgramName) return false;
  // Position 1 means right after the opening quote: a switch found only in a later argument has a
  // higher position and is refused.
  return job.ParametersText().find(runSwitch) == 1;
}

// zone points either to the caller's zone or to the one owned by local, so a Clock must outlive
// every use of its zone.
struct Clock {
  std::unique_ptr<sch::ZoneClock> local;
  const sch::ZoneClock* zone = nullptr;
  std::int64_t now = 0;
  explicit Clock(const ScheduledJobSource& source) {
    zone = source.zone;
    if (zone == nullptr) {
      local = sch::ZoneClock::Local();
      zone = local.get();
    }
    // 0 stands for "not given", so the instant 0 itself cannot be asked for.
    now = source.nowUtc != 0 ? source.nowUtc : static_cast<std::int64_t>(std::time(nullptr));
  }
};

bool ListJobs(const ScheduledJobSource& source, std::vector<sch::Job>& jobs) {
  const sch::JobStore store(source.jobFolder.empty() ? sch::JobStore::DefaultFolder() : source.jobFolder);
  return static_cast<bool>(store.List(jobs));
}

std::string RunText(const std::optional<std::int64_t>& when, const sch::ZoneClock& zone) {
  return when ? FormatJobTime(*when, zone) : std::string(kNeverRun);
}

}  // namespace

std::string FormatJobTime(std::int64_t utcSeconds, const sch::ZoneClock& zone) {
  const sch::CivilTime t = zone.ToCivil(utcSeconds);
  // Hours 0 and 12 both show as 12: 00:05 becomes 12:05 AM, 12:05 stays 12:05 PM and 15:05 becomes
  // 03:05 PM.
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d %s", t.month, t.day, t.year, hour12, t.minute,
                t.second, t.hour < 12 ? "AM" : "PM");
  return text;
}

// Also serves as the day key in GetScheduleTaskStates: two instants share a local day exactly when
// these texts are equal.
std::string FormatJobDate(std::int64_t utcSeconds, const sch::ZoneClock& zone) {
  const sch::CivilTime t = zone.ToCivil(utcSeconds);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", t.month, t.day, t.year);
  return text;
}

bool GetScheduleTaskStates(std::vector<std::string>& reportNames, std::vector<std::string>& scheduleNames,
                           std::vector<std::string>& states, std::vector<std::string>& lastRuns,
                           std::vector<std::string>& nextRuns, const ScheduledJobSource& source) {
  std::vector<sch::Job> jobs;
  if (!ListJobs(source, jobs)) return false;
  const Clock clock(source);
  const std::string listPath = platform::paths::Join(ReportSettingsFolder(), kScheduleListFileName);
  // Without the list file no job can be given a report name, so the result is a success with
  // nothing appended.
  if (!std::filesystem::exists(listPath)) return true;
  CIniFile list(listPath, true);
  std::vector<CIniFile::CIniSection*> sections;
  list.GetSectionList(sections);
  const std::string today = FormatJobDate(clock.now, *clock.zone);

  for (const sch::Job& job : jobs) {
    if (!IsConsoleJob(job, "\\s")) continue;
    std::string report;
    for (const CIniFile::CIniSection* section : sections) {
      // When several sections hold the name, the first in the list's order gives the report.
      if (section->FindKey(job.name) != nullptr) {
        report = section->GetName();
        break;
      }
    }
    if (report.empty()) continue;
    // The empty test must come first, as the others dereference nextRun. With now at 15:00, a run
    // at 23:30 today is kept, while one at 14:00 (overdue) or at 00:10 tomorrow is dropped.
    if (!job.nextRun || *job.nextRun < clock.now || FormatJobDate(*job.nextRun, *clock.zone) != today) continue;
    reportNames.push_back(report);
    scheduleNames.push_back(job.name);
    states.push_back(job.StateText());
    lastRuns.push_back(RunText(job.lastRun, *clock.zone));
    nextRuns.push_back(RunText(job.nextRun, *clock.zone));
  }
  return true;
}

bool ListArchiveJobs(std::vector<std::string>& archiveNames, std::vector<std::string>& sourceServers,
                     std::vector<std::string>& sourceDatabases, std::vector<std::string>& archiveServers,
                     std::vector<std::string>& archiveDatabases, std::vector<std::string>& lastRuns,
                     std::vector<std::string>& nextRuns, const ScheduledJobSource& source) {
  std::vector<sch::Job> jobs;
  if (!ListJobs(source, jobs)) return false;
  const Clock clock(source);
  const std::string listPath = ArchiveListFilePath();

  for (const sch::Job& job : jobs) {
    if (!IsConsoleJob(job, "\\a")) continue;
    if (!std::filesystem::exists(listPath)) continue;
    // section is obtained from list, so list has to stay in scope until the appends below.
    CIniFile list(listPath, true);
    const CIniFile::CIniSection* section = list.FindSection(job.name);
    if (section == nullptr) continue;
    // The section's name becomes a file name: only a valid schedule name.
    const std::string name = section->GetName();
    if (!IsValidScheduleName(name)) continue;
    const std::string jobFile = ScheduleFilePath(name);
    if (!std::filesystem::exists(jobFile)) continue;
    CIniFile own(jobFile, true);
    // A file that did not open is treated like one without the section: the job is left out.
    const CIniFile::CIniSection* archive = own.IsOpen() ? own.FindSection(kArchiveScheduleSection) : nullptr;
    if (archive == nullptr) continue;

    // The job's own name is listed, although the archive's file was located through the section's
    // name.
    archiveNames.push_back(job.name);
    // Both files use the same key names: section describes the source, archive the destination.
    sourceServers.push_back(section->GetKeyValue("REPORT Server Name"));
    sourceDatabases.push_back(section->GetKeyValue("REPORT Database Name"));
    archiveServers.push_back(archive->GetKeyValue("REPORT Server Name"));
    archiveDatabases.push_back(archive->GetKeyValue("REPORT Database Name"));
    lastRuns.push_back(RunText(job.lastRun, *clock.zone));
    nextRuns.push_back(RunText(job.nextRun, *clock.zone));
  }
  return true;
}
