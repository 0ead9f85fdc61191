// The database as created, opening, the generic helpers, transactions and
// the store's mutex.
#include <sys/stat.h>

#include <set>
#include <thread>

#include "settingsstore/tests/StoreFixture.h"

namespace {

TEST_F(StoreTest, CreatedDatabaseMatchesTheScriptCatalogue) {
  // Tables in script order, within the backup format's limits.
  std::vector<std::string> catalogue;
  for (const SettingsTableInfo& t : SettingsTables()) {
    catalogue.push_back(t.name);
    EXPECT_LE(t.columns.size(), 14u) << t.name;
    EXPECT_LT(t.name.size(), 100u);
    // Column order and declared types as the script gives them.
    const auto info = Rows("PRAGMA table_info(" + t.name + ")");
    ASSERT_EQ(info.size(), t.columns.size()) << t.name;
    for (size_t i = 0; i < info.size(); ++i) {
      EXPECT_EQ(info[i][1], t.columns[i]);
      EXPECT_EQ(info[i][2], t.integerColumns[i] ? "INTEGER" : "TEXT");
    }
    // Seed rows hold no NULL (it would read back as "(null)").
    for (const std::string& c : t.columns)
      EXPECT_EQ(One("SELECT count(*) FROM " + t.name + " WHERE " + c + " IS NULL"), "0") << t.name << "." << c;
  }
  EXPECT_EQ(Column("SELECT name FROM sqlite_master WHERE type='table'"), catalogue);
  EXPECT_EQ(catalogue.size(), 41u);
  EXPECT_EQ(One("PRAGMA encoding"), "UTF-16le");

  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Ids, codes and states are integers in the catalogue.
  for (const auto& [table, column] : std::vector<std::pair<std::string, std::string>>{
           {"HostsList", "Installed_Status"}, {"Settings_Rules", "Priority_ID"}, {"AgentHostsInfo", "HostType"},
           {"Settings_RulesManagement", "Rules_ID"}, {"Settings_MonitoringTimeList", "MonitoringTime_ID"}}) {
    const SettingsTableInfo* t = FindSettingsTable(table);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(IsSettingsColumn(table, column));
  }
  EXPECT_EQ(FindSettingsTable("no_such_table"), nullptr);
}

TEST_F(StoreTest, BuiltInRowsArePresent) {
  EXPECT_EQ(Column("SELECT Policy_Name FROM Settings_PolicyManagement ORDER BY Policy_ID"),
            (Strings{"Audit All", "Audit Shares Only", "Audit all but Shares"}));
  EXPECT_EQ(Column("SELECT Rule_Name FROM Settings_RuleList ORDER BY Rule_ID"),
            (Strings{"All Objects", "Shared Objects Only", "Exclude Shared Objects"}));
  EXPECT_EQ(Column("SELECT Host_Name FROM HostsList"), (Strings{"Default File Server Group", "Any File Server"}));
  EXPECT_EQ(One("SELECT Group_Name FROM Settings_UserGroup"), "Default User Group");
  for (const char* table : {"Settings_FileTypeList", "Settings_FileNameList", "Settings_ProcessList",
                            "Settings_DriveList", "Settings_DirectoryList", "Settings_EventList",
                            "Settings_MonitoringTimeList"})
    EXPECT_EQ(One(std::string("SELECT List_Name FROM ") + table).rfind("Default ", 0), 0u) << table;
  // Each built-in policy loads with one object list of default lists.
  ST_POLICY_INFO policy;
  policy.name = "Audit All";
  ASSERT_TRUE(policy.LoadRules(store_));
  EXPECT_EQ(policy.arrays[ST_POLICY_INFO::kObjectLists], Strings{"All Objects"});
  EXPECT_EQ(policy.arrays[ST_POLICY_INFO::kEventStatus], Strings{"Include"});
}

TEST_F(StoreTest, CreateRefusesADatabaseThatHasTables) {
  const platform::Result again = CreateSettingsDatabase(path_);
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(One("SELECT count(*) FROM Settings_PolicyManagement"), "3");
}

TEST_F(StoreTest, OpeningReportsThroughTheNotifier) {
  CSettingDBManagement other;
  std::vector<std::string> notices;
  other.SetNotifier([&](const std::string& m) { notices.push_back(m); });
  // Missing folder: the open fails and says so once.
  EXPECT_FALSE(other.OpenDatabase((dir_ / "missing" / "FSDB.db").string()));
  EXPECT_EQ(notices, Strings{"Could not open "});
  // Missing file in an existing folder: an empty database, every list reads
  // empty and the reader says that its table is missing.
  const std::string empty = (dir_ / "empty.db").string();
  EXPECT_TRUE(other.OpenDatabase(empty));
  EXPECT_EQ(notices.size(), 1u);
  Strings names, descriptions;
  EXPECT_FALSE(other.GetFileNameLists(names, descriptions));
  EXPECT_TRUE(names.empty());
  EXPECT_NE(other.GetErrorText().find("no such table"), std::string::npos) << other.GetErrorText();
  EXPECT_FALSE(other.SaveQuery("q", "s", "d", "v"));
  EXPECT_FALSE(other.GetErrorText().empty());
}

TEST_F(StoreTest, NextIdExistenceAndLookups) {
  EXPECT_EQ(store_.GetNextId("Settings_Query", "Query_ID"), 1);
  Run("INSERT INTO Settings_Query VALUES ('a', '', '', '', 3)");
  Run("INSERT INTO Settings_Query VALUES ('b', '', '', '', 7)");
  EXPECT_EQ(store_.GetNextId("Settings_Query", "Query_ID"), 8);

  EXPECT_TRUE(store_.IsRecordExist("Settings_Query", "Query_Name", "a"));
  EXPECT_FALSE(store_.IsRecordExist("Settings_Query", "Query_Name", "c"));
  Run("INSERT INTO Settings_Query VALUES ('', 'x', '', '', 9)");
  EXPECT_FALSE(store_.IsRecordExist("Settings_Query", "Query_Subject", "x"));  // empty first column
  // Caller-chosen names outside the schema are refused, not written into SQL.
  EXPECT_FALSE(store_.IsRecordExist("Settings_Query", "Query_Name = Query_Name OR 1", "a"));
  EXPECT_FALSE(store_.IsRecordExist("Settings_Query; DROP TABLE HostsList", "Query_Name", "a"));
  EXPECT_EQ(store_.GetNextId("HostsList", "nope"), 1);
  EXPECT_EQ(One("SELECT count(*) FROM HostsList"), "2");

  EXPECT_EQ(store_.GetRowCount("SELECT * FROM Settings_Query WHERE Query_ID > ?", {std::int64_t{5}}), 2);
  EXPECT_EQ(store_.GetRowCount("SELECT * FROM no_such_table"), 0);

  // Last matching row wins; a miss leaves the value; quotes match literally.
  Run("INSERT INTO Settings_Query VALUES ('it''s', 's1', '', '', 10)");
  Run("INSERT INTO Settings_Query VALUES ('it''s', 's2', '', '', 11)");
  std::string value = "kept";
  EXPECT_FALSE(store_.GetColumnValues("Settings_Query", "Query_Name", "Query_Subject", "none", value));
  EXPECT_EQ(value, "kept");
  EXPECT_TRUE(store_.GetColumnValues("Settings_Query", "Query_Name", "Query_Subject", "it's", value));
  EXPECT_EQ(value, "s2");
  EXPECT_TRUE(store_.FindColumnValues("Settings_Query", "Query_Name", "Query_ID", "12", value) == false);
  EXPECT_TRUE(store_.FindColumnValues("Settings_Query", "Query_Name", "Query_ID", "3", value));
  EXPECT_EQ(value, "a");  // an id compares as a number and reads as digits
}

TEST_F(StoreTest, ReadersOnAMissingTable) {
  Run("DROP TABLE Settings_DirectoryList");
  Run("DROP TABLE Settings_FileTypeList");
  Run("DROP TABLE HostsList");
  EXPECT_FALSE(store_.DeleteHost("h"));
  EXPECT_EQ(store_.GetErrorText(), "Database read error:");
  // The directory-list reader leaves the error text; the others clear it.
  Strings names{"old"};
  EXPECT_FALSE(store_.GetDirectoryListNames(names));
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(store_.GetErrorText(), "Database read error:");
  names = {"old"};
  EXPECT_FALSE(store_.GetFileTypeListNames(names));
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(store_.GetErrorText(), "");
  StringArray columns[2];
  EXPECT_FALSE(store_.ReadColumns("SELECT * FROM Settings_DirectoryList", columns));
  EXPECT_TRUE(store_.ReadColumns("SELECT * FROM Settings_Query WHERE 0", columns));
  EXPECT_TRUE(columns[0].empty());
}

TEST_F(StoreTest, FailedSaveRollsBackWhole) {
  ASSERT_TRUE(store_.SaveDriveList("drives", "first", {"C:", "D:"}));
  const std::string before = One("SELECT Drive_List_ID FROM Settings_DriveList WHERE List_Name = 'drives'");
  RefuseInsert("Settings_Drives", "Drives_Name", "BAD");
  // The drive save reports its last item insert: the whole save is undone.
  EXPECT_FALSE(store_.SaveDriveList("drives", "second", {"E:", "BAD"}));
  EXPECT_EQ(One("SELECT Description FROM Settings_DriveList WHERE List_Name = 'drives'"), "first");
  EXPECT_EQ(One("SELECT Drive_List_ID FROM Settings_DriveList WHERE List_Name = 'drives'"), before);
  EXPECT_EQ(Column("SELECT Drives_Name FROM Settings_Drives ORDER BY rowid"), (Strings{"C:", "D:"}));
  // Any other kind: an item that does not go in fails the save as well.
  RefuseInsert("Settings_Files", "File_Names", "BAD");
  EXPECT_FALSE(store_.SaveFileNameList("names", "", {"*.doc", "BAD", "*.xls"}));
  EXPECT_EQ(store_.GetErrorText(), "refused");
  Strings items{"old"};
  EXPECT_TRUE(store_.GetFileNameListItems("names", items));
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(One("SELECT count(*) FROM Settings_FileNameList WHERE List_Name = 'names'"), "0");
}

TEST_F(StoreTest, RunInTransactionCommitsOrRollsBack) {
  EXPECT_FALSE(store_.RunInTransaction([&] {
    store_.DeleteAllRows("Settings_PolicyManagement");
    return false;
  }));
  EXPECT_EQ(One("SELECT count(*) FROM Settings_PolicyManagement"), "3");
  EXPECT_TRUE(store_.RunInTransaction([&] {
    // Operations inside join the one transaction.
    return store_.SaveQuery("q1", "s", "d", "v") && store_.DeleteAllRows("Settings_BackupSettings");
  }));
  EXPECT_EQ(One("SELECT Query_Name FROM Settings_Query"), "q1");
  // A failing operation inside undoes its own part; the rest commits.
  ASSERT_TRUE(store_.SaveDriveList("drives", "first", {"C:"}));
  RefuseInsert("Settings_Drives", "Drives_Name", "BAD");
  EXPECT_TRUE(store_.RunInTransaction([&] {
    EXPECT_FALSE(store_.SaveDriveList("drives", "second", {"BAD"}));
    return store_.SaveQuery("q2", "s", "d", "v");
  }));
  EXPECT_EQ(One("SELECT Description FROM Settings_DriveList WHERE List_Name = 'drives'"), "first");
  EXPECT_EQ(One("SELECT Drives_Name FROM Settings_Drives"), "C:");
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Query"), "2");
}

TEST_F(StoreTest, EachThreadReadsTheErrorOfItsOwnCall) {
  // The window's call fails, then a worker's call fails before the window
  // shows its error: the window still reads its own text.
  ASSERT_FALSE(store_.RenameList("window list", "x", "FileNameList"));
  std::string workerText;
  std::thread worker([&] {
    EXPECT_FALSE(store_.RenameList("worker list", "y", "FileNameList"));
    workerText = store_.GetErrorText();
  });
  worker.join();
  EXPECT_EQ(store_.GetErrorText(), "List not found: window list");
  EXPECT_EQ(workerText, "List not found: worker list");
  // A thread without a failure of its own reads no text.
  std::string fresh = "unset";
  std::thread([&] { fresh = store_.GetErrorText(); }).join();
  EXPECT_EQ(fresh, "");
}

TEST_F(StoreTest, ThreadsShareOneStore) {
  // Each thread saves its own lists over and over; the store's mutex keeps
  // every save whole, so ids stay unique and items stay with their list.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 10; ++i) {
        const std::string name = "list" + std::to_string(t);
        EXPECT_TRUE(store_.SaveProcessList(name, std::to_string(i), {name + ".exe", "x" + std::to_string(i)}));
        Strings items;
        store_.GetProcessListItems(name, items);
        EXPECT_EQ(items, (Strings{name + ".exe", "x" + std::to_string(i)}));
      }
    });
  }
  for (auto& th : threads) th.join();
  const Strings ids = Column("SELECT Process_ID FROM Settings_ProcessList");
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(One("SELECT count(*) FROM Settings_Processes"), "8");
}

}  // namespace
