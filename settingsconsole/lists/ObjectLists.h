#pragma once
// Object lists without widgets: the three built-in ones, the six private
// member lists an object list owns, the details shown beside the object-list
// grid, the policy use check, the removal, the add/modify run of the
// object-list wizard, and the member-list deletes that policy saves and the
// wizard call once no policy names a list.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settingsstore/SettingsRecords.h"

class CSettingDBManagement;

// "All Objects", "Shared Objects Only", "Exclude Shared Objects" (ASCII case ignored).
bool IsBuiltInObjectList(const std::string& name);

// The private lists, in the order the removal deletes them.
inline constexpr std::array<const char*, 6> kPrivateListSuffixes = {
    "DriveList", "DirectoryList", "FileNameList", "ProcessList", "EventList", "MonitoringTimeList"};
// lower(objectList + suffix), ASCII letters only.
std::string PrivateListName(const std::string& objectList, const char* suffix);

// One row of the details grid: group label, entry, image of both cells.
struct ObjectListDetailRow {
  std::string label;
  std::string entry;
  int image = 0;
  bool operator==(const ObjectListDetailRow&) const = default;
};
// The members of one object list, group by group; a group whose read fails
// is left out. A fixed number of reads, whatever the lists hold.
std::vector<ObjectListDetailRow> BuildObjectListDetails(CSettingDBManagement& store, const std::string& objectList);

// used = true when a policy names the object list (ASCII case ignored).
// False, with the store's error text, when the read failed.
bool IsListUsedByPolicy(CSettingDBManagement& store, const std::string& objectList, bool& used);

// The store's error text, or its read-error text when the failed call left none.
std::string StoreErrorText(const CSettingDBManagement& store);

enum class ObjectListRemoval {
  Removed,
  InUse,        // a policy names it: nothing deleted
  CheckFailed,  // the use check could not read: nothing deleted (errorText)
  Failed,       // a delete failed: rolled back, nothing deleted (errorText)
};
struct ObjectListRemovalResult {
  ObjectListRemoval outcome = ObjectListRemoval::Failed;
  std::string errorText;
};
// The use check, then the six private lists and the object list's row in one
// store transaction: all go, or none.
ObjectListRemovalResult RemoveObjectList(CSettingDBManagement& store, const std::string& objectList);

// Member lists a policy stopped using: each is deleted when no policy's
// object list names it in its column of Settings_Rules. True when the check
// ran (and the delete, if one was due, succeeded); a check that cannot read
// keeps the list and returns false with the store's error text.
bool DeleteEventListIfUnused(CSettingDBManagement& store, const std::string& list);
bool DeleteDirectoryListIfUnused(CSettingDBManagement& store, const std::string& list);
bool DeleteDriveListIfUnused(CSettingDBManagement& store, const std::string& list);
bool DeleteProcessListIfUnused(CSettingDBManagement& store, const std::string& list);
bool DeleteMonitoringTimeListIfUnused(CSettingDBManagement& store, const std::string& list);
bool RemoveFileNameListIfUnused(CSettingDBManagement& store, const std::string& list);

// ------------------------------------------------------ the object-list wizard
// Its fourteen texts: name, file name list, file type list, process list,
// drive list, directory list, event list, monitoring time list, then the
// include states of file names, file types, processes, drives, directories
// and events.
inline constexpr std::size_t kObjectListWizardTexts = 14;

// The object-list wizard as the list-management view drives it; the agent
// configuration fills it in, tests use a double.
class IObjectListWizard {
 public:
  virtual ~IObjectListWizard() = default;
  virtual void SetOpenedFromListManagement() = 0;
  // Add: the names the new object list must not take.
  virtual void SetExistingNames(const StringArray& names) = 0;
  virtual void SetModify() = 0;
  virtual void SetInitialValues(const StringArray& texts) = 0;
  // Runs modally; true when the user finished it.
  virtual bool Run() = 0;
  virtual bool GetResult(StringArray& texts) const = 0;
};
using ObjectListWizardFactory = std::function<std::unique_ptr<IObjectListWizard>()>;
// Program-wide; unset, Add and Modify of the list-management view do nothing.
ObjectListWizardFactory& ObjectListWizardHook();

enum class ObjectListEdit {
  NoSelection,   // modify without a selected row
  BuiltIn,       // modify of a built-in object list
  NotFinished,   // the wizard was cancelled, or none is available
  NothingSaved,  // finished with an empty name
  Saved,
  SaveFailed,  // errorText: the store's text
};
struct ObjectListEditResult {
  ObjectListEdit outcome = ObjectListEdit::NotFinished;
  std::string errorText;
};
// Add (modify false) or modify of `selected` (empty: no selection) through
// the wizard; saves what it returns.
ObjectListEditResult EditObjectList(CSettingDBManagement& store, IObjectListWizard* wizard, bool modify,
                                    const std::string& selected);
