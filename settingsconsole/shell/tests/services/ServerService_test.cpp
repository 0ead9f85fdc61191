// The central server's service on the supervisor: created when missing, kept
// when present, started, stopped and moved to another account, with the
// real ServiceSupervisor and real service programs.
#include <gtest/gtest.h>
#include <pwd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"
#include "settingsconsole/shell/ServerService.h"

namespace {

using namespace platform::service;
using testsupport::ReadText;
using testsupport::SupervisorProcess;
using testsupport::WaitUntil;

// Directs service calls to the supervisor's table under a fresh system root. Tests that need
// services to run also start a SupervisorProcess; the others work on the table alone.
class ServerServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv(kManagerEnv, "supervisor", 1); }
  void TearDown() override { ::unsetenv(kManagerEnv); }

  // A stand-in for the central server that runs until it is stopped.
  ServiceConfig Server() {
    ServiceConfig c;
    c.name = kServerServiceName;
    // Differs from the display name that CreateServerService() gives, so a test can tell a kept
    // entry from one written anew.
    c.displayName = "installed before";
    c.programPath = "/bin/sh";
    // exec replaces the shell with sleep, so the process the supervisor started is the one a stop
    // request reaches, and no child is left running.
    c.arguments = {"-c", "exec sleep 600"};
    return c;
  }

  ServiceState State() {
    ServiceState s = ServiceState::kStopped;
    // EXPECT is used because ASSERT cannot leave a function that returns a value. When polled
    // through WaitUntil, a failed query therefore fails the test at once but does not end the
    // wait.
    EXPECT_TRUE(manager_.QueryState(kServerServiceName, s).ok());
    return s;
  }

  // Joins the text of every entry in the services folder, so a search covers the whole table and
  // not just one service's record.
  std::string ServiceTableText() {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(root_.path() + "/services")) {
      all += ReadText(entry.path().string());
    }
    return all;
  }

  platform::paths::TestSysRoot root_;
  SupervisorManager manager_;
};

TEST_F(ServerServiceTest, MissingServiceIsCreatedAndAnExistingOneKept) {
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  std::string error;
  ASSERT_TRUE(CreateServerService(error)) << error;
  EXPECT_TRUE(error.empty());
  ServiceConfig made;
  // Asked for in lower case and found as "AuditServer", so service names are matched without
  // regard to case.
  ASSERT_TRUE(manager_.QueryConfig("auditserver", made).ok());
  EXPECT_EQ(made.name, "AuditServer");
  EXPECT_EQ(made.displayName, "Varnel Zyr Service");
  EXPECT_EQ(made.description, kServerServiceDescription);
  EXPECT_EQ(made.programPath, platform::paths::ExecutableFolder() + "/ServerService");
  EXPECT_TRUE(made.arguments.empty());
  EXPECT_EQ(made.startType, StartType::kAutomatic);
  EXPECT_EQ(made.account, "");  // the manager's own account

  // A second start of the console keeps what is installed, silently.
  ASSERT_TRUE(manager_.Uninstall(kServerServiceName).ok());
  // The created entry is swapped for one with another program and display name. If the second
  // creation overwrote it, both checks below would show it.
  ASSERT_TRUE(manager_.Install(Server()).ok());
  error.clear();
  EXPECT_TRUE(CreateServerService(error));
  EXPECT_TRUE(error.empty());
  ServiceConfig kept;
  ASSERT_TRUE(manager_.QueryConfig(kServerServiceName, kept).ok());
  EXPECT_EQ(kept.displayName, "installed before");
  EXPECT_EQ(kept.programPath, "/bin/sh");
}

TEST_F(ServerServiceTest, ConsoleWithoutRightsEndsOnAccessDenied) {
  // Another account than the service table's owner, with a copy of the
  // probe it may run.
  const passwd* nobody = ::getpwnam("nobody");
  // Only root can start a child under another user id, so without it the case is skipped and not
  // failed.
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the account nobody";
  std::string programs = platform::paths::TestTempTemplate("vsp-probe-");
  // mkdtemp() writes the final name into the string's own buffer, so the later uses of programs
  // see the real folder. It has to run before the clean-up object copies the path.
  ASSERT_NE(::mkdtemp(programs.data()), nullptr);
  // Removed also when an assertion below ends the test early.
  struct Remove {
    std::string path;
    ~Remove() {
      // With an error code remove_all() reports instead of throwing, which matters inside a
      // destructor.
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } remove{programs};
  ASSERT_TRUE(testsupport::CopyProgram(VARNEL_SHELL_SERVICES_PROBE, programs + "/probe"));
  // mkdtemp() makes a folder only its owner may enter. The other account needs read and execute
  // rights here, or the probe could not be started at all and the refusal would never be tested.
  std::filesystem::permissions(programs, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
  SpawnOptions options;
  options.program = programs + "/probe";
  options.arguments = {"create-service"};
  options.uid = nobody->pw_uid;
  options.gid = nobody->pw_gid;
  std::string output;
  int exitCode = -1;
  const platform::Result ran = RunAndCapture(options, std::chrono::seconds(30), output, exitCode);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(exitCode, 4);
  EXPECT_EQ(output, "Error: 5 Access is denied.\n");
  // The captured output still ends in a newline, so the check must accept more than the bare error
  // text.
  EXPECT_TRUE(IsServiceAccessDenied(output));
  EXPECT_FALSE(manager_.Exists(kServerServiceName));
}

TEST_F(ServerServiceTest, FailureTextsOfTheCreation) {
  EXPECT_EQ(ServiceCreationErrorText(5, "Access is denied."), "Error: 5 Access is denied.");
  EXPECT_TRUE(IsServiceAccessDenied(ServiceCreationErrorText(5, "Access is denied.")));
  const std::string deleted = ServiceCreationErrorText(1072, "The specified service has been marked for deletion.");
  // "Error: 1072" is 11 characters long, and the reboot hint with its leading space is 26. The two
  // cuts check both ends without fixing the text between them.
  EXPECT_EQ(deleted.substr(0, 11), "Error: 1072");
  EXPECT_EQ(deleted.substr(deleted.size() - 26), " Please reboot the system.");
  EXPECT_FALSE(IsServiceAccessDenied(deleted));
}

TEST_F(ServerServiceTest, StartStopAndStateOfTheServerService) {
  SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  // Without the service the console counts it as running and cannot stop it.
  EXPECT_TRUE(IsServerServiceRunning());
  EXPECT_FALSE(StopServerService());
  // The waiting calls return an error code, not a bool: 0 for success and 1060 for a service that
  // is not installed.
  EXPECT_EQ(StopServiceAndWait(kServerServiceName), 1060u);
  EXPECT_EQ(StartServiceAndWait(kServerServiceName), 1060u);

  ASSERT_TRUE(manager_.Install(Server()).ok());
  EXPECT_FALSE(IsServerServiceRunning());
  EXPECT_FALSE(StopServerService());  // already stopped: no request

  EXPECT_TRUE(StartServerService());
  // StartServerService() may return before the program is up, so the state is polled.
  // StartServiceAndWait() further down is checked directly, because waiting is its own part of the
  // work.
  EXPECT_TRUE(WaitUntil([&] { return State() == ServiceState::kRunning; }));
  EXPECT_TRUE(IsServerServiceRunning());
  EXPECT_TRUE(StartServerService());  // running: nothing to do

  EXPECT_TRUE(StopServerService());
  EXPECT_TRUE(WaitUntil([&] { return State() == ServiceState::kStopped; }));
  EXPECT_FALSE(IsServerServiceRunning());

  // The waiting pair of the service log-on dialog.
  EXPECT_EQ(StartServiceAndWait(kServerServiceName), 0u);
  EXPECT_EQ(State(), ServiceState::kRunning);
  EXPECT_EQ(StopServiceAndWait(kServerServiceName), 0u);
  EXPECT_EQ(State(), ServiceState::kStopped);
  EXPECT_EQ(StopServiceAndWait(kServerServiceName), 0u);  // already stopped

  std::vector<std::string> warnings;
  auto warn = [&](const std::string& text, const std::string& caption) { warnings.push_back(caption + ": " + text); };
  // The service was left stopped above, so this is a real start, and a successful one gives no
  // warning.
  EXPECT_TRUE(StartServiceWithWarning(kServerServiceName, warn));
  EXPECT_TRUE(warnings.empty());
  EXPECT_FALSE(StartServiceWithWarning("NoSuchService", warn));
  EXPECT_EQ(warnings, (std::vector<std::string>{"VarnelAuditor for File Server services: Please restart "
                                                "VarnelAuditor for File Server service from startup."}));
}

TEST_F(ServerServiceTest, LogOnAccountIsALinuxAccountWithoutPassword) {
  // No supervisor runs in this test: the account is changed and read back in the service table
  // alone.
  ASSERT_TRUE(manager_.Install(Server()).ok());
  const char* secret = "s3cret-not-stored";
  struct Case {
    const char* account;
    uint32_t code;
    const char* stored;
  } cases[] = {
      {"nobody", 0, "nobody"},
      {".\\nobody", 0, "nobody"},
      {"", 0, ""},  // the manager's own account
      {"no-such-account-here", 1057, ""},
  };
  // The order of the cases matters, since they all change the same service. The third clears the
  // account, so the empty value expected after the unknown account shows that a refused change
  // leaves the stored one alone.
  for (const Case& c : cases) {
    // The ".\" prefix is dropped before storing, so ".\nobody" and "nobody" leave the same entry.
    // An account that does not exist gives 1057.
    EXPECT_EQ(SetServiceLogOnAccount(kServerServiceName, c.account, secret), c.code) << c.account;
    ServiceConfig config;
    ASSERT_TRUE(manager_.QueryConfig(kServerServiceName, config).ok());
    EXPECT_EQ(config.account, c.stored) << c.account;
  }
  // The password was handed over in each of the four calls, so this one search afterwards covers
  // the accepted and the refused changes.
  EXPECT_EQ(ServiceTableText().find(secret), std::string::npos);
  EXPECT_EQ(SetServiceLogOnAccount("NoSuchService", "nobody", secret), 1060u);
}

TEST(IpAddressText, NormalizedFromItsFourNumbers) {
  struct Case {
    const char* given;
    const char* expected;
  } cases[] = {
      {"010.001.002.003", "10.1.2.3"},
      {" 1. 2.3.4", "1.2.3.4"},
      {"192.168.0.10", "192.168.0.10"},
      {"1.2.3", "1.2.0.3"},
      {"a.b.c.d", "0.0.0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeIpAddress(c.given), c.expected) << c.given;
}

}  // namespace
