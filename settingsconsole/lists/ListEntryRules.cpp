/*
 * Turns the raw input of list entries into the strings a member list holds. The functions keep no
 * state between calls and hand their results back as return values or through reference
 * parameters. Share browser paths start in ScanNodePath, which joins tree texts into a node path;
 * ScanFolderOf makes the folder to list from such a path and ScanAddText the text to add. Both
 * drop the share folder label and use UnixPathOf for Linux paths. ReadInheritedLists reads the
 * settings store and leaves out the name that DefaultListName gives.
 */
#include "settingsconsole/lists/ListEntryRules.h"

#include <algorithm>

#include "common/StringListNoCase.h"
#include "platform/process/Process.h"
#include "settingsconsole/foundation/ImportCSVFile.h"
#include "settingsstore/SettingDBManagement.h"

namespace lists {
namespace {

// The search resumes behind the inserted text, so a replacement is not scanned again. `from` must
// not be empty: find would match at every position and the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string UnixPathOf(const std::string& path) {
  // "\/srv\data\x": the first piece is an absolute path (a mount point or
  // a share's folder), the rest are folder names below it.
  if (path.size() < 2 || path[0] != '\\' || path[1] != '/') return path;
  // Cutting the leading "\" keeps it from becoming a "/" in the next step; the return puts it
  // back. "\/srv\data\x" becomes "/srv\data\x", then "/srv/data/x", then "\/srv/data/x".
  std::string joined = path.substr(1);
  std::replace(joined.begin(), joined.end(), '\\', '/');
  std::string collapsed;
  for (const char c : joined) {
    // Runs of slashes shrink to one. A root mount such as "\/\data" would otherwise come out as
    // "\//data".
    if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
    collapsed += c;
  }
  return "\\" + collapsed;
}

bool RemoveFileTypeCharacters(std::string& text) {
  // An apostrophe alone does not start the clean-up: "a'b" stays and gives false, while "a'b?"
  // becomes "ab" and gives true. The cleaned text can be empty.
  if (text.find_first_of(kFileTypeForbidden) == std::string::npos) return false;
  std::string cleaned;
  for (const char c : text) {
    if (kFileTypeForbidden.find(c) == std::string_view::npos && c != '\'') cleaned += c;
  }
  text = cleaned;
  return true;
}

std::string NormalizeFileType(const std::string& text) {
  // "txt" becomes ".txt" and "*.doc" stays. Empty input gives a lone ".", so a caller that wants
  // no such entry tests for empty text first.
  if (!text.empty() && (text.front() == '.' || text.front() == '*')) return text;
  return "." + text;
}

bool ReadMemberImportFile(const std::string& path, const std::string& header, StringArray& rows) {
  CTovikImportCSVFile reader;
  if (!reader.Open(path)) return false;
  StringArray fields;
  const bool read = reader.ReadFirstColumn(fields);
  reader.Close();
  if (!read || fields.empty()) return false;
  // Cleared only once the read has succeeded, which keeps the caller's rows on failure. A file
  // with just the header line still returns true, with no rows.
  rows.clear();
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k == 0 && fields[k] == header) continue;
    if (!fields[k].empty()) rows.push_back(fields[k]);
  }
  return true;
}

void AppendUnique(StringArray& list, const std::string& text) {
  if (!IsStringInArrayNoCase(text, list)) list.push_back(text);
}

const char* DefaultListName(EntryKind kind) {
  switch (kind) {
    case EntryKind::FileTypes: return "Default File Type List";
    case EntryKind::Processes: return "Default Process List";
    case EntryKind::Directories: return "Default Directory List";
    case EntryKind::FileNames: return "Default File Name List";
  }
  return "";
}

bool ReadInheritedLists(CSettingDBManagement& store, EntryKind kind, std::vector<InheritedList>& lists) {
  lists.clear();
  StringArray names;
  bool (CSettingDBManagement::*readNames)(StringArray&) = nullptr;
  bool (CSettingDBManagement::*readItems)(const std::string&, StringArray&) = nullptr;
  // Picks the pair of store readers for the kind, so one loop below serves all four. A new
  // EntryKind needs a case here and in DefaultListName, or the pointers stay null.
  switch (kind) {
    case EntryKind::FileTypes:
      readNames = &CSettingDBManagement::GetFileTypeListNames;
      readItems = &CSettingDBManagement::GetFileTypeListItems;
      break;
    case EntryKind::Processes:
      readNames = &CSettingDBManagement::GetProcessListNames;
      readItems = &CSettingDBManagement::GetProcessListItems;
      break;
    case EntryKind::Directories:
      readNames = &CSettingDBManagement::GetDirectoryListNames;
      readItems = &CSettingDBManagement::GetDirectoryListItems;
      break;
    case EntryKind::FileNames:
      readNames = &CSettingDBManagement::GetFileNameListNames;
      readItems = &CSettingDBManagement::GetFileNameListItems;
      break;
  }
  if (!(store.*readNames)(names)) return false;
  for (const std::string& name : names) {
    if (name == DefaultListName(kind)) continue;
    InheritedList list{name, {}};
    // A failure here leaves the lists read so far in `lists`, so use the result only when true is
    // returned.
    if (!(store.*readItems)(name, list.members)) return false;
    lists.push_back(std::move(list));
  }
  return true;
}

StringArray RunningProcessNames() {
  StringArray names;
  for (const auto& process : platform::process::EnumerateProcesses()) {
    const std::string name = platform::process::ExecutableName(process.executable);
    // A repeated name is skipped and keeps the place of its first find: A, B, A, C gives C, B, A.
    if (name.empty() || IsStringInArrayNoCase(name, names)) continue;
    names.insert(names.begin(), name);
  }
  return names;
}

std::string ScanNodePath(const StringArray& textsUpToServer) {
  std::string path;
  for (std::string text : textsUpToServer) {
    std::replace(text.begin(), text.end(), ':', '$');
    // Each ancestor goes in front of what is already joined: "data", then "C:", gives "\data",
    // then "\C$\data".
    path = "\\" + text + path;
  }
  return path;
}

std::string ScanFolderOf(const std::string& server, const std::string& nodePath) {
  std::string path = nodePath;
  // "\Share Folder(s)\docs" on server SRV becomes "\docs" and then "\\SRV\docs". The label is a
  // tree node, not a folder on the host.
  ReplaceAll(path, std::string("\\") + kShareFolderText, "");
  return "\\\\" + server + UnixPathOf(path);
}

std::string ScanAddText(int mode, int itemData, bool isFile, const std::string& nodeText,
                        const std::string& nodePath, std::string& refusal) {
  refusal.clear();
  std::string text;
  if (mode == 10) {
    if (itemData == kScanRootNode || itemData == kScanServerNode) {
      refusal = "Please select at least one directory.";
      return {};
    }
    text = nodePath;
    std::string bare = nodePath;
    ReplaceAll(bare, std::string("\\") + kShareFolderText, "");
    // Tested on the path without the label, because a Linux path can stand below it, as in "\Share
    // Folder(s)\/srv\data".
    if (bare.size() >= 2 && bare[0] == '\\' && bare[1] == '/') {
      // A folder of a Linux host: its absolute path.
      text = UnixPathOf(bare).substr(1);
      if (itemData == kScanDriveNode && text.back() != '/') text += "/";
    } else {
      while (!text.empty() && text.front() == '\\') text.erase(0, 1);
      // Undoes the change made by ScanNodePath: a drive node "\C$" becomes "C$", then "C:", and
      // the next line makes it "C:\".
      std::replace(text.begin(), text.end(), '$', ':');
      if (itemData == kScanDriveNode) text += "\\";
    }
  } else {
    if (!isFile) {
      refusal = "Selected item cannot be added .";
      return {};
    }
    text = nodeText;
  }
  // Cuts the label from a share's path, "Share Folder(s)\docs" to "docs". The label node itself
  // has no "\" behind it, so its text survives and is refused by the next test.
  ReplaceAll(text, std::string(kShareFolderText) + "\\", "");
  if (text == kShareFolderText) {
    refusal = "Selected item can not be added.";
    return {};
  }
  return text;
}

}  // namespace lists
