/*
 * Holds the texts of the filter picker's pages and decides which events each report type offers.
 * EventTreeItemsOf gives those events split into files and folders, and AllEventsFilter gives a
 * ready filter for the same type. Both test the full reports first and then walk the same type
 * ranges, so a new report type needs an entry in each. Event names are plain texts repeated in
 * several lists, and a changed spelling has to be carried through all of them.
 */
#include "reportconsole/views/FilterPickerPages.h"

#include <QString>

namespace {

// Searched by the first field from top to bottom, so the order is free but each kind should stand
// here once. The events page leaves two of its texts empty.
const FilterPickerPage kPages[] = {
    {105, "Select User", "Please select user(s) to filter changes", "User Name", "Selected User(s)", "All Users", 6},
    {106, "Select File Server", "Please select File Server(s) to filter changes", "File Server Name",
     "Selected File Server(s)", "All File Server(s)", 59},
    {107, "Select Directory", "Please select Directories to filter changes", "Directory Name",
     "Selected Directories", "All Paths", 1},
    {108, "Select Process", "Please select Process(s) to filter changes", "Process Name", "Selected Process(s)",
     "All Processes", 20},
    {110, "Select File", "Please select File(s) to filter changes", "File Name", "Selected File(s)",
     "All File Names", 11},
    {114, "Select Event", "Select Event(s) to filter changes", "", "", "All Events", 0},
};

using Names = std::vector<std::string>;

// Shared by both functions below for types 28 to 30. The full report and the single-kind types 31
// and 38 spell the same names out, so a rename here must be repeated there.
const Names kFileSecurity{"File Security Change (Permissions)", "File Security Change (Auditing)",
                          "File Security Change (Owner)"};
const Names kFolderSecurity{"Folder Security Change (Permissions)", "Folder Security Change (Auditing)",
                            "Folder Security Change (Owner)"};

// These types offer every event; both functions ask this before they look at the ranges.
bool IsFullReport(int type) { return type == 0 || type == 2 || type == 27 || type == 37; }

}  // namespace

// The pointer leads into the static table, so the caller must not free it. It is null for a number
// without a page, such as 109, and has to be checked.
const FilterPickerPage* FindFilterPickerPage(int filterKind) {
  for (const FilterPickerPage& page : kPages) {
    if (page.kind == filterKind) return &page;
  }
  return nullptr;
}

// The first list holds file events and the second folder events; either may be empty. A type that
// is not listed, such as 33, gets two empty lists.
EventTreeItems EventTreeItemsOf(int type) {
  if (IsFullReport(type)) {
    return {{"File Open/Modify (Fail)", "File Content View", "File Read", "File Read (Basic Information)",
             "File Copy", "File Create", "File Delete", "File Move", "File Rename", "File Modify",
             "File Security Change (Permissions)", "File Security Change (Auditing)", "File Security Change (Owner)"},
            {"Folder Open (Fail)", "Folder Create", "Folder Delete", "Folder Move", "Folder Rename",
             "Folder Security Change (Permissions)", "Folder Security Change (Auditing)",
             "Folder Security Change (Owner)", "Folder Share Create", "Folder Share Remove"}};
  }
  // Types in one range share their events: 4 and 7 both offer the two read events and nothing for
  // folders.
  if (type >= 4 && type <= 7) return {{"File Content View", "File Read"}, {}};
  if (type >= 8 && type <= 11) return {{"File Open/Modify (Fail)"}, {"Folder Open (Fail)"}};
  if (type >= 12 && type <= 19) return {{"File Create"}, {"Folder Create"}};
  if (type >= 20 && type <= 23) return {{"File Modify"}, {}};
  switch (type) {
    case 24: return {{"File Delete"}, {"Folder Delete"}};
    case 25: return {{"File Rename"}, {"Folder Rename"}};
    case 26: return {{"File Move"}, {"Folder Move"}};
    case 28: return {kFileSecurity, kFolderSecurity};
    case 29: return {kFileSecurity, {}};
    case 30: return {{}, kFolderSecurity};
    case 31: return {{"File Security Change (Auditing)"}, {"Folder Security Change (Auditing)"}};
    case 32: return {{}, {"Folder Share Create", "Folder Share Remove"}};
    case 36: return {{"File Copy"}, {}};
    case 38: return {{"File Security Change (Owner)"}, {"Folder Security Change (Owner)"}};
    default: return {};
  }
}

// A full report keeps the mode the filter was built with and names "All Events" as both value and
// group instead of listing each event. For other types the events are listed one by one and the
// groups stay untouched.
ST_FILTER_LIST AllEventsFilter(int type) {
  ST_FILTER_LIST filter;
  if (IsFullReport(type)) {
    filter.values = {"All Events"};
    filter.groups = {"All Events"};
    return filter;
  }
  // Mode 1 is the one FilterModeText calls INCLUDE. Type 24, for example, returns mode 1 with
  // "File Delete" and "Folder Delete"; a type without a case returns mode 1 and no values.
  filter.mode = 1;
  if (type >= 4 && type <= 7) {
    filter.values = {"File Content View", "File Read"};
  } else if (type >= 8 && type <= 11) {
    filter.values = {"File Open/Modify (Fail)", "Folder Open (Fail)"};
  } else if (type >= 12 && type <= 19) {
    filter.values = {"File Create", "Folder Create"};
  } else if (type >= 20 && type <= 23) {
    filter.values = {"File Modify"};
  } else {
    switch (type) {
      case 24: filter.values = {"File Delete", "Folder Delete"}; break;
      case 25: filter.values = {"File Rename", "Folder Rename"}; break;
      case 26: filter.values = {"File Move", "Folder Move"}; break;
      case 28:
        filter.values = {"File Modify"};
        filter.values.insert(filter.values.end(), kFileSecurity.begin(), kFileSecurity.end());
        filter.values.insert(filter.values.end(), kFolderSecurity.begin(), kFolderSecurity.end());
        break;
      case 29: filter.values = kFileSecurity; break;
      case 30: filter.values = kFolderSecurity; break;
      case 31: filter.values = {"File Security Change (Auditing)", "Folder Security Change (Auditing)"}; break;
      case 32: filter.values = {"Folder Share Create", "Folder Share Remove"}; break;
      case 36: filter.values = {"File Copy"}; break;
      case 38: filter.values = {"File Security Change (Owner)", "Folder Security Change (Owner)"}; break;
      default: break;
    }
  }
  return filter;
}

// Compares whole entries, not parts of them, and returns the index of the first match or -1. Going
// through QString makes the comparison ignore case beyond ASCII as well, which a byte-wise
// comparison of UTF-8 would miss. "system32" matches an entry "SYSTEM32".
int FindInStringArray(const std::string& text, const std::vector<std::string>& array) {
  const QString wanted = QString::fromStdString(text);
  for (size_t i = 0; i < array.size(); ++i) {
    if (QString::fromStdString(array[i]).compare(wanted, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return -1;
}

// The words are the ones ParseFilterText reads back as modes 1 and 2, so they must stay in
// capitals. Other modes, 0 included, have no word and give empty text.
std::string FilterModeText(int mode) {
  if (mode == 1) return "INCLUDE";
  if (mode == 2) return "EXCLUDE";
  return {};
}
