#pragma once
// The filter bar's texts of the frame's filters: list filters as
// "INCLUDE a, b", relative spans as "The last 24 hours", fixed spans as two
// long dates. The readers of these forms are in the console's text helpers.
#include <string>
#include <vector>

#include "reportconsole/data/ReportDateTime.h"
#include "reportconsole/data/TovikFilterMain.h"

inline constexpr const char* kAllUsersText = "All Users";
inline constexpr const char* kAllFileServersText = "All File Server(s)";
inline constexpr const char* kFileServersPlaceholder = "File Server(s)";
inline constexpr const char* kAllEventsText = "All Events";
inline constexpr const char* kAllPathsText = "All Paths";
inline constexpr const char* kAllProcessesText = "All Processes";
inline constexpr const char* kAllFileNamesText = "All File Names";

// Index of the first element equal to text (case-sensitive); -1 when none.
int FindExactString(const std::string& text, const std::vector<std::string>& array);
// "a, b, c".
std::string JoinWithCommas(const std::vector<std::string>& array);
// The values without repeats (case-sensitive), first occurrence kept.
std::vector<std::string> DistinctValues(const std::vector<std::string>& values);
// Mode word ("INCLUDE"/"EXCLUDE") and the distinct values; empty for mode 0
// without values.
std::string FormatFilterText(const ST_FILTER_LIST& list);
// "168" and "720" (case-blind whole text) give the day forms.
std::string FormatRelativeSpanText(const std::string& hours);
// "Monday, Jan 5, 2009 10:30:15 AM".
std::string FormatLongDate(const ReportDateTime& date);
// The time span box's text; empty for an unknown kind.
std::string FormatTimeSpanText(const ST_TIME_SPAN& span);
// The text a time span dialog shows, as the box shows it.
std::string MapTimeSpanDialogText(const std::string& text);
