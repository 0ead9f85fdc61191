// The agent's files that name users and the paths they touched (the spool,
// its side file, the logs) are its owner's alone, whatever the umask the
// agent starts with: after screening, the start-up repair of a spool an
// earlier version left readable by others, and an upload that moved the
// spool aside and could not send it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "agent/AgentLog.h"
#include "agent/AgentSettingsFiles.h"
#include "agent/EventSpoolFile.h"
#include "agent/FpolicyLog.h"
#include "agent/MonitoringTime.h"
#include "agent/tests/AgentProgram.h"
#include "agent/tests/FpolicyRig.h"
#include "platform/text/Int32File.h"
#include "platform/text/Text.h"

namespace {

using namespace agent_testing;

const std::string kAlice = "S-1-5-21-1-2-3-1001";

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

ST_EVENT_NODE EarlierNode(int i) {
  ST_EVENT_NODE n;
  n.eventTime.value = *MakeOleDate(CivilDate{2013, 4, 2}, 16, 5, 9);
  n.userName = "CORP\\alice";
  n.path = "\\\\FAS01\\vol\\vol0\\earlier" + std::to_string(i) + ".txt";
  n.operation = EventOperation::kCreate;
  n.result = EventResult::kAllowed;
  n.processName = "system";
  n.ruleId = "R1";
  return n;
}

// Runs the agent against a filer that plays `script`; its exit status.
int RunWithFiler(const AgentFolderFixture& f, mode_t umask, const std::string& script,
                 const std::function<void()>& whileRunning = {}) {
  WriteBytes(f.File("filer-script.txt"), script);
  filerpeer::testing::FilerPeerProcess filer({f.File("filer-script.txt"), f.File("filer-journal.txt"), "FAS01", 0, 0});
  EXPECT_TRUE(filer.running()) << filer.error();
  WriteBytes(f.File(kFilerAgentInfoFileName), FpolicyInfo(filer.port()));
  AgentProgram agent(f, {{{"VARNEL_AGENT_TIMINGS", "uploadPeriod=100,startMessageDelay=0,startNoticeDelay=0"}}, umask});
  EXPECT_TRUE(agent.running());
  if (whileRunning) whileRunning();
  return agent.Wait(std::chrono::seconds(90));
}

TEST(AgentFilesArePrivate, ScreeningRecoveryAndAnUploadMovedAsideLeaveNothingOthersMayRead) {
  for (const mode_t umask : {mode_t{022}, mode_t{0}}) {
    SCOPED_TRACE("umask " + std::to_string(umask));
    AgentFolderFixture f;
    // Nothing answers on the server's port: the upload moves the spool aside
    // and keeps it.
    f.WriteCommSett("", "127.0.0.1", "1");
    ASSERT_TRUE(StoreRuleSetFile(f.File(kAgentRuleSetFileName), AuditAllRules("R1")));
    // A spool an earlier version left, readable by others, with a damaged
    // record for the start-up repair to cut out.
    std::string spool;
    for (int i = 0; i < 3; ++i) {
      std::string record = EncodeSpoolRecord(EarlierNode(i));
      if (i == 1) record[3] = '\x01';
      spool += record;
    }
    WriteBytes(f.File(kAgentEventSpoolFileName), spool);
    ASSERT_EQ(::chmod(f.File(kAgentEventSpoolFileName).c_str(), 0644), 0);

    // Screening: alice creates a file; the filer's shutdown ends the agent
    // with the event in the spool.
    EXPECT_EQ(RunWithFiler(f, umask,
                           "account " + kAlice + " CORP\\alice\nwait-register 1\n"
                           "screen create \\vol\\vol0\\docs\\plan.txt sid=" + kAlice + "\nwait-complete\nshutdown\n"),
              0);
    EXPECT_NE(f.Log().find("Damaged record skipped in EventInfo.ini"), std::string::npos) << f.Log();
    EXPECT_NE(ReadBytes(f.File(kAgentEventSpoolFileName)).find(platform::text::EncodeUtf16Le(u"plan.txt")),
              std::string::npos);
    EXPECT_EQ(ModeOf(f.File(kAgentEventSpoolFileName)), 0600u);

    // The upload: the spool moves aside and stays there.
    ASSERT_TRUE(platform::text::WriteInt32File(AgentUploadFlagPath(f.folder()), 1));
    const std::string go = f.File("go");
    EXPECT_EQ(RunWithFiler(f, umask, "wait-register 1\nwait-file " + go + " 300\nshutdown\n",
                           [&] {
                             EXPECT_TRUE(WaitUntil([&] { return Exists(f.File(kAgentEventSideFileName)); },
                                                   std::chrono::seconds(60)));
                             WriteBytes(go, "");
                           }),
              0);
    ASSERT_TRUE(Exists(f.File(kAgentEventSideFileName)));

    // The agent's own files: exactly its owner's.
    for (const char* name : {kAgentEventSideFileName, kAgentLogFileName, kFpolicyLogFileName}) {
      EXPECT_EQ(ModeOf(f.File(name)), 0600u) << name;
    }
    if (Exists(f.File(kAgentEventSpoolFileName))) {
      EXPECT_EQ(ModeOf(f.File(kAgentEventSpoolFileName)), 0600u);
    }
    // And no file in the folder that names alice or her file is readable by
    // others.
    const std::string names[] = {"alice", platform::text::EncodeUtf16Le(u"alice"), "plan.txt",
                                 platform::text::EncodeUtf16Le(u"plan.txt")};
    size_t holding = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.folder())) {
      if (!entry.is_regular_file() || entry.path().filename() == "filer-script.txt" ||
          entry.path().filename() == "filer-journal.txt")
        continue;
      const std::string bytes = ReadBytes(entry.path().string());
      bool named = false;
      for (const std::string& n : names) named = named || bytes.find(n) != std::string::npos;
      if (!named) continue;
      ++holding;
      EXPECT_EQ(ModeOf(entry.path().string()) & 0007, 0u) << entry.path();
    }
    EXPECT_GE(holding, 1u);
  }
}

}  // namespace
