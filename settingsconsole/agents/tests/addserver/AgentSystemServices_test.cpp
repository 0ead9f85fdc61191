// The agent-system service operations on this machine's services (the
// supervisor) and agent folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"
#include "remoteadmin/tests/ForwardingHost.h"
#include "settingsconsole/agents/AgentSystemServices.h"

namespace {

namespace svc = platform::service;
namespace fs = std::filesystem;

// The real host, except that a stop is never acknowledged.
class StuckStopHost : public remoteadmintest::ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  // Reports kStopPending with a failed result on each call and forwards nothing, so the real
  // service keeps running while the caller sees a stop that never completes.
  platform::Result StopService(const std::string&, svc::ServiceState& state) override {
    ++stops;
    state = svc::ServiceState::kStopPending;
    return platform::Result::Fail("pending", 0);
  }
  // Read by the test through a raw pointer, to tell how often the stop was asked for.
  std::atomic<int> stops{0};
};

class AgentSystemServicesTest : public ::testing::Test {
 protected:
  // The variable belongs to the whole process, so TearDown removes it again and later tests do not
  // inherit the choice. The fixture's members are constructed before SetUp runs, hence before it
  // is set.
  void SetUp() override { ::setenv(svc::kManagerEnv, "supervisor", 1); }
  void TearDown() override { ::unsetenv(svc::kManagerEnv); }

  // A 10 ms pause within a 200 ms limit leaves room for about 20 polls, well inside the 2 to 99
  // stops that the pending-stop test accepts. Raising the limit or shrinking the pause here can
  // push that test over its upper bound.
  static AgentSystemServiceTimings Short() {
    AgentSystemServiceTimings t;
    t.stopPollPause = std::chrono::milliseconds(10);
    t.stopLimit = std::chrono::milliseconds(200);
    t.afterStop = std::chrono::milliseconds(1);
    t.host.serviceStopWait = std::chrono::milliseconds(3000);
    return t;
  }
  // Each start appends one line to starts_, then exec lets sleep take over the shell's process, so
  // the service stays running. The ASSERT inside this helper only leaves the helper; the calling
  // test goes on.
  void InstallCounter(const std::string& name) {
    svc::ServiceConfig c;
    c.name = name;
    c.programPath = "/bin/sh";
    c.arguments = {"-c", "echo started >> '" + starts_ + "'; exec sleep 600"};
    ASSERT_TRUE(manager_.Install(c).ok());
  }
  // A file that does not exist yet gives 0, because the first getline on the unopened stream
  // fails.
  int Starts() {
    std::ifstream in(starts_);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  // If the query fails, the failure is recorded and the preset kStopped may be what comes back.
  svc::ServiceState State(const std::string& name) {
    svc::ServiceState s = svc::ServiceState::kStopped;
    EXPECT_TRUE(manager_.QueryState(name, s).ok());
    return s;
  }

  // Must stay the first member: starts_ asks for SystemRoot() while it is being constructed, and
  // members are built in the order of declaration and destroyed in reverse.
  platform::paths::TestSysRoot root_;
  std::string starts_ = platform::paths::Join(platform::paths::SystemRoot(), "starts.txt");
  svc::SupervisorManager manager_;
};

TEST_F(AgentSystemServicesTest, StartStopAndDeleteThroughTheHost) {
  // A local of the test body, so it is destroyed before TearDown and before root_ goes away.
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  InstallCounter("probe-svc");
  CAgentSystemServices ops(Short());
  ops.m_strAgentServerUnc = "\\\\localhost";

  ASSERT_TRUE(ops.StartRemoteService("probe-svc")) << ops.m_strLastError;
  // The shell writes its line some time after the start call returns, so the count is polled
  // instead of read once.
  ASSERT_TRUE(svc::testsupport::WaitUntil([&] { return Starts() == 1; }));
  // Already running: no second start.
  EXPECT_TRUE(ops.StartRemoteService("probe-svc"));
  // A second program would also write its line with a delay; without this pause the count could
  // still be 1 although a second start had happened.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Starts(), 1);

  EXPECT_TRUE(ops.StopRemoteService("probe-svc")) << ops.m_strLastError;
  EXPECT_EQ(State("probe-svc"), svc::ServiceState::kStopped);
  // Only stopping keeps the service.
  EXPECT_TRUE(ops.DeleteRemoteService("probe-svc", false));
  svc::ServiceConfig config;
  EXPECT_TRUE(manager_.QueryConfig("probe-svc", config).ok());

  // Started again so that the delete has a running service to deal with, not one already stopped.
  ASSERT_TRUE(ops.StartRemoteService("probe-svc"));
  EXPECT_TRUE(ops.DeleteRemoteService("probe-svc", true)) << ops.m_strLastError;
  EXPECT_FALSE(manager_.QueryConfig("probe-svc", config).ok());

  // A missing service counts as deleted; its text is kept.
  ops.m_strLastError.clear();
  EXPECT_TRUE(ops.DeleteRemoteService("probe-svc", true));
  // 1060 is the Windows code for a service that does not exist. The call returned true and still
  // left text in m_strLastError, so the return value decides success, not an empty error text.
  EXPECT_NE(ops.m_strLastError.find("Error: 1060 "), std::string::npos) << ops.m_strLastError;
  // Starting a missing service fails with its text.
  ops.m_strLastError.clear();
  EXPECT_FALSE(ops.StartRemoteService("probe-svc"));
  EXPECT_NE(ops.m_strLastError.find("1060"), std::string::npos);
}

TEST_F(AgentSystemServicesTest, LocalSettingsServiceIsCreatedOnceAndKeepsItsAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the service runs under the account root";
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  CAgentSystemServices ops(Short());
  ops.m_strAgentServerUnc = "\\\\localhost";
  ASSERT_TRUE(ops.CreateLocalSettingsService("root", "unused")) << ops.m_strLastError;
  svc::ServiceConfig config;
  ASSERT_TRUE(manager_.QueryConfig(kLocalSettingsService, config).ok());
  EXPECT_EQ(config.displayName, kLocalSettingsDisplayName);
  EXPECT_EQ(config.description, kLocalSettingsDescription);
  EXPECT_EQ(config.programPath, platform::paths::Join(platform::paths::SystemRoot(), "QvrAgent/GpoSettings"));
  EXPECT_EQ(config.startType, svc::StartType::kAutomatic);
  // Copied because the next query overwrites config. The second create asks for "nobody", so an
  // unchanged account shows that the existing entry was not rewritten.
  const std::string firstAccount = config.account;

  // Exists: success, the old service stays as it was.
  EXPECT_TRUE(ops.CreateLocalSettingsService("nobody", "unused"));
  ASSERT_TRUE(manager_.QueryConfig(kLocalSettingsService, config).ok());
  EXPECT_EQ(config.account, firstAccount);

  // GpoSettings is not in the agent folder: the start fails; an account the
  // host does not accept lacks the right, and No declines.
  int declined = 0;
  std::vector<std::string> asked;
  // The third argument is a callback that turns down each account it is asked about. The null
  // before it sits where the pending-stop test passes its own host opener.
  CAgentSystemServices refused(Short(), nullptr, [](const std::string&, const std::string&, const std::string&) {
    return false;
  });
  refused.m_strAgentServerUnc = "\\\\localhost";
  EXPECT_FALSE(refused.RunLocalSettingsService("\\\\localhost", "root", "wrong", &declined, "Agent Server",
                                               [&](const std::string& text, const std::string& caption) {
                                                 // Caption and text are joined into one string, so a
                                                 // single comparison below checks both, and also that
                                                 // the question came exactly once.
                                                 asked.push_back(caption + "|" + text);
                                                 return false;
                                               }));
  // The count comes back through the pointer: 1 after the answer No here, and 0 in the successful
  // run below.
  EXPECT_EQ(declined, 1);
  EXPECT_EQ(asked, (std::vector<std::string>{std::string("Agent Server|") + kLogonRightQuestion}));

  // A program that runs: created (exists) and started.
  fs::create_directories(platform::paths::Join(platform::paths::SystemRoot(), "QvrAgent"));
  // The same path that the stored service configuration was checked to hold, so the service
  // created earlier can now find its program.
  const std::string program = platform::paths::Join(platform::paths::SystemRoot(), "QvrAgent/GpoSettings");
  {
    // The inner block closes the stream, so the script is completely written before the service
    // tries to run it.
    std::ofstream out(program);
    out << "#!/bin/sh\nexec sleep 600\n";
  }
  // A file made by ofstream has no execute permission; without this the start would fail as it did
  // above.
  fs::permissions(program, fs::perms::owner_all);
  declined = 0;
  EXPECT_TRUE(ops.RunLocalSettingsService("\\\\localhost", "root", "", &declined, "x", nullptr))
      << ops.m_strLastError;
  EXPECT_EQ(declined, 0);
  EXPECT_TRUE(svc::testsupport::WaitUntil([&] { return State(kLocalSettingsService) == svc::ServiceState::kRunning; }));
  EXPECT_TRUE(ops.DeleteRemoteService(kLocalSettingsService, true)) << ops.m_strLastError;
  EXPECT_FALSE(manager_.QueryConfig(kLocalSettingsService, config).ok());
}

TEST_F(AgentSystemServicesTest, AStopThatStaysPendingIsGivenUpWithATimeOut) {
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  InstallCounter("stuck-svc");
  ASSERT_TRUE(manager_.Start("stuck-svc").ok());
  // Only observes the host, which ops owns. It is set when the opener runs, and reading it after
  // the stop relies on ops keeping that host between calls.
  StuckStopHost* stuck = nullptr;
  CAgentSystemServices ops(Short(), [&](const std::string& host, const RemoteHostTimings& t) {
    auto h = std::make_unique<StuckStopHost>(OpenRemoteHost(host, t));
    stuck = h.get();
    return std::unique_ptr<IRemoteHost>(std::move(h));
  });
  ops.m_strAgentServerUnc = "\\\\localhost";
  EXPECT_FALSE(ops.StopRemoteService("stuck-svc"));
  // 1053 is the Windows code for a service that did not respond to a request in time.
  EXPECT_NE(ops.m_strLastError.find("Error: 1053 "), std::string::npos) << ops.m_strLastError;
  ASSERT_NE(stuck, nullptr);
  // Asked again with pauses between, not once and not without end.
  EXPECT_GT(stuck->stops.load(), 1);
  EXPECT_LT(stuck->stops.load(), 100);
  // Without removal this call is still a stop, so it fails on the same pending state.
  EXPECT_FALSE(ops.DeleteRemoteService("stuck-svc", false));
  // The override never passed the stop on, so the service is still running and is stopped here
  // directly through the manager.
  manager_.Stop("stuck-svc");
}

TEST_F(AgentSystemServicesTest, FolderCopyCountsBytesAndFailsOnAFailedFile) {
  std::unique_ptr<IRemoteHost> host = OpenRemoteHost("localhost");
  const std::string src = platform::paths::Join(root_.path(), "src");
  fs::create_directories(src + "/sub");
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before the copy reads it.
  std::ofstream(src + "/a.txt") << "12345";
  std::ofstream(src + "/sub/b.txt") << "abc";
  // 5 bytes of a.txt plus 3 of sub/b.txt, so sub-folders are included in the total.
  EXPECT_EQ(CopyFolderTree(*host, src, "copy"), 8u);
  std::ofstream(src + "/a.txt") << "1234567890";
  // 10 + 3: the file that did not change is counted again, so the result is the size of the whole
  // tree and not the difference.
  EXPECT_EQ(CopyFolderTree(*host, src, "copy"), 13u);  // overwritten
  // The target name "copy" is relative to the agent folder under the system root.
  std::ifstream copied(platform::paths::Join(platform::paths::SystemRoot(), "QvrAgent/copy/a.txt"));
  std::string text;
  copied >> text;
  EXPECT_EQ(text, "1234567890");

  const std::string empty = platform::paths::Join(root_.path(), "empty");
  fs::create_directories(empty);
  std::ofstream(empty + "/zero.txt");
  // 0 is ambiguous: a tree holding only empty files, a missing source and a failed copy all return
  // it.
  EXPECT_EQ(CopyFolderTree(*host, empty, "e"), 0u);
  EXPECT_EQ(CopyFolderTree(*host, platform::paths::Join(root_.path(), "missing"), "m"), 0u);
  // A file in the way of a sub-folder: one failed copy fails the whole.
  std::ofstream(platform::paths::Join(platform::paths::SystemRoot(), "QvrAgent/blocked")) << "x";
  fs::create_directories(platform::paths::Join(platform::paths::SystemRoot(), "QvrAgent/partial"));
  std::ofstream(platform::paths::Join(platform::paths::SystemRoot(), "QvrAgent/partial/sub")) << "in the way";
  // The plain file named sub keeps sub/b.txt from being written. The result is 0, not the 10 bytes
  // of a.txt, so no partial total is reported.
  EXPECT_EQ(CopyFolderTree(*host, src, "partial"), 0u);
}

}  // namespace
