/*
 * Checks the two lists of CSQLInfoEnumerator: servers known from local files, and databases that a
 * server reports. The first test needs files only, the second a cluster, which it enters by socket
 * and by TCP.
 */
#include "auditdb/SQLInfoEnumerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "auditdb/AuditDbInfoFile.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "auditdb/tests/PgTestCluster.h"

namespace {

TEST(SQLInfoEnumeratorTest, ServersComeFromTheConnectionFileAndTheServerList) {
  platform::paths::TestSysRoot root;
  CSQLInfoEnumerator enumerator;
  ASSERT_TRUE(enumerator.EnumerateServers(5));
  EXPECT_TRUE(enumerator.ServerList().empty());

  ASSERT_TRUE(AuditDbInfoFile("A").WriteConnection({"db1:5432", "X", "", "", "0"}));
  {
    std::ofstream list(CSQLInfoEnumerator::ServerListFilePath());
    // The padding is trimmed, the blank line skipped, and "DB1:5432" merged with the "db1:5432" of
    // the connection file, whose servers come first.
    list << "  reports.example  \n\nDB1:5432\n/run/postgresql:5432\n";
  }
  ASSERT_TRUE(enumerator.EnumerateServers(5));
  EXPECT_EQ(enumerator.ServerList(),
            (std::vector<std::string>{"db1:5432", "reports.example", "/run/postgresql:5432"}));
}

TEST(SQLInfoEnumeratorTest, DatabasesOfAServerAreListed) {
  VARNEL_REQUIRE_PG();
  const pgtest::Cluster& pg = pgtest::GetCluster();
  pgtest::ScratchDatabase scratch("vl");
  CSQLInfoEnumerator enumerator;
  // Found names are added to the caller's vector, so this entry must stay in front.
  std::vector<std::string> names{"kept"};
  // Here 1 goes with the blank login and 0 with user and password, the reverse of the numbers in
  // CAuditDbAccess::Connect.
  ASSERT_TRUE(enumerator.GetDatabaseList(pg.SocketServer(), "", "", 1, 10, &names))
      << enumerator.GetLastErrorText();
  EXPECT_EQ(names.front(), "kept");
  EXPECT_NE(std::find(names.begin(), names.end(), scratch.name()), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "template0"), names.end());

  names.clear();
  ASSERT_TRUE(enumerator.GetDatabaseList(pg.TcpServer(), pg.sqlUser, pg.sqlPassword, 0, 10, &names));
  EXPECT_NE(std::find(names.begin(), names.end(), scratch.name()), names.end());

  // A refused login keeps the list and reports the driver's state.
  const std::vector<std::string> before = enumerator.DatabaseList();
  EXPECT_FALSE(enumerator.EnumerateDatabases(pg.TcpServer(), pg.sqlUser, "not-it", 0, 10));
  // rfind limited to position 0 tests for a prefix.
  EXPECT_EQ(enumerator.GetLastErrorText().rfind("SQLSTATE: 08001 ErrMsg: ", 0), 0u)
      << enumerator.GetLastErrorText();
  EXPECT_EQ(enumerator.GetLastErrorText().find("not-it"), std::string::npos);
  EXPECT_EQ(enumerator.DatabaseList(), before);
}

}  // namespace
