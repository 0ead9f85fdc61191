// The member-list editors' rules without widgets, and the list views'
// refill on a real settings file: rows named by their list, in a fixed
// number of statements.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "settingsconsole/lists/MemberListEditing.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

using Strings = std::vector<std::string>;
using lists::MemberEditorKind;

// The expected value is the index of the first match, or -1. With "A", "b", "B" both spellings of
// b give 1, and "*.do" does not match "*.doc", because the whole text has to be equal.
TEST(FindStringNoCaseTest, FirstMatchFoldingOnlyAsciiLetters) {
  struct Case {
    std::string text;
    Strings array;
    int expected;
  };
  const Case cases[] = {
      {"b", {}, -1},
      {"b", {"A", "b", "B"}, 1},
      {"B", {"A", "b", "B"}, 1},
      {"*.DOC", {"*.doc"}, 0},
      {"*.do", {"*.doc"}, -1},
      // Only A-Z fold: other letters must match exactly.
      {"\xC3\x84rger", {"\xC3\xA4rger"}, -1},
      {"\xC3\x84rger", {"x", "\xC3\x84rger"}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindStringNoCase(c.text, c.array), c.expected) << c.text;
}

TEST(MemberListEditingTest, ForbiddenNameCharactersGoWithOneMessage) {
  bool removed = false;
  EXPECT_EQ(lists::RemoveForbiddenListNameCharacters("my:list", removed), "mylist");
  EXPECT_TRUE(removed);
  // Together with the colon above, this input covers all eleven characters that the message below
  // lists. They are dropped without a replacement, so the letters close up.
  EXPECT_EQ(lists::RemoveForbiddenListNameCharacters("a\\b/c*d?e\"f<g>h|i;j'k", removed), "abcdefghijk");
  EXPECT_TRUE(removed);
  // The flag is still true from the previous call. The function therefore has to set it to false
  // itself when it finds nothing to remove.
  EXPECT_EQ(lists::RemoveForbiddenListNameCharacters("plain name", removed), "plain name");
  EXPECT_FALSE(removed);
  EXPECT_EQ(lists::ForbiddenListNameMessage(), "List name cannot contain following characters:\r\n \\/:*?\"<>|;'");
}

TEST(MemberListEditingTest, EntryResultsSkipRowsThatExistIgnoringCase) {
  // Only the rows before the dialog are compared: a result given twice goes in twice.
  const auto plan = lists::PlanMemberInsertions({"*.doc", "*.XLS"}, {"*.DOC", "*.txt", "*.xls", "*.txt"}, false);
  ASSERT_EQ(plan.size(), 2u);
  // The planned row is the result's index among all results, with skipped ones counted. "*.DOC"
  // (0) and "*.xls" (2) already exist, so the two "*.txt" keep rows 1 and 3.
  EXPECT_EQ(plan[0].row, 1);
  EXPECT_EQ(plan[0].text, "*.txt");
  EXPECT_EQ(plan[1].row, 3);
  const auto top = lists::PlanMemberInsertions({}, {"C:\\a", "C:\\b"}, true);
  ASSERT_EQ(top.size(), 2u);
  // With the last argument true, each result is planned for row 0. Inserted in plan order, "C:\b"
  // ends up above "C:\a".
  EXPECT_EQ(top[0].row, 0);
  EXPECT_EQ(top[1].row, 0);
}

TEST(MemberListEditingTest, OkChecksInTheEditorsOrder) {
  struct Case {
    MemberEditorKind kind;
    lists::MemberEditorState state;
    std::string refusal;
  };
  const std::string keyword = "Please enter different list name as this name is used as keyword for the software.";
  // Each state holds the name, whether the "all" choice is set, the number of rows and the number
  // of checked rows. The first two cases have three rows and still fail, which shows that the name
  // is checked before the members. The keyword is found despite blanks and case. For file types,
  // no rows and no checked rows give different messages: 0/0 asks to add, 2/0 asks to select, and
  // 2/1 passes.
  const Case cases[] = {
      {MemberEditorKind::FileName, {"   ", false, 3, 0}, "Please enter list name."},
      {MemberEditorKind::FileName, {" -SELECT- ", false, 3, 0}, keyword},
      {MemberEditorKind::Drive, {"-select-", false, 26, 26}, keyword},
      {MemberEditorKind::FileName, {"n", false, 0, 0}, "No mask is added. Please add file or click cancel to exit."},
      {MemberEditorKind::FileName, {"n", true, 0, 0}, ""},
      {MemberEditorKind::Process, {"n", true, 0, 0}, ""},
      {MemberEditorKind::Process, {"n", false, 0, 0}, "Please add process(es) or click cancel to exit."},
      {MemberEditorKind::Directory, {"n", false, 0, 0}, "Please select directory or click cancel to exit."},
      {MemberEditorKind::FileType, {"n", false, 0, 0}, "Please add file type or click cancel to exit."},
      {MemberEditorKind::FileType, {"n", false, 2, 0}, "Please select file type or click cancel to exit."},
      {MemberEditorKind::FileType, {"n", false, 2, 1}, ""},
      {MemberEditorKind::Drive, {"n", false, 26, 0}, "Please select at least one drive to add."},
      {MemberEditorKind::Event, {"n", false, 23, 0}, "Please select at least one event."},
      {MemberEditorKind::Event, {"n", false, 23, 1}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lists::CheckMemberEditorOk(c.kind, c.state), c.refusal) << c.state.name << " " << int(c.kind);
  }
}

TEST(MemberListEditingTest, FixedRowsAndStoredAllValues) {
  const Strings drives = lists::DriveRows();
  ASSERT_EQ(drives.size(), 26u);
  EXPECT_EQ(drives.front(), "A:");
  EXPECT_EQ(drives.back(), "Z:");
  EXPECT_EQ(lists::FileEventRows().size(), 13u);
  EXPECT_EQ(lists::FolderEventRows().size(), 10u);

  // The stored "all" value for drives expands to 26 checked rows, whatever its case. Single drives
  // map to their letter's position, so "c:" is row 2.
  const std::vector<bool> all = lists::CheckedDriveRows({"all drives"});
  EXPECT_EQ(std::count(all.begin(), all.end(), true), 26);
  const std::vector<bool> some = lists::CheckedDriveRows({"c:", "Z:"});
  EXPECT_EQ(std::count(some.begin(), some.end(), true), 2);
  EXPECT_TRUE(some[2]);
  // For processes the "all" value counts only as the first stored item; in second place it is an
  // ordinary member. Drives answer false even for "All Drives", because that value is expanded
  // into checked rows instead.
  EXPECT_TRUE(lists::StoredListIsAll(MemberEditorKind::Process, {"ALL PROCESSES", "x.exe"}));
  EXPECT_FALSE(lists::StoredListIsAll(MemberEditorKind::Process, {"x.exe", "All Processes"}));
  EXPECT_FALSE(lists::StoredListIsAll(MemberEditorKind::Drive, {"All Drives"}));
}

// Gives each test its own settings database in a new temporary directory, so lists saved by one
// test cannot change the row or statement counts of another.
class MemberListRefillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "memberlists_XXXXXX").string();
    // mkdtemp replaces the six X characters in the string itself, which is why it needs writable
    // data and why dir_ is taken from the pattern only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const std::string path = (dir_ / "FSDB.db").string();
    ASSERT_TRUE(CreateSettingsDatabase(path).ok());
    ASSERT_TRUE(store_.OpenDatabase(path));
  }
  void TearDown() override {
    // The error code overload keeps a failed removal from throwing out of the teardown. If SetUp
    // stopped before dir_ was set, the path is empty and nothing is removed.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
  CSettingDBManagement store_;
};

TEST_F(MemberListRefillTest, RowsCarryTheirListNameWhateverTheLabel) {
  // Names whose labels read back wrongly: blanks, brackets, a built-in name.
  ASSERT_TRUE(store_.SaveFileNameList("my list (old)", "d1", {"*.doc", "*.xls"}));
  ASSERT_TRUE(store_.SaveFileNameList("Default File Name List", "all", {"*.*"}));
  ASSERT_TRUE(store_.SaveFileNameList("empty", "", {}));
  const console::GridRows rows = console::BuildMemberListRows(store_, console::MemberListKind::FileName);
  ASSERT_FALSE(rows.readFailed);
  // Three lists are saved but the three rows come from two of them: two masks, one mask and none.
  // A list without items has no row at all.
  ASSERT_EQ(rows.rows.size(), 3u);
  EXPECT_EQ(rows.rows[0].cells, (Strings{"my list (old) (2)", "*.doc", "d1"}));
  EXPECT_EQ(rows.rows[0].name, "my list (old)");
  EXPECT_EQ(rows.rows[1].name, "my list (old)");
  EXPECT_EQ(rows.rows[2].cells, (Strings{"Default File Name List", "*.*", "all"}));
  EXPECT_EQ(rows.rows[2].name, "Default File Name List");

  ASSERT_TRUE(store_.SaveEventList("ev", "d", {"Read", "Copy"}, {"Create"}));
  const console::GridRows events = console::BuildMemberListRows(store_, console::MemberListKind::Event);
  // An event list's rows are its file events followed by its folder events, each with a prefix.
  // The count in the label covers both: 2 + 1 gives "ev (3)".
  ASSERT_EQ(events.rows.size(), 3u);
  EXPECT_EQ(events.rows[0].cells, (Strings{"ev (3)", "File - Read", "d"}));
  EXPECT_EQ(events.rows[1].cells[1], "File - Copy");
  EXPECT_EQ(events.rows[2].cells[1], "Folder - Create");
  for (const console::GridRow& row : events.rows) EXPECT_EQ(row.name, "ev");
}

// The statement count for each kind is taken on an empty store and again with 30 lists of that
// kind. Equal numbers mean that a refill does not run a query per list, which would slow down with
// the size of the settings.
TEST_F(MemberListRefillTest, StatementCountIsFixedForEveryKind) {
  const console::MemberListKind kinds[] = {console::MemberListKind::FileName, console::MemberListKind::FileType,
                                           console::MemberListKind::Process,  console::MemberListKind::Drive,
                                           console::MemberListKind::Directory, console::MemberListKind::Event};
  // The counter only ever matters as a difference, so statements run by the saves in between do
  // not disturb the measurement.
  auto statements = [&](console::MemberListKind kind) {
    const std::uint64_t before = store_.StatementCount();
    const console::GridRows rows = console::BuildMemberListRows(store_, kind);
    EXPECT_FALSE(rows.readFailed);
    return store_.StatementCount() - before;
  };
  std::vector<std::uint64_t> few;
  for (auto kind : kinds) few.push_back(statements(kind));
  for (int i = 0; i < 30; ++i) {
    const std::string n = "l" + std::to_string(i);
    ASSERT_TRUE(store_.SaveFileNameList(n, "", {"*.a", "*.b"}));
    ASSERT_TRUE(store_.SaveFileTypeList(n, "", {".a"}));
    ASSERT_TRUE(store_.SaveProcessList(n, "", {"a.exe"}));
    ASSERT_TRUE(store_.SaveDriveList(n, "", {"C:", "D:"}));
    ASSERT_TRUE(store_.SaveDirectoryList(n, "", {"C:\\x"}));
    ASSERT_TRUE(store_.SaveEventList(n, "", {"Read"}, {"Create"}));
  }
  for (std::size_t k = 0; k < std::size(kinds); ++k) EXPECT_EQ(statements(kinds[k]), few[k]) << k;
  int named = 0;
  // Counts the rows whose name starts with "l": 30 lists with two masks each give 60. The loop's
  // reference to the rows member keeps the whole temporary result alive until the loop ends.
  for (const auto& row : console::BuildMemberListRows(store_, console::MemberListKind::FileName).rows)
    named += row.name.rfind('l', 0) == 0 ? 1 : 0;
  EXPECT_EQ(named, 60);
}

}  // namespace
