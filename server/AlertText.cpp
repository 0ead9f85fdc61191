/*
 * Turns an alert job into the text its recipients read. ComposeAlertText writes one labelled line
 * per fact and, for a change of security, adds the output of FormatSecurityChange, which splits a
 * list of entries at the commas and gives each to FormatAceChange. That in turn takes its words
 * for change, rights and scope from the helpers above it. ComposeSmsText is the short form,
 * without process, path, workstation, time and security. Nothing here keeps state between calls,
 * and missing fields become empty text or 0 instead of an error.
 */
#include "server/AlertText.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

constexpr size_t npos = std::string::npos;

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  // A path that ends in a backslash gives an empty name, as slash + 1 is then the length of the
  // path, which substr allows.
  return slash == npos ? path : path.substr(slash + 1);
}

std::string TimeText(std::string time) {
  for (char& c : time) {
    if (c == 'T') c = ' ';
  }
  return time;
}

// As the C library reads a signed decimal number: blanks, sign, digits;
// values outside int32 stop at its limits.
int32_t ParseLong(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops before int64 can overflow on a long row of digits. 2147483648 still passes, so
    // -2147483648 is read exactly; without the sign it is cut to 2147483647 below.
    if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) break;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

std::string ChangeText(const std::string& code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kChanges = {{
      {"11", "Allow(Added)"},
      {"10", "Allow(Removed)"},
      {"01", "Deny(Added)"},
      {"00", "Deny(Removed)"},
      {"REM1", "User Removed - Allow"},
      {"REM0", "User Removed - Deny"},
      {"11NEW", "Added User - Allow"},
      {"01NEW", "Added User - Deny"},
      {"01OW", "Added - Onto"},
      {"00OW", "Removed  - Onto"},
  }};
  for (const auto& [c, text] : kChanges) {
    // Whole codes are compared, so "11" and "11NEW" stay apart whatever the order of the table. An
    // unknown code gives empty text and the entry is still written.
    if (code == c) return std::string(text);
  }
  return {};
}

std::string RightsText(uint32_t mask, bool folder) {
  // Needs each bit of the mask; further bits do not matter. Without this early return full rights
  // would be spelled out word by word.
  if ((mask & 0x1F01FF) == 0x1F01FF) return "Full Control";
  struct Bit {
    uint32_t bit;
    const char* word;
  };
  static constexpr Bit kFile[] = {{0x1, "Read Data,"},
                                  {0x2, "Write Data,"},
                                  {0x4, "Append Data,"},
                                  {0x8, "Read Extended Attributes,"},
                                  {0x10, "Write Extended Attributes,"},
                                  {0x20, "File Execute,"},
                                  {0x80, "Read Attribute,"},
                                  {0x100, "Write Attributes,"}};
  static constexpr Bit kFolder[] = {{0x1, "List Directory,"},
                                    {0x2, "Add File,"},
                                    {0x4, "Add Subdirectory,"},
                                    {0x20, "File Traverse,"},
                                    {0x40, "Delete Child,"},
                                    {0x8, "Read Extended Attributes,"},
                                    {0x10, "Write Extended Attributes,"},
                                    {0x80, "Read Attribute,"},
                                    {0x100, "Write Attributes,"}};
  static constexpr Bit kBoth[] = {{0x20000, "Read Control,"},      {0x40000, "Change Permissions,"},
                                  {0x80000, "Take Ownership,"},    {0x10000, "Modify,"},
                                  {0x100000, "Synchronize,"},      {0x1000000, "Access System Security"}};
  // Words follow the order of the tables, not of the bits. For a file, 0x120089 gives "Read
  // Data,Read Extended Attributes,Read Attribute,Generic Read,Read Control,Synchronize": a
  // combined right is added to the single ones and does not replace them.
  std::string text;
  if (folder) {
    for (const Bit& b : kFolder) {
      if (mask & b.bit) text += b.word;
    }
  } else {
    for (const Bit& b : kFile) {
      if (mask & b.bit) text += b.word;
    }
    if ((mask & 0x120089) == 0x120089) text += "Generic Read,";
    if ((mask & 0x120116) == 0x120116) text += "Generic Write,";
    if ((mask & 0x1200A0) == 0x1200A0) text += "Generic Write Execute,";
  }
  for (const Bit& b : kBoth) {
    if (mask & b.bit) text += b.word;
  }
  if (!text.empty() && text.back() == ',') text.pop_back();
  return text;
}

// Bit 2 brings in subfolders, bit 1 files, and bit 8 leaves out the folder itself: 3 gives "This
// folder, subfolders and files", 11 gives "Subfolders and files only". With neither 2 nor 1 set,
// bit 8 has no effect, and only then does the folder argument choose the words.
std::string ScopeText(int32_t flags, bool folder) {
  const bool i = flags & 8;
  const bool c = flags & 2;
  const bool o = flags & 1;
  if (c && o) return i ? "Subfolders and files only" : "This folder, subfolders and files";
  if (c) return i ? "Subfolders only" : "This folder and subfolders";
  if (o) return i ? "Files only" : "This folder and files";
  return folder ? "This folder only" : "This Object only";
}

}  // namespace

// Reads one entry of the form trustee|change|mask|flags, the numbers in decimal. With "Folder ",
// the entry "\staff|11|1|3" gives "staff  Allow(Added)  List Directory  This folder, subfolders
// and files". Fields missing at the end count as empty, and an empty mask or flags as 0.
std::string FormatAceChange(const std::string& item, const std::string& objectKind) {
  // The trailing blank is part of the value, as ComposeAlertText passes it; any other text is
  // treated as a file.
  const bool folder = objectKind == "Folder ";
  const size_t bar1 = item.find('|');
  std::string trustee = item.substr(0, bar1);
  if (!trustee.empty() && trustee[0] == '\\') trustee.erase(0, 1);
  std::string change, maskText, flagsText;
  if (bar1 != npos) {
    const size_t bar2 = item.find('|', bar1 + 1);
    change = item.substr(bar1 + 1, bar2 == npos ? npos : bar2 - bar1 - 1);
    if (bar2 != npos) {
      const std::string rest = item.substr(bar2 + 1);
      const size_t bar3 = rest.find('|');
      maskText = (bar3 == npos || bar3 == 0) ? rest : rest.substr(0, bar3);
      if (bar3 != npos) flagsText = rest.substr(bar3 + 1);
    }
  }
  const int32_t mask = ParseLong(maskText);
  const int32_t flags = ParseLong(flagsText);
  return trustee + "  " + ChangeText(change) + "  " + RightsText(uint32_t(mask), folder) + "  " +
         ScopeText(flags, folder) + "\n";
}

std::string FormatSecurityChange(const std::string& info, const std::string& objectKind) {
  const size_t owner = info.find("*O*");
  // The owner form is tested first, as it is not a list of entries. In "A|*O*|B" the old owner is
  // the text before the first bar and the new one the text after the second, so A and B.
  if (owner != npos && owner > 0) {
    const size_t bar1 = info.find('|');
    const std::string oldOwner = info.substr(0, bar1);
    std::string newOwner;
    if (bar1 != npos) {
      const std::string rest = info.substr(bar1 + 1);
      const size_t bar2 = rest.find('|');
      if (bar2 != npos) newOwner = rest.substr(bar2 + 1);
    }
    return "Owner Before Change:" + oldOwner + "  Owner After Change:" + newOwner;
  }
  if (info.empty() || info == "(null)") return {};
  std::string result;
  std::string rest = info;
  // Each pass cuts off one entry with its comma. The last entry has no comma after it and is
  // handled below; a closing comma leaves nothing over, hence the test for empty there.
  while (rest.find(',', 1) != npos) {
    const size_t comma = rest.find(',');
    result += FormatAceChange(rest.substr(0, comma), objectKind);
    rest.erase(0, comma + 1);
  }
  if (!rest.empty()) result += FormatAceChange(rest, objectKind);
  return result;
}

std::string ComposeAlertText(const ST_ALERT_JOB& job, const std::string& ruleName) {
  std::string text;
  text += "Rule Name: " + ruleName + "\n";
  text += "Who changed: " + job.user + "\n";
  text += "File Server: " + job.fileServer + "\n";
  text += "File/Folder: " + FileNameOf(job.path) + "\n";
  text += "What changed: " + job.eventText + "\n";
  text += "Process Name: " + job.process + "\n";
  text += "Path: " + job.path + "\n";
  text += "Where(Workstation): " + job.clientHost + "\n";
  text += "When changed: " + TimeText(job.time) + "\n";
  const size_t security = job.eventText.find("Security");
  // After a match eventText is the description with its verdict, so the kind of change is
  // recognised by its words. Changes marked "(Auditing)" get no security line.
  if (security != npos && security > 0 && job.eventText.find("(Auditing)") == npos) {
    text += "Security changed: " + FormatSecurityChange(job.securityInfo, job.folderFlag ? "Folder " : "File ");
  }
  return text;
}

// No length limit is applied here; the caller hands the whole text to the modem class.
std::string ComposeSmsText(const ST_ALERT_JOB& job, const std::string& ruleName) {
  std::string text;
  text += "Rule Name: " + ruleName + "\n";
  text += "Who changed: " + job.user + "\n";
  text += "File Server: " + job.fileServer + "\n";
  text += "File/Folder: " + FileNameOf(job.path) + "\n";
  text += "What changed:  " + job.eventText + "\n";
  return text;
}
