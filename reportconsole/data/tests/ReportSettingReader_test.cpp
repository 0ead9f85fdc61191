// The report console's settings reader on settings databases that the
// settings store itself made and filled.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/DbSQLite.h"
#include "reportconsole/data/ReportSettingDBManagement.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

using Strings = std::vector<std::string>;

// Every test works on a new database file in its own directory. The store writes through one
// connection and the reader reads through another, so the tests cover what really reaches the
// file.
class ReportSettingReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "reportsettings_XXXXXX").string();
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real
    // directory name only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "FSDB.db").string();
    // The file and its tables must exist before the two connections open it.
    const platform::Result created = CreateSettingsDatabase(path_);
    ASSERT_TRUE(created.ok()) << created.error();
    ASSERT_TRUE(store_.OpenDatabase(path_));
    ASSERT_TRUE(connection_.Open(path_));
    reader_.SetConnection(&connection_);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a failed cleanup does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path dir_;
  std::string path_;
  CSettingDBManagement store_;     // the settings console's writer
  CDbSQLite connection_;           // the report console's connection
  // Declared after the connection whose address it is given, so it is destroyed first.
  CReportSettingDBManagement reader_;
};

TEST_F(ReportSettingReaderTest, ListNamesAndItemsOfEveryKind) {
  ASSERT_TRUE(store_.SaveFileNameList("Reports", "", {"*.doc", "budget?.xls"}));
  ASSERT_TRUE(store_.SaveFileTypeList("Office", "", {"doc", "xls"}));
  ASSERT_TRUE(store_.SaveProcessList("Editors", "", {"winword.exe"}));
  ASSERT_TRUE(store_.SaveDriveList("Data drives", "", {"D:", "E:"}));
  // The apostrophe in the name and the percent sign in an item must come through as plain text, in
  // writing and in reading.
  ASSERT_TRUE(store_.SaveDirectoryList("Bob's folders", "", {"C:\\Users\\bob", "C:\\50%"}));

  struct Kind {
    const char* name;
    // Pointers to members let one loop run the same checks on all five pairs of readers.
    int (CReportSettingDBManagement::*names)(Strings&);
    int (CReportSettingDBManagement::*items)(const std::string&, Strings&);
    const char* list;
    // The default list comes with the new database and is expected ahead of the saved one.
    Strings expectedNames;
    Strings expectedItems;
  } kinds[] = {
      {"file names", &CReportSettingDBManagement::ReadFileNameListNames,
       &CReportSettingDBManagement::ReadFileNameListItems, "Reports",
       {"Default File Name List", "Reports"}, {"*.doc", "budget?.xls"}},
      {"file types", &CReportSettingDBManagement::ReadFileTypeListNames,
       &CReportSettingDBManagement::ReadFileTypeListItems, "Office",
       {"Default File Type List", "Office"}, {"doc", "xls"}},
      {"processes", &CReportSettingDBManagement::ReadProcessListNames,
       &CReportSettingDBManagement::ReadProcessListItems, "Editors",
       {"Default Process List", "Editors"}, {"winword.exe"}},
      {"drives", &CReportSettingDBManagement::ReadDriveListNames, &CReportSettingDBManagement::ReadDriveListItems,
       "Data drives", {"Default Drive List", "Data drives"}, {"D:", "E:"}},
      {"directories", &CReportSettingDBManagement::ReadDirectoryListNames,
       &CReportSettingDBManagement::ReadDirectoryListItems, "Bob's folders",
       {"Default Directory List", "Bob's folders"}, {"C:\\Users\\bob", "C:\\50%"}},
  };
  for (const Kind& k : kinds) {
    // The old entry shows that the reader replaces the output instead of appending to it.
    Strings names{"stale"};
    EXPECT_EQ((reader_.*k.names)(names), 1) << k.name;
    EXPECT_EQ(names, k.expectedNames) << k.name;
    Strings items{"stale"};
    EXPECT_EQ((reader_.*k.items)(k.list, items), 1) << k.name;
    EXPECT_EQ(items, k.expectedItems) << k.name;
    // An unknown list has no items; the output is still replaced.
    EXPECT_EQ((reader_.*k.items)("No such list", items), 1) << k.name;
    EXPECT_TRUE(items.empty()) << k.name;
  }
}

TEST_F(ReportSettingReaderTest, ListNameTwiceGivesTheItemsOfTheLastRow) {
  // The third value is the number by which the rows of Settings_Files refer to their list: 7 for
  // the first, 8 for the second.
  ASSERT_TRUE(connection_.ExecuteDirect("INSERT INTO Settings_FileNameList VALUES ('Twice', '', 7)"));
  ASSERT_TRUE(connection_.ExecuteDirect("INSERT INTO Settings_FileNameList VALUES ('Twice', '', 8)"));
  ASSERT_TRUE(connection_.ExecuteDirect("INSERT INTO Settings_Files VALUES (7, 'first.txt')"));
  ASSERT_TRUE(connection_.ExecuteDirect("INSERT INTO Settings_Files VALUES (8, 'second.txt')"));
  Strings items;
  EXPECT_EQ(reader_.ReadFileNameListItems("Twice", items), 1);
  // The two lists are not merged; the items of number 8 replace those of 7.
  EXPECT_EQ(items, Strings{"second.txt"});
}

TEST_F(ReportSettingReaderTest, UserGroupsAndTheirMembers) {
  ASSERT_TRUE(store_.SaveUserGroup("Admins", "Audit All", "", {"alice", "o'brien"}, {"User", "User"},
                                   {"CORP", "EMEA"}));
  // Written straight into the table so that the group exists without any members.
  ASSERT_TRUE(connection_.ExecuteDirect("INSERT INTO Settings_UserGroup VALUES ('Empty', 1, '', 99)"));
  Strings groups;
  EXPECT_EQ(reader_.ReadUserGroupNames(groups), 1);
  EXPECT_EQ(groups, (Strings{"Default User Group", "Admins", "Empty"}));
  Strings users{"stale"}, domains{"stale"};
  EXPECT_EQ(reader_.ReadUserGroupMembers("Admins", users, domains), 1);
  EXPECT_EQ(users, (Strings{"alice", "o'brien"}));
  // Users and domains are parallel: o'brien at index 1 belongs to EMEA at index 1.
  EXPECT_EQ(domains, (Strings{"CORP", "EMEA"}));
  // The outputs still hold the members of Admins, so this also shows that an empty group clears
  // both.
  EXPECT_EQ(reader_.ReadUserGroupMembers("Empty", users, domains), 1);
  EXPECT_TRUE(users.empty());
  EXPECT_TRUE(domains.empty());
}

TEST_F(ReportSettingReaderTest, HostsWithDomainsAndAFailingRead) {
  ASSERT_TRUE(store_.AddHosts({"FS1", "filer2"}, {"CORP", "LAB"}));
  Strings hosts, domains;
  EXPECT_EQ(reader_.ReadHostNamesAndDomains(hosts, domains), 1);
  // The two built-in entries have an empty domain, which keeps both vectors the same length.
  EXPECT_EQ(hosts, (Strings{"Default File Server Group", "Any File Server", "FS1", "filer2"}));
  EXPECT_EQ(domains, (Strings{"", "", "CORP", "LAB"}));

  ASSERT_TRUE(connection_.ExecuteDirect("DROP TABLE HostsList"));
  hosts = {"kept"};
  EXPECT_EQ(reader_.ReadHostNamesAndDomains(hosts, domains), 0);
  EXPECT_EQ(reader_.GetErrorText(), "Error");
  // A failed read returns 0 and leaves the host list as it was, so callers must look at the result
  // before using it.
  EXPECT_EQ(hosts, Strings{"kept"});
  // The list readers cannot tell a missing table from an empty one.
  ASSERT_TRUE(connection_.ExecuteDirect("DROP TABLE Settings_ProcessList"));
  Strings names{"stale"};
  EXPECT_EQ(reader_.ReadProcessListNames(names), 1);
  // Here the result is 1 and the old content is gone, unlike the host reader above.
  EXPECT_TRUE(names.empty());
}

TEST_F(ReportSettingReaderTest, EmailAccountAsStored) {
  // Six different letters, so that the joined text below reveals any value changed or swapped.
  std::string server = "s", port = "p", user = "u", password = "w", address = "a", name = "n";
  int mode = 42;
  // A missing row counts as success and leaves the arguments alone, so callers have to give them
  // defaults first.
  EXPECT_EQ(reader_.ReadEmailServerAccount(server, port, mode, user, password, address, name), 1);
  EXPECT_EQ(server + port + user + password + address + name, "spuwan");  // no row: unchanged
  EXPECT_EQ(mode, 42);

  ASSERT_TRUE(store_.SaveEmailServerSettings("smtp.corp", "587", 1, "mailer", "Secret1", "audit@corp",
                                             "Audit Reports"));
  EXPECT_EQ(reader_.ReadEmailServerAccount(server, port, mode, user, password, address, name), 1);
  EXPECT_EQ(server, "smtp.corp");
  EXPECT_EQ(port, "587");
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(user, "mailer");
  EXPECT_EQ(address, "audit@corp");
  EXPECT_EQ(name, "Audit Reports");
  // The password comes as the store keeps it: scrambled.
  std::vector<std::vector<std::string>> rows;
  // Reads the stored text directly, so the test needs no knowledge of how the store scrambles it.
  ASSERT_TRUE(connection_.ExecuteWithRows("SELECT Password FROM Settings_EmailsAccount", rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(password, rows[0][0]);
  EXPECT_NE(password, "Secret1");

  ASSERT_TRUE(connection_.ExecuteDirect("DROP TABLE Settings_EmailsAccount"));
  EXPECT_EQ(reader_.ReadEmailServerAccount(server, port, mode, user, password, address, name), 0);
  // This reader's text ends in a colon, while the host reader's is plain "Error".
  EXPECT_EQ(reader_.GetErrorText(), "Error:");
}

TEST(ReportSettingReader, WithoutAConnectionNothingIsRead) {
  CReportSettingDBManagement reader;
  Strings names{"kept"};
  // Without SetConnection a list reader does report failure and keeps the output, in contrast to a
  // missing table, where it returns 1 and empties it.
  EXPECT_EQ(reader.ReadDriveListNames(names), 0);
  EXPECT_EQ(names, Strings{"kept"});
}

}  // namespace
