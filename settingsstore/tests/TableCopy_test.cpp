// The whole-table operations the settings backup is built on.
#include "settingsstore/tests/StoreFixture.h"

namespace {

TEST_F(StoreTest, TableNamesCountsAndKinds) {
  // The old entry shows that the list is replaced and not appended to: with "kept" still in it,
  // the size would be one too large.
  Strings names{"kept"};
  store_.GetTableNames(names);
  ASSERT_EQ(names.size(), SettingsTables().size());
  EXPECT_EQ(names.front(), "HostsList");
  EXPECT_EQ(names.back(), "AgentHostsInfo");

  EXPECT_EQ(store_.GetTableRowCount("Settings_AttributeStatus"), 21);
  // The column count is 0 without a row, although the table has columns.
  EXPECT_EQ(store_.GetTableColumnCount("Settings_RulesManagement"), 0);  // empty table
  EXPECT_EQ(store_.GetTableColumnCount("HostsList"), 7);
  // A missing table counts as 0 rows, so the result alone does not tell it from an empty one.
  EXPECT_EQ(store_.GetTableRowCount("no_such_table"), 0);

  // Kinds describe the first row only.
  Run("CREATE TABLE \"odd \"\"name\" (a INTEGER, b TEXT, c TEXT)");
  // The table is called odd "name; inside a quoted SQL identifier the quote is doubled.
  Run("INSERT INTO \"odd \"\"name\" VALUES (5, 'x', NULL)");
  Run("INSERT INTO \"odd \"\"name\" VALUES (6, 'y', 7)");
  std::u16string kinds(14, u'\0');
  ASSERT_TRUE(store_.GetTableColumnKinds("odd \"name", kinds));
  // Integer 5 gives 'y', text 'x' and NULL give 'n', and the fourth character stays NUL. The
  // explicit length 4 keeps that NUL in the expected string.
  EXPECT_EQ(kinds.substr(0, 4), std::u16string(u"ynn\0", 4));
  EXPECT_EQ(store_.GetTableRowCount("odd \"name"), 2);
  std::u16string untouched = u"zz";
  // An empty table is a success that leaves the buffer as it was; a missing one is a failure.
  EXPECT_TRUE(store_.GetTableColumnKinds("Settings_Query", untouched));
  EXPECT_EQ(untouched, u"zz");
  EXPECT_FALSE(store_.GetTableColumnKinds("missing", untouched));

  // A statement built on a listed table, values bound by kind.
  ASSERT_TRUE(store_.DeleteAllRows("odd \"name"));
  EXPECT_EQ(store_.GetTableRowCount("odd \"name"), 0);
  ASSERT_TRUE(store_.ExecuteSql("INSERT INTO " + QuoteSqlIdentifier("odd \"name") + " VALUES (?, ?, ?)",
                                {std::int64_t{5}, std::string("x'y"), std::string("")}));
  EXPECT_EQ(Rows("SELECT typeof(a), b, c FROM \"odd \"\"name\""),
            (std::vector<Strings>{{"integer", "x'y", ""}}));
  EXPECT_FALSE(store_.ExecuteSql("INSERT INTO missing VALUES (?)", {std::int64_t{1}}));
  // The whole text is taken as one table name, which does not exist, so HostsList keeps its 2
  // rows.
  EXPECT_FALSE(store_.DeleteAllRows("HostsList; DROP TABLE Settings_Query"));
  EXPECT_EQ(store_.GetTableRowCount("HostsList"), 2);
}

TEST(TableCopyEmptyDatabaseTest, NoTablesLeaveTheNamesAlone) {
  std::string pattern = (std::filesystem::temp_directory_path() / "settingsstore_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  CSettingDBManagement store;
  ASSERT_TRUE(store.OpenDatabase(pattern + "/empty.db"));
  Strings names{"kept"};
  // With no tables found the list keeps its content, whereas a database with tables replaces it.
  store.GetTableNames(names);
  EXPECT_EQ(names, Strings{"kept"});
  std::filesystem::remove_all(pattern);
}

}  // namespace
