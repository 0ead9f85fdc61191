#pragma once
// What the filter picker shows and stores on each of its pages, without
// widgets: the page texts, the event items a report type can hold, the
// filter that "All" stores, and the case-blind look-up every list test uses.
#include <string>
#include <vector>

#include "reportconsole/data/TovikFilterMain.h"

struct FilterPickerPage {
  int kind;                   // FilterKind: 105 ... 110, 114
  const char* caption;        // "Select User"
  const char* headerText;     // the banner's line
  const char* nameLabel;      // label of the name edit (1028); empty on events
  const char* selectedLabel;  // label above the selected list (1023)
  const char* allText;        // the "All" value of the page
  int rowImage;               // image index of the page's rows
};

// The page of a FilterKind; nullptr for any other number.
const FilterPickerPage* FindFilterPickerPage(int filterKind);

inline constexpr int kFilterPageUsers = 105;
inline constexpr int kFilterPageFileServers = 106;
inline constexpr int kFilterPageDirectories = 107;
inline constexpr int kFilterPageProcesses = 108;
inline constexpr int kFilterPageFileMasks = 110;
inline constexpr int kFilterPageEvents = 114;

inline constexpr const char* kFileEventsGroup = "File Events";
inline constexpr const char* kFolderEventsGroup = "Folder Events";
inline constexpr const char* kListSelectedGroup = "List Selected";

// The events a report type's tree offers under "File Events" and "Folder
// Events" (both empty for a type without an event filter).
struct EventTreeItems {
  std::vector<std::string> file;
  std::vector<std::string> folder;
};
EventTreeItems EventTreeItemsOf(int reportType);

// What "All" on the events page stores for the report type: mode 0 and
// "All Events" for the full reports, mode 1 with the report's own events
// (groups empty) for the others, nothing for a type without events.
ST_FILTER_LIST AllEventsFilter(int reportType);

// Index of the first element equal to text when case is ignored; -1 when
// there is none.
int FindInStringArray(const std::string& text, const std::vector<std::string>& array);

// "INCLUDE" for mode 1, "EXCLUDE" for mode 2, empty otherwise.
std::string FilterModeText(int mode);
