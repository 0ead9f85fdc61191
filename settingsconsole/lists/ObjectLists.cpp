/*
 * Shows, removes and edits object lists and deletes member lists that are no longer named. An
 * object list reaches most of its members through names that PrivateListName derives, so the
 * details and the removal depend on the same naming rule. Removal runs its use check and deletes
 * in one store transaction and reports which stage stopped it. Editing passes a wizard its start
 * values, runs it, and saves the first eight of its texts as one entry. Failures carry the store's
 * error text, fetched by StoreErrorText.
 */
#include "settingsconsole/lists/ObjectLists.h"

#include "platform/text/Text.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

using platform::text::EqualsNoCaseAscii;

constexpr const char* kBuiltInObjectLists[] = {"All Objects", "Shared Objects Only", "Exclude Shared Objects"};

// Changes A to Z only; the bytes of other letters pass through, so a name in UTF-8 stays intact.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Images of the details grid (bitmap 433).
constexpr int kImageMonitoringTime = 17;
constexpr int kImageDrive = 23;
constexpr int kImageDirectory = 19;
constexpr int kImageFileMask = 8;
constexpr int kImageProcess = 20;
constexpr int kImageEvent = 12;

void AddGroup(std::vector<ObjectListDetailRow>& rows, const char* label, int image, const StringArray& items,
              const std::string& whenEmpty) {
  // An empty member list means no restriction, so the group still gets one row, for example
  // "Drives" with "All Drives". Otherwise there is one row per item, each repeating the label.
  if (items.empty()) {
    rows.push_back({label, whenEmpty, image});
    return;
  }
  for (const std::string& item : items) rows.push_back({label, item, image});
}

// The delete runs only after a use check that read; a failed read keeps the
// list, since an unread policy may still name it.
bool DeleteIfUnused(CSettingDBManagement& store, const char* column, const std::string& list,
                    bool (CSettingDBManagement::*remove)(const std::string&)) {
  int inUse = 0;
  if (!store.GetRuleColumnWhere(column, list, inUse)) return false;
  // A list still in use is kept and counts as success, so true does not tell the caller that the
  // list is gone.
  if (inUse != 0) return true;
  return (store.*remove)(list);
}

}  // namespace

bool IsBuiltInObjectList(const std::string& name) {
  for (const char* builtIn : kBuiltInObjectLists) {
    if (EqualsNoCaseAscii(name, builtIn)) return true;
  }
  return false;
}

// "Sales" with "DriveList" gives "salesdrivelist". Object lists whose names differ only in ASCII
// case therefore share their private names.
std::string PrivateListName(const std::string& objectList, const char* suffix) {
  return LowerAscii(objectList + suffix);
}

std::vector<ObjectListDetailRow> BuildObjectListDetails(CSettingDBManagement& store, const std::string& objectList) {
  ST_OBJECT_LIST_INFO entry;
  entry.name = objectList;
  store.GetRuleListEntry(entry);  // a failed read leaves the member names empty

  std::vector<ObjectListDetailRow> rows;
  ST_MONITORING_TIME_ROWS times;
  // The name comes from the entry that was read, not from PrivateListName as for the other groups.
  if (store.GetMonitoringTimeList(LowerAscii(entry.monitoringTimeList), times)) {
    AddGroup(rows, "Monitoring Time", kImageMonitoringTime, times.columns[kMtType], "Always");
  }
  StringArray items;
  if (store.GetDriveListItems(PrivateListName(objectList, "DriveList"), items)) {
    AddGroup(rows, "Drives", kImageDrive, items, "All Drives");
  }
  // The vector is reused, so it is emptied before each read to keep one group's items out of the
  // next.
  items.clear();
  if (store.GetDirectoryListItems(PrivateListName(objectList, "DirectoryList"), items)) {
    std::string whenEmpty = "All Directories";
    // The two share-related built-in lists say in their names which directories they cover, so an
    // empty directory list needs a different text for them.
    if (EqualsNoCaseAscii(objectList, "Shared Objects Only")) whenEmpty = "All shares directories";
    if (EqualsNoCaseAscii(objectList, "Exclude Shared Objects")) whenEmpty = "Exclude all shares directories";
    AddGroup(rows, "Directories", kImageDirectory, items, whenEmpty);
  }
  items.clear();
  if (store.GetFileNameListItems(PrivateListName(objectList, "FileNameList"), items)) {
    AddGroup(rows, "File Masks", kImageFileMask, items, "All Files");
  }
  items.clear();
  if (store.GetProcessListItems(PrivateListName(objectList, "ProcessList"), items)) {
    AddGroup(rows, "Processes", kImageProcess, items, "All Processes");
  }
  StringArray fileEvents, folderEvents;
  if (store.GetEventListItems(PrivateListName(objectList, "EventList"), fileEvents, folderEvents)) {
    // "All Events" is shown as one row when both halves are empty or both begin with that text. If
    // only the file half holds it, the rows are listed singly, starting with "File - All Events".
    const bool allEvents = (fileEvents.empty() && folderEvents.empty()) ||
                           (!fileEvents.empty() && !folderEvents.empty() &&
                            EqualsNoCaseAscii(fileEvents[0], "All Events") &&
                            EqualsNoCaseAscii(folderEvents[0], "All Events"));
    if (allEvents) {
      rows.push_back({"Events", "All Events", kImageEvent});
    } else {
      for (const std::string& e : fileEvents) rows.push_back({"Event", "File - " + e, kImageEvent});
      for (const std::string& e : folderEvents) rows.push_back({"Event", "Folder - " + e, kImageEvent});
    }
  }
  return rows;
}

std::string StoreErrorText(const CSettingDBManagement& store) {
  std::string text = store.GetErrorText();
  return text.empty() ? std::string(CSettingDBManagement::kReadErrorText) : text;
}

bool IsListUsedByPolicy(CSettingDBManagement& store, const std::string& objectList, bool& used) {
  // SQLite's NOCASE folds ASCII letters only, as the console compares names.
  StringArray names[1];
  // The name is bound to the "?" and not pasted into the SQL, so quotes in it do no harm. One
  // matching row is enough to answer, hence LIMIT 1.
  if (!store.ReadColumns("SELECT Rule_Name FROM Settings_Rules WHERE Rule_Name = ? COLLATE NOCASE LIMIT 1", names,
                         {objectList})) {
    return false;
  }
  // Set only after a successful read; on failure the caller's value stays as it was.
  used = !names[0].empty();
  return true;
}

ObjectListRemovalResult RemoveObjectList(CSettingDBManagement& store, const std::string& objectList) {
  ObjectListRemovalResult result;
  // Both flags live outside the lambda because it can only return true or false; they tell
  // afterwards why the transaction did not go through.
  bool checked = false;
  bool used = false;
  const bool done = store.RunInTransaction([&] {
    // The check runs inside the transaction, so no policy can take the list
    // between the check and the deletes.
    if (!IsListUsedByPolicy(store, objectList, used)) return false;
    // Set only after the use check could read, which later separates Failed from CheckFailed.
    checked = true;
    if (used) return false;
    using Delete = bool (CSettingDBManagement::*)(const std::string&);
    // Runs parallel to kPrivateListSuffixes: entry 0 deletes the "DriveList" name, entry 5 the
    // "MonitoringTimeList" name. A change to the order or length of one needs the same change in
    // the other, or a delete gets the wrong kind of name.
    constexpr Delete kDeletes[] = {&CSettingDBManagement::DeleteDriveList,    &CSettingDBManagement::DeleteDirectoryList,
                                   &CSettingDBManagement::DeleteFileNameList, &CSettingDBManagement::DeleteProcessList,
                                   &CSettingDBManagement::DeleteEventList,
                                   &CSettingDBManagement::DeleteMonitoringTimeList};
    for (std::size_t i = 0; i < kPrivateListSuffixes.size(); ++i) {
      // Returning false abandons the whole transaction, so deletes already done in this loop are
      // undone as well.
      if (!(store.*kDeletes[i])(PrivateListName(objectList, kPrivateListSuffixes[i]))) return false;
    }
    return store.DeleteRuleListEntry(objectList);
  });
  if (done) {
    result.outcome = ObjectListRemoval::Removed;
  } else if (checked && used) {
    // A list in use is a normal answer and not a store error, so no error text is set.
    result.outcome = ObjectListRemoval::InUse;
  } else {
    // If the work stopped before the check had read, `checked` is still false and the outcome is
    // CheckFailed. Any later stop, with the list unused, is Failed.
    result.outcome = checked ? ObjectListRemoval::Failed : ObjectListRemoval::CheckFailed;
    result.errorText = StoreErrorText(store);
  }
  return result;
}

// `list` is the full stored name: the same string is searched in the column and passed to the
// delete. The wrappers below differ only in the column and the delete they pair, and the two must
// concern the same kind of list.
bool DeleteEventListIfUnused(CSettingDBManagement& store, const std::string& list) {
  return DeleteIfUnused(store, "Event_List", list, &CSettingDBManagement::DeleteEventList);
}
bool DeleteDirectoryListIfUnused(CSettingDBManagement& store, const std::string& list) {
  return DeleteIfUnused(store, "Directory_List", list, &CSettingDBManagement::DeleteDirectoryList);
}
// The column is spelled "Driver_List" here, unlike the "DriveList" suffix, so do not derive one
// from the other.
bool DeleteDriveListIfUnused(CSettingDBManagement& store, const std::string& list) {
  return DeleteIfUnused(store, "Driver_List", list, &CSettingDBManagement::DeleteDriveList);
}
bool DeleteProcessListIfUnused(CSettingDBManagement& store, const std::string& list) {
  return DeleteIfUnused(store, "Process_List", list, &CSettingDBManagement::DeleteProcessList);
}
bool DeleteMonitoringTimeListIfUnused(CSettingDBManagement& store, const std::string& list) {
  return DeleteIfUnused(store, "Monitoring_Time_List", list, &CSettingDBManagement::DeleteMonitoringTimeList);
}
bool RemoveFileNameListIfUnused(CSettingDBManagement& store, const std::string& list) {
  return DeleteIfUnused(store, "File_Name_List", list, &CSettingDBManagement::DeleteFileNameList);
}

// Returns a reference to the one static factory, so assigning to it installs a wizard. Until then
// it is empty, and calling an empty std::function throws, so test it first.
ObjectListWizardFactory& ObjectListWizardHook() {
  static ObjectListWizardFactory factory;
  return factory;
}

ObjectListEditResult EditObjectList(CSettingDBManagement& store, IObjectListWizard* wizard, bool modify,
                                    const std::string& selected) {
  ObjectListEditResult result;
  if (modify) {
    // Selection and built-in names are checked before the wizard pointer, so these refusals are
    // reported even when no wizard is available.
    if (selected.empty()) return {ObjectListEdit::NoSelection, {}};
    if (IsBuiltInObjectList(selected)) return {ObjectListEdit::BuiltIn, {}};
  }
  if (wizard == nullptr) return result;
  // The wizard is told its origin and mode and given its values before Run. The pointer is only
  // borrowed; the caller keeps ownership.
  wizard->SetOpenedFromListManagement();
  if (modify) {
    wizard->SetModify();
    ST_OBJECT_LIST_INFO entry;
    entry.name = selected;
    if (store.GetRuleListEntry(entry)) {
      // The order must match the indexes read back below: the name and seven list names fill 0 to
      // 7, and six "Include" states fill 8 to 13, fourteen in all. If the entry cannot be read,
      // the wizard runs without these values.
      wizard->SetInitialValues({entry.name, entry.fileNameList, entry.fileTypeList, entry.processList,
                                entry.driveList, entry.directoryList, entry.eventList, entry.monitoringTimeList,
                                "Include", "Include", "Include", "Include", "Include", "Include"});
    }
  } else {
    StringArray names;
    if (store.GetRuleListNames(names) && !names.empty()) wizard->SetExistingNames(names);
  }
  if (!wizard->Run()) return result;
  StringArray texts;
  if (!wizard->GetResult(texts)) return result;
  // Makes the fixed indexes below valid even if the wizard returned fewer texts; the missing ones
  // become empty strings.
  texts.resize(kObjectListWizardTexts);
  // An entry without a name is not saved; this ends the run with its own outcome and not with
  // SaveFailed.
  if (texts[0].empty()) return {ObjectListEdit::NothingSaved, {}};
  ST_OBJECT_LIST_INFO entry;
  entry.name = texts[0];
  entry.fileNameList = texts[1];
  entry.fileTypeList = texts[2];
  entry.processList = texts[3];
  entry.driveList = texts[4];
  entry.directoryList = texts[5];
  entry.eventList = texts[6];
  entry.monitoringTimeList = texts[7];
  if (!entry.Save(store)) return {ObjectListEdit::SaveFailed, StoreErrorText(store)};
  return {ObjectListEdit::Saved, {}};
}
