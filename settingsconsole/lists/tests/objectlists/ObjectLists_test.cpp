// Object lists on real settings files: the details beside the grid, the
// removal with its six private lists in one transaction, the policy use
// check, the member-list deletes once unused, and the wizard's add/modify.
#include <gtest/gtest.h>

#include "settingsconsole/lists/ObjectLists.h"
#include "settingsstore/tests/StoreFixture.h"

namespace {

// Adds builders for object lists and a listing of all stored names to the store fixture. Tests
// take the listing before and after an operation to see exactly what it changed.
class ObjectListsTest : public StoreTest {
 protected:
  // Writes a row that names the default list for every kind; only the monitoring time can be
  // chosen. A failed ASSERT ends this helper but not the test that called it.
  void SaveObjectList(const std::string& name, const std::string& monitoringTime = "Default Monitoring Time List") {
    ST_OBJECT_LIST_INFO entry;
    entry.name = name;
    entry.fileTypeList = "Default File Type List";
    entry.fileNameList = "Default File Name List";
    entry.processList = "Default Process List";
    entry.monitoringTimeList = monitoringTime;
    entry.driveList = "Default Drive List";
    entry.directoryList = "Default Directory List";
    entry.eventList = "Default Event List";
    ASSERT_TRUE(entry.Save(store_)) << store_.GetErrorText();
  }
  // An object list with every private list filled.
  void SaveWithPrivateLists(const std::string& name) {
    SaveObjectList(name);
    // With an empty second argument this yields just the lower-cased object-list name, the common
    // start of the six private names: "Sales" gives "sales", then "salesdrivelist" and so on.
    const std::string base = PrivateListName(name, "");
    ASSERT_TRUE(store_.SaveDriveList(base + "drivelist", "-", {"C:", "D:"}));
    ASSERT_TRUE(store_.SaveDirectoryList(base + "directorylist", "-", {"C:\\Data"}));
    ASSERT_TRUE(store_.SaveFileNameList(base + "filenamelist", "-", {"*.doc"}));
    ASSERT_TRUE(store_.SaveProcessList(base + "processlist", "-", {"word.exe"}));
    ASSERT_TRUE(store_.SaveEventList(base + "eventlist", "-", {"Read"}, {"Delete"}));
    ST_MONITORING_TIME_INFO time;
    // The values are positional and the first is the list's name. The third, "Daily", is the text
    // the details later show for the monitoring time.
    time.values = {base + "monitoringtimelist", "-", "Daily", "09:00:00", "17:00:00", "-", "-", "-", "-", "-", "-"};
    ASSERT_TRUE(time.Save(store_)) << store_.GetErrorText();
  }
  // Every list and object-list name the database holds.
  Strings AllNames() {
    Strings names;
    // Prefixing the table keeps equal names in different tables apart, as in
    // "Settings_DriveList:salesdrivelist", and the sorting makes two listings comparable as
    // vectors. Items inside the lists are not covered, so tests count those separately.
    for (const char* table : {"Settings_DriveList", "Settings_DirectoryList", "Settings_FileNameList",
                              "Settings_ProcessList", "Settings_EventList", "Settings_MonitoringTimeList"}) {
      for (const std::string& n : Column(std::string("SELECT List_Name FROM ") + table + " ORDER BY 1")) {
        names.push_back(std::string(table) + ":" + n);
      }
    }
    for (const std::string& n : Column("SELECT Rule_Name FROM Settings_RuleList ORDER BY 1")) {
      names.push_back("object:" + n);
    }
    return names;
  }
  // Adds a policy row that uses the object list. The name is pasted into the SQL text, so it must
  // not contain a single quote.
  void NamePolicyObjectList(const std::string& objectList) {
    Run("INSERT INTO Settings_Rules (Policy_ID, Rule_Name) VALUES (7, '" + objectList + "')");
  }
};

using Details = std::vector<ObjectListDetailRow>;

TEST_F(ObjectListsTest, DetailsShowEachKindOrItsDefaultText) {
  SaveWithPrivateLists("Sales");
  // The stored monitoring-time list of the object list is read lower-cased.
  SaveObjectList("Sales", "SalesMonitoringTimeList");
  // The row names "Default Drive List", yet C: and D: appear: the details find the private drive
  // list by its derived name, not by the row's field. Each item gets a row of its own, file events
  // come before folder events, and the number is the same throughout a kind.
  EXPECT_EQ(BuildObjectListDetails(store_, "Sales"),
            (Details{{"Monitoring Time", "Daily", 17},
                  {"Drives", "C:", 23},
                  {"Drives", "D:", 23},
                  {"Directories", "C:\\Data", 19},
                  {"File Masks", "*.doc", 8},
                  {"Processes", "word.exe", 20},
                  {"Event", "File - Read", 12},
                  {"Event", "Folder - Delete", 12}}));

  struct Case {
    std::string objectList, directories;
  };
  // None of these has private lists, so each kind falls back to its default text. Only the
  // directories text depends on the object list's name, and "shared objects ONLY" shows that the
  // name is matched without regard to case.
  for (const Case& c : {Case{"Empty", "All Directories"}, Case{"shared objects ONLY", "All shares directories"},
                        Case{"Exclude Shared Objects", "Exclude all shares directories"}}) {
    SCOPED_TRACE(c.objectList);
    SaveObjectList(c.objectList, "nothing stored");
    EXPECT_EQ(BuildObjectListDetails(store_, c.objectList),
              (Details{{"Monitoring Time", "Always", 17},
                    {"Drives", "All Drives", 23},
                    {"Directories", c.directories, 19},
                    {"File Masks", "All Files", 8},
                    {"Processes", "All Processes", 20},
                    {"Events", "All Events", 12}}));
  }

  // "All Events" first in both arrays is one row; any other mix lists each.
  ASSERT_TRUE(store_.SaveEventList("saleseventlist", "-", {"all events", "Read"}, {"ALL EVENTS"}));
  Details rows = BuildObjectListDetails(store_, "Sales");
  EXPECT_EQ(rows.back(), (ObjectListDetailRow{"Events", "All Events", 12}));
  // With the folder array empty, the condition on both arrays fails, so the entry is listed as an
  // ordinary file event under "Event", not "Events".
  ASSERT_TRUE(store_.SaveEventList("saleseventlist", "-", {"All Events"}, {}));
  rows = BuildObjectListDetails(store_, "Sales");
  EXPECT_EQ(rows.back(), (ObjectListDetailRow{"Event", "File - All Events", 12}));
}

// Guards against a query per item: one list with a single drive and one with hundreds of entries
// must cost the same number of statements, while the row counts prove that the large one was
// really read.
TEST_F(ObjectListsTest, DetailsSendTheSameStatementsWhateverTheListsHold) {
  SaveObjectList("Small");
  ASSERT_TRUE(store_.SaveDriveList("smalldrivelist", "-", {"C:"}));
  SaveObjectList("Large");
  StringArray many;
  for (int i = 0; i < 200; ++i) many.push_back("item" + std::to_string(i));
  ASSERT_TRUE(store_.SaveDriveList("largedrivelist", "-", many));
  ASSERT_TRUE(store_.SaveDirectoryList("largedirectorylist", "-", many));
  ASSERT_TRUE(store_.SaveFileNameList("largefilenamelist", "-", many));
  ASSERT_TRUE(store_.SaveProcessList("largeprocesslist", "-", many));
  ASSERT_TRUE(store_.SaveEventList("largeeventlist", "-", many, many));
  // Returns the growth of the store's statement counter over one build and hands the row count
  // back through the reference. Each call measures its own difference, so it does not matter which
  // of the two runs first.
  auto statements = [&](const std::string& name, std::size_t& rows) {
    const std::uint64_t before = store_.StatementCount();
    rows = BuildObjectListDetails(store_, name).size();
    return store_.StatementCount() - before;
  };
  std::size_t smallRows = 0, largeRows = 0;
  EXPECT_EQ(statements("Small", smallRows), statements("Large", largeRows));
  // One stored drive plus one default row for each of the other five kinds.
  EXPECT_EQ(smallRows, 6u);
  // One monitoring-time row, 200 each for drives, directories, file masks and processes, and 200
  // each for file and folder events: 1 + 800 + 400 = 1201.
  EXPECT_EQ(largeRows, 1u + 4 * 200 + 2 * 200);
}

TEST_F(ObjectListsTest, DetailsLeaveOutAGroupWhoseReadFails) {
  SaveWithPrivateLists("Sales");
  // Renaming the table of drive items makes that read fail while the other kinds stay readable.
  Run("ALTER TABLE Settings_Drives RENAME TO Settings_Drives_gone");
  Details rows = BuildObjectListDetails(store_, "Sales");
  for (const ObjectListDetailRow& row : rows) EXPECT_NE(row.label, "Drives");
  // The full details have eight rows, two of them drives, so six remain. No "All Drives" row
  // stands in, since a failed read is not the same as having no private list.
  EXPECT_EQ(rows.size(), 6u);
}

// Stores two complete object lists and removes one, then compares the names left in all the tables
// with those expected.
TEST_F(ObjectListsTest, RemovalTakesTheSixPrivateListsAndTheRowOnly) {
  SaveWithPrivateLists("Sales");
  SaveWithPrivateLists("Other");
  const Strings before = AllNames();
  // A list of the same name in upper case is the same private list.
  const ObjectListRemovalResult result = RemoveObjectList(store_, "Sales");
  ASSERT_EQ(result.outcome, ObjectListRemoval::Removed) << result.errorText;
  Strings expected;
  for (const std::string& name : before) {
    // The lower-case search finds the six private names, as in
    // "Settings_DriveList:salesdrivelist". The object list's own entry keeps its capital S, so it
    // needs the second comparison.
    if (name.find(":sales") == std::string::npos && name != "object:Sales") expected.push_back(name);
  }
  EXPECT_EQ(AllNames(), expected);
  // Six private lists and one object-list row make seven. This also catches a setup that stored
  // fewer lists than intended, which the comparison above would not notice.
  EXPECT_EQ(expected.size() + 7, before.size());
  EXPECT_EQ(One("SELECT COUNT(*) FROM Settings_Drives"), "2");  // Other's drives stay
}

// Tries the three ways a removal can be turned down, one after another on the same data. Each
// obstacle is taken away before the next, so that every outcome has a single cause.
TEST_F(ObjectListsTest, RemovalChangesNothingWhenUsedUnreadableOrFailingMidway) {
  SaveWithPrivateLists("Sales");
  const Strings before = AllNames();

  // A policy naming it in another case.
  NamePolicyObjectList("SALES");
  // "SALES" in the policy blocks the removal of "Sales", so the use check compares names without
  // regard to case.
  EXPECT_EQ(RemoveObjectList(store_, "Sales").outcome, ObjectListRemoval::InUse);
  EXPECT_EQ(AllNames(), before);
  Run("DELETE FROM Settings_Rules");

  // The use check cannot read: refused with the store's text.
  Run("ALTER TABLE Settings_Rules RENAME TO Settings_Rules_gone");
  ObjectListRemovalResult result = RemoveObjectList(store_, "Sales");
  // An unreadable policy table must not pass for one without a match; otherwise a list still in
  // use could be deleted.
  EXPECT_EQ(result.outcome, ObjectListRemoval::CheckFailed);
  // The store keeps no text for a failed read: its read-error text stands in.
  EXPECT_EQ(result.errorText, store_.GetErrorText().empty() ? CSettingDBManagement::kReadErrorText
                                                            : store_.GetErrorText());
  EXPECT_EQ(AllNames(), before);
  Run("ALTER TABLE Settings_Rules_gone RENAME TO Settings_Rules");

  // A delete failing after three lists went: all stay.
  Run("CREATE TRIGGER inject BEFORE DELETE ON Settings_EventList BEGIN SELECT RAISE(ABORT, 'injected'); END");
  result = RemoveObjectList(store_, "Sales");
  EXPECT_EQ(result.outcome, ObjectListRemoval::Failed);
  EXPECT_EQ(result.errorText, "injected");
  // Names alone would not show lost items, so the line below also counts the two drives of the
  // private list.
  EXPECT_EQ(AllNames(), before);
  EXPECT_EQ(One("SELECT COUNT(*) FROM Settings_Drives"), "2");
  Run("DROP TRIGGER inject");
  // The same call succeeds once the trigger is gone, so the failed attempt left neither the data
  // nor the store in a state that blocks another try.
  EXPECT_EQ(RemoveObjectList(store_, "Sales").outcome, ObjectListRemoval::Removed);
}

TEST_F(ObjectListsTest, BuiltInNamesAndPrivateNames) {
  for (const char* name : {"All Objects", "all objects", "SHARED OBJECTS ONLY", "Exclude Shared Objects"}) {
    EXPECT_TRUE(IsBuiltInObjectList(name)) << name;
  }
  // The whole name has to match apart from case: a trailing blank makes it a different name, and
  // an empty name is not built in.
  for (const char* name : {"All Objects ", "Objects", ""}) EXPECT_FALSE(IsBuiltInObjectList(name)) << name;
  EXPECT_EQ(PrivateListName("Sales", "DriveList"), "salesdrivelist");
  // The Ä stays as it is while the S after it is lowered, so only ASCII letters change case.
  EXPECT_EQ(PrivateListName("ÄSales", "EventList"), "Äsaleseventlist");
}

// Runs the same three steps for each kind of member list: named by a policy, policies unreadable,
// and unused. Each kind has its own policy column, so a delete function that checked the wrong
// column would remove the list in the first step.
TEST_F(ObjectListsTest, MemberListsGoOnlyWhenNoPolicyNamesThemAndTheCheckRead) {
  // Ties together what belongs to one kind: the policy column that can name the list, the table
  // that stores it, the function under test and a way to save a sample.
  struct Kind {
    const char* column;
    const char* table;
    bool (*removeIfUnused)(CSettingDBManagement&, const std::string&);
    std::function<bool(CSettingDBManagement&, const std::string&)> save;
  };
  const std::vector<Kind> kinds = {
      {"Event_List", "Settings_EventList", &DeleteEventListIfUnused,
       [](CSettingDBManagement& s, const std::string& n) { return s.SaveEventList(n, "-", {"Read"}, {}); }},
      {"Directory_List", "Settings_DirectoryList", &DeleteDirectoryListIfUnused,
       [](CSettingDBManagement& s, const std::string& n) { return s.SaveDirectoryList(n, "-", {"C:\\"}); }},
      {"Driver_List", "Settings_DriveList", &DeleteDriveListIfUnused,
       [](CSettingDBManagement& s, const std::string& n) { return s.SaveDriveList(n, "-", {"C:"}); }},
      {"Process_List", "Settings_ProcessList", &DeleteProcessListIfUnused,
       [](CSettingDBManagement& s, const std::string& n) { return s.SaveProcessList(n, "-", {"a.exe"}); }},
      {"File_Name_List", "Settings_FileNameList", &RemoveFileNameListIfUnused,
       [](CSettingDBManagement& s, const std::string& n) { return s.SaveFileNameList(n, "-", {"*.x"}); }},
      {"Monitoring_Time_List", "Settings_MonitoringTimeList", &DeleteMonitoringTimeListIfUnused,
       [](CSettingDBManagement& s, const std::string& n) {
         ST_MONITORING_TIME_INFO info;
         info.values = {n, "-", "Always", "-", "-", "-", "-", "-", "-", "-", "-"};
         return info.Save(s);
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.column);
    const std::string count = std::string("SELECT COUNT(*) FROM ") + kind.table + " WHERE List_Name = 'p1list'";
    ASSERT_TRUE(kind.save(store_, "p1list")) << store_.GetErrorText();

    Run(std::string("INSERT INTO Settings_Rules (Policy_ID, ") + kind.column + ") VALUES (1, 'p1list')");
    // True here does not mean deleted: the check worked, found the policy, and the list stays, as
    // the count shows.
    EXPECT_TRUE(kind.removeIfUnused(store_, "p1list"));
    EXPECT_EQ(One(count), "1");

    // The policies are emptied before the table is renamed, so the list is kept in the next step
    // because of the failed read and not because of a policy.
    Run("DELETE FROM Settings_Rules");
    Run("ALTER TABLE Settings_Rules RENAME TO Settings_Rules_gone");
    EXPECT_FALSE(kind.removeIfUnused(store_, "p1list"));  // unread: kept
    EXPECT_EQ(One(count), "1");
    Run("ALTER TABLE Settings_Rules_gone RENAME TO Settings_Rules");

    // With the table readable again and no policy row left, the same call now deletes the list.
    EXPECT_TRUE(kind.removeIfUnused(store_, "p1list"));
    EXPECT_EQ(One(count), "0");
  }
}

// The wizard double: records what it was given, returns a set result.
class WizardDouble : public IObjectListWizard {
 public:
  void SetOpenedFromListManagement() override { fromListManagement = true; }
  void SetExistingNames(const StringArray& names) override { existing = names; }
  void SetModify() override { modify = true; }
  void SetInitialValues(const StringArray& texts) override { initial = texts; }
  // A test sets finish to false to play a cancelled wizard; GetResult would still hand over the
  // stored texts.
  bool Run() override { return finish; }
  bool GetResult(StringArray& texts) const override {
    texts = result;
    return true;
  }

  // The flags start as false, so a test can tell from them which setters the code under test
  // really called.
  bool fromListManagement = false, modify = false, finish = true;
  StringArray existing, initial, result;
};

// Follows one object list through adding and modifying, then tries the ways in which nothing is
// stored. The texts differ for every list kind, so a mix-up of two columns would show.
TEST_F(ObjectListsTest, WizardAddAndModifyStoreItsFourteenTextsInRowOrder) {
  // Read before the first edit, because the wizard must be given the names that exist at that
  // time.
  const Strings builtIns = Column("SELECT Rule_Name FROM Settings_RuleList");
  WizardDouble add;
  // The order is name, file names, file types, processes, drives, directories, events and
  // monitoring time, followed by six Include or Exclude texts.
  add.result = {"Sales", "fn", "ft", "pr", "dr", "di", "ev", "mt", "Include", "Exclude", "Include", "Include",
                "Include", "Include"};
  EXPECT_EQ(EditObjectList(store_, &add, false, "").outcome, ObjectListEdit::Saved);
  EXPECT_TRUE(add.fromListManagement);
  EXPECT_FALSE(add.modify);
  EXPECT_EQ(add.existing, builtIns);
  // The wizard's order differs from the columns': "fn" at index 1 must reach File_Name_List and
  // "ft" at index 2 File_Type_List. The query asks for the type column first, hence "ft" before
  // "fn".
  EXPECT_EQ(Rows("SELECT Rule_Name, File_Type_List, File_Name_List, Process_List, Monitoring_Time_List, "
                 "Driver_List, Directory_List, Event_List FROM Settings_RuleList WHERE Rule_Name = 'Sales'"),
            (std::vector<Strings>{{"Sales", "ft", "fn", "pr", "mt", "dr", "di", "ev"}}));

  WizardDouble modify;
  modify.result = add.result;
  // Index 4 is the drive list; the other texts stay the same, so the change must turn up in
  // Driver_List.
  modify.result[4] = "dr2";
  EXPECT_EQ(EditObjectList(store_, &modify, true, "Sales").outcome, ObjectListEdit::Saved);
  EXPECT_TRUE(modify.modify);
  // The eight names come back from the stored row in the wizard's order. The last six texts are
  // all "Include" here, although the add result had "Exclude" at index 9.
  EXPECT_EQ(modify.initial, (StringArray{"Sales", "fn", "ft", "pr", "dr", "di", "ev", "mt", "Include", "Include",
                                         "Include", "Include", "Include", "Include"}));
  EXPECT_EQ(One("SELECT Driver_List FROM Settings_RuleList WHERE Rule_Name = 'Sales'"), "dr2");
  // Still one row: modifying under the same name replaced the entry and did not add a second.
  EXPECT_EQ(One("SELECT COUNT(*) FROM Settings_RuleList WHERE Rule_Name = 'Sales'"), "1");

  // Cancelled, finished without a name, refused before the wizard.
  const auto before = Rows("SELECT * FROM Settings_RuleList ORDER BY Rule_Name");
  WizardDouble cancelled;
  cancelled.finish = false;
  // A complete result is supplied on purpose: it must be ignored because the wizard was not
  // finished.
  cancelled.result = add.result;
  EXPECT_EQ(EditObjectList(store_, &cancelled, false, "").outcome, ObjectListEdit::NotFinished);
  WizardDouble unnamed;
  // Fourteen empty texts have the right length, so it is the empty name that leads to
  // NothingSaved.
  unnamed.result.assign(14, "");
  EXPECT_EQ(EditObjectList(store_, &unnamed, false, "").outcome, ObjectListEdit::NothingSaved);
  WizardDouble untouched;
  // One double serves both refusals. Its fromListManagement flag is still false afterwards, so
  // neither call got as far as preparing the wizard.
  EXPECT_EQ(EditObjectList(store_, &untouched, true, "").outcome, ObjectListEdit::NoSelection);
  EXPECT_EQ(EditObjectList(store_, &untouched, true, "ALL objects").outcome, ObjectListEdit::BuiltIn);
  EXPECT_FALSE(untouched.fromListManagement);
  EXPECT_EQ(Rows("SELECT * FROM Settings_RuleList ORDER BY Rule_Name"), before);

  // A failed save reports the store's text.
  RefuseInsert("Settings_RuleList", "Rule_Name", "Broken");
  WizardDouble broken;
  broken.result = add.result;
  // This is the name whose insert was made to fail above; the other thirteen texts are those that
  // were saved successfully before.
  broken.result[0] = "Broken";
  const ObjectListEditResult failed = EditObjectList(store_, &broken, false, "");
  EXPECT_EQ(failed.outcome, ObjectListEdit::SaveFailed);
  EXPECT_EQ(failed.errorText, "refused");
}

}  // namespace
