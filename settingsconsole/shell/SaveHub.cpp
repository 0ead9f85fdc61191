/*
 * Maps the OK id of a confirmed dialog to its save handler, and carries out the saves of the
 * object lists and the monitoring-time list. OnSaveSettings looks the id up and passes the hub's
 * frame and the dialog on. The six object lists share one routine, SaveObjectList, driven by a
 * constant ListKind record per kind, so a difference between kinds belongs in the record and not
 * in the routine. Each save writes to the store first; logging, grid refills and notices follow
 * only when the write succeeded.
 */
#include "settingsconsole/shell/SaveHub.h"

#include <QString>

#include "common/StringListNoCase.h"
#include "platform/text/Text.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/MessageSaves.h"
#include "settingsconsole/shell/PolicySaves.h"
#include "settingsconsole/shell/UserSaves.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {

void ISaveFrame::LogActivity(const std::string& action, const std::string& item) { WriteActivityLog(action, item); }

void ISaveFrame::AlertSettingsChanged() { WriteAlertChangeMarker(); }

CSaveHub::CSaveHub(ISaveFrame& frame) : frame_(frame) {
  // The handlers take the frame as an argument, so the table holds plain functions and nothing
  // bound to this hub. An id listed twice would keep its last entry.
  const std::pair<int, Handler> builtIn[] = {
      {okid::kFileNameList, SaveFileNameList},
      {okid::kFileTypeList, SaveFileTypeList},
      {okid::kProcessList, SaveProcessList},
      {okid::kDriveList, SaveDriveList},
      {okid::kDirectoryList, SaveDirectoryList},
      {okid::kEventList, SaveEventList},
      {okid::kMonitoringTime, SaveMonitoringTimeList},
      {okid::kNewUsers, SaveNewUsers},
      {okid::kEditUsers, SaveEditedUsers},
      {okid::kUserGroup, SaveUserGroup},
      {okid::kPolicy, SavePolicy},
      {okid::kQuery, SaveAlertQuery},
      {okid::kCreateBackup, CreateSettingsBackup},
      {okid::kRestoreBackup, RestoreSettingsBackup},
      {okid::kEmailAccount, SaveEmailServerAccount},
      {okid::kSmsAccount, SaveSmsAccount},
      {okid::kEmailRecipient, SaveEmailRecipient},
      {okid::kNetworkHostRecipient, SaveNetworkHostRecipient},
      {okid::kNetworkUserRecipient, SaveNetworkUserRecipient},
      {okid::kSmsRecipient, SaveSmsRecipient},
  };
  for (const auto& [id, handler] : builtIn) handlers_[id] = handler;
}

// An empty handler removes the id. OnSaveSettings then answers the dialog pointer for it, just as
// for an id that was never registered.
void CSaveHub::SetHandler(int okId, Handler handler) {
  if (handler) {
    handlers_[okId] = std::move(handler);
  } else {
    handlers_.erase(okId);
  }
}

bool CSaveHub::HasHandler(int okId) const { return handlers_.count(okId) != 0; }

std::intptr_t CSaveHub::OnSaveSettings(int okId, ISettingsDialog* dialog) {
  // Ids 2 and 1281 are answered before the table is searched, so a handler registered under either
  // of them is never called. Neither looks at the dialog, which may be null here.
  if (okId == okid::kRefreshPolicies) {
    frame_.RefreshGrid(SaveGrid::Policies);
    return 1;
  }
  if (okId == okid::kFileServerList) return 1;
  auto it = handlers_.find(okId);
  if (it == handlers_.end() || dialog == nullptr) return reinterpret_cast<std::intptr_t>(dialog);
  return it->second(frame_, *dialog);
}

// Lowers letters beyond A-Z too, unlike the A-Z comparison used for rule names: "ÉTÉ" becomes
// "été".
std::string LowerName(const std::string& name) { return QString::fromStdString(name).toLower().toStdString(); }

// Reads the store's error text at the time of the call, so call it straight after the failed
// write, before another store call.
void ShowStoreError(ISaveFrame& frame, ISettingsDialog* owner) {
  frame.ShowMessage(owner, frame.Store().GetErrorText(), kConsoleCaption, MessageIcon::Error);
}

// ------------------------------------------------------------- object lists

namespace {

// What sets one kind of object list apart from the others. The records below are filled by
// position, so a new field must be added to each of them at the same place.
struct ListKind {
  const char* headerTable;
  // Add path with an existing name: refused with this caption, or (null)
  // the old list is replaced.
  const char* clashCaption;
  // Used only when clashCaption is null; otherwise clashCaption heads the refusal of typed names
  // as well.
  const char* typedClashCaption;  // a typed name that exists (the editor's add caption)
  SaveGrid grid;
  const char* addedAction;     // logged on the add path, or null
  // Must be set for each kind: the modify path passes it on without the null check that
  // addedAction gets.
  const char* modifiedAction;
  bool noticeOnAdd;
  bool logAfterReload;  // drives and directories log last on the modify path
  // Null for the kinds with a clashCaption: they refuse an existing name, so there is never an old
  // list to delete.
  bool (CSettingDBManagement::*deleteList)(const std::string&);
  // Saves the list (items and, for events, the folder events).
  std::function<bool(CSettingDBManagement&, const std::string& name, const ListDialogValues&)> save;
  // The kind's built-in list, stored with capitals: a new list of that name
  // in any case would shadow it.
  const char* builtInName;
};

bool SaveItems(bool (CSettingDBManagement::*save)(const std::string&, const std::string&, const StringArray&),
               CSettingDBManagement& store, const std::string& name, const ListDialogValues& values) {
  return (store.*save)(name, values.description, values.items);
}

// Answers 0, which keeps the dialog open, when the dialog holds other values or a new name is
// refused. A store failure shows its box and answers 1, as a completed save does.
int SaveObjectList(const ListKind& kind, ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto values = ValuesAs<ListDialogValues>(dialog.GetValues());
  if (!values) return 0;
  // This one form of the name serves the clash check, the delete, the save and the log: " Temp
  // Files " becomes "temp files" throughout.
  const std::string name = LowerName(platform::text::TrimWhite(values->name));
  CSettingDBManagement& store = frame.Store();
  const bool modify = dialog.ModifyFlag() != 0;

  bool saved = false;
  if (!modify) {
    const bool exists = store.IsRecordExist(kind.headerTable, "List_Name", name);
    const bool builtIn = EqualsNoCase(name, kind.builtInName);
    // A typed name never replaces a list; the policy editor's add does (1282, 1284-1286).
    if (builtIn || (exists && (kind.clashCaption != nullptr || values->nameTyped))) {
      // For a new drive list clashCaption is null, so the box is headed "Add Drives". That happens
      // for a typed name that exists, or for "default drive list" in any case.
      frame.ShowMessage(&dialog, "List with this name already exists.",
                        kind.clashCaption != nullptr ? kind.clashCaption : kind.typedClashCaption,
                        MessageIcon::Information);
      return 0;
    }
    // The old list and its replacement go together or not at all.
    saved = store.RunInTransaction([&] {
      // The delete comes first because the new list is stored under the same name. If it fails,
      // the save is not tried.
      if (exists && kind.deleteList != nullptr && !(store.*kind.deleteList)(name)) return false;
      return kind.save(store, name, *values);
    });
  } else {
    // Modify goes straight to the save: the clash check and the delete serve only a new list.
    saved = kind.save(store, name, *values);
  }
  // Covers both paths. The modify flag is still set at this point, and nothing has been logged or
  // refilled.
  if (!saved) {
    ShowStoreError(frame, &dialog);
    return 1;
  }

  if (!modify) {
    if (kind.addedAction != nullptr) frame.LogActivity(kind.addedAction, name);
    frame.RefreshGrid(kind.grid);
    if (kind.noticeOnAdd) frame.ShowAgentUpdateNotice();
    return 1;
  }
  // Exactly one of the two log calls runs: here, or after the view has been reloaded when
  // logAfterReload is set.
  if (!kind.logAfterReload) frame.LogActivity(kind.modifiedAction, name);
  dialog.SetModifyFlag(0);
  frame.RefreshGrid(kind.grid);
  frame.ShowAgentUpdateNotice();
  frame.ReloadActiveView();
  if (kind.logAfterReload) frame.LogActivity(kind.modifiedAction, name);
  return 1;
}

using S = CSettingDBManagement;

// The two flags after the action texts are noticeOnAdd and logAfterReload, in that order.
const ListKind kFileNames{
    "Settings_FileNameList", nullptr, "Add File Mask", SaveGrid::FileNameLists, nullptr, "File name list modified",
    false, false, &S::DeleteFileNameList,
    [](S& s, const std::string& n, const ListDialogValues& v) { return SaveItems(&S::SaveFileNameList, s, n, v); },
    "Default File Name List"};
// The one kind that logs an add and shows the agent notice for it.
const ListKind kFileTypes{
    "Settings_FileTypeList", "Add File Type List", "Add File Type List", SaveGrid::FileTypeLists,
    "File type list added", "File type list modified", true, false, nullptr,
    [](S& s, const std::string& n, const ListDialogValues& v) { return SaveItems(&S::SaveFileTypeList, s, n, v); },
    "Default File Type List"};
const ListKind kProcesses{
    "Settings_ProcessList", nullptr, "Add Process", SaveGrid::ProcessLists, nullptr, "Process list modified", false,
    false, &S::DeleteProcessList,
    [](S& s, const std::string& n, const ListDialogValues& v) { return SaveItems(&S::SaveProcessList, s, n, v); },
    "Default Process List"};
// The second flag is true here and for directories, so their log row is written last.
const ListKind kDrives{
    "Settings_DriveList", nullptr, "Add Drives", SaveGrid::DriveLists, nullptr, "Drive list modified", false, true,
    &S::DeleteDriveList,
    [](S& s, const std::string& n, const ListDialogValues& v) { return SaveItems(&S::SaveDriveList, s, n, v); },
    "Default Drive List"};
const ListKind kDirectories{
    "Settings_DirectoryList", nullptr, "Add Directory", SaveGrid::DirectoryLists, nullptr, "Directory list modified",
    false, true, &S::DeleteDirectoryList,
    [](S& s, const std::string& n, const ListDialogValues& v) { return SaveItems(&S::SaveDirectoryList, s, n, v); },
    "Default Directory List"};
// Events carry a second set of items, which SaveItems has no room for; hence the direct call to
// SaveEventList.
const ListKind kEvents{
    "Settings_EventList", "Add Event List", "Add Event List", SaveGrid::EventLists, nullptr, "Event list modified",
    false, false, nullptr, [](S& s, const std::string& n, const ListDialogValues& v) {
      return s.SaveEventList(n, v.description, v.items, v.secondItems);
    },
    "Default Event List"};

}  // namespace

int SaveFileNameList(ISaveFrame& frame, ISettingsDialog& dialog) { return SaveObjectList(kFileNames, frame, dialog); }
int SaveFileTypeList(ISaveFrame& frame, ISettingsDialog& dialog) { return SaveObjectList(kFileTypes, frame, dialog); }
int SaveProcessList(ISaveFrame& frame, ISettingsDialog& dialog) { return SaveObjectList(kProcesses, frame, dialog); }
int SaveDriveList(ISaveFrame& frame, ISettingsDialog& dialog) { return SaveObjectList(kDrives, frame, dialog); }
int SaveDirectoryList(ISaveFrame& frame, ISettingsDialog& dialog) {
  return SaveObjectList(kDirectories, frame, dialog);
}
int SaveEventList(ISaveFrame& frame, ISettingsDialog& dialog) { return SaveObjectList(kEvents, frame, dialog); }

// Does not read the modify flag, so adding and modifying take the same steps. The log row comes
// last, after the grid refill and the notice.
int SaveMonitoringTimeList(ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto values = ValuesAs<MonitoringTimeDialogValues>(dialog.GetValues());
  if (!values) return 0;
  // Monitoring-time lists keep the case of their names.
  if (!values->info.Save(frame.Store())) {
    ShowStoreError(frame, &dialog);
    return 1;
  }
  frame.RefreshGrid(SaveGrid::MonitoringTimes);
  frame.ShowAgentUpdateNotice();
  frame.LogActivity("Time list modified", values->info.values[kMtListName]);
  return 1;
}

}  // namespace console
