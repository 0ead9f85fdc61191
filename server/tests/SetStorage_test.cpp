// The intake's set storage against the insert procedure: the same generated
// batches go through the intake into one audit database and, event by event
// through InsertEventInfo and the id procedures, into another; every table
// must then hold the same rows, compared through the names.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "auditdb/AuditDbAccess.h"
#include "server/DuplicateFilter.h"
#include "server/EventBatch.h"
#include "server/EventSetStore.h"
#include "server/MainFrame.h"
#include "server/SavedBatchStore.h"
#include "server/tests/ServerTestSupport.h"

namespace {

using namespace server_testing;
using namespace std::chrono_literals;

constexpr const char* kDomain = "N/A(AGENT01~127.0.0.1";

// Generated batches with what makes the rows differ when the set is stored
// carelessly: names in several spellings of case, new folders met first as
// an event's path and later as a parent (and the other way round), nested
// new folders, empty and top-level paths, repeats within the hold time,
// denied operations, quotes, braces, backslashes, commas and non-Latin text.
class BatchGenerator {
 public:
  explicit BatchGenerator(uint32_t seed) : random_(seed) {}

  std::string Batch(int batchNumber, int events) {
    std::string payload;
    for (int e = 0; e < events; ++e) {
      std::vector<std::string> f(9);
      char time[40];
      std::snprintf(time, sizeof time, "'2024-05-%02dT%02d:%02d:%02d'", 1 + batchNumber % 28, static_cast<int>(Pick(24)),
                    static_cast<int>(Pick(60)), static_cast<int>(Pick(60)));
      f[0] = time;
      f[1] = Cased(kUsers[Pick(std::size(kUsers))]);
      static const char* const kCodes[] = {"R", "W", "CR", "!CR", "DE", "FDE", "FCR", "RN", "!W", "MDZ"};
      f[2] = kCodes[Pick(std::size(kCodes))];
      f[3] = Path(f[2].find('F') != std::string::npos);
      f[4] = f[2] == "RN" ? Path(false) : "";
      f[5] = Cased(kPrograms[Pick(std::size(kPrograms))]);
      f[6] = std::to_string(1 + Pick(40));
      f[7] = Cased("PC-" + std::to_string(Pick(12)));
      static const char* const kSecurity[] = {"(null)", "D:(A;;FA;;;WD)", "", "O:\"x\",{y}\\z"};
      f[8] = kSecurity[Pick(std::size(kSecurity))];
      // The agent's repeat mark for the previous record's value.
      if (e > 0 && Pick(10) == 0) f[1] = "\"";
      if (e > 0 && Pick(12) == 0) f[5] = "\"";
      std::string record = Record(f);
      payload += record;
      // A repeat a few seconds later: the duplicate filter drops it.
      if (Pick(15) == 0) payload += record;
    }
    return payload;
  }

 private:
  static constexpr const char* kUsers[] = {"CORP\\ann", "CORP\\bob", "CORP\\Бори́с", "corp\\o'neil",
                                           "CORP\\\"quoted\"", "",      "CORP\\a,b{c}", "CORP\\日本"};
  static constexpr const char* kPrograms[] = {"winword.exe", "Excel.exe", "explorer.exe", "system", "NULL",
                                              "тест.exe"};

  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  // Roughly half the letters of some names change case.
  std::string Cased(std::string text) {
    if (Pick(3) != 0) return text;
    for (char& c : text) {
      if (c >= 'a' && c <= 'z' && Pick(2) == 0) c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z' && Pick(2) == 0) c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }

  std::string Path(bool folder) {
    switch (Pick(30)) {
      case 0:
        return "";
      case 1:
        return "loose.txt";
      case 2:
        return "\\top.txt";
      default:
        break;
    }
    static const char* const kParts[] = {"Dept", "отдел", "a\"b", "x{1,2}", "Share", "o'k", "deep"};
    std::string path = Cased("\\\\f\\vol");
    const size_t depth = 1 + Pick(4);
    for (size_t d = 0; d < depth; ++d) path += "\\" + Cased(kParts[Pick(std::size(kParts))]) + std::to_string(Pick(3));
    if (!folder) path += "\\" + Cased("file" + std::to_string(Pick(40))) + (Pick(2) == 0 ? ".docx" : ".TXT");
    return path;
  }

  std::mt19937 random_;
};

class SetStorageTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    if (HasFatalFailure() || database_.empty()) return;
    // The second database, for the procedure's rows.
    reference_ = database_ + "_ref";
    std::swap(reference_, database_);
    const bool made = CreateAuditDatabase();
    std::swap(reference_, database_);
    ASSERT_TRUE(made);
    ServerTimings timings;
    timings.bindDelay = 0ms;
    frame_ = std::make_unique<CMainFrame>(timings);
    frame_->OnCreate();
    ASSERT_TRUE(frame_->SocketServer().WaitUntilListening(10s));
  }
  void TearDown() override {
    frame_.reset();
    if (!reference_.empty()) {
      pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(reference_) + " WITH (FORCE)");
    }
    ServerFixture::TearDown();
  }

  bool Open(OdbcConnection& c, const std::string& database) {
    return c.Open(BuildConnectionString(pgtest::GetCluster().SocketServer(), database, false, "", ""));
  }

  // Through the intake, as the connection thread of an agent would.
  bool Intake(const std::string& payload) {
    std::string saved;
    EXPECT_TRUE(frame_->SavedBatches().Save(kFilerAddress, {kFilerName, kDomain, payload}, saved).ok());
    return frame_->Intake().ProcessEventBatch(kFilerAddress, kFilerName, kDomain, payload, saved);
  }

  // What the intake promises to store, done the procedure's way: names
  // looked up in the records' order, repeats dropped, then InsertEventInfo
  // for every event in the order the intake stores them.
  void Reference(OdbcConnection& c, const std::string& payload) {
    CAuditDbAccess access;
    BatchParseResult parsed = ParseEventBatch(payload);
    int host = 0;
    ASSERT_TRUE(access.GetHostId(&c, kFilerAddress, kFilerName, kFilerName, host)) << access.GetErrorText();
    // One transaction, as the intake's: a commit per call waits for the disk each time.
    ASSERT_TRUE(c.BeginTransaction());
    BatchMap batch;
    for (EventNode& node : parsed.events) {
      node.hostId = host;
      ASSERT_TRUE(access.GetClientHostId(&c, node.clientHost, node.clientHost, "", node.clientHostId));
      ASSERT_TRUE(access.GetUserId(&c, node.user, node.userId));
      ASSERT_TRUE(access.GetProcessId(&c, node.process, node.processId));
      AddEventIfNotDuplicate(batch, std::move(node), frame_->Intake().HoldTime());
    }
    for (const auto& [key, n] : batch) {
      std::string time;
      for (char ch : n.time) {
        if (ch != '\'') time += ch;
      }
      ASSERT_TRUE(access.InsertEventInfo(&c, time, n.hostId, n.processId, n.clientHostId, n.userId, n.path,
                                         n.parentPath, n.renamePath, n.eventCode, n.status, n.security))
          << access.GetErrorText();
    }
    ASSERT_TRUE(c.Commit()) << c.GetErrorText();
  }

  // Every table through its names; events in the order of their numbers.
  std::vector<std::string> Tables(const std::string& database) {
    OdbcConnection c;
    EXPECT_TRUE(Open(c, database)) << c.GetErrorText();
    static const char* const kQueries[] = {
        "SELECT HOST_NAME || '|' || HOST_IP FROM tblVarnelReportHost ORDER BY 1",
        "SELECT USER_NAME FROM tblVarnelReportUser ORDER BY 1",
        "SELECT PROCESS_NAME FROM tblVarnelReportProcess ORDER BY 1",
        "SELECT CLIENTHOST_NAME || '|' || CLIENTHOST_IP FROM tblVarnelReportClientHost ORDER BY 1",
        "SELECT p.PATH_NAME || ' <- ' || coalesce(pp.PATH_NAME, '(' || p.PARENT_PATH_ID || ')') "
        "FROM tblVarnelReportPath p LEFT JOIN tblVarnelReportPath pp ON pp.PATH_ID = p.PARENT_PATH_ID ORDER BY 1",
        "SELECT concat_ws('|', to_char(l.LOG_TIME_STAMP, 'YYYY-MM-DD HH24:MI:SS.MS'), h.HOST_NAME, u.USER_NAME, "
        "p.PATH_NAME, pp.PATH_NAME, l.RENAME_PATH, l.EVENT_INFO, l.EVENT_STS, pr.PROCESS_NAME, c.CLIENTHOST_NAME, "
        "l.SECURITY_INFO) FROM tblVarnelReportLogs l "
        "LEFT JOIN tblVarnelReportHost h ON h.HOST_ID = l.HOST_ID "
        "LEFT JOIN tblVarnelReportUser u ON u.USER_ID = l.USER_ID "
        "LEFT JOIN tblVarnelReportPath p ON p.PATH_ID = l.PATH_ID "
        "LEFT JOIN tblVarnelReportPath pp ON pp.PATH_ID = l.PPATH_ID "
        "LEFT JOIN tblVarnelReportProcess pr ON pr.PROCESS_ID = l.PROCESS_ID "
        "LEFT JOIN tblVarnelReportClientHost c ON c.CLIENTHOST_ID = l.CLIENTHOST_ID ORDER BY l.num"};
    std::vector<std::string> out;
    for (const char* query : kQueries) {
      OdbcStatement s(c);
      EXPECT_TRUE(s.Execute(query)) << s.GetErrorText();
      out.push_back(std::string("-- ") + query);
      while (s.Fetch() == 1) {
        std::optional<std::string> v;
        s.GetText(1, v);
        out.push_back(v.value_or("<NULL>"));
      }
    }
    return out;
  }

  std::unique_ptr<CMainFrame> frame_;
  std::string reference_;
};

TEST_F(SetStorageTest, StoresTheRowsInsertEventInfoStores) {
  VARNEL_REQUIRE_PG();
  OdbcConnection ref;
  ASSERT_TRUE(Open(ref, reference_)) << ref.GetErrorText();
  for (uint32_t seed : {1u, 2u}) {
    BatchGenerator generator(seed);
    for (int b = 0; b < 5; ++b) {
      const std::string payload = generator.Batch(b, 30 + 60 * b);
      EXPECT_TRUE(Intake(payload)) << ErrorLog();
      Reference(ref, payload);
    }
  }
  // Each batch went as one set.
  EXPECT_EQ(frame_->Intake().BatchesStoredAsSet(), 10u);
  EXPECT_EQ(frame_->Intake().BatchesStoredEventByEvent(), 0u) << ErrorLog();
  const auto stored = Tables(database_);
  const auto expected = Tables(reference_);
  EXPECT_GT(stored.size(), 1200u);
  ASSERT_EQ(stored.size(), expected.size());
  for (size_t i = 0; i < stored.size(); ++i) ASSERT_EQ(stored[i], expected[i]) << "line " << i;
  EXPECT_TRUE(SavedFiles().empty());
}

TEST_F(SetStorageTest, OneBadEventInALargeBatchIsSetAsideAlone) {
  VARNEL_REQUIRE_PG();
  BatchGenerator generator(7);
  std::string payload = generator.Batch(0, 300);
  payload += Record({"'2024-02-30T10:00:00'", "CORP\\bad", "W", "\\\\f\\vol\\bad.txt", "", "bad.exe", "1", "PC"});
  payload += generator.Batch(1, 300);
  const size_t records = ParseEventBatch(payload).events.size();
  EXPECT_FALSE(Intake(payload));
  EXPECT_EQ(frame_->Intake().BatchesStoredEventByEvent(), 1u);
  EXPECT_NE(ErrorLog().find("SQL Query  InsertEventInfo('2024-02-30T10:00:00'"), std::string::npos);

  const auto saved = SavedFiles();
  ASSERT_EQ(saved.size(), 1u);
  std::string error;
  const auto kept = CSavedBatchStore::Read(saved[0], error);
  ASSERT_TRUE(kept.has_value()) << error;
  const auto keptEvents = ParseEventBatch(kept->payload).events;
  ASSERT_EQ(keptEvents.size(), 1u);
  EXPECT_EQ(keptEvents[0].user, "CORP\\bad");
  // Everything else is stored: the records less the repeats the filter drops.
  const size_t storedCount = StoredCount();
  EXPECT_GT(storedCount, 500u);
  EXPECT_LT(storedCount, records);
  // The next clean batch goes as a set again.
  EXPECT_TRUE(Intake(generator.Batch(2, 50)));
  EXPECT_EQ(frame_->Intake().BatchesStoredAsSet(), 1u);
}

TEST(TextArrayLiteral, QuotesEveryElement) {
  EXPECT_EQ(TextArrayLiteral({}), "{}");
  EXPECT_EQ(TextArrayLiteral({"", "a", "NULL", "x,y", "{b}", "q\"q", "b\\s", "é"}),
            "{\"\",\"a\",\"NULL\",\"x,y\",\"{b}\",\"q\\\"q\",\"b\\\\s\",\"é\"}");
}

}  // namespace
