// The readable "Audit Details" of a permission or owner change, from the
// compact security text the filer agent stores with the event.
#include <cstdlib>
#include <string>

#include "reportconsole/export/ReportExporter.h"
#include "reportconsole/shell/SecurityText.h"

namespace {

unsigned long ReadNumber(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 10); }

}  // namespace

std::string FormatAccessEntryText(const std::string& entry, const std::string& eventWords) {
  const size_t first = entry.find('|');
  std::string account = first == std::string::npos ? std::string() : entry.substr(0, first);
  if (!account.empty() && account.front() == '\\') account.erase(0, 1);

  // Without a "|" there is no change, mask or flags: the pieces stay empty.
  std::string change;
  std::string rest;
  if (first != std::string::npos) {
    const size_t second = entry.find('|', first + 1);
    change = entry.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) rest = entry.substr(second + 1);
  }
  // The mask runs to the next "|" that is not the rest's first character.
  const size_t third = rest.find('|', 1);
  const unsigned long mask = ReadNumber(third == std::string::npos ? rest : rest.substr(0, third));
  const unsigned long flags = ReadNumber(third == std::string::npos ? rest : rest.substr(third + 1));

  std::string out = account + "  ";
  out += SecurityTextTypeName(change) + "  ";
  out += SecurityTextPermissions(mask, eventWords.find("Folder ") != std::string::npos) + "  ";
  out += SecurityTextAppliesTo(flags, eventWords.find("File") != std::string::npos);
  return out;
}

std::string FormatSecurityChangeText(const std::string& securityInfo, const std::string& eventWords) {
  const size_t owner = securityInfo.find("*O*");
  if (owner != std::string::npos && owner >= 1) {
    std::string before;
    std::string after;
    SecurityTextOwners(securityInfo, before, after);
    return "Owner Before Change:" + before + "  Owner After Change:" + after;
  }
  if (securityInfo.empty() || securityInfo == "(null)") return {};

  // Entries end at a comma that is not the first character of what is left;
  // the rest is the last entry unless it is empty after others were taken.
  std::string out;
  std::string rest = securityInfo;
  bool taken = false;
  for (size_t comma = rest.find(','); comma != std::string::npos && comma >= 1; comma = rest.find(',')) {
    out += FormatAccessEntryText(rest.substr(0, comma), eventWords);
    rest.erase(0, comma + 1);
    taken = true;
  }
  if (!rest.empty() || !taken) out += FormatAccessEntryText(rest, eventWords);
  return out;
}
