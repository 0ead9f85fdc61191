#pragma once
// The decisions of the object-list wizard without widgets: which member
// lists an object list has of its own, the fourteen texts the wizard returns,
// the excluded-drive check, the summary sentence of the policy grid, the copy
// of member lists under a new name, the clean-up after Cancel, the
// monitoring-time row of the last page and the name check of "Object List
// Name".
#include <array>
#include <string>

#include "settingsconsole/lists/ScheduleText.h"
#include "settingsstore/SettingsRecords.h"

class CSettingDBManagement;

namespace objectlist {

// The six kinds the objects page lists, in its group order.
enum class Kind { Drives, Directories, FileMasks, FileType, Processes, Events };
inline constexpr std::array<Kind, 6> kKinds = {Kind::Drives,   Kind::Directories, Kind::FileMasks,
                                               Kind::FileType, Kind::Processes,   Kind::Events};

struct KindInfo {
  const char* rowText;      // group row text: "Drives", ...
  const char* suffix;       // "DriveList", ...
  const char* defaultList;  // "Default Drive List", ...
  const char* allText;      // "All Drives", ...
};
const KindInfo& InfoOf(Kind kind);
// The kind of a group row text; false for other texts.
bool KindOfRowText(const std::string& rowText, Kind& kind);

// lower(name + suffix of the kind).
std::string MemberListName(const std::string& objectList, Kind kind);
std::string MonitoringTimeListName(const std::string& objectList);

// The items of one member list. Events keep file and folder events apart.
struct MemberItems {
  bool read = false;
  StringArray items;         // file events for Events
  StringArray folderEvents;  // Events only
};
MemberItems ReadMemberList(CSettingDBManagement& store, const std::string& list, Kind kind);
// Own items: at least one, and the first not the kind's all-text; events
// unless both lists are empty or both start with "All Events". File types
// never count as own items.
bool HasOwnItems(const MemberItems& items, Kind kind);

// The fourteen wizard texts: name, then file-name, file-type, process, drive,
// directory, event and monitoring-time list, then the statuses of file names,
// file types, processes, drives, directories and events.
enum Text : std::size_t {
  kName = 0,
  kFileNameList,
  kFileTypeList,
  kProcessList,
  kDriveList,
  kDirectoryList,
  kEventList,
  kMonitoringTimeList,
  kFileNameStatus,
  kFileTypeStatus,
  kProcessStatus,
  kDriveStatus,
  kDirectoryStatus,
  kEventStatus,
  kTextCount,
};
using WizardTexts = std::array<std::string, kTextCount>;
std::size_t ListSlot(Kind kind);
std::size_t StatusSlot(Kind kind);

// Step 2 of the objects page's Next: for every kind whose member list reads,
// its result list (the default list without own items, the member list
// otherwise; file types always the default) and "Include". Kinds that fail
// to read keep their texts.
void TakeMemberResults(CSettingDBManagement& store, WizardTexts& texts);

// The drive exclusion refused by the objects page: a directory whose part
// before its first "\" (two characters or more) names an excluded drive.
bool ExcludedDriveConflict(const StringArray& drives, const StringArray& directories);

// Summary sentence of the policy grid from the states of drives, directories,
// file masks, processes and events (0 all, 1 selected, 2 excluding).
std::string SummarySentence(int d, int r, int f, int p, int e);
inline constexpr const char* kEmptyGridSummary =
    "All type of access to \"All drives, directories and files\" by all processes will be audited.";

// Copies the drive, directory, file-name, process and event lists of `from`
// to the member lists of `to` with the description "Desc"; a kind whose
// source does not read is skipped. False, with the store's error text, when
// a save failed.
bool CopyMemberLists(CSettingDBManagement& store, const std::string& from, const std::string& to);

// Cancel of a new object list: its member lists that no rule uses go (the
// monitoring-time list too when asked). A list whose use cannot be checked
// stays.
void RemoveUnusedMemberLists(CSettingDBManagement& store, const std::string& objectList, bool monitoringTime);

// The monitoring-time page's Finish. `fields` receives the eleven texts.
struct MonitoringTimeOutcome {
  std::string refusal;     // shown with the information icon, the page stays
  std::string saveError;   // the row could not be stored: shown, the page stays
  std::string resultList;  // the sheet's monitoring-time result
  bool stored = false;     // a row was written
};
MonitoringTimeOutcome FinishMonitoringTime(CSettingDBManagement& store, const std::string& objectList,
                                           const lists::ScheduleChoice& choice, lists::ScheduleFields& fields);

// Months of the wizard's monitoring time: October is written "oct".
std::string WizardMonthList(const std::array<bool, 12>& checked);

// "Object List Name": the trimmed name, or the refusal (information icon)
// or store error (error icon) that keeps the dialog open.
struct NewNameCheck {
  std::string name;
  std::string refusal;
  std::string storeError;
};
NewNameCheck CheckNewObjectListName(CSettingDBManagement& store, const std::string& typed);

}  // namespace objectlist
