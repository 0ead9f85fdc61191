// The stored-batch keys in the audit database: saved files an earlier run
// left are settled by them, a database without their table gains it, and old
// keys are pruned. The frame runs in this process on the private cluster.
#include <gtest/gtest.h>

#include "agent/TovikSocketComm.h"
#include "auditdb/AuditDatabaseSchema.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "server/MainFrame.h"
#include "server/SavedBatchStore.h"
#include "server/tests/ServerTestSupport.h"

namespace {

using namespace server_testing;
using namespace std::chrono_literals;

class StoredBatchKeysTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    if (HasFatalFailure()) return;
    timings_.bindDelay = 0ms;
    timings_.receiveTimeout = 5000ms;
    timings_.sendTimeout = 5000ms;
    timings_.stopGrace = 300ms;
  }
  void TearDown() override {
    frame_.reset();
    ServerFixture::TearDown();
  }
  void StartFrame() {
    frame_ = std::make_unique<CMainFrame>(timings_);
    frame_->OnCreate();
    ASSERT_TRUE(frame_->SocketServer().WaitUntilListening(10s));
    port_ = std::to_string(frame_->SocketServer().BoundPort());
  }
  bool SendBatch(const std::string& payload) {
    const std::string folder = root_->path() + "/QvrAgent/filerone";
    fs::create_directories(folder);
    AgentTimings t;
    t.closeDelay = 0ms;
    CTovikSocketComm comm(AgentExchangeContext{folder, kFilerAddress, kFilerName, t});
    comm.SetHostFacts(kAgentName, "127.0.0.1");
    return comm.SendEventBatch(payload, "127.0.0.1", port_);
  }
  bool Sql(const std::string& statement, const SqlParams& params = {}) {
    OdbcConnection c;
    if (!c.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(), database_, false, "", ""))) return false;
    const bool ok = c.Execute(statement, params);
    EXPECT_TRUE(ok) << c.GetErrorText();
    return ok;
  }
  std::string Scalar(const std::string& query) {
    OdbcConnection c;
    if (!c.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(), database_, false, "", ""))) return "?";
    OdbcStatement s(c);
    if (!s.Execute(query)) return s.GetErrorText();
    std::optional<std::string> v;
    if (s.Fetch() != 1 || !s.GetText(1, v)) return "?";
    return v.value_or("<NULL>");
  }
  std::string Keys() { return Scalar("SELECT string_agg(batch_key, ',' ORDER BY batch_key) FROM varnel_stored_batch"); }
  static std::string Event(const std::string& time, const std::string& path) {
    return Record({"'" + time + "'", "CORP\\ann", "W", path, "", "a.exe", "1", "PC"});
  }

  ServerTimings timings_;
  std::unique_ptr<CMainFrame> frame_;
  std::string port_;
};

TEST_F(StoredBatchKeysTest, SavedFilesAreSettledByTheirRecordedKeys) {
  VARNEL_REQUIRE_PG();
  CSavedBatchStore store(server_paths::SettingsConsoleFolder());
  const auto save = [&](const std::string& payload) {
    std::string path;
    EXPECT_TRUE(store.Save(kFilerAddress, {kFilerName, "N/A(AGENT01~127.0.0.1", payload}, path).ok());
    store.Release(path);
    return path;
  };
  const auto prepareRemainder = [&](const std::string& path, const std::string& payload) {
    std::string pending;
    EXPECT_TRUE(store.PrepareReplacement(path, {kFilerName, "N/A(AGENT01~127.0.0.1", payload}, pending).ok());
  };
  const auto record = [&](const std::string& path) {
    Sql("INSERT INTO varnel_stored_batch (batch_key) VALUES (?)", {SqlParam::Text(CSavedBatchStore::BatchKey(path))});
  };
  // Stored before the crash: only removed.
  const std::string stored = save(Event("2024-05-06T07:00:01", "\\\\f\\stored"));
  record(stored);
  // Stored before the crash, its unstored event prepared as a remainder: the
  // remainder becomes a saved batch of its own.
  const std::string partial = save(Event("2024-05-06T07:00:02", "\\\\f\\partial") +
                                   Event("2024-05-06T07:00:03", "\\\\f\\remainder"));
  prepareRemainder(partial, Event("2024-05-06T07:00:03", "\\\\f\\remainder"));
  record(partial);
  // A remainder of a commit that did not happen: dropped, the file stored whole.
  const std::string uncommitted = save(Event("2024-05-06T07:00:04", "\\\\f\\whole1") +
                                       Event("2024-05-06T07:00:05", "\\\\f\\whole2"));
  prepareRemainder(uncommitted, Event("2024-05-06T07:00:05", "\\\\f\\whole2"));
  ASSERT_EQ(SavedFiles().size(), 5u);

  StartFrame();
  ASSERT_TRUE(WaitFor([&] { return SavedFiles().size() == 1 && StoredCount() == 2; }));
  EXPECT_FALSE(fs::exists(stored));
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(uncommitted));
  const std::string remainder = SavedFiles().at(0);
  EXPECT_EQ(fs::path(remainder).extension(), ".tmp");
  std::string error;
  EXPECT_EQ(CSavedBatchStore::Read(remainder, error)->payload, Event("2024-05-06T07:00:03", "\\\\f\\remainder"));

  // The next stored batch of the filer brings the remainder in, once.
  ASSERT_TRUE(SendBatch(Event("2024-05-06T07:00:06", "\\\\f\\next")));
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 4 && SavedFiles().empty(); }));
  std::vector<std::string> paths;
  for (const auto& row : StoredRows()) paths.push_back(row[3]);
  EXPECT_EQ(paths, (std::vector<std::string>{"\\\\f\\remainder", "\\\\f\\whole1", "\\\\f\\whole2", "\\\\f\\next"}));
  EXPECT_EQ(Scalar("SELECT count(*) FROM varnel_stored_batch"), "5");
  EXPECT_NE(Keys().find(CSavedBatchStore::BatchKey(remainder)), std::string::npos);
}

TEST_F(StoredBatchKeysTest, ADatabaseWithoutTheKeyTableGainsItAndOldKeysArePruned) {
  VARNEL_REQUIRE_PG();
  // A database made before the table existed.
  ASSERT_TRUE(Sql("DROP TABLE varnel_stored_batch"));
  timings_.storedBatchKeyPrunePeriod = 0ms;
  StartFrame();
  ASSERT_TRUE(SendBatch(Event("2024-05-06T07:00:01", "\\\\f\\one")));
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 1 && SavedFiles().empty(); }));
  EXPECT_EQ(Scalar("SELECT count(*) FROM varnel_stored_batch"), "1");
  EXPECT_NE(ErrorLog().find("Stored-batch key table added to the audit database"), std::string::npos);

  // Still an audit database of the current version for the wizard and the
  // report console, which count the tables named tblVarnel...
  {
    CTovikODBCRecordSet db;
    ASSERT_TRUE(db.Connect(BuildConnectionString(pgtest::GetCluster().SocketServer(), database_, false, "", "")))
        << db.GetLastErrorText();
    int tables = 0;
    EXPECT_EQ(AuditDatabaseSchema::Detect(db, &tables), AuditSchemaState::Current);
    EXPECT_EQ(tables, 7);
  }

  // Keys past the retention go with the next stored batch; younger ones stay.
  ASSERT_TRUE(Sql("INSERT INTO varnel_stored_batch (batch_key, stored_at) VALUES "
                  "('10.9.8.7/NEWOLD.tmp', now() - interval '31 days'), "
                  "('10.9.8.7/NEWYOUNG.tmp', now() - interval '29 days')"));
  ASSERT_TRUE(SendBatch(Event("2024-05-06T07:00:02", "\\\\f\\two")));
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 2 && SavedFiles().empty(); }));
  ASSERT_TRUE(WaitFor([&] { return Scalar("SELECT count(*) FROM varnel_stored_batch") == "3"; }));
  EXPECT_EQ(Keys().find("NEWOLD"), std::string::npos);
  EXPECT_NE(Keys().find("NEWYOUNG"), std::string::npos);
}

TEST_F(StoredBatchKeysTest, WhereTheTableCannotBeHadBatchesAreStoredWithoutKeys) {
  VARNEL_REQUIRE_PG();
  // Something else holds the name (as a login without CREATE would leave it
  // missing): the additions step cannot make the table.
  ASSERT_TRUE(Sql("DROP TABLE varnel_stored_batch"));
  ASSERT_TRUE(Sql("CREATE VIEW varnel_stored_batch AS SELECT 'x'::text AS batch_key"));
  StartFrame();
  ASSERT_TRUE(SendBatch(Event("2024-05-06T07:00:01", "\\\\f\\one")));
  ASSERT_TRUE(SendBatch(Event("2024-05-06T07:00:02", "\\\\f\\two")));
  ASSERT_TRUE(WaitFor([&] { return StoredCount() == 2 && SavedFiles().empty(); }));
  const std::string log = ErrorLog();
  const std::string line = "Batches are stored without their keys in the audit database";
  ASSERT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "logged once, not per batch";
  EXPECT_EQ(DbErrorState()[2], "CLOSE");
}

}  // namespace
