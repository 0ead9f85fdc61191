// Policies, alert queries, and settings backups created and restored.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "SaveFixture.h"
#include "platform/paths/Paths.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/PolicySaves.h"
#include "settingsstore/SettingsBackupFile.h"

using namespace console;
using Steps = std::vector<std::string>;
using Table = std::vector<std::vector<std::string>>;
namespace fs = std::filesystem;

namespace {

// Saves policies, alert queries and settings backups through the hub and checks rows, message
// boxes and the order of the frame's steps. Policies and queries follow the same pattern: add,
// refuse a clash, replace with the modify flag set, then make the insert fail and expect the old
// entry whole. Backups also have a file on disk, so their tests check that row and file stay in
// step and that a restore brings back the earlier database. A result of 0 leaves the dialog open;
// a failed database write gives 1 with an error box.
PolicyDialogValues Policy(const std::string& name, const std::string& description, const std::string& objectList) {
  PolicyDialogValues values;
  values.policy.name = name;
  values.policy.description = description;
  values.policy.arrays[ST_POLICY_INFO::kObjectLists].push_back(objectList);
  for (size_t k = 1; k <= 7; ++k) values.policy.arrays[k].push_back("Default List " + std::to_string(k));
  for (size_t k = 8; k <= 14; ++k) values.policy.arrays[k].push_back("Include");
  return values;
}

// Name, description and object list of the stored policy.
std::string PolicySql(const std::string& name) {
  // The join gives a row for each rule of the policy and none for a policy without rules, so one
  // expected row checks both tables at once. The name must be given as stored, in lower case for
  // policies saved here.
  return "SELECT p.Policy_Name, p.Description, r.Rule_Name FROM Settings_PolicyManagement p JOIN Settings_Rules r "
         "ON r.Policy_ID = p.Policy_ID WHERE p.Policy_Name = '" + name + "'";
}

TEST_F(SaveHubTest, PolicyAddRefusesStoredNamesAndTheReservedOne) {
  ScopedMessageBoxAnswers boxes;
  // The blanks and capitals are deliberate: the name has to be stored and logged as "finance
  // only".
  FixtureDialog add(Policy(" Finance Only ", "money", "finance objects"));
  EXPECT_EQ(Save(okid::kPolicy, add), 1);
  EXPECT_EQ(Rows(peek_, PolicySql("finance only")), (Table{{"finance only", "money", "finance objects"}}));
  EXPECT_EQ(frame_.steps, (Steps{"log Policy added|finance only", RecordingSaveFrame::Refresh(SaveGrid::Policies),
                                 "notice"}));

  // The first name clashes with the policy just added, the others with the "Audit All" row that
  // the database already holds, in whatever case they are typed.
  for (const char* name : {"FINANCE ONLY", "audit all", "AUDIT ALL", "Audit All"}) {
    SCOPED_TRACE(name);
    FixtureDialog clash(Policy(name, "other", "x"));
    // The boxes pile up over the loop, so each pass compares with the count before its own save.
    const size_t shown = boxes.shown().size();
    EXPECT_EQ(Save(okid::kPolicy, clash), 0);
    ASSERT_EQ(boxes.shown().size(), shown + 1);
    EXPECT_EQ(boxes.shown().back().text, "Policy with specified name already exists.");
    EXPECT_EQ(boxes.shown().back().caption, "Add New Policy");
  }
  EXPECT_EQ(Rows(peek_, PolicySql("finance only")), (Table{{"finance only", "money", "finance objects"}}));
  EXPECT_EQ(Rows(peek_, "SELECT Description FROM Settings_PolicyManagement WHERE Policy_Name = 'Audit All'"),
            (Table{{"Audits every object"}}));
}

TEST_F(SaveHubTest, PolicyModifyReplacesItOrLeavesItWholeOnFailure) {
  ScopedMessageBoxAnswers boxes;
  FixtureDialog add(Policy("hr", "people", "hr objects"));
  ASSERT_EQ(Save(okid::kPolicy, add), 1);
  frame_.steps.clear();

  // "HR" has to find the stored "hr", so the match ignores case here too.
  FixtureDialog edit(Policy("HR", "people and pay", "pay objects"), 1);
  EXPECT_EQ(Save(okid::kPolicy, edit), 1);
  EXPECT_EQ(edit.ModifyFlag(), 0);
  EXPECT_EQ(Rows(peek_, PolicySql("hr")), (Table{{"hr", "people and pay", "pay objects"}}));
  // A modify ends with a reload of the active view, which an add does not ask for.
  EXPECT_EQ(frame_.steps, (Steps{"log Policy modified|hr", RecordingSaveFrame::Refresh(SaveGrid::Policies), "notice",
                                 "reload"}));

  // Set only now, because the add and the first edit insert the same name and would have failed as
  // well.
  FailInsertsOf("Settings_PolicyManagement", "Policy_Name", "hr");
  frame_.steps.clear();
  FixtureDialog broken(Policy("hr", "lost", "lost objects"), 1);
  EXPECT_EQ(Save(okid::kPolicy, broken), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  // The joined object list shows that the rule rows were kept along with the policy row.
  EXPECT_EQ(Rows(peek_, PolicySql("hr")), (Table{{"hr", "people and pay", "pay objects"}}));
  // The flag stays at 1 after a failure; it is cleared only when the replacement went through.
  EXPECT_EQ(broken.ModifyFlag(), 1);
  EXPECT_TRUE(frame_.steps.empty());
}

TEST_F(SaveHubTest, AlertQueryKeepsItsValueAndRewritesTheMarker) {
  ScopedMessageBoxAnswers boxes;
  // Quotes, percent signs, backslashes and a line break must all reach the table unchanged. In the
  // literal each doubled backslash is one character, so the first line ends in '%\payroll\%'.
  const std::string value = "Path LIKE '%\\payroll\\%'\nAND Event = 'Delete'";
  FixtureDialog add(QueryDialogValues{"Payroll Deletes", "Deleted!", "watch payroll", value});
  fs::remove(AlertChangeMarkerPath());
  EXPECT_EQ(Save(okid::kQuery, add), 1);
  EXPECT_TRUE(fs::exists(AlertChangeMarkerPath()));
  // Of the four columns only the name is lower-cased; the subject keeps the capital of "Deleted!".
  EXPECT_EQ(Rows(peek_, "SELECT Query_Name, Query_Subject, Description, Query_Value FROM Settings_Query"),
            (Table{{"payroll deletes", "Deleted!", "watch payroll", value}}));
  EXPECT_EQ(frame_.steps, (Steps{"log Alert queries added|payroll deletes",
                                 RecordingSaveFrame::Refresh(SaveGrid::Queries), "notice", "marker"}));

  FixtureDialog clash(QueryDialogValues{"PAYROLL DELETES", "", "", "x"});
  EXPECT_EQ(Save(okid::kQuery, clash), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Query with this name already exists.");
  EXPECT_EQ(boxes.shown()[0].caption, "Create Query");

  frame_.steps.clear();
  // With the flag set, the name refused a moment ago is replaced, and the select without a filter
  // shows that just one query is left.
  FixtureDialog edit(QueryDialogValues{"Payroll Deletes", "Gone", "", "Event = 'Rename'"}, 1);
  EXPECT_EQ(Save(okid::kQuery, edit), 1);
  EXPECT_EQ(edit.ModifyFlag(), 0);
  EXPECT_EQ(Rows(peek_, "SELECT Query_Name, Query_Value FROM Settings_Query"),
            (Table{{"payroll deletes", "Event = 'Rename'"}}));
  EXPECT_EQ(frame_.steps.front(), "log Alert queries modified|payroll deletes");
  EXPECT_EQ(frame_.steps.back(), "marker");
}

TEST_F(SaveHubTest, AFailedQueryReplaceKeepsTheOldQuery) {
  ScopedMessageBoxAnswers boxes;
  FixtureDialog add(QueryDialogValues{"big copies", "", "", "Size > 10"});
  ASSERT_EQ(Save(okid::kQuery, add), 1);
  // The trigger comes after the add, which inserts the same name and would otherwise fail too.
  FailInsertsOf("Settings_Query", "Query_Name", "big copies");
  frame_.steps.clear();
  FixtureDialog edit(QueryDialogValues{"big copies", "", "", "Size > 99"}, 1);
  // The result is 1 even though nothing was saved; the error box and the old value "Size > 10"
  // tell the failure apart.
  EXPECT_EQ(Save(okid::kQuery, edit), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  EXPECT_EQ(Rows(peek_, "SELECT Query_Value FROM Settings_Query"), (Table{{"Size > 10"}}));
  EXPECT_TRUE(frame_.steps.empty());  // no log, notice or marker
}

TEST(BackupNameTest, ExtensionAndCase) {
  // The pairs show that the cut is made at the last full stop, and not only when ".zyr" stands at
  // the end: "my.zyrx.b" loses ".b". "plain.txt", with no ".zyr" in it, keeps its ending. All
  // names come out in lower case.
  const std::pair<const char*, const char*> cases[] = {
      {"Weekly", "weekly"},
      {"Weekly.ZYR", "weekly"},
      {"a.zyr.old", "a.zyr"},   // four characters from the last full stop
      {"my.zyrx.b", "my.zyrx"},
      {"plain.txt", "plain.txt"},
  };
  for (const auto& [typed, stored] : cases) EXPECT_EQ(BackupNameOf(typed), stored) << typed;
}

// Adds a real folder for the backup files and runs each create or restore with a fresh dialog
// whose modify flag is 0. Creating the same name twice therefore goes through the question about
// replacing, not through a modify.
class BackupSaveTest : public SaveHubTest {
 protected:
  void SetUp() override {
    SaveHubTest::SetUp();
    // The capitals and the blank let the row check show that the folder is stored as given, while
    // the backup name is lower-cased.
    folder_ = platform::paths::Join(Root(), "Backups Here");
    ASSERT_TRUE(platform::paths::EnsureFolder(folder_).ok());
  }
  Table BackupRows() { return Rows(peek_, "SELECT Backup_Name, Backup_Folder FROM Settings_BackupSettings"); }
  int Create(const std::string& name, const std::string& folder) {
    BackupDialogValues values;
    values.name = name;
    values.folder = folder;
    FixtureDialog dialog(values);
    return Save(okid::kCreateBackup, dialog);
  }
  int Restore(const std::string& path) {
    BackupDialogValues values;
    values.path = path;
    FixtureDialog dialog(values);
    return Save(okid::kRestoreBackup, dialog);
  }
  std::string folder_;
};

TEST_F(BackupSaveTest, CreateWritesTheFileAndItsRowAndAsksBeforeReplacing) {
  // The No is meant for the second create. The first finds nothing to replace and must show no
  // box.
  ScopedMessageBoxAnswers boxes({MsgAnswer::kNo});
  EXPECT_EQ(Create("Weekly.ZYR", folder_), 1);
  const std::string file = platform::paths::Join(folder_, "weekly.zyr");
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(BackupRows(), (Table{{"weekly", folder_}}));
  EXPECT_EQ(frame_.steps, (Steps{"log Backup created|weekly", RecordingSaveFrame::Refresh(SaveGrid::Backups)}));
  EXPECT_TRUE(boxes.shown().empty());

  // File time and row time are both noted, so that a rewrite of either after the No would show.
  const auto written = fs::last_write_time(file);
  const std::string time = Rows(peek_, "SELECT Backup_Time FROM Settings_BackupSettings")[0][0];
  frame_.steps.clear();
  EXPECT_EQ(Create("weekly", folder_), 0);  // answered No
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Create Backup");
  EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::kYesNo);
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_EQ(Rows(peek_, "SELECT Backup_Time FROM Settings_BackupSettings")[0][0], time);
  EXPECT_TRUE(frame_.steps.empty());
}

TEST_F(BackupSaveTest, AFolderThatCannotBeWrittenLeavesNoRowAndTheDialogOpen) {
  // A regular file where a folder should be: no one can write under it.
  const std::string notAFolder = platform::paths::Join(Root(), "plainfile");
  std::ofstream(notAFolder) << "x";
  ScopedMessageBoxAnswers boxes;
  // A folder below a regular file cannot be made. The result is 0 here, unlike the 1 of a failed
  // database write, so the user can pick another folder in the open dialog.
  EXPECT_EQ(Create("nightly", platform::paths::Join(notAFolder, "sub")), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Create Backup");
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  EXPECT_FALSE(boxes.shown()[0].text.isEmpty());
  // A row without its file would list a backup that cannot be restored.
  EXPECT_TRUE(BackupRows().empty());
  EXPECT_TRUE(frame_.steps.empty());
}

TEST_F(BackupSaveTest, AFailedReplacementKeepsTheRowOfTheBackupStillOnDisk) {
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  ASSERT_EQ(Create("monthly", folder_), 1);
  // All columns are taken, so even a changed backup time would count as a difference.
  const Table before = Rows(peek_, "SELECT * FROM Settings_BackupSettings");
  // The folder turns read-only for the rename of the new file; root ignores
  // modes, so a directory in place of the temporary file's target is used.
  const std::string target = platform::paths::Join(folder_, "monthly.zyr");
  fs::remove(target);
  fs::create_directory(target);
  // The file inside makes the directory non-empty, so neither a rename onto it nor a plain remove
  // can clear the way for the new backup.
  std::ofstream(platform::paths::Join(target, "keep")) << "x";
  EXPECT_EQ(Create("monthly", folder_), 0);
  EXPECT_EQ(Rows(peek_, "SELECT * FROM Settings_BackupSettings"), before);
}

TEST_F(BackupSaveTest, RestoreKeepsThePathsCaseAndTellsTheCentralServer) {
  // Yes answers the first restore and No the second. The create in between shows no box, since its
  // name is new.
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes, MsgAnswer::kNo});
  ASSERT_EQ(Create("state", folder_), 1);
  // A capitalised folder and file name that a lower-cased path would miss.
  const std::string capitals = platform::paths::Join(Root(), "Saved/Copies");
  ASSERT_TRUE(platform::paths::EnsureFolder(capitals).ok());
  const std::string file = platform::paths::Join(capitals, "State Of Monday.zyr");
  fs::copy_file(platform::paths::Join(folder_, "state.zyr"), file);
  // Added after the backup was taken, so a restore that really replaces the settings has to make
  // this row disappear.
  Run("INSERT INTO Settings_Query VALUES ('made later', '', '', 'x', 9)");
  fs::remove(AlertChangeMarkerPath());
  frame_.steps.clear();

  EXPECT_EQ(Restore(file), 1);
  EXPECT_EQ(boxes.shown().back().text, kRestoreQuestion);
  EXPECT_TRUE(Rows(peek_, "SELECT * FROM Settings_Query WHERE Query_Name = 'made later'").empty());
  EXPECT_TRUE(fs::exists(AlertChangeMarkerPath()));
  // The log names the file in its own case. The marker comes before the notice here, the other way
  // round from an alert query save.
  EXPECT_EQ(frame_.steps, (Steps{"log Backup restored|State Of Monday.zyr",
                                 RecordingSaveFrame::Refresh(SaveGrid::Backups), "marker", "notice"}));

  // No keeps the dialog open and changes nothing.
  Run("INSERT INTO Settings_Query VALUES ('made later', '', '', 'x', 9)");
  frame_.steps.clear();
  EXPECT_EQ(Restore(file), 0);
  // The first restore removed this row and it was inserted again, so finding it now shows that No
  // left the database alone.
  EXPECT_EQ(Rows(peek_, "SELECT Query_Name FROM Settings_Query WHERE Query_Name = 'made later'").size(), 1u);
  EXPECT_TRUE(frame_.steps.empty());
}

TEST_F(BackupSaveTest, RestoreRefusalsShowTheirTexts) {
  // An old format: the signature's version part is 1.
  const std::string old = platform::paths::Join(folder_, "Old.zyr");
  {
    // 1044 zero bytes followed by the 4-byte signature make 1048. Nothing follows the header, so
    // the refusal has to come from the header alone.
    std::string header(1048, '\0');
    const std::int32_t signature = 140519811;
    std::memcpy(&header[1044], &signature, 4);
    std::ofstream(old, std::ios::binary) << header;
  }
  const std::string damaged = platform::paths::Join(folder_, "Short.zyr");
  // At 12 bytes the file ends long before the place where the signature would be read.
  std::ofstream(damaged) << "not a backup";

  struct Case {
    std::string path;
    const char* text;
  };
  // The folder exists but is no regular file, and gets the same text as a missing one. The
  // "old.zyr" case needs a file system that tells upper and lower case apart.
  const Case cases[] = {
      {old, CTovikRestoreBackup::kOldVersionText},
      {damaged, kNotAValidBackup},
      {platform::paths::Join(folder_, "missing.zyr"), kBackupMissing},
      {platform::paths::Join(folder_, "old.zyr"), kBackupMissing},  // the case matters here
      {folder_, kBackupMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    EXPECT_EQ(Restore(c.path), 0);
    // The restore question comes first and is answered Yes, so the refusal is the second box, at
    // index 1.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, c.text);
    EXPECT_EQ(boxes.shown()[1].caption, "Restore Backup");
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kInformation);
  }
  // The steps are not cleared between the cases, so this one check covers them all.
  EXPECT_TRUE(frame_.steps.empty());
}

}  // namespace
