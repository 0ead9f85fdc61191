/*
 * Splits the host text of a rule into names and decides whether the text covers a server. The two
 * walk the text differently: the split keeps spaces and odd commas as stored, while the coverage
 * test trims elements and skips empty ones.
 */
#include "settingsstore/RuleHostList.h"

#include <array>

#include "platform/text/Text.h"

using platform::text::EqualsNoCaseAscii;

std::vector<std::string> SplitRuleHostList(std::string_view text) {
  std::vector<std::string> names;
  std::string_view rest = text;
  // The search starts at 1 but the cut is at the first comma, so ",A,B" gives "", "A" and "B",
  // while ",A" stays one name.
  while (rest.find(',', 1) != std::string_view::npos) {
    const size_t comma = rest.find(',');
    names.emplace_back(rest.substr(0, comma));
    rest.remove_prefix(comma + 1);
  }
  names.emplace_back(rest);
  return names;
}

bool IsAllFileServersName(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kAll = {"Any File Server", "Default File Server Group",
                                                           "All File Server", "Default Host Group"};
  for (std::string_view all : kAll)
    if (EqualsNoCaseAscii(name, all)) return true;
  return false;
}

bool RuleHostListCovers(std::string_view hostText, std::string_view serverName, std::string_view serverAddress) {
  size_t start = 0;
  // After the last element start becomes size + 1, which ends the loop.
  while (start <= hostText.size()) {
    size_t comma = hostText.find(',', start);
    if (comma == std::string_view::npos) comma = hostText.size();
    const std::string element = platform::text::TrimWhite(hostText.substr(start, comma - start));
    if (!element.empty()) {
      if (IsAllFileServersName(element)) return true;
      if (!serverName.empty() && EqualsNoCaseAscii(element, serverName)) return true;
      if (!serverAddress.empty() && EqualsNoCaseAscii(element, serverAddress)) return true;
    }
    start = comma + 1;
  }
  return false;
}
