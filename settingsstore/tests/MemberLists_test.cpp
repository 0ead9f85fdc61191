// The six member-list kinds, monitoring-time lists, renames and item deletes.
#include "settingsstore/tests/StoreFixture.h"

namespace {

using S = CSettingDBManagement;

// One row of the test table: the SQL names used to look at the database directly, and the store
// methods that should agree with them. The names are pasted into SQL text unquoted, so they have
// to be plain identifiers.
struct ItemKind {
  const char* name;
  const char* header;
  const char* idColumn;
  const char* items;
  const char* itemColumn;
  bool (S::*getLists)(StringArray&, StringArray&);
  bool (S::*getItems)(const std::string&, StringArray&);
  bool (S::*save)(const std::string&, const std::string&, const StringArray&);
  bool (S::*remove)(const std::string&);
  // The word RenameList and DeleteListItem use to choose the kind.
  const char* kindWord;
  // The column of Settings_Rules in which a policy names a list of this kind.
  const char* ruleColumn;
};

// Event lists are not here because they have two item tables and a save with two item arrays; they
// have their own test. The spelling "driveList" also checks that kind words are matched without
// regard to case.
const ItemKind kKinds[] = {
    {"file names", "Settings_FileNameList", "File_Name_ID", "Settings_Files", "File_Names", &S::GetFileNameLists,
     &S::GetFileNameListItems, &S::SaveFileNameList, &S::DeleteFileNameList, "FileNameList", "File_Name_List"},
    {"file types", "Settings_FileTypeList", "File_Type_ID", "Settings_FileTypes", "File_Types", &S::GetFileTypeLists,
     &S::GetFileTypeListItems, &S::SaveFileTypeList, &S::DeleteFileTypeList, "FileTypeList", "File_Type_List"},
    {"processes", "Settings_ProcessList", "Process_ID", "Settings_Processes", "Processes", &S::GetProcessLists,
     &S::GetProcessListItems, &S::SaveProcessList, &S::DeleteProcessList, "ProcessList", "Process_List"},
    {"drives", "Settings_DriveList", "Drive_List_ID", "Settings_Drives", "Drives_Name", &S::GetDriveLists,
     &S::GetDriveListItems, &S::SaveDriveList, &S::DeleteDriveList, "driveList", "Driver_List"},
    {"directories", "Settings_DirectoryList", "Directory_List_ID", "Settings_Directories", "Directory_Name",
     &S::GetDirectoryLists, &S::GetDirectoryListItems, &S::SaveDirectoryList, &S::DeleteDirectoryList,
     "DirectoryList", "Directory_List"},
};

// Takes each kind through the same life of a list. Every round must end with only the default list
// left, as the counts at its end check.
TEST_F(StoreTest, EveryItemKindSavesReadsReplacesRenamesAndDeletes) {
  for (const ItemKind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string header = k.header, id = k.idColumn, items = k.items;
    // New list: id one above the built-in default list, items in order.
    const Strings first{"a", "C:\\Data\\Q1's files", "c,d"};
    // The apostrophes would break SQL text built without escaping, and the comma in "c,d" would
    // split the item if members were stored joined.
    ASSERT_TRUE((store_.*k.save)("Q1's list", "it's mine", first));
    EXPECT_EQ(One("SELECT " + id + " FROM " + header + " WHERE List_Name = 'Q1''s list'"), "2");
    Strings got;
    EXPECT_TRUE((store_.*k.getItems)("Q1's list", got));
    EXPECT_EQ(got, first);
    Strings names, descriptions;
    EXPECT_TRUE((store_.*k.getLists)(names, descriptions));
    EXPECT_EQ(names.back(), "Q1's list");
    EXPECT_EQ(descriptions.back(), "it's mine");

    // Saved again: one header row with a larger id, only the new items.
    ASSERT_TRUE((store_.*k.save)("Q1's list", "changed", {"z"}));
    // The new id is taken while the old row still counts: the highest is 2, so the list gets 3.
    // Had the old row gone first, the highest would be 1 and the id 2 again.
    EXPECT_EQ(Column("SELECT " + id + " FROM " + header + " WHERE List_Name = 'Q1''s list'"), Strings{"3"});
    // A single 3 shows that the three items stored under id 2 went with the old header row and
    // were not left without a list.
    EXPECT_EQ(Column("SELECT " + id + " FROM " + items), Strings{"3"});
    (store_.*k.getItems)("Q1's list", got);
    EXPECT_EQ(got, Strings{"z"});

    // Renamed: members move with the list.
    store_.RenameList("Q1's list", "renamed", k.kindWord);
    (store_.*k.getItems)("renamed", got);
    EXPECT_EQ(got, Strings{"z"});
    // One member deleted; an unknown list deletes nothing.
    ASSERT_TRUE((store_.*k.save)("renamed", "", {"x", "y"}));
    EXPECT_TRUE(store_.DeleteListItem("renamed", "x", k.kindWord));
    // "y" is a member of "renamed", so a delete that ignored the list name would remove it and
    // fail the check below.
    EXPECT_TRUE(store_.DeleteListItem("nolist", "y", k.kindWord));
    (store_.*k.getItems)("renamed", got);
    EXPECT_EQ(got, Strings{"y"});

    // In-use test against the policies' object lists.
    int inUse = -1;
    // The return value tells only whether the question could be asked; the answer, 0 or 1, is in
    // the output.
    EXPECT_TRUE(store_.GetRuleColumnWhere(k.ruleColumn, "renamed", inUse));
    EXPECT_EQ(inUse, 0);
    Run(std::string("INSERT INTO Settings_Rules (Policy_ID, ") + k.ruleColumn + ") VALUES (9, 'renamed')");
    EXPECT_TRUE(store_.GetRuleColumnWhere(k.ruleColumn, "renamed", inUse));
    EXPECT_EQ(inUse, 1);
    Run("DELETE FROM Settings_Rules WHERE Policy_ID = 9");

    // Empty list, deletes, a missing list.
    ASSERT_TRUE((store_.*k.save)("empty", "", {}));
    // A missing list is a success with an empty result: the "y" from the earlier read has to be
    // gone.
    EXPECT_TRUE((store_.*k.getItems)("nothing", got));
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE((store_.*k.remove)("renamed"));
    EXPECT_TRUE((store_.*k.remove)("empty"));
    EXPECT_TRUE((store_.*k.remove)("never there"));
    EXPECT_EQ(One("SELECT count(*) FROM " + header), "1");  // the default list
    // The default list has no items, so a row here would be one that a delete left behind.
    EXPECT_EQ(One("SELECT count(*) FROM " + items), "0");
  }
  int inUse = 7;
  // The column is an SQL name and not a value, so text outside the known list columns is refused,
  // and the output keeps its 7.
  EXPECT_FALSE(store_.GetRuleColumnWhere("Policy_ID) OR (1", "x", inUse));  // not a list column
  EXPECT_EQ(inUse, 7);
  // An unknown kind is an error, unlike an unknown list of a known kind, which deletes nothing and
  // returns true.
  EXPECT_FALSE(store_.DeleteListItem("x", "y", "NoSuchList"));
}

// File and folder events share names such as "Create" but live in separate tables, so each step
// checks that a change to one side leaves the other alone.
TEST_F(StoreTest, EventListsKeepFileAndFolderEventsApart) {
  ASSERT_TRUE(store_.SaveEventList("ev", "events", {"Create", "Delete"}, {}));
  Strings files, folders{"stale"};
  EXPECT_TRUE(store_.GetEventListItems("ev", files, folders));
  EXPECT_EQ(files, (Strings{"Create", "Delete"}));
  EXPECT_TRUE(folders.empty());
  // Saves the same two file events again. The count of 2 below shows they were replaced; adding
  // them would give 4.
  ASSERT_TRUE(store_.SaveEventList("ev", "events", {"Create", "Delete"}, {"Create", "Rename"}));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_FileEvents"), "2");
  // Item deletes pick the table by the shown prefix.
  EXPECT_TRUE(store_.DeleteListItem("ev", "Folder - Create", "EventList"));
  EXPECT_TRUE(store_.DeleteListItem("ev", "File - Delete", "EventList"));
  store_.GetEventListItems("ev", files, folders);
  // "Create" was deleted from the folder events only, so it must survive here, just as "Rename"
  // does on the other side.
  EXPECT_EQ(files, Strings{"Create"});
  EXPECT_EQ(folders, Strings{"Rename"});
  store_.RenameList("ev", "ev2", "EVENTLIST");
  store_.GetEventListItems("ev2", files, folders);
  EXPECT_EQ(files, Strings{"Create"});
  EXPECT_TRUE(store_.DeleteEventList("ev2"));
  // Joins the two counts as text, so "00" means both tables are empty.
  EXPECT_EQ(One("SELECT count(*) FROM Settings_FileEvents") + One("SELECT count(*) FROM Settings_FolderEvents"), "00");
}

// Ids are counted per kind, so both lists get id 2, one above their default list. A delete that
// used the id on the wrong item table would take the other list's members.
TEST_F(StoreTest, SameNameInTwoKindsStaysApart) {
  ASSERT_TRUE(store_.SaveDriveList("same", "", {"C:"}));
  ASSERT_TRUE(store_.SaveDirectoryList("same", "", {"C:\\x"}));
  ASSERT_TRUE(store_.DeleteDriveList("same"));
  Strings got;
  store_.GetDirectoryListItems("same", got);
  EXPECT_EQ(got, Strings{"C:\\x"});
}

// Builds a record from its name, its type and the remaining columns. The values in rest start at
// kMtStartTime and follow column order, so there must be one for every column left, eight in the
// calls below.
ST_MONITORING_TIME_INFO TimeList(const std::string& name, const std::string& type, Strings rest) {
  ST_MONITORING_TIME_INFO info;
  info.values[kMtListName] = name;
  info.values[kMtDescription] = "-";
  info.values[kMtType] = type;
  for (size_t k = kMtStartTime; k < kMtColumnCount; ++k) info.values[k] = rest[k - kMtStartTime];
  return info;
}

TEST_F(StoreTest, MonitoringTimeListsSaveReadReplaceAndDelete) {
  const ST_MONITORING_TIME_INFO monthly =
      TimeList("Month end", "Monthly", {"08:00:00", "17:30:00", "-", "oct,Dec", "Set Weekday", "-", "Last-Friday", "-"});
  ASSERT_TRUE(monthly.Save(store_));
  EXPECT_EQ(One("SELECT MonitoringTime_ID FROM Settings_MonitoringTimeList WHERE List_Name = 'Month end'"), "2");
  ST_MONITORING_TIME_ROWS rows;
  EXPECT_TRUE(store_.GetMonitoringTimeList("Month end", rows));
  // Rows are returned by column, each a list with one entry per row, so a single match gives
  // one-entry lists. Text such as "oct,Dec" comes back with its case unchanged.
  for (size_t k = 0; k < kMtColumnCount; ++k) EXPECT_EQ(rows.columns[k], Strings{monthly.values[k]}) << k;
  // A name without a row leaves the lists as they were.
  EXPECT_TRUE(store_.GetMonitoringTimeList("none", rows));
  // Still one entry, from the earlier read. The item readers differ here: they empty their output
  // for a missing list.
  EXPECT_EQ(rows.columns[kMtListName].size(), 1u);

  // Saved again: one row, its id computed anew above every other.
  ASSERT_TRUE(TimeList("Other", "Always", {"-", "-", "-", "-", "-", "-", "-", "-"}).Save(store_));
  // "Other" has taken id 3, so saving "Month end" again moves it from 2 to 4 and places it after
  // "Other".
  ASSERT_TRUE(TimeList("Month end", "Daily", {"09:00:00", "10:00:00", "-", "-", "-", "-", "-", "-"}).Save(store_));
  EXPECT_EQ(Column("SELECT MonitoringTime_ID FROM Settings_MonitoringTimeList WHERE List_Name = 'Month end'"),
            Strings{"4"});
  ASSERT_TRUE(store_.DeleteMonitoringTimeList("Other"));
  ST_MONITORING_TIME_ROWS all;
  EXPECT_TRUE(store_.GetMonitoringTimeLists(all));
  // With "Other" deleted, the default list (Always) and the saved-again "Month end" (Daily)
  // remain, in the same order as the names below.
  EXPECT_EQ(all.columns[kMtType], (Strings{"Always", "Daily"}));
  Strings names;
  EXPECT_TRUE(store_.GetMonitoringTimeListNames(names));
  EXPECT_EQ(names, (Strings{"Default Monitoring Time List", "Month end"}));

  // Times and dates only in the forms the agent reads.
  for (const Strings& bad : {Strings{"8:00 AM", "17:00:00", "-", "-", "-", "-", "-", "-"},
                             Strings{"08:00:00", "24:00:00", "-", "-", "-", "-", "-", "-"},
                             Strings{"08:00:00", "09:00:00", "-", "-", "-", "-", "-", "2/30/2024"},
                             Strings{"08:00:00", "09:00:00", "-", "-", "-", "-", "-", "2023-02-29"}}) {
    // The four cases fail in turn for a time with AM, an hour above 23, a date with slashes that
    // is also 30 February, and 29 February in a year that is not a leap year. The same day in 2024
    // is accepted below.
    EXPECT_FALSE(TimeList("bad", "One Time Only", bad).Save(store_));
    EXPECT_FALSE(store_.GetErrorText().empty());
  }
  EXPECT_TRUE(TimeList("leap", "One Time Only", {"08:00:00", "09:00:00", "-", "-", "-", "-", "-", "2024-02-29"})
                  .Save(store_));
  // The formatters pad with zeros (7 becomes "07"), which gives the same form that Save accepts.
  EXPECT_EQ(FormatMonitoringTime(7, 5, 0), "07:05:00");
  EXPECT_EQ(FormatMonitoringDate(2024, 3, 9), "2024-03-09");

  // Rename by kind word, delete of the list row through the item delete.
  store_.RenameList("leap", "leap day", "MonitoringTimeList");
  EXPECT_EQ(One("SELECT count(*) FROM Settings_MonitoringTimeList WHERE List_Name = 'leap day'"), "1");
  // This kind keeps everything in one row and has no members, so the list's name is passed as the
  // item too.
  EXPECT_TRUE(store_.DeleteListItem("leap day", "leap day", "MonitoringTimeList"));
  EXPECT_TRUE(store_.DeleteMonitoringTimeList("Month end"));
  // The second delete finds no row and still succeeds, so deleting can be repeated.
  EXPECT_TRUE(store_.DeleteMonitoringTimeList("Month end"));
  // Only the default list is left, which also shows that none of the refused "bad" lists was
  // stored.
  EXPECT_EQ(One("SELECT count(*) FROM Settings_MonitoringTimeList"), "1");
}

}  // namespace
