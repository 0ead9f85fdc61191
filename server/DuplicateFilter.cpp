/*
 * Decides whether an event enters the batch map or repeats one already there. Times are turned
 * into seconds so that they can be subtracted across day and month ends, and the new event is then
 * compared with the entries under its own path. The four ids must be resolved before the call,
 * since they and not the names are compared.
 */
#include "server/DuplicateFilter.h"

#include <cstdlib>

#include "platform/text/Text.h"

namespace {

// Leading decimal digits of [begin, end); 0 when there are none.
int64_t LeadingNumber(const std::string& text, size_t begin, size_t end) {
  int64_t value = 0;
  for (size_t i = begin; i < end && i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    value = value * 10 + (text[i] - '0');
    // Stopping here also keeps a long run of digits from overflowing; the value returned is still
    // too large for the range checks of the caller.
    if (value > 100000) break;  // no field of a date goes this far
  }
  return value;
}

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, which puts the leap day last. For 2024-03-01, era is 5, yoe 24,
  // doy 0 and doe 8766, giving 730485 + 8766 - 719468 = 19783 days.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::optional<int64_t> ParseEventTime(const std::string& quoted) {
  std::string text;
  for (char c : quoted) {
    if (c != '\'') text += c;
  }
  // Cut at "-", "-", "T", ":", ":"; the rest is the second.
  const char separators[5] = {'-', '-', 'T', ':', ':'};
  int64_t parts[6] = {0, 0, 0, 0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 5; ++i) {
    const size_t cut = text.find(separators[i], pos);
    if (cut == std::string::npos) return std::nullopt;
    parts[i] = LeadingNumber(text, pos, cut);
    pos = cut + 1;
  }
  // Text after the digits is ignored, so "30.5" counts as 30. A field without digits reads as 0,
  // which the checks below refuse for year, month and day but accept for the time of day.
  parts[5] = LeadingNumber(text, pos, text.size());
  const int64_t year = parts[0], month = parts[1], day = parts[2];
  const int64_t hour = parts[3], minute = parts[4], second = parts[5];
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
  const int64_t monthDays = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  if (day > monthDays || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

bool AddEventIfNotDuplicate(BatchMap& map, EventNode node, int32_t holdSeconds) {
  std::u16string key = platform::text::Utf8ToUtf16(node.path);
  const std::optional<int64_t> newTime = ParseEventTime(node.time);
  if (newTime) {
    const bool codeHasCR = node.eventCode.find("CR") != std::string::npos;
    auto [it, end] = map.equal_range(key);
    for (; it != end; ++it) {
      const EventNode& entry = it->second;
      const std::optional<int64_t> oldTime = ParseEventTime(entry.time);
      if (!oldTime) continue;
      // Measured against kept entries only: with a hold of 5, events at seconds 0, 4 and 8 keep 0,
      // drop 4 and keep 8. A hold of 0 still matches the same second.
      if (std::llabs(*newTime - *oldTime) > holdSeconds) continue;
      if (entry.processId != node.processId || entry.userId != node.userId ||
          entry.clientHostId != node.clientHostId || entry.hostId != node.hostId) {
        continue;
      }
      if (entry.eventCode != node.eventCode) continue;
      // For these codes the status alone decides, and the rename path is not compared.
      if (codeHasCR) {
        if (node.status == "0") return false;
        continue;
      }
      if (entry.renamePath == node.renamePath) return false;
    }
  }
  map.emplace(std::move(key), std::move(node));
  return true;
}
