/*
 * Turns a stored event code into the words shown in a report, and cuts the file name from a path.
 * The decoder peels the code from the outside in: first the denied mark, then the folder mark,
 * then a third letter for a shared object, until two letters remain to be looked up. The order
 * matters, since the length test for the third letter holds only once the marks are gone.
 */
#include "reportconsole/data/EventInfoText.h"

#include <cctype>

namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
  // The index outlives the loop so that the end check can tell a full match from a mere prefix:
  // "CR" against "CRZ" stops at 2 and fails.
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

void DecodeEventInfo(std::string code, std::string& status, std::string& eventText) {
  status = "Allowed";
  if (!code.empty() && code[0] == '!') {
    status = "Denied";
    code.erase(0, 1);
  }
  eventText = "File ";
  if (!code.empty() && code[0] == 'F') {
    eventText = "Folder ";
    code.erase(0, 1);
  }
  // Example: "!FCRZ" loses "!" and "F", leaving "CRZ". Three letters mean shared, so it is cut to
  // "CR" and gives "Denied" with "Folder Create (Shared)".
  const bool shared = code.size() == 3;
  if (shared) code.resize(2);

  static const struct {
    const char* code;
    const char* text;
  } kOperations[] = {{"CR", "Create"},
                     {"DE", "Delete"},
                     {"MV", "Move"},
                     {"RE", "Rename"},
                     {"RD", "Read"},
                     {"MD", "Modify"},
                     {"MS", "Security Change"},
                     {"DS", "Security Change (Permissions)"},
                     {"GS", "Group_Security"},
                     {"OS", "Security Change (Owner)"},
                     {"SS", "Security Change (Auditing)"}};
  bool matched = false;
  // Handled outside the table because its words depend on the object: files get "Open/Modify",
  // folders "Open".
  if (EqualsNoCase(code, "OP")) {
    eventText += eventText.find("File ") != std::string::npos ? "Open/Modify" : "Open";
    matched = true;
  }
  for (const auto& op : kOperations) {
    if (!matched && EqualsNoCase(code, op.code)) {
      eventText += op.text;
      matched = true;
    }
  }
  // These are case-sensitive searches, tried in this order. The two share codes replace the whole
  // text, object word included, while the others append. An unknown code leaves just "File " or
  // "Folder ".
  if (!matched) {
    if (code.find("SC") != std::string::npos) {
      eventText = "Folder Share Created";
    } else if (code.find("SD") != std::string::npos) {
      eventText = "Folder Share Removed";
    } else if (code.find("CP") != std::string::npos) {
      eventText += "Copy";
    } else if (code.find("RB") != std::string::npos) {
      eventText += "Read (Basic Information)";
    } else if (code.find("RU") != std::string::npos) {
      eventText += "Content View";
    }
  }
  if (shared) eventText += " (Shared)";
}

std::string GetTextAfterLastBackslash(const std::string& path) {
  const size_t at = path.rfind('\\');
  // A path that ends in a backslash also gives an empty text, from substr at the end of the
  // string.
  if (at == std::string::npos || at == 0) return std::string();
  return path.substr(at + 1);
}
