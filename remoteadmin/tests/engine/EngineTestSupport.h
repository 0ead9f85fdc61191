#pragma once
// Shared pieces of the deployment engine's tests: the wizard page and the
// console's settings preparation as doubles, short timings, and the host
// with its service supervisor (this machine's, or the far one of the test
// sshd).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/HostInfo.h"
#include "platform/ontapi/OntapiConnection.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/ServiceTypes.h"
#include "platform/service/testing/ServiceTesting.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Int32File.h"
#include "platform/text/Text.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/tests/AgentHostSide.h"

namespace enginetest {

using platform::service::testsupport::BinDir;
using platform::service::testsupport::ReadText;
using platform::service::testsupport::WaitUntil;
using remoteadmintest::AgentHostSide;
using remoteadmintest::HostSide;

// The service hosts' and the agent's periods for the runs of these tests
// (the variables the programs read; the far supervisor inherits them).
inline constexpr const char* kHostTimings =
    "childStartPause=50,flagScanPause=100,watchdogPeriod=500,coordinatorDelay=10,markerDelay=10,"
    "stopPipeConnect=2000,stopWait=20000,serverGrace=5000,livenessPeriod=300000000";
inline constexpr const char* kAgentTimings =
    "flushPeriod=500,uploadPeriod=1000,ruleReloadPeriod=1000,startMessageDelay=200,startNoticeDelay=200,"
    "fpolicy.coordinatorSettle=100,fpolicy.registerRetryPeriod=500,fpolicy.probePeriod=1000,connectTimeout=2000";

// The engine's pauses, cut down; the waits for the agent's markers poll
// often and give up late.
inline AgentManagementTimings ShortTimings() {
  AgentManagementTimings t;
  using ms = std::chrono::milliseconds;
  t.probeSettle = ms(0);
  t.driverSettle = ms(100);
  t.managerRetry = ms(50);
  t.afterStop = ms(0);
  t.uninstallStopPause = ms(0);
  t.uninstallFilesPause = ms(0);
  t.startSettle = ms(0);
  t.oldFolderPause = ms(0);
  t.accessPoll = ms(100);
  t.accessPolls = 900;
  t.uninstallPoll = ms(100);
  t.uninstallPolls = 900;
  t.filerRemovalPause = ms(0);
  t.ontapiConnect = ms(5000);
  t.ontapiRead = ms(20000);
  t.filerInfo.afterInstallWrite = ms(0);
  t.filerInfo.resultReread = ms(200);
  t.host.serviceStopWait = ms(30000);
  return t;
}

// The wizard's status page: records the progress, answers questions from a
// queue (No when it is empty) and sets its cancel flag when the progress
// reaches cancelAt.
class PageDouble : public IAgentProgressOwner {
 public:
  void OnAgentProgress(int percent) override {
    std::lock_guard<std::mutex> lock(mu_);
    progress.push_back(percent);
    if (cancelAt > 0 && percent >= cancelAt) cancel = true;
  }
  bool IsCancelRequested() const override { return cancel.load(); }
  bool AskYesNo(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mu_);
    questions.push_back(text);
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }

  std::atomic<bool> cancel{false};
  int cancelAt = 0;
  std::vector<int> progress;
  std::vector<std::string> questions;
  std::deque<bool> answers;

 private:
  std::mutex mu_;
};

// The console's preparation of the staging folder: the files
// BuildAgentSettingsFiles writes, with the console computer's name first in
// CommSett.txt.
class SettingsBuilderDouble : public IAgentSettingsBuilder {
 public:
  platform::Result BuildAgentSettingsFiles(const std::string& host, const std::string& resolved,
                                           const std::string& domain) override {
    calls.push_back(host + "|" + resolved + "|" + domain);
    const std::string staging = StagingFolder();
    std::filesystem::create_directories(staging);
    platform::text::WriteInt32File(staging + "/DrvVer.ver", 8614);
    std::string comm;
    platform::text::AppendCountedUtf16(comm, platform::text::Utf8ToUtf16(consoleName));
    platform::text::AppendCountedUtf16(comm, u"127.0.0.1");
    platform::text::AppendCountedUtf16(comm, u"3000");
    comm.append(std::string("\x0A\0\0\0\0\0\0\0", 8));
    std::ofstream(staging + "/CommSett.txt", std::ios::binary) << comm;
    std::ofstream(staging + "/Sett.ndr", std::ios::binary) << "";
    return platform::Result::Ok();
  }
  static std::string StagingFolder() { return platform::paths::Join(platform::paths::SystemRoot(), "Agent/QvrAgent"); }

  std::string consoleName = platform::net::ShortHostName();
  std::vector<std::string> calls;
};

// A program for the console's folders, without its debugging sections: the
// flows copy it to the host, over SFTP too, and a smaller file goes faster.
inline bool CopyProgramForHost(const std::string& from, const std::string& to) {
  if (!platform::service::testsupport::CopyProgram(from, to)) return false;
  platform::ontapi::testing::RunQuietly({"strip", "--strip-debug", to});  // best effort
  return true;
}

// CommSett.txt naming a console.
inline std::string CommSettNaming(const std::string& console) {
  std::string bytes;
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(console));
  platform::text::AppendCountedUtf16(bytes, u"10.0.0.5");
  return bytes;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using remoteadmintest::ScopedEnv;

// Runs `work` with the far side's system root as this process's, for the
// registry and files of the far host.
template <typename Work>
void AsHost(const AgentHostSide& side, Work work) {
  ScopedEnv root(platform::paths::kSysRootEnv, side.root());
  work();
}

// A console root, the host (this machine or the test sshd) and its
// supervisor, with the programs' periods shortened.
class EngineHost {
 public:
  explicit EngineHost(HostSide sideKind, platform::ssh::testing::SshdOptions options = {})
      : manager_(platform::service::kManagerEnv, "supervisor"),
        hostTimings_("VARNEL_SERVICEHOST_TIMINGS", kHostTimings),
        agentTimings_("VARNEL_AGENT_TIMINGS", kAgentTimings) {
    side = std::make_unique<AgentHostSide>(sideKind, options);
    if (!side->error().empty()) return;
    if (!side->IsSsh()) {
      localSupervisor = std::make_unique<platform::service::testsupport::SupervisorProcess>();
      if (!localSupervisor->ok()) error = localSupervisor->error();
    }
    std::filesystem::create_directories(side->Agent(""));
    host = side->Open();
    std::string workgroup;
    const platform::Result wg = host->QueryWorkgroup(workgroup);
    if (!wg) error = "the host's workgroup: " + wg.error();
    domain = workgroup;
  }

  // The account the engine logs on with: the key user over SSH, the
  // console's own logon on this machine.
  std::string User() const { return side->IsSsh() ? side->sshd()->keyUser() : std::string(); }

  platform::paths::TestSysRoot consoleRoot;  // first: the host side may live in it

 private:
  ScopedEnv manager_;
  ScopedEnv hostTimings_;
  ScopedEnv agentTimings_;

 public:
  std::unique_ptr<AgentHostSide> side;
  std::unique_ptr<platform::service::testsupport::SupervisorProcess> localSupervisor;
  std::unique_ptr<IRemoteHost> host;
  std::string domain;
  std::string error;
};

#define VARNEL_REQUIRE_ENGINE_HOST(h)                          \
  do {                                                         \
    VARNEL_REQUIRE_HOST_SIDE(*(h).side);                       \
    ASSERT_EQ((h).error, "") << "the agent host is not ready"; \
  } while (0)

// Whether the filer stand-in at host:port keeps the policy, asked on its
// ONTAPI interface as vsadmin.
inline bool FilerKeepsPolicy(const std::string& host, int port, const std::string& password,
                             const std::string& certFile, const std::string& policy) {
  platform::ontapi::OntapiConnectionOptions o;
  o.host = host;
  o.port = static_cast<uint16_t>(port);
  o.user = "vsadmin";
  o.password = password;
  o.pinnedCertFile = certFile;
  platform::ontapi::OntapiConnection connection(o);
  auto reply = connection.Invoke({"fpolicy-list-info", {{"policy-name", policy}}});
  EXPECT_TRUE(reply) << connection.LastError();
  return reply && reply->passed;
}

}  // namespace enginetest
