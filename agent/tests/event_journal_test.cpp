#include "agent/EventJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "agent/EventSpoolFile.h"
#include "agent/tests/AgentRunFixture.h"
#include "agent/tests/JournalFaults.h"

namespace {

using namespace agent_testing;
namespace ej = event_journal;
namespace fs = std::filesystem;

std::string PathOf(int i) { return "\\\\filer1\\vol\\journal\\f" + std::to_string(i) + ".txt"; }

TmpEventNode Operation(int i) {
  TmpEventNode n = FileEvent(EventOperation::kCreate, PathOf(i), SecondsAgo(60));
  n.userName = "S-1-5-21-1-2-3-1001";  // as the record before the look-ups has it
  return n;
}

ST_EVENT_NODE Queued(const TmpEventNode& n) {
  ST_EVENT_NODE q;
  q.eventTime.value = 41000.5;
  q.userName = n.userName;
  q.isFolder = 0;
  q.path = n.path;
  q.operation = n.operation;
  q.result = n.result;
  q.processName = n.processName;
  q.clientHost = n.clientHost;
  q.ruleId = "7";
  q.journalSeq = n.journalSeq;
  return q;
}

// Field 4 of each record: the path.
std::vector<std::string> SpooledPaths(std::string_view bytes) {
  std::vector<std::string> paths;
  for (const std::string& text : SpoolTexts(std::string(bytes))) {
    size_t at = 0;
    for (int bar = 0; bar < 3; ++bar) at = text.find('|', at) + 1;
    paths.push_back(text.substr(at, text.find('|', at) - at));
  }
  return paths;
}

// The central server as far as these tests need it: what it acknowledged.
struct Server {
  std::multiset<std::string> stored;
  bool down = false;
  AgentEventSpoolFile::SendBatch Sender() {
    return [this](std::string_view payload, std::string&) {
      if (down) return false;
      for (const std::string& p : SpooledPaths(payload)) stored.insert(p);
      return true;
    };
  }
};

struct Outcome {
  std::set<std::string> completed;  // the filer had their completions
  std::set<std::string> dropped;    // a rule or the duplicate check dropped them
};

// A run of the agent's journal and spool: operations screened, one dropped,
// flushes, an upload that moves the spool aside while the server is down,
// another flush beside the side file, operations still held at the end. A
// crash thrown by the files ends it where it happens.
void RunUntilTheEnd(const std::string& folder, CJournalFiles& files, Server& server, Outcome& out) {
  AgentEventSpoolFile spool(folder);
  std::mutex spoolLock;
  CEventJournal journal(folder, std::chrono::milliseconds(0), &files);
  std::map<int, TmpEventNode> held;
  const auto screen = [&](int i) {
    TmpEventNode n = Operation(i);
    n.journalSeq = journal.Record(n);
    out.completed.insert(n.path);  // the completion goes out now
    n.userName = "CORP\\alice";
    journal.Finish(n.journalSeq, n);
    held[i] = n;
  };
  const auto flush = [&](std::initializer_list<int> which) {
    CPackedEvents taken;
    for (int i : which) taken.push_back(Queued(held[i]));
    size_t written = 0;
    {
      std::lock_guard<std::mutex> guard(spoolLock);
      ASSERT_TRUE(AppendJournaled(spool, journal, taken, written));
    }
    journal.Checkpoint();
  };
  try {
    journal.Recover(spool.Path());
    for (int i = 1; i <= 4; ++i) screen(i);
    journal.Settle(held[3].journalSeq);
    out.dropped.insert(PathOf(3));
    flush({1, 2, 4});
    server.down = true;
    spool.Upload(spoolLock, server.Sender());  // moved aside, kept
    for (int i = 5; i <= 7; ++i) screen(i);
    flush({5, 6});
    screen(8);
    flush({7, 8});
    screen(9);  // still held
  } catch (const JournalCrash&) {
  }
}

// The next start: what the journal gives back is spooled (every event kept:
// the paths differ), then everything goes up.
void StartAgainAndUpload(const std::string& folder, Server& server) {
  AgentEventSpoolFile spool(folder);
  std::mutex spoolLock;
  CEventJournal journal(folder, std::chrono::milliseconds(0));
  CEventJournal::Recovery recovery = journal.Recover(spool.Path());
  ASSERT_TRUE(spool.RepairOnStart());
  CPackedEvents taken;
  for (const TmpEventNode& n : recovery.events) {
    // The record finished by its look-ups wins; a crash before it leaves
    // the one written before the completion.
    EXPECT_TRUE(n.userName == "CORP\\alice" || n.userName == Operation(0).userName) << n.userName;
    taken.push_back(Queued(n));
  }
  size_t written = 0;
  ASSERT_TRUE(AppendJournaled(spool, journal, taken, written));
  journal.Checkpoint();
  journal.Close();
  server.down = false;
  EXPECT_TRUE(spool.Upload(spoolLock, server.Sender()).complete);
  EXPECT_TRUE(CJournalFiles::List(folder, kEventJournalPrefix).empty());
}

void ExpectEachStoredOnce(const Outcome& out, const Server& server, const std::string& where) {
  for (const std::string& path : out.completed) {
    EXPECT_EQ(server.stored.count(path), out.dropped.count(path) ? 0u : 1u) << path << " " << where;
  }
  for (const std::string& path : server.stored) EXPECT_EQ(out.completed.count(path), 1u) << path << " " << where;
}

// The flush the crash left unended, if any: the spool's size before it.
std::optional<int64_t> UnendedFlush(const std::string& folder) {
  std::optional<int64_t> open;
  for (const std::string& name : CJournalFiles::List(folder, kEventJournalPrefix)) {
    for (const auto& [offset, r] : ej::ScanRecords(ReadBytes(platform::paths::Join(folder, name))).records) {
      if (r.kind == ej::Kind::kSpooling) open = r.spoolSizeBefore;
      if (r.kind == ej::Kind::kSpooled) open.reset();
    }
  }
  return open;
}

TEST(EventJournalTest, RecordsReadBackAsWrittenWithTheStandardCheck) {
  EXPECT_EQ(ej::Crc32c("123456789"), 0xE3069283u);
  TmpEventNode n = Operation(1);
  n.newPath = "\\\\filer1\\vol\\b.txt";
  n.securityText = std::string("D:(A;;FA;;;WD)\0|x", 17);
  n.daclChange = 1;
  const std::string bytes = "junk" + ej::EncodeOperation(42, true, n) + ej::EncodeSpooled(3, true);
  const ej::Scan scan = ej::ScanRecords(bytes);
  ASSERT_EQ(scan.records.size(), 2u);
  EXPECT_EQ(scan.skippedBytes, 4u);
  const ej::Record& r = scan.records[0].second;
  EXPECT_EQ(r.seq, 42u);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(ej::EncodeOperation(42, true, r.node), ej::EncodeOperation(42, true, n));
  EXPECT_EQ(r.node.securityText, n.securityText);
  EXPECT_EQ(scan.records[1].second.flushId, 3u);
}

TEST(EventJournalTest, JournalCrashPoints) {
  AgentFolderFixture fixture;
  // Every call of the run's journal in turn is where the process dies; past
  // the last one the run completes.
  size_t crashes = 0;
  for (size_t crashAt = 1;; ++crashAt) {
    const std::string folder = platform::paths::Join(fixture.folder(), "crash" + std::to_string(crashAt));
    fs::create_directories(folder);
    FaultyJournalFiles files(crashAt, FaultyJournalFiles::Mode::kCrash);
    Server server;
    Outcome out;
    RunUntilTheEnd(folder, files, server, out);
    if (!files.Faulted()) break;
    ++crashes;

    // A flush cut short may have put any part of its records in the spool.
    std::vector<std::string> cases{folder};
    if (const std::optional<int64_t> before = UnendedFlush(folder)) {
      const std::string spool = platform::paths::Join(folder, kAgentEventSpoolFileName);
      const std::string bytes = ReadBytes(spool);
      for (size_t cut = static_cast<size_t>(*before); cut < bytes.size(); cut += 5) {
        const std::string copy = folder + "-cut" + std::to_string(cut);
        fs::copy(folder, copy);
        WriteBytes(platform::paths::Join(copy, kAgentEventSpoolFileName), bytes.substr(0, cut));
        cases.push_back(copy);
      }
    }
    for (const std::string& c : cases) {
      Server again = server;
      StartAgainAndUpload(c, again);
      ExpectEachStoredOnce(out, again, "crash at call " + std::to_string(crashAt) + " in " + c);
    }
  }
  EXPECT_GT(crashes, 20u);
}

// Writers on several threads while the sync thread writes zeros ahead of
// them, many times over: every operation comes back at the next start.
TEST(EventJournalTest, ZerosWrittenAheadNeverCoverARecord) {
  AgentFolderFixture fixture;
  const std::string folder = fixture.folder();
  AgentEventSpoolFile spool(folder);
  constexpr int kThreads = 4;
  constexpr int kEach = 6000;
  {
    CEventJournal journal(folder, std::chrono::milliseconds(2));
    journal.Recover(spool.Path());
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          const TmpEventNode n = Operation(t * kEach + i);
          journal.Finish(journal.Record(n), n);
          if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
      });
    }
    for (std::thread& w : writers) w.join();
    ASSERT_TRUE(journal.IsOn());
  }  // ended without its stop, as by a crash
  CEventJournal next(folder, std::chrono::milliseconds(0));
  const CEventJournal::Recovery recovery = next.Recover(spool.Path());
  std::set<std::string> paths;
  for (const TmpEventNode& n : recovery.events) paths.insert(n.path);
  EXPECT_EQ(recovery.events.size(), size_t{kThreads * kEach});
  EXPECT_EQ(paths.size(), size_t{kThreads * kEach});
}

TEST(EventJournalTest, AJournalThatCannotBeWrittenIsLoggedOnceAndScreeningGoesOn) {
  AgentFolderFixture fixture;
  const std::string folder = fixture.folder();
  AgentEventSpoolFile spool(folder);
  // Open, write the new segment's record and its zeros, sync, rename, sync
  // the folder: the first operation's write is call 7.
  FaultyJournalFiles files(7, FaultyJournalFiles::Mode::kFail);
  CEventJournal journal(folder, std::chrono::milliseconds(0), &files);
  journal.Recover(spool.Path());
  EXPECT_EQ(journal.Record(Operation(1)), 0u);
  EXPECT_FALSE(journal.IsOn());
  EXPECT_EQ(journal.Record(Operation(2)), 0u);
  journal.Checkpoint();  // still full
  // Nothing is left that a later start could bring back twice.
  EXPECT_TRUE(CJournalFiles::List(folder, kEventJournalPrefix).empty());
  const std::string log = ReadBytes(AgentLogPath());
  const std::string line = "Event journal cannot be written, screening goes on without it";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "logged once";

  files.Heal();
  journal.Checkpoint();
  EXPECT_TRUE(journal.IsOn());
  EXPECT_NE(ReadBytes(AgentLogPath()).find("Event journal works again"), std::string::npos);
  TmpEventNode later = Operation(3);
  later.journalSeq = journal.Record(later);
  EXPECT_NE(later.journalSeq, 0u);

  CEventJournal next(folder, std::chrono::milliseconds(0));
  const CEventJournal::Recovery recovery = next.Recover(spool.Path());
  ASSERT_EQ(recovery.events.size(), 1u);
  EXPECT_EQ(recovery.events[0].path, PathOf(3));
}

}  // namespace
