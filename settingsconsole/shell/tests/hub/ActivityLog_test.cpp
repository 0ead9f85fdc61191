// The activity log on real SQLite files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "HubFixture.h"
#include "settingsconsole/shell/ActivityLog.h"

using namespace console;

namespace {

// gtest builds a new fixture for each test, and root_ is a member, so the private system root
// exists before SetUp creates the database folder.
class ActivityLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::paths::EnsureFolder(platform::paths::DbSettingFolder()).ok()); }
  // Reads through a connection of its own, so a test sees what reached the file and not what the
  // log object holds in memory. A failed open or query is recorded without stopping the test.
  std::vector<std::vector<std::string>> Rows(const std::string& path, const std::string& sql) {
    CDbSQLite db;
    EXPECT_TRUE(db.Open(path));
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(db.ExecuteWithRows(sql, rows)) << db.GetLastError();
    return rows;
  }
  std::string Root() const { return root_.path(); }
  platform::paths::TestSysRoot root_;
};

// Sets an environment variable for one scope, or unsets it when value is null. Only the pointer to
// the name is kept, so the name must outlive the object; the tests pass literals.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because a later setenv may invalidate the pointer
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty optional means the variable did not exist before, which differs from an empty
    // value, so it is unset again.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST_F(ActivityLogTest, WhenTextAndWho) {
  EXPECT_EQ(FormatActivityTime(2026, 2, 3, 9, 5, 7), "02/03/2026 09:05:07");
  EXPECT_EQ(FormatActivityTime(2026, 12, 31, 23, 59, 0), "12/31/2026 23:59:00");
  const std::string now = FormatCurrentTime();
  // Ten characters of date, a space and eight of time make 19. Index 2 is then the first slash and
  // 13 the first colon. The assert guards the indexing below.
  ASSERT_EQ(now.size(), 19u);
  EXPECT_EQ(now[2], '/');
  EXPECT_EQ(now[13], ':');

  // The zeroed buffer and the size less one keep a terminator in place even if gethostname cuts a
  // long name without adding one.
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string shortHost = host;
  // A name without a dot stays whole, since find then gives npos and substr takes everything.
  shortHost = shortHost.substr(0, shortHost.find('.'));
  {
    ScopedEnv sudo("SUDO_USER", "o'brien");
    EXPECT_EQ(ActivityWho(), shortHost + "\\o'brien");
  }
  {
    ScopedEnv sudo("SUDO_USER", nullptr);
    const std::string who = ActivityWho();
    // The account name depends on the machine running the test, so only the host prefix and a
    // non-empty remainder are checked.
    EXPECT_EQ(who.rfind(shortHost + "\\", 0), 0u) << who;
    EXPECT_GT(who.size(), shortHost.size() + 1);
  }
}

TEST_F(ActivityLogTest, MissingFileGetsItsTablesAndRowsAreBound) {
  const std::string path = ActivityDbPath();
  ASSERT_FALSE(std::filesystem::exists(path));
  std::vector<std::string> notices;
  CActivityDBManagement log;
  ASSERT_TRUE(log.OpenDatabase(path, [&](const std::string& m) { notices.push_back(m); }));
  EXPECT_TRUE(notices.empty());

  EXPECT_TRUE(log.InsertActivity("HOST\\admin", "02/03/2026 09:05:07", "User group added", "O'Brien"));
  // This write goes through the free function while log still has the file open. The quotes and
  // SQL must come back as plain text, and the two rows counted below show that the table survived.
  EXPECT_TRUE(WriteActivityLog("Rule removed", "r1, \"quoted\"; DROP TABLE ActivityLogs;--"));
  const auto rows = Rows(path, "SELECT * FROM ActivityLogs");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"HOST\\admin", "02/03/2026 09:05:07", "User group added", "O'Brien"}));
  EXPECT_EQ(rows[1][2], "Rule removed");
  EXPECT_EQ(rows[1][3], "r1, \"quoted\"; DROP TABLE ActivityLogs;--");
  EXPECT_EQ(rows[1][0], ActivityWho());
  // The report console's table is there too, four columns.
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM pragma_table_info('ScheduleLogs')")[0][0], "4");
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM pragma_table_info('ActivityLogs')")[0][0], "4");
}

TEST_F(ActivityLogTest, ExistingRowsAndOtherTablesAreKept) {
  const std::string path = ActivityDbPath();
  {
    // The inner block ends this connection before the log opens the same file.
    CDbSQLite db;
    ASSERT_TRUE(db.Open(path));
    ASSERT_TRUE(db.ExecuteDirect("CREATE TABLE ScheduleLogs (a TEXT, b TEXT, c TEXT, d TEXT)"));
    ASSERT_TRUE(db.ExecuteDirect("INSERT INTO ScheduleLogs VALUES ('r', 's', 't', '')"));
  }
  CActivityDBManagement log;
  ASSERT_TRUE(log.OpenDatabase(path));
  EXPECT_TRUE(WriteActivityLog("Backup created", "b1"));
  EXPECT_EQ(Rows(path, "SELECT * FROM ScheduleLogs").size(), 1u);
  // ActivityLogs did not exist in the prepared file, so opening the log had to add it beside
  // ScheduleLogs.
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM ActivityLogs")[0][0], "1");
}

TEST_F(ActivityLogTest, UnopenableFileSaysCouldNotOpenOnce) {
  const std::string path = platform::paths::Join(Root(), "no-such-folder/FSActDB.db");
  std::vector<std::string> notices;
  CActivityDBManagement log;
  EXPECT_FALSE(log.OpenDatabase(path, [&](const std::string& m) { notices.push_back(m); }));
  // Comparing the whole vector also proves that the notice came exactly once.
  EXPECT_EQ(notices, (std::vector<std::string>{"Could not open "}));
  EXPECT_FALSE(WriteActivityLog("Rule added", "r"));  // quietly false
}

TEST_F(ActivityLogTest, SettingsDatabaseGetsItsSchemaWhenMissingOrEmpty) {
  const std::string path = SettingsDbPath();
  ASSERT_TRUE(EnsureSettingsDatabase(path));
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM HostsList")[0][0], "2");  // the built-in rows
  // A file with tables is left alone.
  {
    CDbSQLite db;
    ASSERT_TRUE(db.Open(path));
    // Only the rows go; the table remains. Running the schema again would bring the count back to
    // 2, so the 0 below shows that existing tables, not rows, decide.
    ASSERT_TRUE(db.ExecuteDirect("DELETE FROM HostsList"));
  }
  ASSERT_TRUE(EnsureSettingsDatabase(path));
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM HostsList")[0][0], "0");
  // An empty (zero-byte) file gets the schema.
  const std::string other = platform::paths::Join(platform::paths::DbSettingFolder(), "Other.db");
  std::ofstream(other).close();
  ASSERT_TRUE(EnsureSettingsDatabase(other));
  EXPECT_EQ(Rows(other, "SELECT count(*) FROM Settings_PolicyManagement")[0][0], "3");
}
