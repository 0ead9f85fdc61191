// The server end to end in this process: the agent's client sends over
// 127.0.0.1, the frame checks, saves, stores in the private PostgreSQL
// cluster and hands the stored events to a recording alert sink.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "agent/TovikSocketComm.h"
#include "platform/net/HostInfo.h"
#include "server/AlertSink.h"
#include "server/MainFrame.h"
#include "server/SavedBatchStore.h"
#include "server/tests/ServerTestSupport.h"

namespace {

using namespace server_testing;
using namespace std::chrono_literals;

// Drives a whole server frame inside the test process and compares what comes out: database rows,
// saved batch files, the error log, the database error state and the alerts. StartFrame builds the
// frame with a RecordingSink and learns its port; batches then go in through an agent client, or
// straight into the intake where a test needs control over threads. An acknowledgement can come
// before the events are stored, so tests poll with WaitFor or WaitStored before they read results.
// StartFrame has to come before SendBatch and WaitStored, which use the port and sink it sets.
constexpr const char* kDomain = "N/A(AGENT01~127.0.0.1";

// Batches are processed on threads other than the test's, so one mutex guards the four public
// members. Code outside the class reads them through With or Snapshot while the frame is running.
class RecordingSink : public AlertSink {
 public:
  void OnBatchAccepted(const std::string& host) override {
    std::lock_guard<std::mutex> lock(mutex_);
    accepted.push_back(host);
  }
  void OnEventsStored(const std::vector<StoredEvent>& events) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Events are appended in the order they are handed over, which lets tests check storing order.
    // The batch counter goes up once per call, whatever the number of events, and under the same
    // lock, so a snapshot cannot show one without the other.
    stored.insert(stored.end(), events.begin(), events.end());
    ++batches;
  }
  void OnAgentNotice(const AgentNotice& notice) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notices.push_back(notice);
  }
  template <class F>
  auto With(F f) {
    // The callable runs with the lock held and reads the members directly. The mutex is not
    // recursive, so the callable must not call Snapshot or another method of the sink. The plain
    // auto return type gives back a value, so a member's contents leave here as a copy.
    std::lock_guard<std::mutex> lock(mutex_);
    return f();
  }
  // A copy taken under the lock.
  struct Copy {
    std::vector<std::string> accepted;
    std::vector<StoredEvent> stored;
    std::vector<AgentNotice> notices;
    int batches = 0;
  };
  Copy Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The braces fill Copy by position, so this list must keep the order in which Copy declares
    // its members.
    return Copy{accepted, stored, notices, batches};
  }

  std::vector<std::string> accepted;
  std::vector<StoredEvent> stored;
  std::vector<AgentNotice> notices;
  int batches = 0;

 private:
  std::mutex mutex_;
};

class ServerIntakeTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so the failure has to
    // be checked here before going on. The timings are set before StartFrame because the frame
    // takes them in its constructor; the short stop grace lets a stop end while a batch is still
    // blocked.
    if (HasFatalFailure()) return;
    timings_.bindDelay = 0ms;
    timings_.receiveTimeout = 5000ms;
    timings_.sendTimeout = 5000ms;
    timings_.stopGrace = 300ms;
  }
  void TearDown() override {
    // The frame goes first because its destructor waits for batches in flight, and these still use
    // the database and folders that the fixture looks after. The sink goes with it, so sink_ must
    // not be used after this.
    frame_.reset();
    ServerFixture::TearDown();
  }
  void StartFrame() {
    frame_ = std::make_unique<CMainFrame>(timings_);
    // The frame owns the sink, and the raw pointer is taken before the move so tests can still
    // reach it. The sink is attached before OnCreate because batches left from an earlier run are
    // stored at start and would otherwise go unrecorded. The port is read once the socket is
    // listening.
    auto sink = std::make_unique<RecordingSink>();
    sink_ = sink.get();
    frame_->SetAlertSink(std::move(sink));
    frame_->OnCreate();
    ASSERT_TRUE(frame_->SocketServer().WaitUntilListening(10s));
    port_ = std::to_string(frame_->SocketServer().BoundPort());
  }
  std::unique_ptr<CTovikSocketComm> Agent(const std::string& filer = kFilerAddress,
                                          const std::string& agentName = kAgentName,
                                          const std::string& reportedAddress = "127.0.0.1") {
    // With its default arguments this builds the agent that the settings accept; a test changes
    // one of them to get a sender that should be refused. The context gets kFilerName whatever
    // filer address is passed.
    const std::string folder = root_->path() + "/QvrAgent/filerone";
    fs::create_directories(folder);
    AgentTimings t;
    t.closeDelay = 0ms;
    auto comm = std::make_unique<CTovikSocketComm>(AgentExchangeContext{folder, filer, kFilerName, t});
    comm->SetHostFacts(agentName, reportedAddress);
    return comm;
  }
  bool SendBatch(const std::string& payload) {
    // True means the batch was acknowledged, not that it was stored: a refused sender is
    // acknowledged too, and a good batch may still be waiting for the database. Callers therefore
    // check the outcome separately.
    auto agent = Agent();
    return agent->SendEventBatch(payload, "127.0.0.1", port_);
  }
  // Waits until the stored-event count reaches n (a batch is processed after
  // its "ACKNOW").
  bool WaitStored(size_t n) {
    // The count covers all events since StartFrame, not those of the latest batch. After one
    // stored event, waiting for the next single event means asking for 2, even if the database was
    // recreated in between.
    return WaitFor([&] { return sink_->With([&] { return sink_->stored.size() >= n; }); });
  }

  ServerTimings timings_;
  std::unique_ptr<CMainFrame> frame_;
  RecordingSink* sink_ = nullptr;
  std::string port_;
};

TEST_F(ServerIntakeTest, NoticesStatusAndBatchesAreStoredOnce) {
  VARNEL_REQUIRE_PG();
  StartFrame();
  auto agent = Agent();
  std::string error;
  for (const char* text : {"STAT//AGNT", "STOP//AGNT"}) {
    std::string notice = text;
    // Control messages go out at a fixed length: the 10 characters of "STAT//AGNT" are followed by
    // 40 zero bytes. The status text below has 21 characters and gets 38, and the check of
    // FilerErr.db expects the text without that padding.
    notice.resize(50, '\0');
    ASSERT_TRUE(agent->SendControlMessage(notice, "127.0.0.1", port_, error)) << error;
  }
  std::string status = "FILER_INFO//Connected";
  status.resize(59, '\0');
  ASSERT_TRUE(agent->SendControlMessage(status, "127.0.0.1", port_, error)) << error;

  // Repeats ("), an escaped bar in a path, a denied folder event, and
  // events stored in path order.
  const std::string batch =
      Record({"'2024-05-06T07:08:09'", "CORP\\ann", "W", "\\\\filer-one\\vol\\b.txt", "", "word.exe", "11", "PC-7",
              "(null)"}) +
      Record({"'2024-05-06T07:08:10'", "\"", "R", "\"", "", "\"", "11", "PC-7"}) +
      Record({"'2024-05-06T07:08:11'", "\"", "!FDE", "\\\\filer-one\\vol\\a\xEF\xBD\x9C" "dir", "", "explorer.exe", "12",
              "PC-8", "D:(A;;FA;;;WD)"});
  // The client's own send is used instead of SendBatch so that the three notices and the batch
  // come from the same agent object, whose LastError explains a failure.
  ASSERT_TRUE(agent->SendEventBatch(batch, "127.0.0.1", port_)) << agent->LastError();
  ASSERT_TRUE(WaitStored(3));

  const auto rows = StoredRows();
  ASSERT_EQ(rows.size(), 3u);
  // The rows are expected in order of event time, while the sink gets the same events in path
  // order. The quotes around the time are gone in the row, and the folder is the path up to its
  // last backslash.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"2024-05-06T07:08:09", "CORP\\ann", "W", "\\\\filer-one\\vol\\b.txt",
                                               "\\\\filer-one\\vol", "", "word.exe", "PC-7", "10.9.8.7", "1",
                                               "(null)"}));
  // The second record holds a lone quote mark for user, path and program, so these come from the
  // record before it: CORP\ann, b.txt and word.exe. It also ends one field early, and the missing
  // last field is stored as "(null)".
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2024-05-06T07:08:10", "CORP\\ann", "R", "\\\\filer-one\\vol\\b.txt",
                                               "\\\\filer-one\\vol", "", "word.exe", "PC-7", "10.9.8.7", "1",
                                               "(null)"}));
  // The three bytes of the escaped bar become a plain "|" in the stored path. The denied event has
  // "0" where the other two rows have "1", and its own last field is kept instead of "(null)".
  EXPECT_EQ(rows[2], (std::vector<std::string>{"2024-05-06T07:08:11", "CORP\\ann", "!FDE",
                                               "\\\\filer-one\\vol\\a|dir", "\\\\filer-one\\vol", "", "explorer.exe",
                                               "PC-8", "10.9.8.7", "0", "D:(A;;FA;;;WD)"}));

  const RecordingSink::Copy seen = sink_->Snapshot();
  // Three events sent together reach the sink in one call, and the three control messages before
  // them add nothing to the accepted list.
  EXPECT_EQ(seen.batches, 1);
  EXPECT_EQ(seen.accepted, std::vector<std::string>{kFilerAddress});
  ASSERT_EQ(seen.stored.size(), 3u);
  // Path order: "a|dir" before "b.txt".
  const StoredEvent& e = seen.stored[0];
  EXPECT_EQ(e.path, "\\\\filer-one\\vol\\a|dir");
  EXPECT_EQ(e.fileServer, kFilerAddress);
  EXPECT_EQ(e.fileServerAddress, kFilerName);
  EXPECT_EQ(e.user, "CORP\\ann");
  EXPECT_EQ(e.process, "explorer.exe");
  EXPECT_EQ(e.clientHost, "PC-8");
  EXPECT_EQ(e.ruleId, "12");
  EXPECT_EQ(e.time, "'2024-05-06T07:08:11'");
  EXPECT_EQ(e.folderFlag, 1);
  // Both b.txt events have the same path, so sorting by path leaves them tied; the R event coming
  // last shows that the tie keeps the order of arrival, W before R.
  EXPECT_EQ(seen.stored[2].eventCode, "R");
  ASSERT_EQ(seen.notices.size(), 3u);
  EXPECT_EQ(seen.notices[0].kind, AgentNoticeKind::kStarted);
  EXPECT_EQ(seen.notices[0].host, kFilerAddress);
  EXPECT_EQ(seen.notices[1].kind, AgentNoticeKind::kStopped);
  EXPECT_EQ(seen.notices[2].kind, AgentNoticeKind::kFilerStatus);
  EXPECT_TRUE(seen.notices[2].statusStored);
  EXPECT_EQ(CountedTexts(ReadFileBytes(root_->path() + "/VarnelZyrNettApps/10987/FilerErr.db")),
            std::vector<std::string>{"FILER_INFO//Connected"});
  // The state holds the filer's address, its name and a word for the latest outcome: "CLOSE" once
  // a batch is stored in full, "SHOW" when events had to be set aside.
  EXPECT_EQ(DbErrorState(), (std::vector<std::string>{kFilerAddress, kFilerName, "CLOSE"}));
  EXPECT_TRUE(SavedFiles().empty());
  EXPECT_NE(ErrorLog().find("SelHost  10.9.8.7//filer-one"), std::string::npos);
}

TEST_F(ServerIntakeTest, DuplicatesWithinTheHoldTimeAreDropped) {
  VARNEL_REQUIRE_PG();
  StartFrame();
  auto event = [](const char* time, const char* code = "R") {
    return Record({time, "CORP\\bob", code, "\\\\filer-one\\vol\\x.doc", "", "winword.exe", "3", "PC-1"});
  };
  // The first event at 07:08:09 is the one the others are measured against, and the distance
  // counts in both directions, so an event 9 s earlier is dropped just like one 5 s later. The W
  // event is 1 s away but has another code, so it is no duplicate. Three of the five remain.
  const std::string batch = event("'2024-05-06T07:08:09'") + event("'2024-05-06T07:08:14'") +  // 5 s: dropped
                            event("'2024-05-06T07:08:00'") +                                   // 9 s before: dropped
                            event("'2024-05-06T07:08:24'") +                                   // 15 s: kept
                            event("'2024-05-06T07:08:10'", "W");                               // other code: kept
  ASSERT_TRUE(SendBatch(batch));
  // No batch has run before this one, so the state has no fields until the outcome is recorded.
  // Waiting for it marks the end of the batch without assuming how many events were kept.
  ASSERT_TRUE(WaitFor([&] { return DbErrorState().size() == 3; }));
  const auto rows = StoredRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "2024-05-06T07:08:09");
  EXPECT_EQ(rows[1][0], "2024-05-06T07:08:10");
  EXPECT_EQ(rows[2][0], "2024-05-06T07:08:24");
  EXPECT_TRUE(SavedFiles().empty());
}

TEST_F(ServerIntakeTest, SendersThatAreNotTheFilersAgentStoreNothing) {
  VARNEL_REQUIRE_PG();
  StartFrame();
  const std::string batch = Record({"'2024-05-06T07:08:09'", "CORP\\eve", "R", "\\\\f\\a", "", "x.exe", "1", "PC"});
  // Each case differs from the accepted agent in one point: the filer's address, the agent's name
  // or the address the agent reports. The logged text names the filer and agent as sent, but the
  // connection's real source, 127.0.0.1.
  struct Case {
    const char* filer;
    const char* agent;
    const char* reported;
    const char* logged;
  } cases[] = {
      {"10.5.5.5", kAgentName, "127.0.0.1", "Not Valied Agent 10.5.5.5(AGENT01) from 127.0.0.1"},
      {kFilerAddress, "AGENTX", "127.0.0.1", "Not Valied Agent 10.9.8.7(AGENTX) from 127.0.0.1"},
      {kFilerAddress, kAgentName, "10.1.2.3", "Not Valied Agent 10.9.8.7(AGENT01) from 127.0.0.1: not an address"},
  };
  for (const Case& c : cases) {
    auto agent = Agent(c.filer, c.agent, c.reported);
    // The agent hears "ACKNOW", never "DENIED", which would empty its rules.
    EXPECT_TRUE(agent->SendEventBatch(batch, "127.0.0.1", port_)) << c.logged;
    // Waiting for the refusal of every case gives the checks after the loop their weight: nothing
    // was stored although the server had already dealt with the batches.
    EXPECT_TRUE(WaitFor([&] { return ErrorLog().find(c.logged) != std::string::npos; })) << c.logged;
  }
  EXPECT_EQ(StoredCount(), 0u);
  EXPECT_FALSE(fs::exists(server_paths::DbErrorStatePath()));
  EXPECT_TRUE(SavedFiles().empty());
  EXPECT_TRUE(SavedFiles("10.5.5.5").empty());
  EXPECT_TRUE(sink_->Snapshot().accepted.empty());
}

// A filer whose agent system was entered as a loopback address of this
// computer: its agent reports the computer's name and a network address, and
// its batches over loopback are stored; another computer's agent is not.
TEST_F(ServerIntakeTest, AnAgentSystemEnteredAsALoopbackAddressIsThisComputersAgent) {
  VARNEL_REQUIRE_PG();
  {
    // The block ends the life of this connection before the frame starts and reads the same
    // settings file.
    CDbSQLite db;
    ASSERT_TRUE(db.Open(server_paths::SettingsDatabasePath()));
    ASSERT_TRUE(db.ExecuteDirect("UPDATE AgentHostsInfo SET AgentName = '127.0.0.3' WHERE Host_Name = '10.9.8.7'"));
  }
  StartFrame();
  const std::string batch = Record({"'2024-05-06T07:08:09'", "CORP\\eve", "R", "\\\\f\\a", "", "x.exe", "1", "PC"});
  auto elsewhere = Agent(kFilerAddress, "AGENT01", "10.1.2.3");
  EXPECT_TRUE(elsewhere->SendEventBatch(batch, "127.0.0.1", port_));
  EXPECT_TRUE(WaitFor([&] {
    return ErrorLog().find("Not Valied Agent 10.9.8.7(AGENT01) from 127.0.0.1") != std::string::npos;
  }));
  auto here = Agent(kFilerAddress, platform::net::ShortHostName(), "10.1.2.3");
  EXPECT_TRUE(here->SendEventBatch(batch, "127.0.0.1", port_));
  EXPECT_TRUE(WaitStored(1));
  // A count of exactly one, after both batches were acknowledged, shows that the refused batch was
  // not stored later either.
  EXPECT_EQ(StoredCount(), 1u);
}

TEST_F(ServerIntakeTest, AnUnreachableDatabaseSetsTheBatchAsideUntilTheNextStoredBatch) {
  VARNEL_REQUIRE_PG();
  // The settings point at a port where nothing listens, so connecting fails and no event of the
  // batch can be stored.
  ASSERT_TRUE(PointAtDatabase("127.0.0.1:" + std::to_string(ClosedPort())));
  StartFrame();
  const std::string first = Record({"'2024-05-06T07:00:01'", "CORP\\ann", "W", "\\\\f\\one", "", "a.exe", "1", "PC"}) +
                            Record({"'2024-05-06T07:00:02'", "\"", "R", "\"", "", "\"", "1", "PC"});
  ASSERT_TRUE(SendBatch(first));  // acknowledged: it is safe on the server's disk
  ASSERT_TRUE(WaitFor([&] { return DbErrorState().size() == 3; }));
  EXPECT_EQ(DbErrorState(), (std::vector<std::string>{kFilerAddress, kFilerName, "SHOW"}));
  EXPECT_NE(ErrorLog().find("Connection Failed 10.9.8.7"), std::string::npos);
  EXPECT_NE(ErrorLog().find("Error Message "), std::string::npos);
  auto saved = SavedFiles();
  ASSERT_EQ(saved.size(), 1u);
  std::string error;
  auto kept = CSavedBatchStore::Read(saved[0], error);
  ASSERT_TRUE(kept.has_value()) << error;
  EXPECT_EQ(kept->address, kFilerName);
  EXPECT_EQ(kept->domain, "N/A(AGENT01~127.0.0.1");
  // Since no event was stored, the payload is kept exactly as sent, repeat marks included. The
  // second record still follows the first, so its marks can be resolved on replay.
  EXPECT_EQ(kept->payload, first);

  // The database is back: the next batch is stored, then the one set aside.
  ASSERT_TRUE(PointAtDatabase(pgtest::GetCluster().SocketServer()));
  ASSERT_TRUE(SendBatch(Record({"'2024-05-06T07:00:03'", "CORP\\bob", "W", "\\\\f\\two", "", "b.exe", "1", "PC"})));
  // Three is the new event plus the two set aside. The saved file is waited for separately,
  // because the sink may hear of the events before the file is removed.
  ASSERT_TRUE(WaitStored(3));
  ASSERT_TRUE(WaitFor([&] { return SavedFiles().empty(); }));
  const auto rows = StoredRows();
  ASSERT_EQ(rows.size(), 3u);
  // The rows are in order of event time, so ann's two replayed events come before bob's even
  // though bob's batch was stored first.
  EXPECT_EQ(rows[0][1], "CORP\\ann");
  EXPECT_EQ(rows[1][1], "CORP\\ann");
  EXPECT_EQ(rows[1][3], "\\\\f\\one");
  EXPECT_EQ(rows[2][1], "CORP\\bob");
  EXPECT_EQ(DbErrorState(), (std::vector<std::string>{kFilerAddress, kFilerName, "CLOSE"}));
  // The failed attempt did not reach the sink: the two calls are bob's batch and the replay.
  EXPECT_EQ(sink_->Snapshot().batches, 2);
}

TEST_F(ServerIntakeTest, OnlyTheEventsThatCouldNotBeStoredStayAside) {
  VARNEL_REQUIRE_PG();
  StartFrame();
  // The second event's time is refused by the database; it repeats the
  // first event's names, which its set-aside record must spell out.
  const std::string batch =
      Record({"'2024-05-06T07:00:01'", "CORP\\ann", "W", "\\\\f\\one", "", "a.exe", "1", "PC"}) +
      Record({"Invalid DateTime", "\"", "R", "\"", "", "\"", "1", "PC"}) +
      Record({"'2024-05-06T07:00:03'", "\"", "R", "\\\\f\\three", "", "\"", "1", "PC"});
  ASSERT_TRUE(SendBatch(batch));
  // The refused event does not take its neighbours with it: the first and third are stored. The
  // third takes its user and program from the refused record before it, so repeats are resolved
  // whether or not a record can be stored.
  ASSERT_TRUE(WaitStored(2));
  ASSERT_TRUE(WaitFor([&] { return DbErrorState().size() == 3; }));
  EXPECT_EQ(DbErrorState()[2], "SHOW");
  EXPECT_EQ(StoredCount(), 2u);
  EXPECT_NE(ErrorLog().find("SQL Error  "), std::string::npos);
  EXPECT_NE(ErrorLog().find("SQL Query  InsertEventInfo('Invalid DateTime'"), std::string::npos);

  auto saved = SavedFiles();
  ASSERT_EQ(saved.size(), 1u);
  std::string error;
  auto kept = CSavedBatchStore::Read(saved[0], error);
  ASSERT_TRUE(kept.has_value()) << error;
  // Standing alone, the record can no longer refer to the one before it, so the marks are replaced
  // by CORP\ann, \\f\one and a.exe, and the absent last field is written out as "(null)".
  EXPECT_EQ(kept->payload,
            Record({"Invalid DateTime", "CORP\\ann", "R", "\\\\f\\one", "", "a.exe", "1", "PC", "(null)"}));

  // Replayed after the next stored batch, it fails again: still one file,
  // the same one, and nothing stored twice.
  ASSERT_TRUE(SendBatch(Record({"'2024-05-06T07:00:04'", "CORP\\bob", "W", "\\\\f\\four", "", "b.exe", "1", "PC"})));
  ASSERT_TRUE(WaitStored(3));
  ASSERT_TRUE(WaitFor([&] { return DbErrorState().size() == 3 && DbErrorState()[2] == "SHOW"; }));
  EXPECT_EQ(SavedFiles(), saved);
  EXPECT_EQ(CSavedBatchStore::Read(saved[0], error)->payload, kept->payload);
  EXPECT_EQ(StoredCount(), 3u);
}

TEST_F(ServerIntakeTest, ARecreatedDatabaseIsFilledWithFreshIdentities) {
  VARNEL_REQUIRE_PG();
  StartFrame();
  const auto batch = [](const char* time) {
    return Record({time, "CORP\\ann", "W", "\\\\f\\one", "", "a.exe", "1", "PC"});
  };
  ASSERT_TRUE(SendBatch(batch("'2024-05-06T07:00:01'")));
  ASSERT_TRUE(WaitStored(1));
  // The cached identities now name rows that no longer exist.
  ASSERT_TRUE(pgtest::AdminExecute("DROP DATABASE " + sqldialect::QuoteIdentifier(database_) + " WITH (FORCE)"));
  ASSERT_TRUE(CreateAuditDatabase());
  ASSERT_TRUE(pgtest::AdminExecute("SELECT 1"));
  // Take the new ids away from 1, where the old ones were.
  {
    OdbcConnection c;
    ASSERT_TRUE(c.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(), database_, false, "", "")));
    // The placeholders take the first identities in the new tables. If the frame went on using its
    // cached ones, the next event would be tied to a placeholder instead of CORP\ann and a.exe,
    // and the name checks below would fail.
    ASSERT_TRUE(c.Execute("CALL GetUserIDByName('placeholder', NULL)"));
    ASSERT_TRUE(c.Execute("CALL GetProcessIDByName('placeholder', NULL)"));
  }
  ASSERT_TRUE(SendBatch(batch("'2024-05-06T07:00:02'")));
  ASSERT_TRUE(WaitStored(2));
  const auto rows = StoredRows();
  // The sink has counted two events by now, but the first was lost with the dropped database, so
  // one row is right.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "2024-05-06T07:00:02");
  EXPECT_EQ(rows[0][1], "CORP\\ann");
  EXPECT_EQ(rows[0][6], "a.exe");
  EXPECT_EQ(DbErrorState()[2], "CLOSE");
  EXPECT_TRUE(SavedFiles().empty());
}

TEST_F(ServerIntakeTest, BatchesLeftSavedByAnEarlierRunAreStoredAtStart) {
  VARNEL_REQUIRE_PG();
  const std::string batch = Record({"'2024-05-06T07:00:01'", "CORP\\ann", "W", "\\\\f\\one", "", "a.exe", "1", "PC"});
  {
    CSavedBatchStore store(server_paths::SettingsConsoleFolder());
    std::string path;
    // Saving before the frame exists leaves the folder as an earlier run would. The frame has to
    // find the file by itself at start, since no agent sends anything in this test.
    ASSERT_TRUE(store.Save(kFilerAddress, {kFilerName, "N/A(AGENT01~127.0.0.1", batch}, path).ok());
  }
  // An interrupted save of an unacknowledged batch is only cleaned away.
  std::ofstream(server_paths::SettingsConsoleFolder() + "/10.9.8.7/NEW77.part") << "half";
  StartFrame();
  ASSERT_TRUE(WaitStored(1));
  ASSERT_TRUE(WaitFor([&] { return SavedFiles().empty(); }));
  EXPECT_EQ(StoredCount(), 1u);
}

TEST_F(ServerIntakeTest, WithoutReadableSettingsTheAgentKeepsItsBatch) {
  VARNEL_REQUIRE_PG();
  fs::remove(server_paths::SettingsDatabasePath());
  StartFrame();
  // Without the settings the server cannot tell whose agent is sending, so it does not
  // acknowledge. The failed send tells the agent to keep the batch, and nothing is saved on the
  // server.
  EXPECT_FALSE(SendBatch(Record({"'2024-05-06T07:00:01'", "u", "W", "\\\\f\\one", "", "a.exe", "1", "PC"})));
  EXPECT_TRUE(SavedFiles().empty());
  EXPECT_NE(ErrorLog().find("Settings database not readable"), std::string::npos);
  // Once the settings are there, the agent's next try is taken.
  CreateSettingsDatabase();
  EXPECT_TRUE(SendBatch(Record({"'2024-05-06T07:00:01'", "u", "W", "\\\\f\\one", "", "a.exe", "1", "PC"})));
  ASSERT_TRUE(WaitStored(1));
}

TEST_F(ServerIntakeTest, AStopLeavesBatchesInFlightSavedAndTheyAreStoredLater) {
  VARNEL_REQUIRE_PG();
  StartFrame();
  // Hold the event table so the batch waits in its insert.
  OdbcConnection blocker;
  ASSERT_TRUE(blocker.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(), database_, false, "", "")));
  ASSERT_TRUE(blocker.BeginTransaction());
  // This lock shuts out readers as well as writers. Until the rollback, the test looks at saved
  // files alone, because a query on the event table would wait too.
  ASSERT_TRUE(blocker.Execute("LOCK TABLE tblVarnelReportLogs IN ACCESS EXCLUSIVE MODE"));
  ASSERT_TRUE(SendBatch(Record({"'2024-05-06T07:00:01'", "u", "W", "\\\\f\\one", "", "a.exe", "1", "PC"})));
  // No polling is needed: the batch is saved before it is acknowledged, and its file stays while
  // the insert is blocked.
  ASSERT_EQ(SavedFiles().size(), 1u);

  frame_->Quit();
  EXPECT_FALSE(frame_->Shutdown());  // the grace ends with the batch still in flight
  // The port is closed already.
  auto late = Agent();
  EXPECT_FALSE(late->SendEventBatch("x", "127.0.0.1", port_));
  EXPECT_EQ(SavedFiles().size(), 1u);

  // The lock has to go before the frame is destroyed. The destructor waits for the batch, which in
  // turn waits for this lock, so the other order would hang the test.
  ASSERT_TRUE(blocker.Rollback());
  frame_.reset();  // waits for the batch
  EXPECT_EQ(StoredCount(), 1u);
  EXPECT_TRUE(SavedFiles().empty());
}

TEST_F(ServerIntakeTest, ConcurrentBatchesWithTheSameNewNamesAreAllStoredOnce) {
  VARNEL_REQUIRE_PG();
  StartFrame();
  // Every batch brings the same new users, programs, client computers and
  // paths into a fresh database, half of them in the opposite order, so that
  // batches adding names at once would wait for each other's new rows.
  constexpr int kBatches = 6;
  constexpr int kEvents = 600;
  const auto timeOf = [](int batch, int event) {
    char text[32];
    // The hour comes from the batch and the minute and second from the event, so batch 1, event 75
    // gives 11:01:15. All 3600 times differ, and a lost or doubled event can be told by its time.
    std::snprintf(text, sizeof text, "2024-05-06T%02d:%02d:%02d", 10 + batch, event / 60, event % 60);
    return std::string(text);
  };
  std::vector<std::string> payloads;
  for (int b = 0; b < kBatches; ++b) {
    std::string payload;
    for (int e = 0; e < kEvents; ++e) {
      // Odd batches count down: event 0 of batch 1 has k = 599, which gives user22, prog28.exe,
      // PC-30 and file599. The three divisors are below 600, so some names repeat within a batch,
      // and they differ, so the final counts cannot be confused with one another.
      const int k = b % 2 == 0 ? e : kEvents - 1 - e;
      payload += Record({"'" + timeOf(b, e) + "'", "CORP\\user" + std::to_string(k % 577), "W",
                         "\\\\f\\vol\\dir" + std::to_string(k % 7) + "\\file" + std::to_string(k), "",
                         "prog" + std::to_string(k % 571) + ".exe", "1", "PC-" + std::to_string(k % 569)});
    }
    payloads.push_back(std::move(payload));
  }
  // Straight into the intake, all at once, as the connection threads of
  // agents sending together would.
  std::vector<std::string> savedPaths(kBatches);
  for (int b = 0; b < kBatches; ++b) {
    ASSERT_TRUE(frame_->SavedBatches()
                    .Save(kFilerAddress, {kFilerName, "N/A(AGENT01~127.0.0.1", payloads[b]}, savedPaths[b])
                    .ok());
  }
  // Every batch holds its transaction open until all are inside theirs: a
  // transaction that held new names another batch needs would keep that
  // batch out, and the count would stay short.
  std::mutex insideMutex;
  std::condition_variable insideChanged;
  int inside = 0;
  // The hook refers to locals of this test, so no batch may commit after they are gone; joining
  // the threads below sees to that. Waiting releases the mutex so that the others can get in, and
  // the 20 s limit keeps a missing batch from hanging the test.
  frame_->Intake().SetBeforeCommitHook([&] {
    std::unique_lock<std::mutex> lock(insideMutex);
    ++inside;
    insideChanged.notify_all();
    insideChanged.wait_for(lock, 20s, [&] { return inside >= kBatches; });
  });
  std::atomic<int> clean{0};
  std::barrier ready(kBatches);
  std::vector<std::thread> intakes;
  for (int b = 0; b < kBatches; ++b) {
    intakes.emplace_back([&, b] {
      ready.arrive_and_wait();
      // StoreInTurn would run the batches of one filer one after another, so the test calls this
      // function directly to make their transactions overlap. Each thread uses its own payload and
      // saved path.
      if (frame_->Intake().ProcessEventBatch(kFilerAddress, kFilerName, "N/A(AGENT01~127.0.0.1", payloads[b],
                                             savedPaths[b])) {
        ++clean;
      }
    });
  }
  for (auto& intake : intakes) intake.join();
  EXPECT_EQ(clean.load(), kBatches) << ErrorLog();
  EXPECT_EQ(inside, kBatches) << "the batches' transactions did not overlap";
  EXPECT_EQ(frame_->Intake().BatchesStoredAsSet(), static_cast<uint64_t>(kBatches)) << ErrorLog();

  const size_t total = static_cast<size_t>(kBatches) * kEvents;
  ASSERT_TRUE(WaitFor([&] { return sink_->With([&] { return sink_->stored.size() >= total; }); }, 60s))
      << ErrorLog();
  ASSERT_TRUE(WaitFor([&] { return SavedFiles().empty(); }));
  const auto rows = StoredRows();
  std::set<std::string> times;
  // The set drops repeated times. Equal sizes for rows and set mean no event was stored twice, and
  // the loop below then shows that none is missing.
  for (const auto& row : rows) times.insert(row[0]);
  EXPECT_EQ(rows.size(), total);
  EXPECT_EQ(times.size(), total);
  for (int b = 0; b < kBatches; ++b) {
    for (int e = 0; e < kEvents; ++e) EXPECT_EQ(times.count(timeOf(b, e)), 1u) << timeOf(b, e);
  }
  EXPECT_EQ(sink_->Snapshot().stored.size(), total);
  // Each name has one row.
  OdbcConnection c;
  ASSERT_TRUE(c.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(), database_, false, "", "")));
  OdbcStatement names(c);
  // The four counts come back as one text: 577 users, 571 programs, 569 client computers and 600
  // file paths. The LIKE filter leaves out folder paths such as \\f\vol\dir3, which do not contain
  // "file".
  ASSERT_TRUE(names.Execute(
      "SELECT (SELECT count(*) FROM tblVarnelReportUser)::text || ' ' || "
      "(SELECT count(*) FROM tblVarnelReportProcess)::text || ' ' || "
      "(SELECT count(*) FROM tblVarnelReportClientHost)::text || ' ' || "
      "(SELECT count(*) FROM tblVarnelReportPath WHERE PATH_NAME LIKE '%file%')::text"))
      << names.GetErrorText();
  ASSERT_EQ(names.Fetch(), 1);
  std::optional<std::string> counts;
  names.GetText(1, counts);
  EXPECT_EQ(counts.value_or(""), "577 571 569 " + std::to_string(kEvents));
}

TEST_F(ServerIntakeTest, BatchesOfOneFilerAreStoredOneAtATimeInTheOrderHandedIn) {
  VARNEL_REQUIRE_PG();
  StartFrame();
  // Three batches of one filer and one of another filer (whose audit
  // database is found through its address, the first filer's).
  const std::string otherFiler = "filer-two";
  const auto batch = [](const std::string& time, const std::string& file) {
    return Record({"'" + time + "'", "CORP\\ann", "W", "\\\\f\\turns\\" + file, "", "a.exe", "1", "PC"});
  };
  struct Handed {
    std::string host;
    std::string address;
    std::string payload;
    std::string savedPath;
  };
  std::vector<Handed> handed = {{kFilerAddress, kFilerName, batch("2024-05-06T07:00:01", "one"), ""},
                                {kFilerAddress, kFilerName, batch("2024-05-06T07:00:02", "two"), ""},
                                {kFilerAddress, kFilerName, batch("2024-05-06T07:00:03", "three"), ""},
                                {otherFiler, kFilerAddress, batch("2024-05-06T07:00:04", "other"), ""}};
  for (Handed& h : handed) {
    // The loop variable is a reference, so the path that Save fills in stays in the list and is
    // passed on when the batch is handed in.
    ASSERT_TRUE(frame_->SavedBatches().Save(h.host, {h.address, kDomain, h.payload}, h.savedPath).ok());
  }
  // The first batch waits just before its commit until the test lets it go.
  std::mutex mutex;
  std::condition_variable changed;
  bool letGo = false;
  std::vector<std::thread::id> committers;
  frame_->Intake().SetBeforeCommitHook([&] {
    std::unique_lock<std::mutex> lock(mutex);
    committers.push_back(std::this_thread::get_id());
    changed.notify_all();
    // The size is checked under the lock right after the thread adds itself, so the first to
    // arrive is the only one to wait. Later batches record their thread and go on to commit.
    if (committers.size() == 1) changed.wait_for(lock, 20s, [&] { return letGo; });
  });
  const auto hand = [&](const Handed& h) {
    frame_->Intake().StoreInTurn(h.host, h.address, kDomain, h.payload, h.savedPath);
  };
  std::thread first(hand, handed[0]);
  const auto committed = [&](size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return committers.size() >= n; });
  };
  // The first batch must have reached its commit before more are handed in. Otherwise this thread
  // could become the one that stores for the filer, and would itself be held in the hook.
  ASSERT_TRUE(committed(1));
  // Handed in while the filer's first batch is being stored: queued, the
  // calls return at once.
  const auto before = std::chrono::steady_clock::now();
  hand(handed[1]);
  hand(handed[2]);
  // The held batch can wait up to 20 s, so returning within 5 s shows that these calls did not
  // wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  // Another filer's batch does not wait for this filer's.
  std::thread other(hand, handed[3]);
  EXPECT_TRUE(committed(2));
  // The filer's first batch is still held at this point, so the one stored event can only be the
  // other filer's.
  EXPECT_TRUE(WaitStored(1)) << "the other filer's batch waited";
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The flag is set under the lock and before the notification, so the waiting thread cannot
    // check it, miss the change and then sleep through the wake-up.
    letGo = true;
  }
  changed.notify_all();
  first.join();
  other.join();
  ASSERT_TRUE(WaitStored(4));
  // The first filer's three batches were stored by the thread that handed in
  // the first, in order; the other filer's by its own thread.
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(committers.size(), 4u);
    // The commits came in the order one, other, two, three. Positions 0, 2 and 3 are therefore the
    // first filer's, and position 1 is the other filer's.
    EXPECT_EQ(committers[0], committers[2]);
    EXPECT_EQ(committers[0], committers[3]);
    EXPECT_NE(committers[0], committers[1]);
  }
  const auto snapshot = sink_->Snapshot();
  ASSERT_EQ(snapshot.stored.size(), 4u);
  // The other filer's event leads here although its commit came second, because the first batch
  // was held before its commit until that event was stored.
  EXPECT_EQ(snapshot.stored[0].path, "\\\\f\\turns\\other");
  EXPECT_EQ(snapshot.stored[1].path, "\\\\f\\turns\\one");
  EXPECT_EQ(snapshot.stored[2].path, "\\\\f\\turns\\two");
  EXPECT_EQ(snapshot.stored[3].path, "\\\\f\\turns\\three");
  EXPECT_EQ(StoredRows().size(), 4u);
  EXPECT_TRUE(WaitFor([&] { return SavedFiles().empty() && SavedFiles(otherFiler).empty(); }));
}

}  // namespace
