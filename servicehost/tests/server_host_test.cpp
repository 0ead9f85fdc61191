// ServerHost in-process, with the stand-in central server.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "platform/paths/TestSysRoot.h"
#include "servicehost/ServerHost.h"
#include "servicehost/tests/HostTestSupport.h"

namespace {

using namespace hosttest;

class ServerHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = root_.path() + "/bin";
    ASSERT_TRUE(CopyProgram(VARNEL_STANDIN, folder_ + "/AuditServer"));
  }
  std::string Log() { return ReadText(folder_ + "/server.log"); }

  platform::paths::TestSysRoot root_;
  std::string folder_;
};

// StartThreads is needed here because the watchdog is what replaces the killed server.
TEST_F(ServerHostTest, RunsTheServerOfItsFolderRestartsItAndStopsItWithSigterm) {
  ServerHost host(folder_, ShortTimings());
  host.StartThreads();
  host.ServiceStart();
  const pid_t first = host.ChildPid();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitUntil([&] { return Count(Log(), "start") == 1; }));
  EXPECT_NE(Log().find("cwd=" + folder_), std::string::npos);

  ::kill(first, SIGKILL);
  // Both conditions are needed: the id may still be the old one, or -1 while no child is held.
  ASSERT_TRUE(WaitUntil([&] { return host.ChildPid() > 0 && host.ChildPid() != first; }));
  const pid_t second = host.ChildPid();
  ASSERT_TRUE(WaitUntil([&] { return Count(Log(), "start") == 2; }));

  host.StopService();
  EXPECT_NE(Log().find("term\n"), std::string::npos);
  EXPECT_FALSE(ProcessAlive(second));
  EXPECT_EQ(host.ChildPid(), -1);
}

TEST_F(ServerHostTest, ServerThatIgnoresSigtermIsKilledAfterTheGrace) {
  std::ofstream(folder_ + "/IgnoreTerm").close();
  ServiceHostTimings t = ShortTimings();
  t.serverGrace = std::chrono::milliseconds(200);
  ServerHost host(folder_, t);
  host.ServiceStart();
  const pid_t pid = host.ChildPid();
  // SIGTERM is already ignored when "start" is logged. A stop sent earlier could end the process
  // by the signal alone and prove nothing about the grace.
  ASSERT_TRUE(WaitUntil([&] { return Count(Log(), "start") == 1; }));
  host.StopService();
  EXPECT_FALSE(ProcessAlive(pid));
  EXPECT_EQ(Log().find("term"), std::string::npos);
}

TEST_F(ServerHostTest, UserControlRestartStartsANewServer) {
  ServerHost host(folder_, ShortTimings());
  host.ServiceStart();
  const pid_t first = host.ChildPid();
  ASSERT_TRUE(WaitUntil([&] { return Count(Log(), "start") == 1; }));
  host.RestartChildren();
  // RestartChildren has the new child in place when it returns, so no wait is needed.
  EXPECT_NE(host.ChildPid(), first);
  EXPECT_GT(host.ChildPid(), 0);
  EXPECT_FALSE(ProcessAlive(first));
  host.StopService();
}

// With no program to start, ChildPid stays at -1, and StopService must still return although there
// is no child to end.
TEST_F(ServerHostTest, AMissingServerLeavesTheServiceWithoutAChild) {
  std::filesystem::remove(folder_ + "/AuditServer");
  ServerHost host(folder_, ShortTimings());
  host.StartThreads();
  host.ServiceStart();
  EXPECT_EQ(host.ChildPid(), -1);
  host.StopService();
}

}  // namespace
