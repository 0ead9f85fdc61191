// The hub's dispatch and the object-list and monitoring-time saves.
#include <gtest/gtest.h>

#include "SaveFixture.h"

using namespace console;
using Steps = std::vector<std::string>;

namespace {

// One row describes how a kind of list is stored and which side effects its saves have, so the
// same test bodies can run over all kinds. A new kind needs a row here, with null where a step
// does not happen.
struct ListCase {
  int okId;
  const char* header;
  const char* idColumn;
  const char* itemTable;
  const char* itemColumn;
  SaveGrid grid;
  const char* clashCaption;  // refused on add, or null when replaced
  // Null means that a plain add writes no log entry and shows no notice; only the grid refresh
  // remains.
  const char* addedAction;
  const char* modifiedAction;
  // Places the log step of a modify: last when true, first when false.
  bool logAfterReload;
};

// The order matters, because other tests pick rows by index: 0 for file name lists and 5 for event
// lists. Refusing a clash and logging an add are independent: event lists do the first without the
// second.
const ListCase kLists[] = {
    {okid::kFileNameList, "Settings_FileNameList", "File_Name_ID", "Settings_Files", "File_Names",
     SaveGrid::FileNameLists, nullptr, nullptr, "File name list modified", false},
    {okid::kFileTypeList, "Settings_FileTypeList", "File_Type_ID", "Settings_FileTypes", "File_Types",
     SaveGrid::FileTypeLists, "Add File Type List", "File type list added", "File type list modified", false},
    {okid::kProcessList, "Settings_ProcessList", "Process_ID", "Settings_Processes", "Processes",
     SaveGrid::ProcessLists, nullptr, nullptr, "Process list modified", false},
    {okid::kDriveList, "Settings_DriveList", "Drive_List_ID", "Settings_Drives", "Drives_Name", SaveGrid::DriveLists,
     nullptr, nullptr, "Drive list modified", true},
    {okid::kDirectoryList, "Settings_DirectoryList", "Directory_List_ID", "Settings_Directories", "Directory_Name",
     SaveGrid::DirectoryLists, nullptr, nullptr, "Directory list modified", true},
    {okid::kEventList, "Settings_EventList", "Event_List_ID", "Settings_FileEvents", "File_Events_Name",
     SaveGrid::EventLists, "Add Event List", nullptr, "Event list modified", false},
};

// Fills only the first item list. The event list test sets secondItems itself for its folder
// events.
ListDialogValues List(const std::string& name, const std::string& description, StringArray items) {
  ListDialogValues values;
  values.name = name;
  values.description = description;
  values.items = std::move(items);
  return values;
}

class ListSaveTest : public SaveHubTest {
 protected:
  // (description, items joined by ",") of the stored list, or {} when missing.
  std::vector<std::string> Stored(const ListCase& c, const std::string& name) {
    // The name goes into the SQL as it is, so it must contain no quote, and callers pass it in its
    // stored, lower-case form. The second column is the id that links the item rows.
    const auto header = Rows(peek_, std::string("SELECT Description, ") + c.idColumn + " FROM " + c.header +
                                        " WHERE List_Name = '" + name + "'");
    // A missing list gives an empty vector, while a list without items gives its description and
    // "", so the two cases stay distinct.
    if (header.empty()) return {};
    std::string items;
    // Ordering by rowid returns the items as they were inserted, so {"a", "b"} must read back as
    // "a,b" and a changed order would fail the comparison.
    for (const auto& row : Rows(peek_, std::string("SELECT ") + c.itemColumn + " FROM " + c.itemTable + " WHERE " +
                                           c.idColumn + " = " + header[0][1] + " ORDER BY rowid")) {
      items += (items.empty() ? "" : ",") + row[0];
    }
    return {header[0][0], items};
  }
};

TEST_F(ListSaveTest, AddStoresTheLowerCasedNameAndFollowsEachKindsSteps) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.header);
    // The recorder is shared by all passes of the loop, so steps of the previous kind would
    // otherwise count against this one.
    frame_.steps.clear();
    // Covers trimming and lower-casing at once: "  Office Docs " has to be stored as "office
    // docs". Without a second argument the dialog stands for an add.
    FixtureDialog dialog(List("  Office Docs ", "Mine", {"a", "b"}));
    ScopedMessageBoxAnswers boxes;
    EXPECT_EQ(Save(c.okId, dialog), 1);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(Stored(c, "office docs"), (std::vector<std::string>{"Mine", "a,b"}));
    // For file type lists this builds log, refresh, notice. For the other five kinds it is the
    // refresh alone.
    Steps expected;
    if (c.addedAction != nullptr) expected.push_back(std::string("log ") + c.addedAction + "|office docs");
    expected.push_back(RecordingSaveFrame::Refresh(c.grid));
    if (c.addedAction != nullptr) expected.push_back("notice");
    EXPECT_EQ(frame_.steps, expected);
  }
}

TEST_F(ListSaveTest, AnExistingNameIsReplacedOrRefusedIgnoringCase) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.header);
    FixtureDialog first(List("reports", "old", {"x", "y"}));
    ASSERT_EQ(Save(c.okId, first), 1);
    frame_.steps.clear();

    // This is a second add and not a modify, with a name that differs from the stored one only in
    // case.
    FixtureDialog second(List("REPORTS", "new", {"z"}));
    ScopedMessageBoxAnswers boxes;
    const int result = Save(c.okId, second);
    if (c.clashCaption != nullptr) {
      EXPECT_EQ(result, 0);  // the dialog stays open
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].text, "List with this name already exists.");
      EXPECT_EQ(boxes.shown()[0].caption, c.clashCaption);
      // The refusal box must belong to the dialog that is still open, not to the frame.
      EXPECT_EQ(frame_.owners.back(), &second);
      EXPECT_EQ(Stored(c, "reports"), (std::vector<std::string>{"old", "x,y"}));
      EXPECT_TRUE(frame_.steps.empty());
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(boxes.shown().empty());
      EXPECT_EQ(Stored(c, "reports"), (std::vector<std::string>{"new", "z"}));
      // A replace must not leave the old header row beside the new one, which reading the first
      // match alone would not reveal.
      EXPECT_EQ(Rows(peek_, std::string("SELECT * FROM ") + c.header + " WHERE List_Name = 'reports'").size(), 1u);
      EXPECT_EQ(frame_.steps, Steps{RecordingSaveFrame::Refresh(c.grid)});  // no log, no notice
    }
  }
  // Counted over the whole loop: neither the silent replacements nor the refused second adds may
  // leave an activity row.
  EXPECT_EQ(ActivityRows().size(), 1u);  // only the file type list's add
}

TEST_F(ListSaveTest, ModifyLogsReloadsAndResetsTheFlag) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.header);
    FixtureDialog first(List("temp", "old", {"x"}));
    ASSERT_EQ(Save(c.okId, first), 1);
    frame_.steps.clear();

    FixtureDialog edit(List("Temp", "edited", {"p", "q"}), 1);
    ScopedMessageBoxAnswers boxes;
    EXPECT_EQ(Save(c.okId, edit), 1);
    // The successful save sets the flag from 1 back to 0. The failure test below checks that a
    // failed save leaves it alone.
    EXPECT_EQ(edit.ModifyFlag(), 0);
    EXPECT_EQ(Stored(c, "temp"), (std::vector<std::string>{"edited", "p,q"}));
    const std::string log = std::string("log ") + c.modifiedAction + "|temp";
    Steps expected{RecordingSaveFrame::Refresh(c.grid), "notice", "reload"};
    // Drive and directory lists expect refresh, notice, reload, log; the other kinds expect log,
    // refresh, notice, reload.
    expected.insert(c.logAfterReload ? expected.end() : expected.begin(), log);
    EXPECT_EQ(frame_.steps, expected);
  }
}

TEST_F(ListSaveTest, AFailurePartWayKeepsTheOldListAndStillClosesTheDialog) {
  const ListCase& names = kLists[0];
  FixtureDialog first(List("keep", "old", {"x", "y"}));
  ASSERT_EQ(Save(names.okId, first), 1);
  // Armed only after the first save, which inserts the same name and would otherwise fail too. It
  // stays in force for both passes below.
  FailInsertsOf("Settings_FileNameList", "List_Name", "keep");
  frame_.steps.clear();

  // Add and modify both replace an existing file name list, so each must bring the old header and
  // items back when the new insert fails.
  for (int modify : {0, 1}) {
    SCOPED_TRACE(modify);
    FixtureDialog replace(List("Keep", "new", {"z"}), modify);
    ScopedMessageBoxAnswers boxes;
    // A store failure still answers 1, unlike a name clash, which answers 0 and keeps the dialog
    // open.
    EXPECT_EQ(Save(names.okId, replace), 1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.toStdString().find("injected failure"), std::string::npos)
        << boxes.shown()[0].text.toStdString();
    EXPECT_EQ(boxes.shown()[0].caption, kConsoleCaption);
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
    EXPECT_EQ(Stored(names, "keep"), (std::vector<std::string>{"old", "x,y"}));
    EXPECT_EQ(replace.ModifyFlag(), modify);
    EXPECT_TRUE(frame_.steps.empty());
  }
}

TEST_F(ListSaveTest, MonitoringTimeListKeepsItsCaseAndLogsLast) {
  MonitoringTimeDialogValues values;
  values.info.values = {"Office Hours", "Weekdays", "Daily", "08:00:00", "18:00:00", "-", "-", "-", "-", "-", "-"};
  FixtureDialog dialog(values, 1);
  // This recorder spans all three saves, so its count is cumulative: none after the first, one
  // after the refused time, two after the failed insert.
  ScopedMessageBoxAnswers boxes;
  EXPECT_EQ(Save(okid::kMonitoringTime, dialog), 1);
  EXPECT_EQ(Rows(peek_, "SELECT List_Name, Start_Time FROM Settings_MonitoringTimeList WHERE List_Name = 'Office Hours'"),
            (std::vector<std::vector<std::string>>{{"Office Hours", "08:00:00"}}));
  // Unlike the object lists, this modify has no reload step, and its log entry keeps the capitals
  // of the name.
  EXPECT_EQ(frame_.steps, (Steps{RecordingSaveFrame::Refresh(SaveGrid::MonitoringTimes), "notice",
                                 "log Time list modified|Office Hours"}));

  // A time the agent cannot read is refused by the store: the error box, nothing else.
  values.info.values[kMtStartTime] = "8 o'clock";
  FixtureDialog bad(values, 1);
  frame_.steps.clear();
  EXPECT_EQ(Save(okid::kMonitoringTime, bad), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  EXPECT_TRUE(frame_.steps.empty());

  // A replace whose new row fails keeps the old one.
  FailInsertsOf("Settings_MonitoringTimeList", "List_Name", "Office Hours");
  // The time is valid again, so the save gets past the time check and fails at the insert. The old
  // 08:00:00 must then still be there.
  values.info.values[kMtStartTime] = "09:00:00";
  FixtureDialog broken(values, 1);
  EXPECT_EQ(Save(okid::kMonitoringTime, broken), 1);
  EXPECT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(Rows(peek_, "SELECT Start_Time FROM Settings_MonitoringTimeList WHERE List_Name = 'Office Hours'"),
            (std::vector<std::vector<std::string>>{{"08:00:00"}}));
  EXPECT_TRUE(frame_.steps.empty());
}

TEST_F(ListSaveTest, EventListKeepsFileAndFolderEventsApart) {
  ListDialogValues values = List("Deletes", "", {"File Delete"});
  values.secondItems = {"Folder Delete", "Folder Rename"};
  FixtureDialog dialog(values);
  ScopedMessageBoxAnswers boxes;
  EXPECT_EQ(Save(okid::kEventList, dialog), 1);
  // Only the file event may appear in the first item table; the two folder events are read from
  // their own table below, in the order given.
  EXPECT_EQ(Stored(kLists[5], "deletes"), (std::vector<std::string>{"", "File Delete"}));
  EXPECT_EQ(Rows(peek_, "SELECT f.Folder_Events_Name FROM Settings_FolderEvents f JOIN Settings_EventList l ON "
                        "l.Event_List_ID = f.Event_List_ID WHERE l.List_Name = 'deletes' ORDER BY f.rowid"),
            (std::vector<std::vector<std::string>>{{"Folder Delete"}, {"Folder Rename"}}));
}

TEST_F(SaveHubTest, DispatchOfTheSpecialIds) {
  FixtureDialog dialog(List("x", "", {}));
  frame_.steps.clear();
  EXPECT_EQ(Save(okid::kRefreshPolicies, dialog), 1);
  EXPECT_EQ(frame_.steps, Steps{RecordingSaveFrame::Refresh(SaveGrid::Policies)});
  frame_.steps.clear();
  EXPECT_EQ(Save(okid::kFileServerList, dialog), 1);
  // An id without a handler returns the dialog's own address as the result, which tells it apart
  // from the 0 and 1 of a handled save.
  EXPECT_EQ(hub_.OnSaveSettings(4242, &dialog), reinterpret_cast<std::intptr_t>(&dialog));
  // Ids whose handlers later parts register answer the dialog until then.
  EXPECT_FALSE(hub_.HasHandler(okid::kRule));
  int called = 0;
  // A handler set at run time gets the same dialog object, and its return value reaches the caller
  // unchanged, here 7.
  hub_.SetHandler(okid::kRule, [&](ISaveFrame&, ISettingsDialog& d) {
    ++called;
    EXPECT_EQ(&d, &dialog);
    return 7;
  });
  EXPECT_EQ(Save(okid::kRule, dialog), 7);
  EXPECT_EQ(called, 1);
  // The steps were last cleared before the file server id, so this covers that save, the unknown
  // id and the rule handler together.
  EXPECT_TRUE(frame_.steps.empty());
  EXPECT_TRUE(Rows(peek_, "SELECT * FROM Settings_FileNameList WHERE List_Name = 'x'").empty());
}

}  // namespace
