#include "agent/EventJournal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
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
  // Zeros made ahead, then the records, the second crossing into the next block.
  std::string bytes(ej::kBlockBytes - 100, '\0');
  ej::AppendFramed(bytes, ej::EncodeOperation(42, true, n));
  ej::AppendFramed(bytes, ej::EncodeSpooled(3, true));
  const ej::Scan scan = ej::ScanRecords(bytes);
  ASSERT_EQ(scan.records.size(), 2u);
  EXPECT_EQ(scan.skippedBytes, 0u);
  EXPECT_EQ(scan.records[0].first, ej::kBlockBytes - 100);
  const ej::Record& r = scan.records[0].second;
  EXPECT_EQ(r.seq, 42u);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(ej::EncodeOperation(42, true, r.node), ej::EncodeOperation(42, true, n));
  EXPECT_EQ(r.node.securityText, n.securityText);
  EXPECT_EQ(scan.records[1].second.flushId, 3u);
  EXPECT_EQ(bytes.find('\0', ej::kBlockBytes - 100), std::string::npos) << "no written byte is zero";
}

std::set<std::string> RecoveredPaths(const std::string& folder) {
  AgentEventSpoolFile spool(folder);
  CEventJournal journal(folder, std::chrono::milliseconds(0));
  std::set<std::string> paths;
  for (const TmpEventNode& n : journal.Recover(spool.Path()).events) paths.insert(n.path);
  return paths;
}

std::string SegmentFile(const std::string& folder, uint64_t index) {
  char name[48];
  std::snprintf(name, sizeof name, "%s%010llu", kEventJournalPrefix, static_cast<unsigned long long>(index));
  return platform::paths::Join(folder, name);
}

// A path that holds a whole record, framed for the very place where it
// lands inside the operation that carries it (the strongest forger: one who
// knows the offsets), then one byte of that operation's header damaged.
TEST(EventJournalTest, JournalNeverReadsARecordInsideAnother) {
  AgentFolderFixture fixture;
  TmpEventNode forged = FileEvent(EventOperation::kDelete, "\\\\filer1\\vol\\hr\\payroll.xls", SecondsAgo(30));
  forged.userName = "CORP\\mallory";
  const std::string forgedBody = ej::EncodeOperation(3, true, forged);

  std::string file;
  ej::AppendFramed(file, ej::EncodeSegment(1));
  ej::AppendFramed(file, ej::EncodeOperation(1, true, Operation(1)));
  const size_t carrierAt = file.size();
  TmpEventNode carrier = Operation(2);
  uint64_t landing = carrierAt;
  std::string carrierBody;
  for (int round = 0; round < 3; ++round) {  // the forged frame depends on its offset
    std::string frame;
    ej::Frame(landing, ej::Stored(forgedBody), frame);
    carrier.path = PathOf(2) + std::string(1, '\0') + frame;
    carrierBody = ej::EncodeOperation(2, true, carrier);
    const size_t in = ej::Stored(carrierBody).find(frame);
    ASSERT_NE(in, std::string::npos);
    landing = carrierAt + ej::kHeaderBytes + in;
  }
  ej::AppendFramed(file, carrierBody);
  ej::AppendFramed(file, ej::EncodeOperation(4, true, Operation(4)));  // same block, after the damage
  // Operations into the blocks after.
  int i = 5;
  for (; file.size() < 3 * ej::kBlockBytes; ++i) ej::AppendFramed(file, ej::EncodeOperation(i, true, Operation(i)));
  const int count = i - 2;  // 3 is the forged one's

  {
    // Undamaged, the path is the carrier's own and nothing is forged.
    const std::string folder = platform::paths::Join(fixture.folder(), "sound");
    fs::create_directories(folder);
    WriteBytes(SegmentFile(folder, 1), file);
    const std::set<std::string> paths = RecoveredPaths(folder);
    EXPECT_EQ(paths.size(), size_t(count));
    EXPECT_EQ(paths.count(forged.path), 0u);
    EXPECT_EQ(paths.count(carrier.path), 1u);
  }
  struct Case {
    const char* what;
    size_t at;  // the byte damaged
    char value;
  };
  const Case cases[] = {
      {"a length digit changed", carrierAt + 1, '\x07'},
      {"the check changed", carrierAt + 5, '\x01'},
      {"the type zeroed", carrierAt, '\0'},
      {"the type made a first fragment", carrierAt, '\x02'},
      {"the segment's head damaged", 1, '\x09'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = platform::paths::Join(fixture.folder(), "case" + std::to_string(&c - cases));
    fs::create_directories(folder);
    std::string damaged = file;
    damaged[c.at] = damaged[c.at] != c.value ? c.value : static_cast<char>(c.value + 1);
    WriteBytes(SegmentFile(folder, 1), damaged);
    const std::set<std::string> paths = RecoveredPaths(folder);
    EXPECT_EQ(paths.count(forged.path), 0u) << "a record read out of a path";
    // The damage costs at most the rest of its block.
    for (const auto& [offset, r] : ej::ScanRecords(file).records) {
      if (r.kind == ej::Kind::kOperation && offset >= ej::kBlockBytes) {
        EXPECT_EQ(paths.count(r.node.path), 1u) << r.seq;
      }
    }
    if (c.at != 1) {
      EXPECT_EQ(paths.count(PathOf(1)), 1u) << "before the damage";
    }
    EXPECT_NE(ReadBytes(AgentLogPath()).find("damaged bytes skipped in " + SegmentFile(folder, 1)), std::string::npos);
  }
}

// A journal that the previous version left (framed records, zeros made
// ahead) comes back at the first start after the update, and the journal
// goes on in the new format.
TEST(EventJournalTest, AJournalInTheFirstFormatIsRecovered) {
  AgentFolderFixture fixture;
  const std::string folder = fixture.folder();
  std::string old = ej::v1::Frame(ej::EncodeSegment(1));
  for (int i = 1; i <= 4; ++i) old += ej::v1::Frame(ej::EncodeOperation(i, i != 2, Operation(i)));
  old += ej::v1::Frame(ej::EncodeSpooling(1, 0, {{1, 1}}));
  old += ej::v1::Frame(ej::EncodeSpooled(1, true));
  old += ej::v1::Frame(ej::EncodeDropped({{4, 1}}));
  old += std::string(64 * 1024, '\0');
  old += "torn";
  WriteBytes(SegmentFile(folder, 1), old);

  AgentEventSpoolFile spool(folder);
  {
    CEventJournal journal(folder, std::chrono::milliseconds(0));
    const CEventJournal::Recovery recovery = journal.Recover(spool.Path());
    EXPECT_TRUE(recovery.found);
    ASSERT_EQ(recovery.events.size(), 2u);
    EXPECT_EQ(recovery.events[0].path, PathOf(2));
    EXPECT_EQ(recovery.events[1].path, PathOf(3));
    EXPECT_EQ(recovery.events[0].userName, Operation(2).userName);
  }  // ended as by a crash
  const std::vector<std::string> names = CJournalFiles::List(folder, kEventJournalPrefix);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_FALSE(ej::v1::IsV1(ReadBytes(platform::paths::Join(folder, names[0]))));
  EXPECT_EQ(RecoveredPaths(folder), (std::set<std::string>{PathOf(2), PathOf(3)}));
}

// A clean stop whose removals or folder sync fail: what is left brings
// nothing back at the next start (operations spooled in an earlier segment
// than their note, an operation dropped after the last flush).
TEST(EventJournalTest, ACloseThatCannotRemoveTheJournalBringsNothingBackTwice) {
  AgentFolderFixture fixture;
  for (size_t failAt = 1; failAt <= 3; ++failAt) {
    SCOPED_TRACE("removal " + std::to_string(failAt) + " fails");
    const std::string folder = platform::paths::Join(fixture.folder(), "close" + std::to_string(failAt));
    fs::create_directories(folder);
    FaultyJournalFiles files(SIZE_MAX, FaultyJournalFiles::Mode::kFail);
    AgentEventSpoolFile spool(folder);
    CEventJournal journal(folder, std::chrono::milliseconds(0), &files);
    journal.Recover(spool.Path());
    CPackedEvents taken;
    for (int i = 1; i <= 2; ++i) {
      TmpEventNode n = Operation(i);
      n.journalSeq = journal.Record(n);
      taken.push_back(Queued(n));
    }
    journal.Checkpoint();  // a segment of their own
    size_t written = 0;
    ASSERT_TRUE(AppendJournaled(spool, journal, taken, written));
    const uint64_t dropped = journal.Record(Operation(3));
    journal.Settle(dropped);
    files.FailRemoval(failAt);
    EXPECT_FALSE(journal.Close());
    EXPECT_NE(ReadBytes(AgentLogPath()).find("Event journal cannot be removed at the stop"), std::string::npos);
    EXPECT_EQ(RecoveredPaths(folder), std::set<std::string>{});
  }
}

// Paths and user names: every segment file is the owner's alone, whatever
// the umask, made new, after a flush or rewritten at a start.
TEST(EventJournalTest, SegmentFilesAreTheOwnersAlone) {
  AgentFolderFixture fixture;
  const std::string folder = fixture.folder();
  const mode_t umaskBefore = ::umask(0);
  const auto modes = [&] {
    std::set<std::string> wrong;
    for (const std::string& name : CJournalFiles::List(folder, kEventJournalPrefix)) {
      const auto perms = fs::status(platform::paths::Join(folder, name)).permissions();
      if (perms != (fs::perms::owner_read | fs::perms::owner_write)) wrong.insert(name);
    }
    return wrong;
  };
  AgentEventSpoolFile spool(folder);
  {
    CEventJournal journal(folder, std::chrono::milliseconds(0));
    journal.Recover(spool.Path());
    EXPECT_EQ(modes(), std::set<std::string>{}) << "new";
    journal.Record(Operation(1));
    journal.Checkpoint();
    EXPECT_EQ(CJournalFiles::List(folder, kEventJournalPrefix).size(), 2u);
    EXPECT_EQ(modes(), std::set<std::string>{}) << "after a flush";
  }
  CEventJournal next(folder, std::chrono::milliseconds(0));
  EXPECT_EQ(next.Recover(spool.Path()).events.size(), 1u);
  EXPECT_EQ(modes(), std::set<std::string>{}) << "rewritten at the start";
  ::umask(umaskBefore);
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

// An operation whose record (number `seq`, before its completion), written
// at `at`, ends at `end`: its path as long as that takes.
TmpEventNode OperationEndingAt(int i, uint64_t seq, uint64_t at, uint64_t end) {
  const auto make = [&](size_t length, size_t pad) {
    TmpEventNode n = Operation(i);
    n.path = "\\\\filer1\\vol\\journal\\" + std::string(length, 'x') + "\\f" + std::to_string(i) + ".txt";
    n.clientHost.append(pad, '7');
    return n;
  };
  const auto endOf = [&](size_t length, size_t pad) {
    return at + ej::FramedSize(at, ej::Stored(ej::EncodeOperation(seq, false, make(length, pad))).size());
  };
  // The end grows with the length, by two now and then (the stuffing's code
  // bytes): a longer host fills the gap.
  for (size_t pad = 0; pad < 2; ++pad) {
    size_t low = 0;
    size_t high = static_cast<size_t>(end - at);
    while (low < high) {
      const size_t mid = (low + high + 1) / 2;
      if (endOf(mid, pad) <= end) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    if (endOf(low, pad) == end) return make(low, pad);
  }
  ADD_FAILURE() << "no record of " << at << " ends at " << end;
  return Operation(i);
}

// A screen thread killed between its reservation and its write leaves zeros
// where its record was to be (all of it, or its end from a page on, where
// its write was cut); the other threads reserved after it and wrote their
// records whole, and the filer had their completions. Each comes back once,
// wherever in its sector the lost reservation ended.
TEST(EventJournalTest, JournalKeepsRecordsAfterAnUnwrittenReservation) {
  AgentFolderFixture fixture;
  using Loss = LostWriteJournalFiles::Loss;
  const struct {
    const char* what;
    Loss loss;
  } cases[] = {
      {"left unwritten", Loss::kUnwritten},
      {"cut at its first page", Loss::kCutAtFirstPage},
      {"cut at its last page", Loss::kCutAtLastPage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = platform::paths::Join(fixture.folder(), "lost" + std::to_string(&c - cases));
    fs::create_directories(folder);
    LostWriteJournalFiles files;
    AgentEventSpoolFile spool(folder);
    std::set<std::string> whole;
    std::map<std::string, uint64_t> lostEnds;  // path: where its reservation's records ended
    {
      CEventJournal journal(folder, std::chrono::milliseconds(0), &files);
      journal.Recover(spool.Path());
      uint64_t seq = 0;
      int i = 0;
      const auto screen = [&] {
        TmpEventNode n = Operation(++i);
        ASSERT_EQ(journal.Record(n), ++seq);
        n.userName = "CORP\\alice";
        journal.Finish(seq, n);
        whole.insert(n.path);
      };
      for (uint64_t residue = 0; residue < 512; ++residue) {
        // The lost one starts where the last whole one ended, off a sector's
        // end (so that it starts there whatever the writer reserves).
        do screen();
        while (files.LastEnd() % 512 == 0);
        const uint64_t at = files.LastEnd();
        // Two pages long at least, ending `residue` past a sector's end inside a block.
        uint64_t end = (at + 2 * LostWriteJournalFiles::kPageBytes) / 512 * 512 + residue;
        if (end % ej::kBlockBytes == 0) end += 512;
        const TmpEventNode lost = OperationEndingAt(++i, seq + 1, at, end);
        files.LoseWrite(1, c.loss);
        ASSERT_EQ(journal.Record(lost), ++seq);
        ASSERT_EQ(files.LostOffset(), at);
        ASSERT_EQ(files.LostEnd(), end);
        lostEnds[lost.path] = end;
        screen();  // other threads' records right after it
        screen();
      }
    }  // killed: no stop
    AgentEventSpoolFile again(folder);
    CEventJournal next(folder, std::chrono::milliseconds(0));
    std::multiset<std::string> paths;
    for (const TmpEventNode& n : next.Recover(again.Path()).events) paths.insert(n.path);
    for (const std::string& path : whole) EXPECT_EQ(paths.count(path), 1u) << path;
    for (const auto& [path, end] : lostEnds) EXPECT_EQ(paths.count(path), 0u) << "lost, ending at " << end;
    EXPECT_EQ(paths.size(), whole.size());
  }
}

// A segment as the writer before the zero byte after a reservation that
// ends on a sector left it (its zeros ahead cut off): the records of the
// first block, one ending on a sector with the next right behind it, a
// reservation left unwritten whose zeros end off a sector, and one whose
// zeros end on a sector with two records after it. It reads as it always
// did: the zeros that end on a sector, a lost sector's for all the reader
// knows, cost the rest of their block.
TEST(EventJournalTest, ASegmentOfTheEarlierWriterReadsAsBefore) {
  AgentFolderFixture fixture;
  const std::string bytes = ReadBytes(std::string(AGENT_TEST_FIXTURES_DIR) + "/journal-segment-before-sector-byte.bin");
  ASSERT_EQ(bytes.size(), 2840u);
  EXPECT_EQ(ej::FormatOf(bytes), ej::Format::kBlocks);
  const ej::Scan scan = ej::ScanRecords(bytes);
  std::vector<std::tuple<size_t, ej::Kind, uint64_t>> found;
  for (const auto& [offset, r] : scan.records) found.emplace_back(offset, r.kind, r.seq);
  const std::vector<std::tuple<size_t, ej::Kind, uint64_t>> before{{0, ej::Kind::kSegment, 0},
                                                                   {18, ej::Kind::kOperation, 1},
                                                                   {158, ej::Kind::kOperation, 2},
                                                                   {1024, ej::Kind::kOperation, 3},
                                                                   {1700, ej::Kind::kOperation, 5}};
  EXPECT_EQ(found, before);
  EXPECT_EQ(scan.skippedBytes, 280u) << "the two records after the zeros that end on a sector";

  WriteBytes(SegmentFile(fixture.folder(), 1), bytes);
  std::set<std::string> names;
  for (const std::string& path : RecoveredPaths(fixture.folder())) names.insert(path.substr(path.rfind('\\') + 1));
  EXPECT_EQ(names, (std::set<std::string>{"f1.txt", "f2.txt", "f3.txt", "f5.txt"}));
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

// A first-format journal whose magic is damaged: neither reader takes it
// (the block reader would take the bytes of a path after the zeros of a
// length for records, the first format's search for its magic a path's
// copy of a record, and the rewrite would make them the journal). It is
// kept aside with its bytes, the owner's alone, logged, and no later start
// reads or removes it; nor one that comes to have its name. The same for a
// segment of the block format whose head is damaged and which holds the
// magic (in a path): it might be either.
TEST(EventJournalTest, AJournalWithADamagedHeadIsNeverRemovedUnread) {
  std::string first = ej::v1::Frame(ej::EncodeSegment(1));
  for (int i = 1; i <= 2; ++i) first += ej::v1::Frame(ej::EncodeOperation(i, true, Operation(i)));
  first += std::string(64 * 1024, '\0');
  std::string blocks;
  ej::AppendFramed(blocks, ej::EncodeSegment(1));
  TmpEventNode magic = Operation(1);
  magic.path += "EVJ1";
  ej::AppendFramed(blocks, ej::EncodeOperation(1, true, magic));
  struct Case {
    const char* what;
    std::string bytes;
    size_t at;  // the bytes damaged: [at, at + count) set to value
    size_t count;
    char value;
  };
  const Case cases[] = {
      {"the first format's first byte changed", first, 0, 1, 'F'},
      {"the first format's magic zeroed", first, 0, 4, '\0'},
      {"the first format's head and length zeroed", first, 0, 8, '\0'},
      {"a block segment's type changed, the magic in a path", blocks, 0, 1, '\x09'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AgentFolderFixture fixture;
    const std::string folder = fixture.folder();
    std::string damaged = c.bytes;
    std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(c.at), c.count, c.value);
    const std::string segment = SegmentFile(folder, 7);
    WriteBytes(segment, damaged);
    ASSERT_EQ(::chmod(segment.c_str(), 0644), 0);  // an earlier version's, maybe
    const std::string kept = platform::paths::Join(folder, std::string(kUnreadEventJournalPrefix) + "0000000007");

    AgentEventSpoolFile spool(folder);
    {
      CEventJournal journal(folder, std::chrono::milliseconds(0));
      const CEventJournal::Recovery recovery = journal.Recover(spool.Path());
      EXPECT_TRUE(recovery.found);
      EXPECT_TRUE(recovery.events.empty()) << "not read";
      EXPECT_EQ(ReadBytes(kept), damaged);
      EXPECT_EQ(ModeOf(kept), 0600u);
      EXPECT_FALSE(fs::exists(segment));
      EXPECT_EQ(CJournalFiles::List(folder, kEventJournalPrefix), std::vector<std::string>{"EventJournal.0000000008"})
          << "numbered on after it";
      EXPECT_NE(fixture.Log().find("Event journal: " + segment + " has a head of neither format and was not read; kept as " +
                                   kept + " (" + std::to_string(damaged.size()) + " bytes)"),
                std::string::npos)
          << fixture.Log();
      TmpEventNode later = Operation(3);
      later.journalSeq = journal.Record(later);
      EXPECT_NE(later.journalSeq, 0u);
    }  // killed
    // The next start reads the journal and leaves the file kept aside alone,
    // and so does a clean stop.
    {
      CEventJournal journal(folder, std::chrono::milliseconds(0));
      const CEventJournal::Recovery recovery = journal.Recover(spool.Path());
      ASSERT_EQ(recovery.events.size(), 1u);
      EXPECT_EQ(recovery.events[0].path, PathOf(3));
      journal.Settle(recovery.events[0].journalSeq);
      EXPECT_TRUE(journal.Close());
    }
    EXPECT_EQ(ReadBytes(kept), damaged);
    EXPECT_TRUE(CJournalFiles::List(folder, kEventJournalPrefix).empty());
    // Another damaged segment of the same number later replaces nothing.
    WriteBytes(segment, damaged + "x");
    {
      CEventJournal journal(folder, std::chrono::milliseconds(0));
      EXPECT_TRUE(journal.Recover(spool.Path()).events.empty());
    }
    EXPECT_EQ(ReadBytes(kept), damaged);
    EXPECT_EQ(ReadBytes(kept + ".1"), damaged + "x");
    EXPECT_EQ(ModeOf(kept + ".1"), 0600u);
    // One that cannot be moved (a full disk) stays where it is, unread and
    // not removed, and the journal is numbered on above it.
    struct NoRoom : CJournalFiles {
      std::optional<std::string> MoveAside(const std::string&, const std::string&) override {
        errno = ENOSPC;
        return std::nullopt;
      }
    } noRoom;
    const std::string later = SegmentFile(folder, 20);
    WriteBytes(later, damaged);
    {
      CEventJournal journal(folder, std::chrono::milliseconds(0), &noRoom);
      EXPECT_TRUE(journal.Recover(spool.Path()).events.empty());
    }
    EXPECT_EQ(ReadBytes(later), damaged);
    EXPECT_TRUE(fs::exists(SegmentFile(folder, 21)));
    EXPECT_NE(fixture.Log().find("Event journal: " + later + " (" + std::to_string(damaged.size()) +
                                 " bytes) has a head of neither format and was not read; it cannot be kept aside"),
              std::string::npos);
  }
}

TEST(EventJournalTest, AJournalThatCannotBeWrittenIsLoggedOnceAndScreeningGoesOn) {
  AgentFolderFixture fixture;
  const std::string folder = fixture.folder();
  AgentEventSpoolFile spool(folder);
  // Open, write the new segment's record and its zeros, sync, rename, sync
  // the folder (twice: after the older segments went); then the spare: a
  // leftover removed, open, preallocate, sync, rename, sync the folder. The
  // first operation's write is call 14.
  FaultyJournalFiles files(14, FaultyJournalFiles::Mode::kFail);
  CEventJournal journal(folder, std::chrono::milliseconds(0), &files);
  journal.Recover(spool.Path());
  ASSERT_EQ(files.Calls(), 13u);
  ASSERT_TRUE(CJournalFiles::Size(platform::paths::Join(folder, kEventJournalSpareName)));
  TmpEventNode first = Operation(1);
  first.journalSeq = journal.Record(first);
  EXPECT_FALSE(IsJournaled(first.journalSeq));
  EXPECT_NE(first.journalSeq, 0u);
  EXPECT_FALSE(journal.IsOn());
  TmpEventNode second = Operation(2);
  second.journalSeq = journal.Record(second);
  EXPECT_FALSE(IsJournaled(second.journalSeq));
  EXPECT_NE(second.journalSeq, first.journalSeq);
  EXPECT_EQ(journal.MemoryOnly(), 2u);
  journal.Checkpoint();  // still full, the spare too
  EXPECT_FALSE(journal.IsOn());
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
  EXPECT_TRUE(IsJournaled(later.journalSeq));
  // The two held in memory alone are counted off as they reach the spool.
  CPackedEvents taken;
  taken.push_back(Queued(first));
  taken.push_back(Queued(second));
  size_t written = 0;
  ASSERT_TRUE(AppendJournaled(spool, journal, taken, written));
  EXPECT_EQ(journal.MemoryOnly(), 0u);

  CEventJournal next(folder, std::chrono::milliseconds(0));
  const CEventJournal::Recovery recovery = next.Recover(spool.Path());
  ASSERT_EQ(recovery.events.size(), 1u);
  EXPECT_EQ(recovery.events[0].path, PathOf(3));
}

}  // namespace
