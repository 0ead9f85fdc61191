#pragma once
// A wall-clock moment as the report console keeps it: no time zone, since
// the audit database stores the file servers' local times as they came.
// Whole seconds, like the dialogs that pick them. The status tells a picked
// moment from one never set; a zero value is the framework's zero date
// (1899-12-30 00:00:00), which is what a fresh time span holds.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

struct ReportDateTime {
  enum Status { valid = 0, invalid = 1, null = 2 };

  std::chrono::local_seconds value = ZeroDate();
  int status = valid;

  static constexpr std::chrono::local_seconds ZeroDate() {
    return std::chrono::local_days{std::chrono::year{1899} / 12 / 30};
  }
  static ReportDateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                  int second = 0);
  // This machine's wall clock, to the second.
  static ReportDateTime Now();

  bool IsValid() const { return status == valid; }
  std::chrono::local_days Day() const { return std::chrono::floor<std::chrono::days>(value); }

  // "YYYY-MM-DD HH:MM:SS": the form bound to timestamp parameters.
  std::string IsoText() const;

  friend bool operator==(const ReportDateTime&, const ReportDateTime&) = default;
};

// "YYYY-MM-DD HH:MM:SS" of a moment.
std::string FormatIsoDateTime(std::chrono::local_seconds moment);
// "mm/dd/yyyy" (SQL Server's style 101) of a day, and its reading; nullopt
// for a text that is not such a date.
std::string FormatDay101(std::chrono::local_days day);
std::optional<std::chrono::local_days> ParseDay101(std::string_view text);
