// The filer agent and the filer as two processes on 127.0.0.1: the agent
// registers (after running the filer coordinator for a pending policy
// operation), the filer's operations end up in the spool with their codes,
// users, client hosts and permission texts, three failed probes make the
// agent register again, and the filer's shutdown message leaves every event
// in the spool and ends the agent with 0. The agent runs with the product's
// periods, so this takes about half a minute.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "agent/EventSpoolFile.h"
#include "agent/FpolicyServer.h"
#include "agent/tests/FpolicyRig.h"
#include "peers/receiver/AgentMessageReceiver.h"
#include "platform/fpolicy/Endpoint.h"

namespace {

using namespace agent_testing;
using peers::receiver::AgentMessageReceiver;
using peers::receiver::PayloadKind;

const std::string kAlice = "S-1-5-21-1-2-3-1001";
const std::string kBob = "S-1-5-21-1-2-3-1002";
const std::string kCarol = "S-1-5-21-1-2-3-1003";

void LinkOrCopy(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::create_hard_link(from, to, ec);
  if (ec) {
    ASSERT_TRUE(std::filesystem::copy_file(from, to));
    std::filesystem::permissions(to, std::filesystem::perms::owner_all);
  }
}

TEST(FpolicyAgentProcessTest, ScriptedOperationsReachTheSpoolThroughRegistrationsAndTheShutdown) {
  const char* binDir = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(binDir, nullptr);
  AgentFolderFixture f;
  AgentMessageReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  WriteBytes(f.File(kAgentCommSettingsFileName), CommSettBytes("", "127.0.0.1", std::to_string(receiver.Port())));
  ASSERT_TRUE(StoreRuleSetFile(f.File(kAgentRuleSetFileName), AuditAllRules("R1")));

  const std::string alice = " sid=" + kAlice;
  const std::string carol = " sid=" + kCarol;
  WriteBytes(f.File("filer-script.txt"),
             "account " + kAlice + " CORP\\alice\naccount " + kBob + " CORP\\bob\naccount " + kCarol + " CORP\\carol\n"
             "object \\vol\\vol0\\docs folder\n"
             "object \\vol\\vol0\\docs\\dacl.txt file O:" + kBob + "D:(A;;FA;;;" + kAlice + ")\n"
             "object \\vol\\vol0\\docs\\owner.txt file O:" + kBob + "D:(A;;FA;;;BA)\n"
             "object \\vol\\vol0\\docs\\old.txt file\n"
             "wait-register 1\n"
             "screen create \\vol\\vol0\\docs\\new.txt client=127.0.0.1" + alice + "\n"
             "screen delete \\vol\\vol0\\docs\\old.txt client=127.0.0.1 sid=" + kBob + "\n"
             "screen rename \\vol\\vol0\\docs\\r1.txt rename=\\vol\\vol0\\other\\r2.txt" + alice + "\n"
             "screen write \\vol\\vol0\\docs\\w.txt" + alice + "\n"
             "screen setattr \\vol\\vol0\\docs\\dacl.txt flags=0x8 newdacl=D:(A;;FA;;;" + kAlice + ")(A;;FR;;;" + kCarol + ")" + alice + "\n"
             "screen setattr \\vol\\vol0\\docs\\owner.txt flags=0x1 owner1=" + kBob + " owner2=" + kCarol + " newowner=" + kCarol + alice + "\n"
             "wait-complete\n"
             "probe return 1722 3\n"
             "wait-register 2\n"
             "screen read \\vol\\vol0\\docs\\after.txt" + carol + "\n"
             "screen create-folder \\vol\\vol0\\docs\\sub2" + carol + "\n"
             "wait-complete\n"
             "shutdown\n");
  filerpeer::testing::FilerPeerProcess filer({f.File("filer-script.txt"), f.File("filer-journal.txt"), "FAS01", 0, 0});
  ASSERT_TRUE(filer.running()) << filer.error();

  // A policy install is pending: the agent runs its coordinator first, which
  // writes the result, the pipe name and the filer's release.
  WriteBytes(f.File(kFilerAgentInfoFileName),
             "[FilerInfo]\n{SERVERNAME} =FAS01\n{SERVERIP} =127.0.0.1\n{SERVERDOMAIN} =CORP\n{USERNAME} =CORP\\svc\n"
             "{POLICYNAME} =pol\n{OPERATIONS} =Create,rename,delete,setattr,write,read,open\n{ASYNC} =TRUE\n"
             "{POLICYOPERATION} =I\n{FPOLICYPORT} =" + std::to_string(filer.port()) + "\n");
  LinkOrCopy(std::string(binDir) + "/AuditAgent", f.File("AuditAgent"));
  LinkOrCopy(std::string(binDir) + "/filer-coordinator-standin", f.File(kFilerCoordinatorProgram));

  const std::string program = f.File("AuditAgent");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(program.c_str(), "AuditAgent", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(120));
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(ended) << ReadBytes(f.File("filer-journal.txt"));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Exists(f.File("coordinator-ran.txt")));

  // Registered twice, the second time after three failed probes; every
  // request was completed.
  EXPECT_EQ(filer.Lines("REGISTER id=").size(), 2u) << ReadBytes(f.File("filer-journal.txt"));
  EXPECT_EQ(filer.Lines("COMPLETE id=").size(), 8u);
  EXPECT_EQ(filer.Lines("SHUTDOWN-SENT").size(), 1u);
  std::vector<std::string> statuses;
  for (const auto& m : receiver.AcknowledgedMessages()) {
    if (m.kind == PayloadKind::kFilerStatus) statuses.push_back(m.filerStatus);
  }
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Connected"), 2);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Connetion error : Error: 1722 The RPC server is unavailable."), 3);

  // Every event is in the spool.
  const auto batch = peers::receiver::ParseEventBatch(ReadBytes(f.File(kAgentEventSpoolFileName)));
  ASSERT_FALSE(batch.cutShort);
  std::string reverse = platform::fpolicy::ReverseLookupIPv4("127.0.0.1");
  if (reverse.empty()) reverse = "127.0.0.1";
  const std::string client = "127.0.0.1 ( " + reverse + " )";
  const std::string d = "\\\\FAS01\\vol\\vol0\\docs\\";
  // path -> user, code, new path, client, security
  std::map<std::string, std::vector<std::string>> expected{
      {d + "new.txt", {"CORP\\alice", "CRZ", "", client, "(null)"}},
      {d + "old.txt", {"CORP\\bob", "DEZ", "", client, "(null)"}},
      {d + "r1.txt", {"CORP\\alice", "MVZ", "\\\\FAS01\\vol\\vol0\\other\\r2.txt", "", "(null)"}},
      {d + "w.txt", {"CORP\\alice", "MDZ", "", "", "(null)"}},
      // Carol was added with read (FR): the rights newly in the DACL.
      {d + "dacl.txt", {"CORP\\alice", "DSZ", "", "", "CORP\\carol|11NEW|1179785|0"}},
      {d + "owner.txt", {"CORP\\alice", "OSZ", "", "", "CORP\\bob|*O*|CORP\\carol"}},
      {d + "after.txt", {"CORP\\carol", "RDZ", "", "", "(null)"}},
      {d + "sub2", {"CORP\\carol", "FCRZ", "", "", "(null)"}},
  };
  ASSERT_EQ(batch.records.size(), expected.size());
  for (const auto& r : batch.records) {
    ASSERT_TRUE(r.wellFormed);
    ASSERT_EQ(r.fields.size(), 9u);
    auto it = expected.find(r.fields[3]);
    ASSERT_NE(it, expected.end()) << r.fields[3];
    const std::vector<std::string>& e = it->second;
    EXPECT_EQ(r.fields[1], e[0]) << r.fields[3];
    EXPECT_EQ(r.fields[2], e[1]) << r.fields[3];
    EXPECT_EQ(r.fields[4], e[2]) << r.fields[3];
    EXPECT_EQ(r.fields[5], "system");
    EXPECT_EQ(r.fields[6], "R1");
    EXPECT_EQ(r.fields[7], e[3]) << r.fields[3];
    EXPECT_EQ(r.fields[8], e[4]) << r.fields[3];
    expected.erase(it);
  }
  const std::string log = ReadBytes(f.File(kFpolicyLogFileName));
  EXPECT_NE(log.find(": \t\t...Shutting down...\n"), std::string::npos);
}

// Runs the agent from the fixture's folder and waits for its end: the exit
// status, or -1 when it did not end in time.
int RunAgent(const AgentFolderFixture& f, std::chrono::seconds timeout) {
  const std::string program = f.File("AuditAgent");
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execl(program.c_str(), "AuditAgent", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (!WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FpolicyAgentProcessTest, AnUnknownOperationWordEndsTheAgentWithMinus4) {
  AgentFolderFixture f;
  WriteBytes(f.File(kFilerAgentInfoFileName), FpolicyInfo(1, "", "open,copy"));
  LinkOrCopy(std::string(std::getenv("VARNEL_BIN_DIR")) + "/AuditAgent", f.File("AuditAgent"));
  EXPECT_EQ(RunAgent(f, std::chrono::seconds(60)), 256 - 4);
  EXPECT_NE(ReadBytes(f.File(kFpolicyLogFileName)).find(": Unknown operation mask: copy\n"), std::string::npos);
}

TEST(FpolicyAgentProcessTest, AnFpolicyLogThatCannotBeOpenedDoesNotEndTheAgent) {
  AgentFolderFixture f;
  std::filesystem::create_directory(f.File(kFpolicyLogFileName));  // not a file to append to
  WriteBytes(f.File("filer-script.txt"), "wait-register 1\nshutdown\n");
  filerpeer::testing::FilerPeerProcess scripted(
      {f.File("filer-script.txt"), f.File("filer-journal2.txt"), "FAS01", 0, 0});
  ASSERT_TRUE(scripted.running()) << scripted.error();
  WriteBytes(f.File(kFilerAgentInfoFileName), FpolicyInfo(scripted.port()));
  LinkOrCopy(std::string(std::getenv("VARNEL_BIN_DIR")) + "/AuditAgent", f.File("AuditAgent"));
  EXPECT_EQ(RunAgent(f, std::chrono::seconds(60)), 0);
  EXPECT_EQ(scripted.Lines("REGISTER id=1").size(), 1u);
  // The entries still reached the agent log.
  EXPECT_NE(f.Log().find("Listening for fpolicy requests from filer FAS01."), std::string::npos);
}

}  // namespace
