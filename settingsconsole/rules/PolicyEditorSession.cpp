/*
 * Carries the editing of one policy between the dialog and the settings store. Member lists are
 * found by name alone, built from the working name through Base and MemberListName, so that name
 * ties showing, editing, saving and cancelling together. LoadPolicy switches the session to modify
 * mode and takes snapshots; without it the session works on a new policy. On OK, PlanSave reads
 * the store and describes the result, StoreLists carries it out and Saved takes it over as the
 * current record. Cancel removes unused working lists and writes the snapshots back.
 */
#include "settingsconsole/rules/PolicyEditorSession.h"

#include <array>

#include "platform/text/Text.h"
#include "settingsconsole/lists/ObjectLists.h"
#include "settingsstore/SettingDBManagement.h"

namespace rules {
namespace {

using platform::text::EqualsNoCaseAscii;
using P = ST_POLICY_INFO;

// Ties a list kind to its store suffix, grid caption, default list, header table and the two
// record arrays that hold its list name and its status.
struct KindInfo {
  PolicyListKind kind;
  const char* suffix;
  const char* group;
  const char* allEntry;    // the grid's entry for "every object" (null: none)
  const char* defaultList;
  const char* headerTable;
  P::Array listArray;
  P::Array statusArray;
};
// PlanSave walks this table and stores its results in a seven-element array indexed by the enum
// value, so a new kind needs a row here and a larger array there.
constexpr std::array<KindInfo, 7> kKinds = {{
    {PolicyListKind::MonitoringTime, "MonitoringTimeList", "Monitoring Time", "Always", "Default Monitoring Time List",
     "Settings_MonitoringTimeList", P::kMonitoringTimeLists, P::kMonitoringTimeStatus},
    {PolicyListKind::Drive, "DriveList", "Drives", "All Drives", "Default Drive List", "Settings_DriveList",
     P::kDriveLists, P::kDriveStatus},
    {PolicyListKind::Directory, "DirectoryList", "Directories", "All Directories", "Default Directory List",
     "Settings_DirectoryList", P::kDirectoryLists, P::kDirectoryStatus},
    {PolicyListKind::FileName, "FileNameList", "File Masks", "All Files", "Default File Name List",
     "Settings_FileNameList", P::kFileNameLists, P::kFileNameStatus},
    {PolicyListKind::FileType, "FileTypeList", "File Type", nullptr, "Default File Type List",
     "Settings_FileTypeList", P::kFileTypeLists, P::kFileTypeStatus},
    {PolicyListKind::Process, "ProcessList", "Processes", "All Processes", "Default Process List",
     "Settings_ProcessList", P::kProcessLists, P::kProcessStatus},
    {PolicyListKind::Event, "EventList", "Events", "All Events", "Default Event List", "Settings_EventList",
     P::kEventLists, P::kEventStatus},
}};

// A kind without a row would get the monitoring time entry, so the returned reference is valid in
// every case.
const KindInfo& Info(PolicyListKind kind) {
  for (const KindInfo& info : kKinds) {
    if (info.kind == kind) return info;
  }
  return kKinds[0];
}

// Folds A-Z and leaves other bytes, such as those of UTF-8 text, untouched. This agrees with the
// NOCASE comparison in ListExists.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Front(const StringArray& items) { return items.empty() ? std::string() : items.front(); }
// The record's arrays may differ in length; a missing element reads as an empty text, so a short
// status array still gives a full table row.
std::string At(const StringArray& items, std::size_t i) { return i < items.size() ? items[i] : std::string(); }

bool FirstIs(const StringArray& items, const char* text) { return !items.empty() && EqualsNoCaseAscii(items[0], text); }

// Both event lists start with "All Events": the list stands for every event.
bool AllEvents(const StringArray& fileEvents, const StringArray& folderEvents) {
  // The first item of each list decides, and an empty list fails the test: "All Events" among the
  // file events alone does not make the list stand for everything.
  return FirstIs(fileEvents, "All Events") && FirstIs(folderEvents, "All Events");
}

// The object-list table's texts (after the two buttons), from the record's row i.
StringArray TableRowOf(const ST_POLICY_INFO& policy, std::size_t i) {
  // Eight names come first, then six statuses, as the monitoring time has no status column.
  // AddObjectListRow builds its rows in the same order, so change both together.
  const auto& a = policy.arrays;
  return {At(a[P::kObjectLists], i),    At(a[P::kMonitoringTimeLists], i), At(a[P::kDriveLists], i),
          At(a[P::kDirectoryLists], i), At(a[P::kFileNameLists], i),       At(a[P::kFileTypeLists], i),
          At(a[P::kProcessLists], i),   At(a[P::kEventLists], i),          At(a[P::kDriveStatus], i),
          At(a[P::kDirectoryStatus], i), At(a[P::kFileNameStatus], i),     At(a[P::kFileTypeStatus], i),
          At(a[P::kProcessStatus], i),  At(a[P::kEventStatus], i)};
}

// "Include" or "Exclude" as the group chooses; `fallback` without the group.
std::string ChosenStatus(const std::vector<PolicyGroupChoice>& choices, PolicyListKind kind,
                         const std::string& fallback) {
  for (const PolicyGroupChoice& choice : choices) {
    // Include is tested first and wins when both flags are set. A choice with neither flag is
    // passed over, and the search goes on to the next choice or ends at the fallback.
    if (choice.group != Info(kind).group) continue;
    if (choice.include) return "Include";
    if (choice.exclude) return "Exclude";
  }
  return fallback;
}

}  // namespace

const char* ListSuffix(PolicyListKind kind) { return Info(kind).suffix; }
const char* GroupCaption(PolicyListKind kind) { return Info(kind).group; }

std::optional<PolicyListKind> KindOfGroup(const std::string& caption) {
  // The caption must match exactly, including case; an unknown one gives no kind rather than a
  // default.
  for (const KindInfo& info : kKinds) {
    if (caption == info.group) return info.kind;
  }
  return std::nullopt;
}

std::string MemberListName(const std::string& base, PolicyListKind kind) {
  // For a new policy's drives, "TmpPRNameObjectList" and "DriveList" give
  // "tmpprnameobjectlistdrivelist".
  return LowerAscii(base + Info(kind).suffix);
}

// The session keeps a reference to the store, which must outlive it. The loop below fills the
// status arrays by index range, so it depends on their order in the record.
CPolicyEditorSession::CPolicyEditorSession(CSettingDBManagement& store) : store_(store) {
  // A new policy starts with every kind included.
  for (std::size_t k = P::kFileTypeStatus; k <= P::kEventStatus; ++k) policy_.arrays[k].push_back("Include");
}

std::string CPolicyEditorSession::Base() const { return workingName_ + kObjectListSuffix; }

bool CPolicyEditorSession::OpenNew() {
  return store_.RunInTransaction([this] { return RemoveUnusedWorkingLists(); });
}

void CPolicyEditorSession::LoadPolicy(const ST_POLICY_INFO& policy) {
  modify_ = true;
  policy_ = policy;
  workingName_ = policy.name;
  table_.clear();
  for (std::size_t i = 0; i < policy.arrays[P::kObjectLists].size(); ++i) table_.push_back(TableRowOf(policy, i));

  // Snapshots from an earlier load go first, so that Cancel cannot write one policy's items into
  // the lists of another.
  directories_.clear();
  fileNames_.clear();
  processes_.clear();
  fileEvents_.clear();
  folderEvents_.clear();
  monitoringTime_.reset();
  const auto& a = policy.arrays;
  if (a[P::kObjectLists].empty()) return;
  // What the policy's first object list holds now; a failed read leaves a
  // snapshot empty, and an empty one is not written back.
  store_.GetDirectoryListItems(LowerAscii(Front(a[P::kDirectoryLists])), directories_);
  store_.GetFileNameListItems(LowerAscii(Front(a[P::kFileNameLists])), fileNames_);
  store_.GetProcessListItems(LowerAscii(Front(a[P::kProcessLists])), processes_);
  store_.GetEventListItems(LowerAscii(Front(a[P::kEventLists])), fileEvents_, folderEvents_);
  // A list that stands for every event is kept as an empty snapshot, which RestoreSnapshots skips;
  // Cancel then does not create an event list for it.
  if (AllEvents(fileEvents_, folderEvents_)) {
    fileEvents_.clear();
    folderEvents_.clear();
  }
  const std::string timeList = Front(a[P::kMonitoringTimeLists]);
  // The default time list is what PlanSave assigns to policies without a schedule, not a list of
  // this policy's own, so it gets no snapshot.
  if (!EqualsNoCaseAscii(timeList, "Default Monitoring Time List")) {
    ST_MONITORING_TIME_ROWS rows;
    if (store_.GetMonitoringTimeList(LowerAscii(timeList), rows) && !rows.columns[kMtListName].empty()) {
      ST_MONITORING_TIME_INFO info;
      // The store returns one array per column; row 0 of each column makes up the single record
      // that Cancel can save.
      for (std::size_t c = 0; c < kMtColumnCount; ++c) info.values[c] = rows.columns[c][0];
      monitoringTime_ = info;
    }
  }
}

std::vector<PolicyGridRow> CPolicyEditorSession::GridRows(const std::string& base) const {
  std::vector<PolicyGridRow> rows;
  // In modify mode a kind without entries of its own shows its "all" entry.
  auto addItems = [&](PolicyListKind kind, const StringArray& items) {
    for (const std::string& item : items) rows.push_back({GroupCaption(kind), item});
    // A new policy gets no row for an empty kind, so its grid starts out blank there.
    if (items.empty() && modify_) rows.push_back({GroupCaption(kind), Info(kind).allEntry});
  };

  StringArray items;
  store_.GetDirectoryListItems(MemberListName(base, PolicyListKind::Directory), items);
  addItems(PolicyListKind::Directory, items);
  // The same array serves three kinds; clearing it before each read keeps one kind's entries from
  // showing under the next.
  items.clear();
  store_.GetFileNameListItems(MemberListName(base, PolicyListKind::FileName), items);
  addItems(PolicyListKind::FileName, items);
  items.clear();
  store_.GetProcessListItems(MemberListName(base, PolicyListKind::Process), items);
  addItems(PolicyListKind::Process, items);

  StringArray fileEvents, folderEvents;
  store_.GetEventListItems(MemberListName(base, PolicyListKind::Event), fileEvents, folderEvents);
  // Events come as two lists and cannot go through addItems; the prefixes keep file and folder
  // events apart, also for a later removal. For a new policy, two empty lists take the else branch
  // and add no row.
  if (AllEvents(fileEvents, folderEvents) || (fileEvents.empty() && folderEvents.empty() && modify_)) {
    rows.push_back({"Events", "All Events"});
  } else {
    for (const std::string& e : fileEvents) rows.push_back({"Events", "File - " + e});
    for (const std::string& e : folderEvents) rows.push_back({"Events", "Folder - " + e});
  }

  // One row per row of the time list, each showing the first row's type.
  ST_MONITORING_TIME_ROWS times;
  store_.GetMonitoringTimeList(MemberListName(base, PolicyListKind::MonitoringTime), times);
  const StringArray& types = times.columns[kMtType];
  // Types "A" and "B" give two rows that both read "A". The empty test keeps front() away from an
  // empty array; shown is then empty as well, and addItems adds "Always" in modify mode only.
  StringArray shown(types.size(), types.empty() ? std::string() : types.front());
  addItems(PolicyListKind::MonitoringTime, shown);
  return rows;
}

std::string CPolicyEditorSession::GroupStatus(const std::string& group) const {
  const std::optional<PolicyListKind> kind = KindOfGroup(group);
  // Monitoring time is turned away along with unknown captions because PlanSave leaves its status
  // empty.
  if (!kind || *kind == PolicyListKind::MonitoringTime) return {};
  return Front(policy_.arrays[Info(*kind).statusArray]);
}

MemberListCommand CPolicyEditorSession::EditCommand(PolicyListKind kind, const std::vector<PolicyGridRow>& rows) const {
  MemberListCommand command;
  command.kind = kind;
  // The group's first entry tells whether the kind has entries of its own.
  for (const PolicyGridRow& row : rows) {
    // Without a row for the kind, modify stays false and the add command is used. The "all" entry,
    // compared without regard to case, also counts as having nothing to modify.
    if (row.group != GroupCaption(kind)) continue;
    command.modify = !EqualsNoCaseAscii(row.entry, Info(kind).allEntry);
    break;
  }
  const std::string base = Base();
  // In each pair the add command is one below the modify command: processes with entries of their
  // own give view 7 and command 189, otherwise 188. Monitoring time, drives and file types keep
  // both numbers at 0.
  switch (kind) {
    case PolicyListKind::Directory:
      command.viewId = 9;
      command.commandId = command.modify ? 142 : 141;
      break;
    case PolicyListKind::FileName:
      command.viewId = 5;
      command.commandId = command.modify ? 164 : 163;
      break;
    case PolicyListKind::Process:
      command.viewId = 7;
      command.commandId = command.modify ? 189 : 188;
      break;
    case PolicyListKind::Event:
      command.viewId = 10;
      command.commandId = command.modify ? 154 : 153;
      break;
    default:
      break;
  }
  // Given in lower case, as the lists are stored: the modify path reads the
  // list by this name as it is.
  command.listName = MemberListName(base, kind);
  return command;
}

// Column 0 of a table row is the object list's name, the base from which the member-list names are
// built.
std::string CPolicyEditorSession::RemoveBase() const { return table_.empty() ? std::string() : table_.front()[0]; }

bool CPolicyEditorSession::RemoveList(const std::string& base, PolicyListKind kind) {
  const std::string list = MemberListName(base, kind);
  // With no default case, a compiler that checks enum switches can point out a kind left out here;
  // the false at the end covers values outside the enum.
  switch (kind) {
    case PolicyListKind::MonitoringTime: return store_.DeleteMonitoringTimeList(list);
    case PolicyListKind::Drive: return store_.DeleteDriveList(list);
    case PolicyListKind::Directory: return store_.DeleteDirectoryList(list);
    case PolicyListKind::FileName: return store_.DeleteFileNameList(list);
    case PolicyListKind::FileType: return store_.DeleteFileTypeList(list);
    case PolicyListKind::Process: return store_.DeleteProcessList(list);
    case PolicyListKind::Event: return store_.DeleteEventList(list);
  }
  return false;
}

bool CPolicyEditorSession::RemoveEntry(const std::string& base, PolicyListKind kind, const std::string& entry) {
  // A time list is one schedule: its entry stands for the whole list.
  if (kind == PolicyListKind::MonitoringTime) return RemoveList(base, kind);
  return store_.DeleteListItem(MemberListName(base, kind), entry, ListSuffix(kind));
}

void CPolicyEditorSession::AddObjectListRow(const std::string& name, const std::vector<PolicyGroupChoice>& choices) {
  for (const StringArray& row : table_) {
    if (EqualsNoCaseAscii(row[0], name)) {
      // push_back may move the table's storage, which would invalidate row and the loop's
      // iterators. So the row is copied first and the function returns right after the append.
      const StringArray copy = row;
      table_.push_back(copy);
      return;
    }
  }
  ST_OBJECT_LIST_INFO entry;
  entry.name = name;
  // The result is not tested: a name without a stored object list still gets a row, with its name
  // and the grid's statuses.
  store_.GetRuleListEntry(entry);
  // A group without a choice gives an empty status here, whereas PlanSave falls back to "Include".
  auto status = [&](PolicyListKind kind) { return ChosenStatus(choices, kind, std::string()); };
  table_.push_back({name, entry.monitoringTimeList, entry.driveList, entry.directoryList, entry.fileNameList,
                    entry.fileTypeList, entry.processList, entry.eventList, status(PolicyListKind::Drive),
                    status(PolicyListKind::Directory), status(PolicyListKind::FileName),
                    status(PolicyListKind::FileType), status(PolicyListKind::Process), status(PolicyListKind::Event)});
}

std::string CPolicyEditorSession::CheckName(const std::string& name) {
  if (name.empty()) return "Please enter policy name.";
  // The comparison ignores case, so "-select-" is refused too.
  if (EqualsNoCaseAscii(name, "-Select-"))
    return "Please enter different policy name as this name is used as keyword for the software.";
  return {};
}

std::string CPolicyEditorSession::OwnObjectList() const {
  // Depends on modify_, not on whether policy_ holds a record: after Saved on a new policy this
  // still returns an empty name. Of several object lists, the first one counts.
  return modify_ ? Front(policy_.arrays[P::kObjectLists]) : std::string();
}

// Works in three steps: settle the object list's name, pick the default or the working list for
// each kind, then fill the policy record and the object list entry from the same picks so that the
// two agree. The store is read but not changed.
PolicySavePlan CPolicyEditorSession::PlanSave(const std::string& name, const std::string& description,
                                              const std::vector<PolicyGroupChoice>& choices) const {
  PolicySavePlan plan;
  const std::string working = Base();

  // The object list keeps the name it has when it is the policy's own, so a
  // policy first typed with capitals does not get a second object list.
  std::string objectList = name + kObjectListSuffix;
  // With "SALESObjectList" stored and "Sales" typed, the names compare equal and "SALESObjectList"
  // is kept.
  if (EqualsNoCaseAscii(OwnObjectList(), objectList)) objectList = OwnObjectList();

  // Gives the working list's name when that list holds entries of its own, otherwise the default
  // list's name. The caller recognises the second case by comparing with defaultList.
  auto chosen = [&](PolicyListKind kind) -> std::string {
    const std::string list = MemberListName(working, kind);
    StringArray items, second;
    switch (kind) {
      case PolicyListKind::Directory:
        store_.GetDirectoryListItems(list, items);
        break;
      case PolicyListKind::FileName:
        store_.GetFileNameListItems(list, items);
        break;
      case PolicyListKind::Process:
        store_.GetProcessListItems(list, items);
        break;
      case PolicyListKind::Event:
        store_.GetEventListItems(list, items, second);
        if ((items.empty() && second.empty()) || AllEvents(items, second)) return Info(kind).defaultList;
        return list;
      case PolicyListKind::MonitoringTime: {
        ST_MONITORING_TIME_ROWS rows;
        store_.GetMonitoringTimeList(list, rows);
        const StringArray& types = rows.columns[kMtType];
        // A schedule whose first row is "Always" counts as no schedule, just like a list without
        // rows.
        if (types.empty() || EqualsNoCaseAscii(types.front(), "Always")) return Info(kind).defaultList;
        return list;
      }
      default:  // drives and file types always use the default lists
        return Info(kind).defaultList;
    }
    // Directories, file masks and processes get here, and each of them has an "all" entry. As the
    // first item it decides, even when other items follow.
    if (items.empty() || EqualsNoCaseAscii(items.front(), Info(kind).allEntry)) return Info(kind).defaultList;
    return list;
  };

  std::array<std::string, 7> lists;
  for (const KindInfo& info : kKinds) {
    std::string list = chosen(info.kind);
    // Default lists keep their names; a list of the policy's own moves to the policy's name.
    // Saving a new policy as "Web" renames "tmpprnameobjectlistdirectorylist" to
    // "webobjectlistdirectorylist". When the policy keeps its name, target equals list and no
    // rename is planned.
    if (list != info.defaultList) {
      const std::string target = MemberListName(objectList, info.kind);
      if (target != list) plan.renames.push_back({list, target, info.kind});
      list = target;
    }
    lists[static_cast<std::size_t>(info.kind)] = list;
  }
  auto listOf = [&](PolicyListKind kind) { return lists[static_cast<std::size_t>(kind)]; };
  auto statusOf = [&](PolicyListKind kind) { return ChosenStatus(choices, kind, "Include"); };

  ST_POLICY_INFO& policy = plan.policy;
  policy.name = name;
  policy.description = description;
  auto& a = policy.arrays;
  // The plan describes a single object list, however many the loaded record had, so each array
  // filled here gets one element.
  a[P::kObjectLists] = {objectList};
  for (const KindInfo& info : kKinds) {
    a[info.listArray] = {listOf(info.kind)};
    // The time list is always included; its status stays empty.
    if (info.kind != PolicyListKind::MonitoringTime) a[info.statusArray] = {statusOf(info.kind)};
  }

  ST_OBJECT_LIST_INFO& entry = plan.objectList;
  entry.name = objectList;
  entry.fileTypeList = listOf(PolicyListKind::FileType);
  entry.fileNameList = listOf(PolicyListKind::FileName);
  entry.processList = listOf(PolicyListKind::Process);
  entry.monitoringTimeList = listOf(PolicyListKind::MonitoringTime);
  entry.driveList = listOf(PolicyListKind::Drive);
  entry.directoryList = listOf(PolicyListKind::Directory);
  entry.eventList = listOf(PolicyListKind::Event);
  return plan;
}

// The return value tells whether the query ran; the answer is in exists, which is left untouched
// on failure. Callers must test both.
bool CPolicyEditorSession::ListExists(PolicyListKind kind, const std::string& name, bool& exists) const {
  // NOCASE folds A-Z only, as the console compares names.
  StringArray found[1];
  // SQL parameters cannot stand for table names, so the table comes from the constant in kKinds,
  // while the list name is bound.
  if (!store_.ReadColumns(std::string("SELECT List_Name FROM ") + Info(kind).headerTable +
                              " WHERE List_Name = ? COLLATE NOCASE LIMIT 1",
                          found, {name}))
    return false;
  exists = !found[0].empty();
  return true;
}

// Checks come before the first write, so a refusal leaves the store as it was. A write that fails
// later can leave renames already done; undoing them is up to the caller's transaction, which this
// method does not open itself. An empty refusal with a false result means a store error.
bool CPolicyEditorSession::StoreLists(const PolicySavePlan& plan, std::string& refusal) {
  const std::string& objectList = plan.objectList.name;
  const std::string working = Base();

  // An object list of that name that is not this policy's (one the
  // object-list wizard made) is never taken over.
  StringArray found[1];
  if (!store_.ReadColumns("SELECT Rule_Name FROM Settings_RuleList WHERE Rule_Name = ? COLLATE NOCASE", found,
                          {objectList}))
    return false;
  for (const std::string& name : found[0]) {
    // In modify mode two names count as the policy's own: the object list in its record and the
    // one built from the working name. A new policy has neither, so every match is refused.
    if (modify_ && (EqualsNoCaseAscii(name, OwnObjectList()) ||
                    EqualsNoCaseAscii(name, workingName_ + kObjectListSuffix)))
      continue;
    refusal = "Object list \"" + name + "\" already exists. Please enter different policy name.";
    return false;
  }
  // Nor a member list under the policy's names that the editor did not make.
  for (const KindInfo& info : kKinds) {
    const std::string target = MemberListName(objectList, info.kind);
    // Here the target is the very list being edited, which is expected to exist. This happens when
    // the policy keeps its name, or changes it in letter case only.
    if (target == MemberListName(working, info.kind)) continue;
    bool exists = false;
    // Covers all seven kinds, including those for which the plan holds no rename, so a stray drive
    // list under the new name also stops the save.
    if (!ListExists(info.kind, target, exists)) return false;
    if (exists) {
      refusal = "List \"" + target + "\" already exists. Please enter different policy name.";
      return false;
    }
  }

  // Renames go before the object list is saved, so the member lists already carry the names that
  // the object list refers to.
  for (const PolicySavePlan::Rename& rename : plan.renames) {
    if (!store_.RenameList(rename.from, rename.to, ListSuffix(rename.kind))) return false;
  }
  return plan.objectList.Save(store_);
}

void CPolicyEditorSession::Saved(const PolicySavePlan& plan) {
  policy_ = plan.policy;
  table_.clear();
  // The plan holds one object list, so row 0 is the whole table. Rows that AddObjectListRow
  // gathered during editing are dropped.
  table_.push_back(TableRowOf(plan.policy, 0));
}

bool CPolicyEditorSession::RemoveUnusedWorkingLists() {
  const std::string base = Base();
  // The chain stops at the first false and treats it as a failure of the whole removal, which
  // makes the surrounding transaction's work fail too.
  if (!DeleteEventListIfUnused(store_, MemberListName(base, PolicyListKind::Event)) ||
      !DeleteDirectoryListIfUnused(store_, MemberListName(base, PolicyListKind::Directory)) ||
      !DeleteDriveListIfUnused(store_, MemberListName(base, PolicyListKind::Drive)) ||
      !DeleteProcessListIfUnused(store_, MemberListName(base, PolicyListKind::Process)) ||
      !RemoveFileNameListIfUnused(store_, MemberListName(base, PolicyListKind::FileName)) ||
      !DeleteMonitoringTimeListIfUnused(store_, MemberListName(base, PolicyListKind::MonitoringTime)))
    return false;
  // In modify mode the object list under the working name is the policy's
  // own (a policy named in lower case from the start): it stays. A new
  // policy's working object list goes unless a policy took that name.
  if (modify_) return true;
  bool used = false;
  if (!IsListUsedByPolicy(store_, base, used)) return false;
  // A name in use counts as success and skips the deletion. The base is passed with its capitals,
  // unlike the member-list names, which are lowered.
  return used || store_.DeleteRuleListEntry(base);
}

// Writes back the snapshots that hold something, so for a new policy, which has none, it succeeds
// without touching the store. It stops at the first failed save.
bool CPolicyEditorSession::RestoreSnapshots() {
  const std::string base = Base();
  if (!directories_.empty() &&
      !store_.SaveDirectoryList(MemberListName(base, PolicyListKind::Directory), "", directories_))
    return false;
  if (!fileNames_.empty() && !store_.SaveFileNameList(MemberListName(base, PolicyListKind::FileName), "", fileNames_))
    return false;
  if (!processes_.empty() && !store_.SaveProcessList(MemberListName(base, PolicyListKind::Process), "", processes_))
    return false;
  if ((!fileEvents_.empty() || !folderEvents_.empty()) &&
      !store_.SaveEventList(MemberListName(base, PolicyListKind::Event), "", fileEvents_, folderEvents_))
    return false;
  // The time snapshot carries its own list name and is saved under it, while the lists above go
  // under names built from the working name.
  if (monitoringTime_ && !monitoringTime_->values[kMtListName].empty() && !monitoringTime_->Save(store_)) return false;
  return true;
}

bool CPolicyEditorSession::Cancel() {
  // Removal must come first: in the other order, lists just written back could be deleted again as
  // unused. If the removal fails, nothing is restored and the transaction's work reports failure.
  return store_.RunInTransaction([this] { return RemoveUnusedWorkingLists() && RestoreSnapshots(); });
}

}  // namespace rules
