// Member lists (six item kinds), monitoring-time lists, the list-in-use test,
// list renames and single-item deletes.
#include <array>
#include <iterator>
#include <map>

#include "platform/text/Text.h"
#include "settingsstore/SettingDBInternal.h"
#include "settingsstore/SettingDBManagement.h"

using platform::text::EqualsNoCaseAscii;
using settingsstore_detail::Lock;
using settingsstore_detail::ToInt64;

// How one kind of member list is stored.
namespace settingsstore_detail {

// SQL identifiers cannot be bound as parameters, so the shared GetLists, GetListItems, SaveList
// and DeleteList paste these names into their statements and bind only the values. Keep the fields
// fixed literals, never caller text. idColumn must carry the same name in the header table and in
// the item tables, because one string serves both. The two second fields are set together or both
// stay null, and code tests secondItemTable alone.
struct MemberListKind {
  const char* headerTable;
  const char* idColumn;
  const char* itemTable;
  const char* itemColumn;
  const char* secondItemTable = nullptr;  // events: the folder events
  const char* secondItemColumn = nullptr;
};

}  // namespace settingsstore_detail

namespace {

using settingsstore_detail::MemberListKind;

// The descriptor is a function-local static, so the returned pointer stays valid after the call
// and is never null. The other kind functions work the same way.
const MemberListKind* FileNames() {
  static const MemberListKind k{"Settings_FileNameList", "File_Name_ID", "Settings_Files",
                                                      "File_Names"};
  return &k;
}
const MemberListKind* FileTypes() {
  static const MemberListKind k{"Settings_FileTypeList", "File_Type_ID", "Settings_FileTypes",
                                                      "File_Types"};
  return &k;
}
const MemberListKind* Processes() {
  static const MemberListKind k{"Settings_ProcessList", "Process_ID", "Settings_Processes",
                                                      "Processes"};
  return &k;
}
const MemberListKind* Drives() {
  static const MemberListKind k{"Settings_DriveList", "Drive_List_ID", "Settings_Drives",
                                                      "Drives_Name"};
  return &k;
}
const MemberListKind* Directories() {
  static const MemberListKind k{"Settings_DirectoryList", "Directory_List_ID",
                                                      "Settings_Directories", "Directory_Name"};
  return &k;
}
// The one kind with two item tables. File events take the main item slot and folder events the
// second, which fixes the argument order that SaveEventList passes on to SaveList.
const MemberListKind* Events() {
  static const MemberListKind k{"Settings_EventList",   "Event_List_ID",
                                                      "Settings_FileEvents",  "File_Events_Name",
                                                      "Settings_FolderEvents", "Folder_Events_Name"};
  return &k;
}

// The kind words of list renames and item deletes.
struct KindWord {
  const char* word;
  const char* listTable;
  const char* idColumn;
  // For EventList this names the file events table; DeleteListItem switches to the folder events
  // table itself.
  const char* memberTable;
  const char* memberColumn;
};

// The MonitoringTimeList entry has no separate item table, so its member fields point back at the
// list table. An item delete of that kind therefore removes a list row, when its List_Name equals
// the member text and its id is that of the named list.
constexpr std::array<KindWord, 7> kKindWords = {{
    {"DriveList", "Settings_DriveList", "Drive_List_ID", "Settings_Drives", "Drives_Name"},
    {"DirectoryList", "Settings_DirectoryList", "Directory_List_ID", "Settings_Directories", "Directory_Name"},
    {"FileNameList", "Settings_FileNameList", "File_Name_ID", "Settings_Files", "File_Names"},
    {"FileTypeList", "Settings_FileTypeList", "File_Type_ID", "Settings_FileTypes", "File_Types"},
    {"ProcessList", "Settings_ProcessList", "Process_ID", "Settings_Processes", "Processes"},
    {"EventList", "Settings_EventList", "Event_List_ID", "Settings_FileEvents", "File_Events_Name"},
    {"MonitoringTimeList", "Settings_MonitoringTimeList", "MonitoringTime_ID", "Settings_MonitoringTimeList",
     "List_Name"},
}};

// Matches without regard to ASCII case and returns a pointer into the constant table above, or
// null for an unknown word. Callers must test for null before building any SQL from it.
const KindWord* FindKindWord(const std::string& word) {
  for (const KindWord& k : kKindWords)
    if (EqualsNoCaseAscii(k.word, word)) return &k;
  return nullptr;
}

// The member-list columns of Settings_Rules that the list-in-use test accepts.
constexpr std::array<const char*, 7> kRuleListColumns = {"Monitoring_Time_List", "File_Name_List", "File_Type_List",
                                                         "Process_List",         "Driver_List",    "Directory_List",
                                                         "Event_List"};

// After each erase the search resumes at the same position, since the following text has moved
// there. The piece must not be empty: an empty one is found at every position and erases nothing,
// so the loop would not end.
void RemoveAll(std::string& text, const std::string& piece) {
  for (size_t pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos)) text.erase(pos, piece.size());
}

}  // namespace

// ------------------------------------------------------------ member lists

bool CSettingDBManagement::GetLists(const MemberListKind& kind, StringArray& names, StringArray& descriptions) {
  Lock lock(m_mutex);
  // "Select *" ties the result to the table's column order: name first, then description, the
  // order in which SaveList inserts them.
  StringArray read[2];
  // A failed read must not pass for a kind without lists.
  const bool ok = ReadColumns(std::string("Select * From ") + kind.headerTable, read);
  if (!ok) SetDbError();
  // The outputs are replaced even when the read failed, so callers must go by the return value and
  // not by the contents.
  names = std::move(read[0]);
  descriptions = std::move(read[1]);
  return ok;
}

// Works in two steps, from list name to id in the header table and from id to rows in the item
// table. It reads the main item table only, which is why events have their own reader,
// GetEventListItems.
bool CSettingDBManagement::GetListItems(const MemberListKind& kind, const std::string& list, StringArray& items) {
  Lock lock(m_mutex);
  std::string id;
  GetColumnValues(kind.headerTable, "List_Name", kind.idColumn, list, id);
  // A list that does not exist has no id: the empty key matches no item.
  StringArray read[1];
  const bool ok = ReadColumns(std::string("SELECT ") + kind.itemColumn + " FROM " + kind.itemTable + " WHERE " +
                                  kind.idColumn + " = ?",
                              read, {id});
  if (!ok) SetDbError();
  items = std::move(read[0]);
  return ok;
}

// Saving replaces the whole list instead of merging. The old header and item rows go, a new header
// goes in, it receives a fresh id, and the items are written under that id. All of it runs in one
// transaction, so a failure at any step brings back the previous list.
bool CSettingDBManagement::SaveList(const MemberListKind& kind, const std::string& list,
                                    const std::string& description, const StringArray& items,
                                    const StringArray& secondItems) {
  Lock lock(m_mutex);
  // Declared after the lock so that it is destroyed first: a rollback in the destructor still runs
  // while the mutex is held.
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  const std::string header = kind.headerTable;
  const std::string idColumn = kind.idColumn;

  // Stays 0 for a list that is new. The value also fills the id column of the new header row until
  // the UPDATE below sets the final id.
  std::int64_t oldId = 0;
  if (IsRecordExistInTable(header, "List_Name", list)) {
    std::string id;
    GetColumnValues(header, "List_Name", idColumn, list, id);
    oldId = ToInt64(id);
    // Old rows that stay would show the list twice or keep dropped items.
    if (!Exec("DELETE FROM " + header + " WHERE List_Name = ?", {list}) ||
        !Exec(std::string("DELETE FROM ") + kind.itemTable + " WHERE " + idColumn + " = ?", {oldId}) ||
        (kind.secondItemTable != nullptr &&
         !Exec(std::string("DELETE FROM ") + kind.secondItemTable + " WHERE " + idColumn + " = ?", {oldId})))
      return tx.Finish(false);
  }
  // A header row that did not go in must not pass for a saved list.
  if (!Exec("INSERT INTO " + header + " VALUES (?, ?, ?)", {list, description, oldId})) return tx.Finish(false);
  // The new header row is already in the table when the next id is worked out. The UPDATE can then
  // find that row by name alone, because any earlier rows with this List_Name were deleted above.
  const int newId = GetNextId(header, idColumn);
  if (!Exec("UPDATE " + header + " SET " + idColumn + " = ? WHERE List_Name = ?", {newId, list})) {
    SetDbError();
    return tx.Finish(false);
  }
  // An item that does not go in fails the whole save.
  bool ok = true;
  // Testing ok in the loop condition stops at the first failed insert and also skips the second
  // loop. An empty items array is valid and leaves a list with a header only.
  for (size_t i = 0; ok && i < items.size(); ++i)
    ok = Exec(std::string("INSERT INTO ") + kind.itemTable + " VALUES (?, ?)", {newId, items[i]});
  // For kinds without a second table secondItems is ignored; the generated Save methods pass an
  // empty array.
  if (kind.secondItemTable != nullptr)
    for (size_t i = 0; ok && i < secondItems.size(); ++i)
      ok = Exec(std::string("INSERT INTO ") + kind.secondItemTable + " VALUES (?, ?)", {newId, secondItems[i]});
  return tx.Finish(ok);
}

// The id has to be read before the header row is deleted, since only that row links the name to
// its items. The chain of && stops at the first failing statement, and Finish(false) then undoes
// the deletes that had already run.
bool CSettingDBManagement::DeleteList(const MemberListKind& kind, const std::string& list) {
  Lock lock(m_mutex);
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  std::string id;
  GetColumnValues(kind.headerTable, "List_Name", kind.idColumn, list, id);
  const std::string deleteItems = std::string("DELETE FROM ") + kind.itemTable + " WHERE " + kind.idColumn + " = ?";

  // The list goes with all its items or not at all.
  const bool ok =
      Exec(std::string("DELETE FROM ") + kind.headerTable + " WHERE List_Name = ?", {list}) &&
      Exec(deleteItems, {id}) &&
      (kind.secondItemTable == nullptr ||
       Exec(std::string("DELETE FROM ") + kind.secondItemTable + " WHERE " + kind.idColumn + " = ?", {id}));
  return tx.Finish(ok);
}

// Generates four thin wrappers for each kind. For example, (Drive, Drives) defines GetDriveLists,
// GetDriveListItems, SaveDriveList and DeleteDriveList, all working on *Drives(). Events are
// written out by hand because their methods take two item arrays. Do not put a // comment inside
// the macro: the trailing backslash would pull the next line into it.
#define MEMBER_LIST_FAMILY(Name, KindFn)                                                                         \
  bool CSettingDBManagement::Get##Name##Lists(StringArray& names, StringArray& descriptions) {                  \
    return GetLists(*KindFn(), names, descriptions);                                                            \
  }                                                                                                              \
  bool CSettingDBManagement::Get##Name##ListItems(const std::string& list, StringArray& items) {                \
    return GetListItems(*KindFn(), list, items);                                                                \
  }                                                                                                              \
  bool CSettingDBManagement::Save##Name##List(const std::string& list, const std::string& description,          \
                                              const StringArray& items) {                                       \
    return SaveList(*KindFn(), list, description, items, {});                                                   \
  }                                                                                                              \
  bool CSettingDBManagement::Delete##Name##List(const std::string& list) { return DeleteList(*KindFn(), list); }

MEMBER_LIST_FAMILY(FileName, FileNames)
MEMBER_LIST_FAMILY(FileType, FileTypes)
MEMBER_LIST_FAMILY(Process, Processes)
MEMBER_LIST_FAMILY(Drive, Drives)
MEMBER_LIST_FAMILY(Directory, Directories)
#undef MEMBER_LIST_FAMILY

bool CSettingDBManagement::GetEventLists(StringArray& names, StringArray& descriptions) {
  return GetLists(*Events(), names, descriptions);
}

bool CSettingDBManagement::GetEventListItems(const std::string& list, StringArray& fileEvents,
                                             StringArray& folderEvents) {
  // One id lookup serves both event tables. If the file events cannot be read, the folder query is
  // skipped, and both outputs are still overwritten.
  Lock lock(m_mutex);
  std::string id;
  GetColumnValues("Settings_EventList", "List_Name", "Event_List_ID", list, id);
  StringArray files[1], folders[1];
  const bool ok =
      ReadColumns("SELECT File_Events_Name FROM Settings_FileEvents WHERE Event_List_ID = ?", files, {id}) &&
      ReadColumns("SELECT Folder_Events_Name FROM Settings_FolderEvents WHERE Event_List_ID = ?", folders, {id});
  if (!ok) SetDbError();
  fileEvents = std::move(files[0]);
  folderEvents = std::move(folders[0]);
  return ok;
}

// Loads all lists of a kind with one header query and one query per item table, then joins them in
// memory, instead of querying once per list. The four outputs run in parallel: items[i] and
// secondItems[i] belong to names[i].
bool CSettingDBManagement::GetListsWithItems(const std::string& kindWord, StringArray& names,
                                             StringArray& descriptions, std::vector<StringArray>& items,
                                             std::vector<StringArray>& secondItems) {
  // kinds and words are matched by index, so both must keep the same order; "DriveList" at index 3
  // selects Drives().
  const MemberListKind* kinds[] = {FileNames(), FileTypes(), Processes(), Drives(), Directories(), Events()};
  const char* words[] = {"FileNameList", "FileTypeList", "ProcessList", "DriveList", "DirectoryList", "EventList"};
  const MemberListKind* kind = nullptr;
  for (size_t i = 0; i < std::size(words); ++i)
    if (EqualsNoCaseAscii(words[i], kindWord)) kind = kinds[i];
  // Cleared before the kind is checked, so that an unknown word leaves empty outputs and not the
  // results of an earlier call.
  names.clear();
  descriptions.clear();
  items.clear();
  secondItems.clear();
  if (kind == nullptr) {
    SetError("Unknown list kind: " + kindWord);
    return false;
  }
  Lock lock(m_mutex);
  StringArray header[3];
  if (!ReadColumns(std::string("SELECT List_Name, Description, ") + kind->idColumn + " FROM " + kind->headerTable,
                   header)) {
    SetDbError();
    return false;
  }
  // A name's items are those of its last header row, as the per-list reader
  // finds them.
  std::map<std::string, std::string> idOfName;
  // Later rows overwrite earlier ones. With header rows (A, 3) and (A, 7) the map holds A = 7, and
  // both entries named A receive the items of id 7.
  for (size_t i = 0; i < header[0].size(); ++i) idOfName[header[0][i]] = header[2][i];

  auto readMembers = [&](const char* table, const char* column, std::vector<StringArray>& out) {
    StringArray read[2];
    // The per-list reader compares with "= ?", which is never true for NULL in SQL. Leaving out
    // NULL ids here keeps both readers in agreement.
    if (!ReadColumns(std::string("SELECT ") + kind->idColumn + ", " + column + " FROM " + table + " WHERE " +
                         kind->idColumn + " IS NOT NULL",
                     read))
      return false;
    std::map<std::string, StringArray> byId;
    for (size_t i = 0; i < read[0].size(); ++i) byId[read[0][i]].push_back(read[1][i]);
    out.resize(header[0].size());
    for (size_t i = 0; i < header[0].size(); ++i) {
      auto found = byId.find(idOfName[header[0][i]]);
      // Copied and not moved, because header rows with the same name share one group. A list
      // without members finds no group and keeps its empty array.
      if (found != byId.end()) out[i] = found->second;
    }
    return true;
  };
  if (!readMembers(kind->itemTable, kind->itemColumn, items) ||
      (kind->secondItemTable != nullptr && !readMembers(kind->secondItemTable, kind->secondItemColumn, secondItems))) {
    SetDbError();
    items.clear();
    secondItems.clear();
    return false;
  }
  // Gives each list an empty second array, so callers can index secondItems like items for every
  // kind.
  if (kind->secondItemTable == nullptr) secondItems.assign(header[0].size(), {});
  // The header columns may be moved out only here, after readMembers has used them for sizes and
  // names. It also means that names and descriptions stay empty on every failing path.
  names = std::move(header[0]);
  descriptions = std::move(header[1]);
  return true;
}

bool CSettingDBManagement::SaveEventList(const std::string& list, const std::string& description,
                                         const StringArray& fileEvents, const StringArray& folderEvents) {
  return SaveList(*Events(), list, description, fileEvents, folderEvents);
}

bool CSettingDBManagement::DeleteEventList(const std::string& list) { return DeleteList(*Events(), list); }

// --------------------------------------------------- monitoring time lists

bool CSettingDBManagement::GetMonitoringTimeLists(ST_MONITORING_TIME_ROWS& rows) {
  Lock lock(m_mutex);
  StringArray read[kMtColumnCount];
  const bool ok = ReadColumns("SELECT * FROM Settings_MonitoringTimeList", read);
  if (!ok) SetDbError();
  for (size_t k = 0; k < kMtColumnCount; ++k) rows.columns[k] = std::move(read[k]);
  return ok;
}

bool CSettingDBManagement::GetMonitoringTimeList(const std::string& list, ST_MONITORING_TIME_ROWS& rows) {
  Lock lock(m_mutex);
  StringArray read[kMtColumnCount];
  // The column order here must follow the kMt indexes, since read[k] goes straight into
  // rows.columns[k].
  const bool ok = ReadColumns(
      "SELECT List_Name, Description, Type, Start_Time, End_Time, Weekly_Week_Details, Month_Details, Month_Type, "
      "Month_Set_Day, Month_Set_Week_Day, One_Time_Date FROM Settings_MonitoringTimeList WHERE List_Name = ?",
      read, {list});
  if (!ok) {
    SetDbError();
    return false;
  }
  // Appends one value to each column, while GetMonitoringTimeLists replaces the columns. Callers
  // can thus collect several lists in one rows object. A name without a row adds nothing and still
  // returns true; if there are several rows, the first is used.
  if (!read[0].empty())
    for (size_t k = 0; k < kMtColumnCount; ++k) rows.columns[k].push_back(read[k].front());
  return true;
}

bool CSettingDBManagement::SaveMonitoringTime(const ST_MONITORING_TIME_INFO& info) {
  Lock lock(m_mutex);
  const auto& v = info.values;
  // A value of "-" is accepted as it stands; other text must pass the format check. Both checks
  // come before the transaction, so bad input leaves the stored row untouched.
  for (size_t k : {kMtStartTime, kMtEndTime}) {
    if (v[k] != "-" && !IsMonitoringTimeText(v[k])) {
      SetError("Invalid monitoring time: " + v[k]);
      return false;
    }
  }
  if (v[kMtOneTimeDate] != "-" && !IsMonitoringDateText(v[kMtOneTimeDate])) {
    SetError("Invalid monitoring date: " + v[kMtOneTimeDate]);
    return false;
  }
  Transaction tx(*this);
  if (!tx.Begun()) return false;
  if (IsRecordExistInTable("Settings_MonitoringTimeList", "List_Name", v[kMtListName]) &&
      !Exec("DELETE FROM Settings_MonitoringTimeList WHERE List_Name = ?", {v[kMtListName]}))
    return tx.Finish(false);
  // The values plus a provisional id of 0 must fill the twelve placeholders in table column order,
  // with the id last. As in SaveList, the real id is set by the UPDATE once the row is in.
  std::vector<SqlValue> row(v.begin(), v.end());
  row.emplace_back(std::int64_t{0});
  if (!Exec("INSERT INTO Settings_MonitoringTimeList VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", row))
    return tx.Finish(false);
  const int newId = GetNextId("Settings_MonitoringTimeList", "MonitoringTime_ID");
  return tx.Finish(
      Exec("UPDATE Settings_MonitoringTimeList SET MonitoringTime_ID = ? WHERE List_Name = ?", {newId, v[kMtListName]}));
}

bool CSettingDBManagement::DeleteMonitoringTimeList(const std::string& list) {
  Lock lock(m_mutex);
  if (Exec("DELETE FROM Settings_MonitoringTimeList WHERE List_Name = ?", {list})) return true;
  SetDbError();
  return false;
}

bool CSettingDBManagement::GetRuleColumnWhere(const std::string& column, const std::string& list, int& inUse) {
  Lock lock(m_mutex);
  // The caller's column name is only compared, never pasted into the SQL: the statement uses the
  // matching literal from kRuleListColumns, and the list name is bound.
  const char* fixed = nullptr;
  for (const char* c : kRuleListColumns)
    if (EqualsNoCaseAscii(c, column)) fixed = c;
  StringArray read[1];
  if (fixed == nullptr ||
      !ReadColumns(std::string("SELECT ") + fixed + " FROM Settings_Rules WHERE " + fixed + " = ?", read, {list})) {
    SetError(m_directory.GetLastErrorText());
    return false;
  }
  // A flag, not a count: three rules using the list still give 1. On failure inUse keeps the value
  // it had.
  inUse = read[0].empty() ? 0 : 1;
  return true;
}

// ------------------------------------------------ renames and item deletes

bool CSettingDBManagement::RenameList(const std::string& oldName, const std::string& newName,
                                      const std::string& kind) {
  Lock lock(m_mutex);
  const KindWord* k = FindKindWord(kind);
  if (k == nullptr) {
    SetError("Unknown list kind: " + kind);
    return false;
  }
  // GetColumnValues returns false both for a missing list and for a failed read. Comparing this
  // counter before and after the call tells them apart: unchanged means the list was not found,
  // changed means m_lastReadError holds the reason.
  const int failedBefore = m_failedReads;
  std::string id;
  if (!GetColumnValues(k->listTable, "List_Name", k->idColumn, oldName, id)) {
    // A list that is not there was not renamed; a read that failed says why.
    SetError(m_failedReads != failedBefore ? m_lastReadError : "List not found: " + oldName);
    return false;
  }
  // Item rows refer to the list by id and not by name, so they stay attached without being
  // changed.
  return Exec(std::string("UPDATE ") + k->listTable + " SET List_Name = ? WHERE " + k->idColumn + " = ?",
              {newName, id});
}

bool CSettingDBManagement::DeleteListItem(const std::string& list, const std::string& member,
                                          const std::string& kind) {
  Lock lock(m_mutex);
  const KindWord* k = FindKindWord(kind);
  if (k == nullptr) return false;
  std::string id;
  GetColumnValues(k->listTable, "List_Name", k->idColumn, list, id);
  std::string table = k->memberTable;
  std::string column = k->memberColumn;
  std::string text = member;
  // Event members arrive with a prefix that selects the table. "File - Created" deletes "Created"
  // from Settings_FileEvents, and "Folder - Moved" deletes "Moved" from Settings_FolderEvents. The
  // test for "File" is case-sensitive and looks anywhere in the text; whatever lacks it is treated
  // as a folder event.
  if (EqualsNoCaseAscii(k->word, "EventList")) {
    if (text.find("File") != std::string::npos) {
      RemoveAll(text, "File - ");
    } else {
      RemoveAll(text, "Folder - ");
      table = "Settings_FolderEvents";
      column = "Folder_Events_Name";
    }
  }
  // The id condition limits the delete to the named list; the same item text in other lists stays.
  return Exec("DELETE FROM " + table + " WHERE " + column + " = ? AND " + k->idColumn + " = ?", {text, id});
}
