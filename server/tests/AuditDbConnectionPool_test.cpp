// The intake's kept connections against the private PostgreSQL cluster: a
// connection given back is used again, never with an open transaction, and
// one the database ended or one kept too long is replaced by a fresh one.
#include <gtest/gtest.h>

#include <thread>

#include "server/AuditDbConnectionPool.h"
#include "server/AuditDbSettingsCache.h"
#include "server/tests/ServerTestSupport.h"

namespace {

using namespace server_testing;
using namespace std::chrono_literals;

std::string BackendPid(OdbcConnection& connection) {
  OdbcStatement query(connection);
  std::optional<std::string> pid;
  if (!query.Execute("SELECT pg_backend_pid()") || query.Fetch() != 1 || !query.GetText(1, pid) || !pid) return "";
  return *pid;
}

class AuditDbConnectionPoolTest : public ServerFixture {
 protected:
  AuditDbSettingsRecord Settings() const {
    AuditDbSettingsRecord settings;
    settings.server = pgtest::GetCluster().SocketServer();
    settings.database = database_;
    settings.authentication = "0";
    return settings;
  }
};

TEST_F(AuditDbConnectionPoolTest, AGivenBackConnectionIsUsedAgainWithoutItsTransaction) {
  VARNEL_REQUIRE_PG();
  CAuditDbConnectionPool pool(60s, 4, 10, 10);
  std::string error;
  auto first = pool.Take(Settings(), error);
  ASSERT_TRUE(first) << error;
  const std::string pid = BackendPid(first->connection);
  ASSERT_FALSE(pid.empty());
  ASSERT_TRUE(first->connection.Execute("CREATE TEMP TABLE kept (n integer)"));
  // Given back in the middle of a transaction: rolled back, not committed
  // by whoever takes it next.
  ASSERT_TRUE(first->connection.BeginTransaction());
  ASSERT_TRUE(first->connection.Execute("INSERT INTO tblVarnelTimeGap (TimeGap) VALUES (77)"));
  pool.Give(std::move(first));
  EXPECT_EQ(pool.IdleCount(), 1u);

  auto again = pool.Take(Settings(), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(BackendPid(again->connection), pid);
  EXPECT_FALSE(again->connection.InTransaction());
  EXPECT_TRUE(again->connection.Execute("SELECT count(*) FROM kept")) << "the session's temporary table is gone";
  OdbcStatement gap(again->connection);
  std::optional<std::string> count;
  ASSERT_TRUE(gap.Execute("SELECT count(*) FROM tblVarnelTimeGap WHERE TimeGap = 77"));
  ASSERT_EQ(gap.Fetch(), 1);
  ASSERT_TRUE(gap.GetText(1, count));
  EXPECT_EQ(count.value_or(""), "0");
  gap.Close();

  // Two batches at once get two connections.
  auto second = pool.Take(Settings(), error);
  ASSERT_TRUE(second) << error;
  EXPECT_NE(BackendPid(second->connection), pid);
  pool.Give(std::move(again));
  pool.Give(std::move(second));
  EXPECT_EQ(pool.IdleCount(), 2u);
}

TEST_F(AuditDbConnectionPoolTest, AConnectionTheDatabaseEndedOrKeptTooLongIsReplaced) {
  VARNEL_REQUIRE_PG();
  std::string error;
  {
    CAuditDbConnectionPool pool(60s, 4, 10, 10);
    auto taken = pool.Take(Settings(), error);
    ASSERT_TRUE(taken) << error;
    const std::string pid = BackendPid(taken->connection);
    pool.Give(std::move(taken));
    ASSERT_TRUE(pgtest::AdminExecute("SELECT pg_terminate_backend(" + pid + ")"));
    auto fresh = pool.Take(Settings(), error);
    ASSERT_TRUE(fresh) << error;
    const std::string freshPid = BackendPid(fresh->connection);
    EXPECT_FALSE(freshPid.empty());
    EXPECT_NE(freshPid, pid);
  }
  {
    CAuditDbConnectionPool pool(0ms, 4, 10, 10);
    auto taken = pool.Take(Settings(), error);
    ASSERT_TRUE(taken) << error;
    const std::string pid = BackendPid(taken->connection);
    pool.Give(std::move(taken));
    std::this_thread::sleep_for(5ms);
    pool.CloseExpired();
    EXPECT_EQ(pool.IdleCount(), 0u);
    auto fresh = pool.Take(Settings(), error);
    ASSERT_TRUE(fresh) << error;
    EXPECT_NE(BackendPid(fresh->connection), pid);
  }
  // Settings naming a database that is not there: no connection, the
  // driver's reason.
  {
    CAuditDbConnectionPool pool(60s, 4, 10, 10);
    AuditDbSettingsRecord missing = Settings();
    missing.database += "_none";
    EXPECT_FALSE(pool.Take(missing, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
