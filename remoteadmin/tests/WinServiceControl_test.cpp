/*
 * Drives CWinServiceControl through its fixed order of calls: SetService, OpenManager,
 * OpenServiceHandle, then SendControl. The fixture creates a real service running /bin/sleep, on
 * the local machine under a supervisor or on the sshd host, and watches its state through a host
 * opened separately. SendControl looks at the current state first, so the same code can start a
 * stopped service, be refused or reach the service. A refusal leaves a message, a failed call
 * leaves a system error number, and GetResultText joins the two.
 */
#include "remoteadmin/WinServiceControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/service/testing/ServiceTesting.h"
#include "remoteadmin/SshHost.h"
#include "remoteadmin/tests/AgentHostSide.h"

namespace {

namespace svc = platform::service;
using remoteadmintest::AgentHostSide;
using remoteadmintest::HostSide;
using remoteadmintest::ScopedEnv;

// These are the control codes of the Windows service API, so the numbers must not change.
constexpr uint32_t kStop = 1;
constexpr uint32_t kPause = 2;
constexpr uint32_t kContinue = 3;
constexpr uint32_t kInterrogate = 4;
constexpr uint32_t kConsoleAccess = 0xA0000000u;

// The console's commands on a service of this machine and of the test
// sshd's host.
class WinServiceControlTest : public ::testing::TestWithParam<HostSide> {
 protected:
  void SetUp() override {
    side_ = std::make_unique<AgentHostSide>(GetParam(), platform::ssh::testing::SshdOptions{true, false, true});
    VARNEL_REQUIRE_HOST_SIDE(*side_);
    if (!side_->IsSsh()) {
      // The local side has no service manager of its own in the test, so a supervisor process is
      // started for it before the service is created.
      supervisor_ = std::make_unique<svc::testsupport::SupervisorProcess>();
      ASSERT_TRUE(supervisor_->ok()) << supervisor_->error();
    }
    svc::ServiceConfig config;
    config.name = "VarnelTestServer";
    config.displayName = "Varnel test server";
    config.programPath = "/bin/sleep";
    // Sleeps for ten minutes, long enough to be running through the whole test, and ends by itself
    // if it were ever left behind.
    config.arguments = {"600"};
    ASSERT_TRUE(side_->Open()->CreateService(config));
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early. Without a usable host there is no service to
    // remove.
    if (side_ != nullptr && side_->error().empty()) {
      svc::ServiceState state;
      std::unique_ptr<IRemoteHost> host = side_->Open();
      // Stopped first so that no running service is deleted. The results are ignored, because the
      // service may be stopped already, depending on where the test ended.
      host->StopService("VarnelTestServer", state);
      host->DeleteService("VarnelTestServer");
    }
  }
  // The machine as the console names it: empty for this computer.
  std::string Machine() const { return side_->IsSsh() ? side_->host() : std::string(); }
  svc::ServiceState State() const {
    // Starts with a state that no test waits for, so a failed query cannot pass for running or
    // stopped.
    svc::ServiceState state = svc::ServiceState::kStopPending;
    EXPECT_TRUE(side_->Open()->QueryServiceState("VarnelTestServer", state));
    return state;
  }

  platform::paths::TestSysRoot root_;
  // Declared before the host side and the supervisor, so the variable is set before either is
  // created and restored only after both are gone.
  ScopedEnv manager_{"VARNEL_SERVICE_MANAGER", "supervisor"};
  std::unique_ptr<AgentHostSide> side_;
  std::unique_ptr<svc::testsupport::SupervisorProcess> supervisor_;
};

INSTANTIATE_TEST_SUITE_P(Hosts, WinServiceControlTest, ::testing::Values(HostSide::kLocal, HostSide::kSsh),
                         remoteadmintest::HostSideName);

TEST_P(WinServiceControlTest, ContinueStartsAStoppedServiceAndStopStopsIt) {
  CWinServiceControl control;
  control.SetService(Machine(), "VarnelTestServer", kConsoleAccess);
  EXPECT_EQ(control.GetDesiredAccess(), kConsoleAccess);
  ASSERT_TRUE(control.OpenManager()) << control.GetResultText();
  ASSERT_TRUE(control.OpenServiceHandle()) << control.GetResultText();

  // Stop on a stopped service is refused without a service call.
  EXPECT_FALSE(control.SendControl(kStop));
  EXPECT_EQ(control.GetMessage(), "Service is already stopped.");
  EXPECT_EQ(control.GetResultText(), "Service is already stopped.");
  // 1 is the Windows number for a stopped service, and 4, expected further down, the one for a
  // running service.
  EXPECT_EQ(control.GetLastState(), 1u);
  // The refusal comes from the state check alone, so there is no system error, and the result text
  // is just the message.
  EXPECT_EQ(control.GetLastError(), 0u);

  // Continue on a stopped service starts it.
  ASSERT_TRUE(control.SendControl(kContinue)) << control.GetResultText();
  // The service need not be running yet when SendControl returns, so the state is polled.
  EXPECT_TRUE(svc::testsupport::WaitUntil([&] { return State() == svc::ServiceState::kRunning; }));

  // Continue on a running service is refused.
  EXPECT_FALSE(control.SendControl(kContinue));
  EXPECT_EQ(control.GetResultText(), "Service is already started.");
  EXPECT_EQ(control.GetLastState(), 4u);
  svc::ServiceState state;
  ASSERT_TRUE(control.QueryStatus(state));
  EXPECT_EQ(state, svc::ServiceState::kRunning);
  EXPECT_TRUE(control.SendControl(kInterrogate));

  // Pause is not carried to a service by the host layer.
  EXPECT_FALSE(control.SendControl(kPause));
  EXPECT_EQ(control.GetLastError(), 1052u);
  // The message of the refused continue is still there, as neither the status query nor the
  // interrogate cleared it. The system error is added behind it on a new line.
  EXPECT_EQ(control.GetResultText(),
            "Service is already started.\r\nSystem Error: 1052 (The requested control is not valid for this "
            "service.).");

  ASSERT_TRUE(control.SendControl(kStop)) << control.GetResultText();
  // Waiting is needed here: the next step relies on the service being fully stopped, or the pause
  // would be refused as above.
  EXPECT_TRUE(svc::testsupport::WaitUntil([&] { return State() == svc::ServiceState::kStopped; }));

  // Pause on a stopped service starts it, as any code but stop does.
  ASSERT_TRUE(control.SendControl(kPause)) << control.GetResultText();
  EXPECT_TRUE(svc::testsupport::WaitUntil([&] { return State() == svc::ServiceState::kRunning; }));
}

TEST_P(WinServiceControlTest, AMissingServiceCannotBeOpened) {
  CWinServiceControl control;
  control.SetService(Machine(), "VarnelNoSuchService", kConsoleAccess);
  // Opening the manager does not look at the service name, so a wrong name shows up only in the
  // next call.
  ASSERT_TRUE(control.OpenManager()) << control.GetResultText();
  EXPECT_FALSE(control.OpenServiceHandle());
  // 1060 is the Windows code for a service that does not exist.
  EXPECT_EQ(control.GetLastError(), 1060u);
  const std::string where = side_->IsSsh() ? "machine " + side_->host() : std::string("local machine");
  EXPECT_EQ(control.GetMessage(), "Service VarnelNoSuchService is unavailable on " + where + ".");
  EXPECT_EQ(control.GetResultText(), "Service VarnelNoSuchService is unavailable on " + where +
                                         ".\r\nSystem Error: 1060 (The specified service does not exist as an "
                                         "installed service.).");
  // Without an open service every control fails.
  EXPECT_FALSE(control.SendControl(kContinue));
  // 6 is the Windows code for an invalid handle. It replaces the 1060 of the failed open.
  EXPECT_EQ(control.GetLastError(), 6u);
}

TEST(WinServiceControlManagerTest, AnUnreachableComputerHasNoServiceManager) {
  platform::paths::TestSysRoot root;
  // FS01 is administered over SSH on a port where nothing listens.
  ASSERT_TRUE(platform::registry::WriteString(std::string(kRemoteHostsKey) + "\\FS01", "SystemRoot", "/var/lib/x"));
  ASSERT_TRUE(platform::registry::WriteDword(std::string(kRemoteHostsKey) + "\\FS01", "SshPort", 1));
  CWinServiceControl control;
  // The registry key is FS01 without backslashes, so the lookup drops them, while the messages
  // repeat the name as it was given.
  control.SetService("\\\\FS01", "AuditServer", kConsoleAccess);
  EXPECT_FALSE(control.OpenManager());
  EXPECT_FALSE(control.IsManagerOpen());
  EXPECT_EQ(control.GetMessage(), "Service Manager is unavailable on machine \\\\FS01.");
  // 53 means that the network path was not found. It sets a computer that does not answer apart
  // from a missing service, which gives 1060.
  EXPECT_EQ(control.GetLastError(), 53u);
  EXPECT_EQ(control.GetResultText(),
            "Service Manager is unavailable on machine \\\\FS01.\r\nSystem Error: 53 (The network path was not "
            "found.).");
}

TEST(WinServiceControlTextTest, SystemErrorTexts) {
  EXPECT_EQ(SystemErrorText(5), "Access is denied.");
  EXPECT_EQ(SystemErrorText(1062), "The service has not been started.");
  // The logon failures the host's account check reports.
  EXPECT_EQ(SystemErrorText(1311), "There are currently no logon servers available to service the logon request.");
  // rfind with position 0 matches only at the start, so this fixes the beginning of the longer
  // text and leaves the rest open.
  EXPECT_EQ(SystemErrorText(1327).rfind("Logon failure: user account restriction.", 0), 0u);
  EXPECT_EQ(SystemErrorText(1330), "Logon failure: the specified account password has expired.");
  // A number without a known text gives a placeholder, never an empty string.
  EXPECT_EQ(SystemErrorText(987654), "???");
}

}  // namespace
