/*
 * Builds the fixed-width time and date texts of monitoring lists, and checks texts against those
 * forms by shape first, then by range.
 */
#include "settingsstore/SettingsRecords.h"

#include <cstdio>

namespace {

// Exactly `width` decimal digits at text[pos..].
bool Digits(const std::string& text, size_t pos, size_t width, int& value) {
  value = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    // The length test comes first, so a short text gives false rather than a read past its end.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::string FormatMonitoringTime(int hour, int minute, int second) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  return text;
}

std::string FormatMonitoringDate(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

bool IsMonitoringTimeText(const std::string& text) {
  int h = 0, m = 0, s = 0;
  // The exact length is tested before the separators are indexed: "9:05:00" fails there,
  // "24:00:00" only at the hour range.
  return text.size() == 8 && text[2] == ':' && text[5] == ':' && Digits(text, 0, 2, h) && Digits(text, 3, 2, m) &&
         Digits(text, 6, 2, s) && h < 24 && m < 60 && s < 60;
}

bool IsMonitoringDateText(const std::string& text) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int y = 0, m = 0, d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text, 0, 4, y) || !Digits(text, 5, 2, m) ||
      !Digits(text, 8, 2, d))
    return false;
  if (y < 100 || m < 1 || m > 12 || d < 1) return false;
  // The month was checked above, so the index stays within the table. 2024-02-29 gets last = 29
  // and passes; 1900-02-29 gets 28 and fails.
  const int last = kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
  return d <= last;
}
