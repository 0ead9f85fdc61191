// The agent on a full disk: its folder is a small tmpfs of its own, filled
// to the last byte by a file beside the agent's. What the agent completes
// meanwhile stays in its crash journal (the spare segment's blocks), and
// once space returns it reaches the spool once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "agent/EventJournal.h"
#include "agent/JournalFiles.h"
#include "agent/tests/AgentRunFixture.h"
#include "platform/text/FileIo.h"

namespace {

using namespace agent_testing;

constexpr int32_t kCreate = EventOperation::kCreate;

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string PathOf(const std::string& batch, int i) {
  return "\\\\fas01\\vol0\\full\\" + batch + std::to_string(i) + ".doc";
}

class AgentFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log stays outside the small file system.
    logFolder_ = f_.folder() + "-log";
    std::filesystem::create_directories(logFolder_);
    SetAgentLogFolder(logFolder_);
    if (::mount("tmpfs", f_.folder().c_str(), "tmpfs", 0, "size=4m,mode=0700") != 0) {
      GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno)
                   << "), so the agent's folder cannot be filled for real";
    }
    mounted_ = true;
    WriteFilerInfo(f_.folder(), "10.20.30.40", "fas01");
    WriteBytes(f_.File(kAgentUpdateMarkerFileName), "");
    ASSERT_TRUE(StoreRuleSetFile(f_.File(kAgentRuleSetFileName), AuditAllRules("R1")));
    // Events of a minute ago are due at once: each flush tries the spool.
    WriteBytes(f_.File(kAgentCommSettingsFileName), CommSettBytes("", "127.0.0.1", "1", 10, 0));
  }
  void TearDown() override {
    if (mounted_) ::umount2(f_.folder().c_str(), MNT_DETACH);
  }

  // Takes every byte left, down to the last one a write still finds.
  void Fill() {
    platform::text::UniqueFd fd(::open(Filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid());
    const std::string chunk(64 * 1024, 'x');
    for (size_t size = chunk.size(); size > 0; size /= 2) {
      while (::write(fd.get(), chunk.data(), size) == static_cast<ssize_t>(size)) {
      }
    }
    ASSERT_EQ(errno, ENOSPC);
  }
  void Free() { std::filesystem::remove(Filler()); }
  std::string Filler() const { return f_.File("Filler.bin"); }

  std::string Log() { return ReadBytes(platform::paths::Join(logFolder_, kAgentLogFileName)); }
  std::map<std::string, int> Spooled() {
    std::map<std::string, int> paths;
    for (const std::string& text : SpoolTexts(ReadBytes(f_.File(kAgentEventSpoolFileName)))) {
      size_t at = 0;
      for (int bar = 0; bar < 3; ++bar) at = text.find('|', at) + 1;
      ++paths[text.substr(at, text.find('|', at) - at)];
    }
    return paths;
  }
  // Each of `count` paths of `batch` spooled exactly once.
  void ExpectSpooledOnce(const std::string& batch, int count) {
    const std::map<std::string, int> spooled = Spooled();
    for (int i = 0; i < count; ++i) {
      const auto it = spooled.find(PathOf(batch, i));
      EXPECT_EQ(it == spooled.end() ? 0 : it->second, 1) << PathOf(batch, i);
    }
  }

  static AgentTimings Timings(size_t spareBytes) {
    AgentTimings t = FastTimings();
    t.journalSpareBytes = spareBytes;
    return t;
  }

  // The agent in a child process: `run` screens, then the child is killed.
  template <class Run>
  void RunAndKill(const AgentTimings& timings, Run run) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      InProcessAgent agent(f_, timings);
      agent.Start();
      const int step = run(agent);
      if (step != 0) ::_exit(step);
      ::kill(::getpid(), SIGKILL);
      ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child step " << WEXITSTATUS(status) << "\n"
                                                                      << Log();
  }

  AgentFolderFixture f_;
  std::string logFolder_;
  bool mounted_ = false;
};

// The folder fills while the agent screens; a flush that cannot write the
// spool and a checkpoint pass; more operations are completed; the agent is
// killed. Its successor, with space again, spools every one once.
TEST_F(AgentFullDiskTest, AFullDiskLosesNothingWithinTheReserve) {
  // Within the current segment's zeros (64 KiB) until the next checkpoint,
  // then within the spare's 1 MiB.
  constexpr int kBefore = 50, kFull = 50, kAfter = 300;
  RunAndKill(Timings(size_t{1} << 20), [&](InProcessAgent& agent) {
    for (int i = 0; i < kBefore; ++i) agent.PostScreened(FileEvent(kCreate, PathOf("before", i), SecondsAgo(60)));
    if (!WaitUntil([&] { return Spooled().size() == size_t{kBefore}; })) return 3;
    // Their segments trimmed first (the one with the last flush's note too),
    // so that no space comes back once full: one segment, its head alone.
    if (!WaitUntil([&] {
          const std::vector<std::string> names = CJournalFiles::List(f_.folder(), kEventJournalPrefix);
          return names.size() == 1 && event_journal::ScanRecords(ReadBytes(f_.File(names[0]))).records.size() == 1;
        }))
      return 7;
    Fill();
    for (int i = 0; i < kFull; ++i) agent.PostScreened(FileEvent(kCreate, PathOf("full", i), SecondsAgo(60)));
    if (!WaitUntil([&] { return agent.QueuedEvents() == size_t{kFull}; })) return 4;
    // Two failed flushes: the first whole one, with its checkpoint, after
    // the events were queued has ended.
    const std::string line = "Events kept in memory, the spool cannot be written";
    const size_t seen = Occurrences(Log(), line);
    if (!WaitUntil([&] { return Occurrences(Log(), line) >= seen + 2; })) return 5;
    for (int i = 0; i < kAfter; ++i) agent.PostScreened(FileEvent(kCreate, PathOf("after", i), SecondsAgo(60)));
    if (agent.Frame().View().Journal().MemoryOnly() != 0) return 6;  // the reserve took them all
    return 0;
  });
  // A spool's last page may still take a few records; not all of them.
  EXPECT_LT(Spooled().size(), size_t{kBefore + kFull}) << "the spool was full";

  Free();
  InProcessAgent agent(f_, Timings(size_t{1} << 20));
  agent.Start();
  agent.Stop();
  ExpectSpooledOnce("before", kBefore);
  ExpectSpooledOnce("full", kFull);
  ExpectSpooledOnce("after", kAfter);
  EXPECT_EQ(Spooled().size(), size_t{kBefore + kFull + kAfter});
  EXPECT_NE(Log().find("The agent did not end cleanly: " + std::to_string(kFull + kAfter) + " completed events"),
            std::string::npos)
      << Log();
}

// A previous run's journal with completed operations, the folder full at the
// next start: the journal stays until its operations are in the spool, and
// the start after that brings them back once.
TEST_F(AgentFullDiskTest, AStartOnAFullDiskKeepsThePreviousJournal) {
  constexpr int kCount = 150;
  struct Case {
    const char* what;
    bool spare;          // the previous run's spare segment is still there
    bool spaceReturns;   // while the agent on the full disk still runs
  };
  const Case cases[] = {
      {"the start's rewrite goes into the spare", true, false},
      {"no spare: the previous journal stays in force", false, false},
      {"no spare, space returns while the agent runs", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : {std::string(kAgentEventSpoolFileName), Filler()}) {
      std::filesystem::remove(f_.File(name));
    }
    for (const std::string& name : CJournalFiles::List(f_.folder(), "EventJournal")) {
      std::filesystem::remove(f_.File(name));
    }
    AgentTimings noFlush = Timings(size_t{1} << 20);
    noFlush.flushPeriod = std::chrono::hours(1);  // nothing reaches the spool before the kill
    RunAndKill(noFlush, [&](InProcessAgent& agent) {
      for (int i = 0; i < kCount; ++i) agent.PostScreened(FileEvent(kCreate, PathOf("kept", i), SecondsAgo(60)));
      return WaitUntil([&] { return agent.QueuedEvents() == size_t{kCount}; }) ? 0 : 3;
    });
    if (!c.spare) std::filesystem::remove(f_.File(kEventJournalSpareName));
    Fill();
    {
      // Only the stop writes the spool.
      InProcessAgent agent(f_, noFlush);
      agent.Start();
      // Whatever the start gave back (the previous segments it replaced)
      // is taken too.
      Fill();
      if (c.spaceReturns) Free();
      agent.Stop();
    }
    if (c.spaceReturns) {
      EXPECT_EQ(Spooled().size(), size_t{kCount});
    } else {
      EXPECT_TRUE(Spooled().empty());
      EXPECT_FALSE(CJournalFiles::List(f_.folder(), kEventJournalPrefix).empty()) << "the journal stays";
      EXPECT_NE(Log().find("Events could not be written to the spool at stop (" + std::to_string(kCount) +
                           " kept in the event journal for the next start, 0 lost)"),
                std::string::npos)
          << Log();
      Free();
    }
    {
      InProcessAgent agent(f_, Timings(size_t{1} << 20));
      agent.Start();
      agent.Stop();
    }
    ExpectSpooledOnce("kept", kCount);
    EXPECT_EQ(Spooled().size(), size_t{kCount});
    EXPECT_TRUE(CJournalFiles::List(f_.folder(), kEventJournalPrefix).empty()) << "a clean stop with all spooled";
    EXPECT_TRUE(CJournalFiles::Size(f_.File(kEventJournalSpareName))) << "the spare made again";
  }
}

// With no spare and the segment's zeros used up nothing can be written: each
// flush counts the completed operations held only in memory, and once space
// returns they reach the spool, the journaled ones and the others once each.
TEST_F(AgentFullDiskTest, OperationsHeldOnlyInMemoryAreCountedAndWrittenOnceSpaceReturns) {
  InProcessAgent agent(f_, Timings(0));
  agent.Start();
  Fill();
  CEventJournal& journal = agent.Frame().View().Journal();
  constexpr int kCount = 400;
  int memoryOnly = 0;
  for (int i = 0; i < kCount; ++i) {
    // Long paths use the segment's 64 KiB of zeros up within a few dozen.
    TmpEventNode node = FileEvent(kCreate, PathOf(std::string(600, 'p'), i), SecondsAgo(60));
    node.journalSeq = journal.Record(node);
    journal.Finish(node.journalSeq, node);
    memoryOnly += IsJournaled(node.journalSeq) ? 0 : 1;
    agent.Post(std::move(node));
  }
  ASSERT_GT(memoryOnly, 0);
  ASSERT_LT(memoryOnly, kCount);
  const std::string line = std::to_string(memoryOnly) + " completed operations are held only in memory";
  ASSERT_TRUE(WaitUntil([&] { return Occurrences(Log(), line) >= 2; })) << Log();
  EXPECT_FALSE(journal.IsOn());
  EXPECT_TRUE(Spooled().empty());

  Free();
  ASSERT_TRUE(WaitUntil([&] {
    return Log().find("The completed operations held only in memory are all written") != std::string::npos;
  })) << Log();
  EXPECT_EQ(journal.MemoryOnly(), 0u);
  EXPECT_TRUE(journal.IsOn());
  ExpectSpooledOnce(std::string(600, 'p'), kCount);
  agent.Stop();
  EXPECT_EQ(Spooled().size(), size_t{kCount});
  EXPECT_TRUE(CJournalFiles::List(f_.folder(), kEventJournalPrefix).empty());
}

}  // namespace
