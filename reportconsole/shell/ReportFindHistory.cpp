/*
 * Keeps the find box's past texts in the console's stored values, read back as a list and
 * rewritten as a whole when a new text comes in.
 */
#include "reportconsole/shell/ReportFindHistory.h"

#include <QString>

#include "reportconsole/shell/ReportSettingsStore.h"

namespace {
std::string ValueName(size_t i) { return "Find Value" + std::to_string(i); }
}  // namespace

std::vector<std::string> LoadFindHistory() {
  std::vector<std::string> history;
  for (int i = 0; i < kFindHistorySize; ++i) {
    std::string value = ReadReportRegistryValue(ValueName(i));
    // Gaps close up here: with only values 0 and 2 stored, the list has two entries.
    if (!value.empty()) history.push_back(std::move(value));
  }
  return history;
}

bool AddFindHistory(std::vector<std::string>& history, const std::string& text) {
  if (text.empty()) return false;
  const QString wanted = QString::fromStdString(text);
  for (const std::string& old : history) {
    if (QString::fromStdString(old).compare(wanted, Qt::CaseInsensitive) == 0) return false;
  }
  while (history.size() >= static_cast<size_t>(kFindHistorySize)) history.pop_back();
  history.insert(history.begin(), text);
  // The insert moved the older entries down one index, so the whole list is written, not just the
  // first value.
  for (size_t i = 0; i < history.size(); ++i) WriteReportRegistryValue(ValueName(i), history[i]);
  return true;
}
