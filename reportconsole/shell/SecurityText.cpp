/*
 * Splits an event's security text and translates its numeric codes into words. A text is either an
 * owner change, cut by SecurityTextOwners, or a comma-separated list cut by SecurityTextEntries.
 * Each list entry then goes through SecurityTextDecodeEntry, which separates name, type code,
 * access mask and ACE flags at the "|" signs and passes the codes to the translating functions.
 * The functions keep no state between calls.
 */
#include "reportconsole/shell/SecurityText.h"

#include <cstdlib>
#include <utility>

namespace {

// Text without a leading number gives 0, and characters after the digits are ignored.
unsigned long ReadDecimal(const std::string& text) {
  // The number as far as it reads, like the string-to-number the texts were made for.
  return std::strtoul(text.c_str(), nullptr, 10);
}

}  // namespace

bool SecurityTextIsOwnerChange(const std::string& text) {
  const auto at = text.find("*O*");
  // The first find decides, so a text that begins with "*O*" is not an owner change.
  return at != std::string::npos && at >= 1;
}

void SecurityTextOwners(const std::string& text, std::string& before, std::string& after) {
  const auto first = text.find('|');
  // Without any "|" the whole text is the owner before, and after stays empty.
  before = text.substr(0, first);
  after.clear();
  if (first == std::string::npos) return;
  const auto second = text.find('|', first + 1);
  if (second != std::string::npos) after = text.substr(second + 1);
}

// "a,,b" gives "a", "" and "b"; "a," gives only "a". A comma at position 0 does not cut, so ",a"
// stays one entry, and an empty text gives one empty entry.
std::vector<std::string> SecurityTextEntries(const std::string& text) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (std::size_t comma = text.find(',', 1); comma != std::string::npos; comma = text.find(',', comma + 1)) {
    if (comma < start) continue;
    entries.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  std::string rest = text.substr(start);
  if (!rest.empty() || entries.empty()) entries.push_back(std::move(rest));
  return entries;
}

std::string SecurityTextTypeName(const std::string& code) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"11", "Allow(Added)"},         {"10", "Allow(Removed)"},        {"01", "Deny(Added)"},
      {"00", "Deny(Removed)"},        {"REM1", "User Removed - Allow"}, {"REM0", "User Removed - Deny"},
      {"11NEW", "Added User - Allow"}, {"01NEW", "Added User - Deny"},  {"01OW", "Added - Onto"},
      {"00OW", "Removed  - Onto"},
  };
  // The whole code must match, including case; an unknown code gives an empty name.
  for (const auto& [c, name] : kNames)
    if (code == c) return name;
  return {};
}

std::string SecurityTextPermissions(unsigned long mask, bool folder) {
  // All bits of full access must be set. This is tested first, so the single rights are not listed
  // as well.
  if ((mask & 0x1F01FFUL) == 0x1F01FFUL) return "Full Control";
  std::string out;
  auto add = [&](unsigned long bits, const char* text) {
    // Rights made of several bits appear only when all of them are set, and they come in addition
    // to their single bits. The file mask 0x120089 gives "Read Data,Read Extended Attributes,Read
    // Attribute,Generic Read,Read Control,Synchronize".
    if ((mask & bits) == bits) out += text;
  };
  if (folder) {
    add(0x1, "List Directory,");
    add(0x2, "Add File,");
    add(0x4, "Add Subdirectory,");
    add(0x20, "File Traverse,");
    add(0x40, "Delete Child,");
    add(0x8, "Read Extended Attributes,");
    add(0x10, "Write Extended Attributes,");
    add(0x80, "Read Attribute,");
    add(0x100, "Write Attributes,");
  } else {
    add(0x1, "Read Data,");
    add(0x2, "Write Data,");
    add(0x4, "Append Data,");
    add(0x8, "Read Extended Attributes,");
    add(0x10, "Write Extended Attributes,");
    add(0x20, "File Execute,");
    add(0x80, "Read Attribute,");
    add(0x100, "Write Attributes,");
    add(0x120089, "Generic Read,");
    add(0x120116, "Generic Write,");
    add(0x1200A0, "Generic Write Execute,");
  }
  add(0x20000, "Read Control,");
  add(0x40000, "Change Permissions,");
  add(0x80000, "Take Ownership,");
  add(0x10000, "Modify,");
  add(0x100000, "Synchronize,");
  add(0x1000000, "Access System Security");
  // Each text but the last brings its own comma, so the list can end in one.
  if (!out.empty() && out.back() == ',') out.pop_back();
  return out;
}

// The bits are the Windows ACE flags: 0x1 object inherit, 0x2 container inherit, 0x8 inherit only.
// Flags 3 give "This folder, subfolders and files", and 11 (3 plus 8) gives "Subfolders and files
// only". Inherit only has no effect when neither of the other two is set.
std::string SecurityTextAppliesTo(unsigned long flags, bool fileEvent) {
  const bool object = (flags & 0x1) != 0;
  const bool container = (flags & 0x2) != 0;
  const bool inheritOnly = (flags & 0x8) != 0;
  if (!container && !object) return fileEvent ? "This Object only" : "This folder only";
  if (container && object) return inheritOnly ? "Subfolders and files only" : "This folder, subfolders and files";
  if (container) return inheritOnly ? "Subfolders only" : "This folder and subfolders";
  return inheritOnly ? "Files only" : "This folder and files";
}

bool SecurityTextDecodeEntry(const std::string& entry, const std::string& whatChanged, SecurityTextRow& row) {
  const auto first = entry.find('|');
  if (first == std::string::npos) return false;
  // The row is cleared only once the entry is known to have a "|", so a rejected entry leaves the
  // caller's row unchanged.
  row = {};
  row.name = entry.substr(0, first);
  // Just one leading backslash is removed; one between a domain and a user name stays.
  if (!row.name.empty() && row.name.front() == '\\') row.name.erase(0, 1);

  const std::string afterFirst = entry.substr(first + 1);
  const auto second = afterFirst.find('|');
  row.type = SecurityTextTypeName(afterFirst.substr(0, second));
  const std::string afterSecond = second == std::string::npos ? std::string() : afterFirst.substr(second + 1);

  // Mask up to the next "|" (from position 1), the ACE flags after it.
  const auto third = afterSecond.find('|', 1);
  // In "Bob|11|1179785|19" the mask is 1179785 (0x120089) and the flags are 19 (0x13): inherited,
  // applying to this folder, subfolders and files.
  const unsigned long mask = ReadDecimal(third == std::string::npos ? afterSecond : afterSecond.substr(0, third));
  const unsigned long flags =
      ReadDecimal(third == std::string::npos ? afterSecond : afterSecond.substr(third + 1));

  // The trailing space is part of the search. A text with neither "Folder " nor "File " gets the
  // file rights together with the folder wording of SecurityTextAppliesTo.
  row.permissions = SecurityTextPermissions(mask, whatChanged.find("Folder ") != std::string::npos);
  row.inherited = (flags & 0x10) != 0 ? "Inherited" : "Not Inherited";
  row.appliesTo = SecurityTextAppliesTo(flags, whatChanged.find("File ") != std::string::npos);
  return true;
}
