// The joined reader of every member list with its items: the same lists,
// descriptions and items the per-list readers give, in a number of
// statements that does not grow with the lists, and a failure reported.
#include "settingsstore/tests/StoreFixture.h"

namespace {

// Adds a reader that collects all the output lists of one call, so the tests can compare whole
// results.
class ListsWithItemsTest : public StoreTest {
 protected:
  // All four are parallel: entry i of each belongs to list i. For event lists, items holds the
  // file events and second the folder events; for file name lists every entry of second is empty.
  struct Read {
    Strings names, descriptions;
    std::vector<Strings> items, second;
  };
  Read ReadAll(const std::string& kind) {
    Read r;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(store_.GetListsWithItems(kind, r.names, r.descriptions, r.items, r.second)) << store_.GetErrorText();
    return r;
  }
};

TEST_F(ListsWithItemsTest, GivesWhatThePerListReadersGive) {
  ASSERT_TRUE(store_.SaveFileNameList("docs", "documents", {"*.doc", "*.docx"}));
  // A list without items must still appear, with an empty entry; a join that keeps only matching
  // rows would lose it.
  ASSERT_TRUE(store_.SaveFileNameList("empty", "none", {}));
  ASSERT_TRUE(store_.SaveFileNameList("sheets", "", {"*.xls"}));
  // Saved again: the replaced list keeps no old items.
  ASSERT_TRUE(store_.SaveFileNameList("docs", "documents", {"*.txt", "*.doc"}));
  ASSERT_TRUE(store_.SaveEventList("ev", "d", {"Read", "Copy"}, {"Create"}));
  ASSERT_TRUE(store_.SaveDriveList("drives", "d", {"C:"}));

  const Read names = ReadAll("FileNameList");
  Strings expectedNames, expectedDescriptions;
  ASSERT_TRUE(store_.GetFileNameLists(expectedNames, expectedDescriptions));
  EXPECT_EQ(names.names, expectedNames);
  EXPECT_EQ(names.descriptions, expectedDescriptions);
  // Both sizes are asserted first because the loop below indexes these lists by the position in
  // the expected names.
  ASSERT_EQ(names.items.size(), expectedNames.size());
  ASSERT_EQ(names.second.size(), expectedNames.size());
  for (std::size_t i = 0; i < expectedNames.size(); ++i) {
    Strings items;
    ASSERT_TRUE(store_.GetFileNameListItems(expectedNames[i], items));
    EXPECT_EQ(names.items[i], items) << expectedNames[i];
    EXPECT_TRUE(names.second[i].empty());
  }

  // The new database's built-in lists come first.
  const Read events = ReadAll("eventlist");
  // Stops the test here if nothing was read, since back() on an empty vector is undefined.
  ASSERT_FALSE(events.names.empty());
  ASSERT_EQ(events.names.back(), "ev");
  EXPECT_EQ(events.items.back(), (Strings{"Read", "Copy"}));
  EXPECT_EQ(events.second.back(), Strings{"Create"});
  const Read drives = ReadAll("DriveList");
  ASSERT_EQ(drives.names.back(), "drives");
  EXPECT_EQ(drives.items.back(), Strings{"C:"});
}

// Compares the statements used for one saved list of a kind with those used for forty, so a query
// issued once per list shows up as a higher count.
TEST_F(ListsWithItemsTest, StatementCountDoesNotGrowWithTheLists) {
  auto statementsFor = [&](const std::string& kind) {
    // The counter runs on for the store's life, so only the difference around the read matters;
    // the saves fall outside it.
    const std::uint64_t before = store_.StatementCount();
    ReadAll(kind);
    return store_.StatementCount() - before;
  };
  ASSERT_TRUE(store_.SaveProcessList("p0", "", {"a.exe"}));
  ASSERT_TRUE(store_.SaveEventList("e0", "", {"Read"}, {"Create"}));
  const std::uint64_t oneProcessList = statementsFor("ProcessList");
  const std::uint64_t oneEventList = statementsFor("EventList");
  for (int i = 1; i < 40; ++i) {
    ASSERT_TRUE(store_.SaveProcessList("p" + std::to_string(i), "", {"a.exe", "b.exe"}));
    ASSERT_TRUE(store_.SaveEventList("e" + std::to_string(i), "", {"Read"}, {"Create", "Move"}));
  }
  EXPECT_EQ(statementsFor("ProcessList"), oneProcessList);
  EXPECT_EQ(statementsFor("EventList"), oneEventList);
  // The equal counts would also hold for a large fixed number, so this sets a ceiling as well.
  EXPECT_LE(oneEventList, 6u);
}

TEST_F(ListsWithItemsTest, FailedReadAndUnknownKindAreReported) {
  ASSERT_TRUE(store_.SaveFileTypeList("types", "d", {".doc"}));
  Strings names{"stale"}, descriptions;
  std::vector<Strings> items, second;
  // An unknown kind fails and also empties the names, so the stale entry cannot be taken for a
  // result.
  EXPECT_FALSE(store_.GetListsWithItems("NoSuchList", names, descriptions, items, second));
  EXPECT_TRUE(names.empty());
  // Takes away only the item table. The list "types" can still be found in its header table, so
  // the empty names below show that a failure halfway gives no partial result.
  Run("ALTER TABLE Settings_FileTypes RENAME TO Settings_FileTypes_Away");
  EXPECT_FALSE(store_.GetListsWithItems("FileTypeList", names, descriptions, items, second));
  EXPECT_FALSE(store_.GetErrorText().empty());
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(items.empty());
}

}  // namespace
