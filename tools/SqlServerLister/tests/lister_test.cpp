// SqlServerLister: local clusters from their configuration files, the
// configured servers, and the records it sends to "SQL Server List" (run as
// the real program against a real endpoint).
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "auditdb/SQLInfoEnumerator.h"
#include "auditdb/tests/PgTestCluster.h"
#include "dbwizard_widgets/SqlServerListMessage.h"
#include "platform/ipc/Endpoint.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/ChildProcess.h"
#include "tools/SqlServerLister/LocalClusters.h"
#include "tools/SqlServerLister/SqlServerLister.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Missing parent folders are made first, so a test can name a deep path such as
// 15/main/postgresql.conf in one call. The temporary stream closes at the end of its statement, so
// the code under test reads the finished file.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Each row is a whole configuration text with the socket expected from it. A commented or
// unreadable port leaves 5432; a missing folder setting leaves the default folder, while an
// explicitly empty one gives an empty folder. The equals sign is optional and a setting's name may
// be in capitals, as in "PORT 7000". Inside quotes a doubled quote stands for one and # starts no
// comment.
TEST(PostgresqlConfTest, PortAndFirstSocketFolderWithDefaults) {
  struct Case {
    const char* text;
    const char* folder;
    int port;
  } cases[] = {
      {"", "/var/run/postgresql", 5432},
      {"# port = 6000\n", "/var/run/postgresql", 5432},
      {"port = 5433\t\t# (change requires restart)\n", "/var/run/postgresql", 5433},
      {"port=5434\nport = 5435\n", "/var/run/postgresql", 5435},  // the last one wins
      {"unix_socket_directories = '/tmp/a, /tmp/b'\n", "/tmp/a", 5432},
      {"unix_socket_directories '/run/pg'   # comment\nPORT 7000\n", "/run/pg", 7000},
      {"unix_socket_directories = ''\n", "", 5432},
      {"unix_socket_directories = '/tmp/it''s#here'\n", "/tmp/it's#here", 5432},
      {"port = banana\n", "/var/run/postgresql", 5432},
  };
  for (const Case& c : cases) {
    const ClusterSocket socket = ParsePostgresqlConf(c.text);
    EXPECT_EQ(socket.folder, c.folder) << c.text;
    EXPECT_EQ(socket.port, c.port) << c.text;
  }
}

class ListerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = platform::paths::TestTempTemplate("vlc");
    // mkdtemp replaces the template's placeholder in place, so tmpl holds the real folder's name
    // afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    confRoot_ = tmpl;
  }
  void TearDown() override { fs::remove_all(confRoot_); }

  // A cluster configuration naming the private test cluster.
  void NamePrivateCluster(const std::string& version, const std::string& cluster) {
    const pgtest::Cluster& pg = pgtest::GetCluster();
    // The extra /tmp shows that only the first folder goes into the name: the tests expect one
    // socket server for this cluster, not two.
    WriteFile(confRoot_ / version / cluster / "postgresql.conf",
              "port = " + pg.port + "\nunix_socket_directories = '" + pg.socketDir + ",/tmp'\n");
  }

  platform::paths::TestSysRoot root_;
  fs::path confRoot_;
};

TEST_F(ListerTest, RunningClustersAreNamedBySocketFolderAndPort) {
  VARNEL_REQUIRE_PG();
  NamePrivateCluster("15", "main");
  // Well formed, but no server is expected behind port 1, so this cluster must be left out.
  WriteFile(confRoot_ / "15" / "stopped" / "postgresql.conf", "port = 1\nunix_socket_directories = '/tmp'\n");
  // An empty folder setting leaves no socket by which the cluster could be named.
  WriteFile(confRoot_ / "14" / "nosocket" / "postgresql.conf", "unix_socket_directories = ''\n");
  WriteFile(confRoot_ / "13" / "empty" / "pg_hba.conf", "");  // no postgresql.conf
  EXPECT_EQ(ListRunningClusters(confRoot_.string()), std::vector<std::string>{pgtest::GetCluster().SocketServer()});
  // A missing root gives an empty list, as on a machine without clusters.
  EXPECT_TRUE(ListRunningClusters((confRoot_ / "missing").string()).empty());
}

TEST_F(ListerTest, ConfiguredServersFollowTheClustersEachNameOnce) {
  VARNEL_REQUIRE_PG();
  NamePrivateCluster("15", "main");
  const std::string socket = pgtest::GetCluster().SocketServer();
  // The file repeats the cluster's socket and gives dbhost1 in two spellings. Of five names in
  // all, one from the cluster and four from here, three remain, with the cluster's in front.
  WriteFile(CSQLInfoEnumerator::ServerListFilePath(), "dbhost1\n" + socket + "\nDBHOST1\nother\n");
  ListerConstants constants;
  constants.clusterConfigRoot = confRoot_.string();
  std::vector<std::string> names;
  EnumSQLServers(constants, names);
  EXPECT_EQ(names, (std::vector<std::string>{socket, "dbhost1", "other"}));
}

// The lister, sending to an endpoint served on a thread of this test: the
// real program, or RunLister in this process.
class ListerRun {
 public:
  // The lambda runs inside the constructor this one delegates to, after the members are
  // initialised, so it can already write exitCode_.
  explicit ListerRun(const std::vector<std::string>& environment, bool serve = true)
      : ListerRun(serve, [&] {
          platform::service::SpawnOptions options;
          // VARNEL_BIN_DIR must be set, since a std::string cannot be built from the null pointer
          // getenv would return.
          options.program = std::string(std::getenv("VARNEL_BIN_DIR")) + "/SqlServerLister";
          options.environment = environment;
          std::string out;
          platform::Result ran = platform::service::RunAndCapture(options, 60s, out, exitCode_);
          EXPECT_TRUE(ran) << ran.error();
        }) {}
  // The whole run takes place in this constructor: a second thread serves the endpoint while `run`
  // works on the calling one. The thread is joined before the constructor returns, so the
  // accessors read messages_ without the lock.
  ListerRun(bool serve, const std::function<void()>& run) {
    std::atomic<bool> opened{false};
    std::thread server([&] {
      if (serve) {
        endpoint_.Open(kSqlServerListCaption, [this](const platform::ipc::IpcMessage& m) -> int64_t {
          std::lock_guard<std::mutex> lock(mutex_);
          messages_.push_back(m);
          return 1;
        });
      }
      // Set only after Open has returned, because the lister looks for its receiver just once and
      // would send nothing if it came too early. It is set without serving too, or the wait below
      // would never end.
      opened = true;
      while (!done_) endpoint_.WaitAndHandle(20ms);
    });
    while (!opened) std::this_thread::sleep_for(1ms);
    run();
    // The serving loop tests this between its short waits, so the join follows soon after the run.
    done_ = true;
    server.join();
  }
  int exitCode() const { return exitCode_; }
  const std::vector<platform::ipc::IpcMessage>& messages() const { return messages_; }
  // Keeps the order of arrival, which the tests compare along with the names.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages_) texts.push_back(DecodeServerListRecord(m.data));
    return texts;
  }

 private:
  platform::ipc::Endpoint endpoint_;
  std::mutex mutex_;
  std::vector<platform::ipc::IpcMessage> messages_;
  std::atomic<bool> done_{false};
  // Set only by the constructor that starts the real program; a run of RunLister in this process
  // leaves it at -1 and keeps its result elsewhere.
  int exitCode_ = -1;
};

TEST_F(ListerTest, SendsEachNameAsARecordThenFinish) {
  VARNEL_REQUIRE_PG();
  NamePrivateCluster("15", "main");
  const std::string utf8 = "s\xc3\xa9rveur-\xe6\x95\xb0\xe6\x8d\xae";  // kept as UTF-8, not cut to low bytes
  // One byte over the limit: a record has 260 bytes and one must stay for the ending zero.
  const std::string tooLong(260, 'x');
  WriteFile(CSQLInfoEnumerator::ServerListFilePath(), utf8 + "\n" + tooLong + "\nfinish\n");
  ListerRun run({"VARNEL_PG_CONFIG_ROOT=" + confRoot_.string()});
  EXPECT_EQ(run.exitCode(), 0);
  // A name that does not fit is skipped; "finish" is a name like any other
  // to the lister (receivers end their list at it, as they always did).
  EXPECT_EQ(run.Texts(), (std::vector<std::string>{pgtest::GetCluster().SocketServer(), utf8, "finish", "FINISH"}));
  for (const platform::ipc::IpcMessage& m : run.messages()) {
    EXPECT_EQ(m.kind, platform::ipc::IpcKind::kCopyData);
    EXPECT_EQ(m.dwData, 1u);
    // The fixed size holds for short names too, "FINISH" included.
    ASSERT_EQ(m.data.size(), 260u);
    // Looks for a non-zero byte after the first zero. For "finish" the first zero is at index 6,
    // so bytes 6 to 259 must all be zero.
    EXPECT_EQ(m.data.find_first_not_of('\0', m.data.find('\0')), std::string::npos);  // zero-filled
  }
}

TEST_F(ListerTest, ANameThatDoesNotFitIsReportedOnStandardError) {
  // The name that fits comes second, to show that the loop goes on after a skipped one.
  WriteFile(CSQLInfoEnumerator::ServerListFilePath(), std::string(300, 'y') + "\nshort\n");
  ListerConstants constants;
  constants.clusterConfigRoot = confRoot_.string();
  std::ostringstream err;
  int code = -1;
  // Run in this process so that the error stream can be a string the test reads.
  ListerRun run(true, [&] { code = RunLister(constants, err); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run.Texts(), (std::vector<std::string>{"short", "FINISH"}));
  EXPECT_NE(err.str().find("300 bytes does not fit a record, skipped"), std::string::npos) << err.str();
}

// With no endpoint open, a missing receiver must not turn into a failure code.
TEST_F(ListerTest, WithoutAReceiverItEndsWithZero) {
  ListerRun run({"VARNEL_PG_CONFIG_ROOT=" + confRoot_.string()}, /*serve=*/false);
  EXPECT_EQ(run.exitCode(), 0);
  EXPECT_TRUE(run.messages().empty());
}

// 259 bytes and the ending zero fill the 260 of a record. A name with a zero inside is refused, as
// decoding would cut "a\0b" to "a". Data without a zero is decoded whole, and the end word counts
// in any case but only as a whole word.
TEST(ServerListRecordTest, FitsTwoHundredFiftyNineBytesAndEndsAtTheFirstZero) {
  EXPECT_TRUE(EncodeServerListRecord(std::string(259, 'a')).has_value());
  EXPECT_FALSE(EncodeServerListRecord(std::string(260, 'a')).has_value());
  EXPECT_FALSE(EncodeServerListRecord(std::string("a\0b", 3)).has_value());
  EXPECT_EQ(DecodeServerListRecord(std::string("abc\0garbage", 11)), "abc");
  EXPECT_EQ(DecodeServerListRecord("no terminator"), "no terminator");
  for (const char* end : {"FINISH", "finish", "Finish"}) EXPECT_TRUE(IsServerListEnd(end));
  for (const char* other : {"FINISHED", "FINIS", ""}) EXPECT_FALSE(IsServerListEnd(other));
}

}  // namespace
