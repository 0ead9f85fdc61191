#pragma once
// Deleting the schedules of the current report: the schedule names kept
// under the report's section of ScheduleReport.ini, and the deletion of one
// schedule (its job, its key, its own INI file) that says what it could not
// remove instead of reporting every schedule as deleted.
#include <string>
#include <vector>

inline constexpr const char* kMsgSelectScheduleToDelete = "Please select schedule to delete.";

// The section name of a report title: the text before the first "<",
// trimmed of white space.
std::string ScheduleSectionName(const std::string& reportTitle);

// The keys of the report's section in file order (section name compared
// without case); empty when the file or the section is missing.
std::vector<std::string> ListReportSchedules(const std::string& reportTitle);

// Deletes the schedule's job (a running one is ended first), its key in the
// report's section and its INI file. A part already gone counts as removed.
// False with what was left when a part could not be removed.
bool DeleteOneReportSchedule(const std::string& reportTitle, const std::string& scheduleName, std::string& error);
