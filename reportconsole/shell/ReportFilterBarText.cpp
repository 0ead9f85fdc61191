/*
 * Turns the frame's filter values into the short texts the filter bar shows. A list filter is
 * stripped of repeats, joined with commas, put behind its mode word and trimmed; a time span is
 * worded by its kind, relative or fixed. The functions hold no state and build on one another, so
 * a change to the joining or the duplicate test shows in the list texts too.
 */
#include "reportconsole/shell/ReportFilterBarText.h"


#include <cctype>

#include "reportconsole/shell/ReportTexts.h"

namespace {

// The length test comes first, so b[i] stays in range. The unsigned char casts are needed because
// std::tolower is undefined for negative char values.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

int FindExactString(const std::string& text, const std::vector<std::string>& array) {
  for (size_t i = 0; i < array.size(); ++i) {
    if (array[i] == text) return static_cast<int>(i);
  }
  return -1;
}

std::string JoinWithCommas(const std::vector<std::string>& array) {
  std::string out;
  for (const auto& value : array) {
    // The separator waits until out holds text, so leading empty values leave no comma.
    if (!out.empty()) out += ", ";
    out += value;
  }
  return out;
}

std::vector<std::string> DistinctValues(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const auto& value : values) {
    if (FindExactString(value, out) < 0) out.push_back(value);
  }
  return out;
}

// With mode 0 and the values a, a, b the text starts as " a, b"; Trim takes off the blank left by
// the missing mode word.
std::string FormatFilterText(const ST_FILTER_LIST& list) {
  std::string mode = list.mode == 1 ? "INCLUDE" : list.mode == 2 ? "EXCLUDE" : "";
  return Trim(mode + " " + JoinWithCommas(DistinctValues(list.values)));
}

std::string FormatRelativeSpanText(const std::string& hours) {
  if (EqualsNoCase(hours, "168")) return "The last 7 days";
  if (EqualsNoCase(hours, "720")) return "The last 30 days";
  return "The last " + hours + " hours";
}

std::string FormatLongDate(const ReportDateTime& date) { return FormatReportDate(date); }

std::string FormatTimeSpanText(const ST_TIME_SPAN& span) {
  if (span.kind == 0) return FormatRelativeSpanText(span.hours);
  if (span.kind == 1) return FormatLongDate(span.from) + " to " + FormatLongDate(span.to);
  return {};
}

std::string MapTimeSpanDialogText(const std::string& text) {
  if (EqualsNoCase(text, "The last 24 hours")) return "The last 24 hours";
  if (EqualsNoCase(text, "The last 168 hours")) return "The last 7 Days";
  if (EqualsNoCase(text, "The last 720 hours")) return "The last 30 days";
  return text;
}
