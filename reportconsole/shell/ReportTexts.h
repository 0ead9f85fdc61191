#pragma once
// The report console's filter and time texts: reading the filter bar's
// texts back into filter records (custom reports, schedules, presets), the
// long date of time-span texts, the time spans of report schedules, and the
// dates shown in the order and with the separator of the view settings.
// Every "now" comes from the report clock, which tests set.
#include <functional>
#include <string>
#include <string_view>

#include "reportconsole/data/ReportDateTime.h"
#include "reportconsole/data/TovikFilterMain.h"

// The clock every time text reads; the machine's wall clock unless set.
using ReportClock = std::function<ReportDateTime()>;
ReportDateTime ReportNow();
// An empty clock returns to the machine's.
void SetReportClock(ReportClock clock);

inline constexpr const char* kLast24HoursText = "The last 24 hours";

// The n-th (from 1) piece of text ending with the first character of
// separator (kept at its end); "NULL" for n below 1 or beyond the last
// separator: the text after the last separator is never returned.
std::string GetDelimitedField(std::string_view separator, std::string_view text, int n);
// Finds of needle in text, each search one character after the last find.
int CountOccurrences(std::string_view needle, std::string_view text);

// A filter text ("", "a, b", "INCLUDE a, b", "EXCLUDE x", "All Users") into
// out: mode set, values appended, groups untouched.
void ParseFilterText(std::string_view text, ST_FILTER_LIST& out);

// A time-span text into span ("The last 12 hours", "The last 7 days", or
// "<long date> to <long date>"). A text that gives no usable span (no
// number of hours, a date that does not read, an empty text) becomes the
// last 24 hours up to now, so the filter bar shows kLast24HoursText. A
// range from 12:00:01 AM to 11:59:59 PM (the day spans of schedules) starts
// at 00:00:00, so the query covers whole days.
void ParseTimeSpanText(std::string_view text, ST_TIME_SPAN& span);
// One long date ("Monday, Jan 5, 2009 10:30:15 AM"); invalid status when the
// month or a part does not read.
ReportDateTime ParseReportDate(std::string_view text);

// "Monday, Jan 5, 2009 " and timeText, or the moment's time of day as
// "10:30:15 AM" when timeText is empty.
std::string FormatReportDate(const ReportDateTime& moment, std::string_view timeText = {});
// The time-span text of a report schedule (frequency "Frequently", "Daily",
// "Weekly", "Monthly" or "One Time" and its period), from the report clock;
// empty for anything unknown.
std::string BuildScheduleTimeSpan(std::string_view frequency, std::string_view period);

// Shown dates. dateOrder: 0 d m y, 1 (and unknown) m d y, 2 y m d, 3 y d m,
// 4 d y m, 5 m y d; dateSeparator: 1 "-", 2 ".", other "/".
// "%d%s%d%s%d  %d:%d:%d" (the month of order 1 padded to two digits).
std::string FormatDisplayDate(const ReportDateTime& moment, int dateOrder, int dateSeparator);
// A database time text ("01/05/2009 10:30:15:000AM") as shown: the date
// parts reordered, ":000" dropped from the time; the date alone with dateOnly.
std::string FormatDisplayTimestamp(std::string_view text, bool dateOnly, int dateOrder, int dateSeparator);
