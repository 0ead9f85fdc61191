/*
 * Reduces a title to its lookup key; without a "<" the whole text is trimmed, and blanks alone
 * give an empty key.
 */
#include "reportconsole/shell/ReportHeader.h"

std::string ReportTitleKey(const std::string& title) {
  std::string text = title.substr(0, title.find('<'));
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}
