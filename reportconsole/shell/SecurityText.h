#pragma once
// Decoding of the security text an audit event carries (owner change or a
// list of permission entries) into the rows the event viewer lists. No
// widgets: the viewer only shows what these return.
#include <string>
#include <vector>

// An owner change: "*O*" at position 1 or later ("before|marker|after").
bool SecurityTextIsOwnerChange(const std::string& text);

// Owner mode: the owner before (up to the first "|") and after (past the
// second "|").
void SecurityTextOwners(const std::string& text, std::string& before, std::string& after);

// Entries cut at each "," from position 1 on; the rest after the last comma
// is an entry when not empty or when nothing was taken yet.
std::vector<std::string> SecurityTextEntries(const std::string& text);

// One list row: name, type, permissions, inherited, applies to.
struct SecurityTextRow {
  std::string name;
  std::string type;
  std::string permissions;
  std::string inherited;
  std::string appliesTo;
};

// False (no row) for an entry without "|". whatChanged picks the folder
// rights ("Folder ") and the file object text ("File ").
bool SecurityTextDecodeEntry(const std::string& entry, const std::string& whatChanged, SecurityTextRow& row);

std::string SecurityTextTypeName(const std::string& code);
std::string SecurityTextPermissions(unsigned long mask, bool folder);
std::string SecurityTextAppliesTo(unsigned long flags, bool fileEvent);
