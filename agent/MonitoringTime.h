#pragma once
// Dates and times of the monitoring-time lists and of events. The settings
// store writes times of day as "HH:MM:SS" and dates as "YYYY-MM-DD"; lists
// written by older consoles in the US locale forms ("h:mm:ss AM/PM",
// "H:mm[:ss]", "M/D/YYYY") are read too. Event times are OLE automation
// dates: days since 1899-12-30 (local time), the fraction the time of day.
#include <optional>
#include <string_view>

struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  bool operator==(const CivilDate&) const = default;
};

// An OLE date split into its parts.
struct OleDateParts {
  CivilDate date;
  int secondsOfDay = 0;  // 0..86399
  int dayOfWeek = 0;     // 0 Sunday .. 6 Saturday
};

// Seconds since midnight, or nullopt for text in none of the accepted forms
// or out of range. Surrounding white space is ignored; AM/PM in any case.
std::optional<int> ParseTimeOfDay(std::string_view text);

// A valid calendar date (years 100 to 9999), or nullopt.
std::optional<CivilDate> ParseMonitoringDate(std::string_view text);

// Splits an OLE date, rounded to the second; nullopt outside years 100..9999.
std::optional<OleDateParts> SplitOleDate(double oleDate);

// The OLE date of a local date and time; nullopt for an invalid date or time.
std::optional<double> MakeOleDate(const CivilDate& date, int hour, int minute, int second);

// The machine's current local time of day, in seconds since midnight.
int CurrentLocalSecondsOfDay();
