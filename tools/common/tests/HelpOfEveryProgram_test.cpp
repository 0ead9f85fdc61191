// The programs an administrator runs by hand, started as a shell would: each
// answers --help with its usage and starts nothing, and each mistake people
// make on its command line ends with its own exit code and a reason.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths/TestSysRoot.h"
#include "platform/service/ServiceTypes.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"
#include "tools/common/testing/RunProgram.h"

namespace {

namespace svc = platform::service;

struct ProgramCall {
  std::vector<std::string> argv;  // the program's name, then its arguments
  int exitCode;
  std::string said;  // a text the output holds
};

tooltest::ProgramRun RunCall(const platform::paths::TestSysRoot &root, const ProgramCall &call) {
  tooltest::ProgramOptions options;
  options.argv = call.argv;
  options.argv[0] = svc::testsupport::BinDir() + "/" + call.argv[0];
  options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  options.setEnv = {"VARNEL_SYSROOT=" + root.path(), std::string(svc::kManagerEnv) + "=supervisor"};
  return tooltest::RunProgram(options);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string DescribeCall(const ProgramCall &call) {
  std::string text;
  for (const std::string &a : call.argv) text += "'" + a + "' ";
  return text;
}

TEST(HelpOfEveryProgram, HelpShowsUsageAndExitCodesAndStartsNothing) {
  const platform::paths::TestSysRoot root;
  const char *const programs[] = {"SchedulerTick", "StartServices",     "StopServices",    "CredentialTester",
                                  "ServerService", "FilerAgentService", "WinAgentService", "ServiceSupervisor", "RegistryTool"};
  for (const char *program : programs) {
    for (const char *help : {"--help", "-h"}) {
      const ProgramCall call{{program, help}, 0, std::string("usage: ") + program};
      SCOPED_TRACE(DescribeCall(call));
      const tooltest::ProgramRun run = RunCall(root, call);
      EXPECT_EQ(run.exitCode, 0) << run.output;
      const std::string said = Lower(run.output);
      EXPECT_EQ(said.rfind(Lower(call.said), 0), 0u) << run.output;
      EXPECT_NE(said.find("exit code"), std::string::npos) << run.output;
    }
  }
  // Nothing installed, no job folder, no service: only what the root held.
  svc::SupervisorManager manager;
  for (const char *name : {"AuditServer", "AuditAgent", "AuditAgentSrv"}) EXPECT_FALSE(manager.Exists(name)) << name;
  EXPECT_FALSE(std::filesystem::exists(root.path() + "/scheduler"));
}

TEST(HelpOfEveryProgram, EveryMistakeEndsWithItsExitCodeAndReason) {
  const platform::paths::TestSysRoot root;
  const ProgramCall calls[] = {
      // No account, or an empty one: a bad command line, not a bad password.
      {{"CredentialTester"}, 1, "usage: CredentialTester"},
      {{"CredentialTester", ""}, 1, "no account given"},
      {{"CredentialTester", ".\\nobody", "secret"}, 1, "never from the command line"},
      {{"SchedulerTick", "--now"}, 1, "--now needs a value"},
      {{"SchedulerTick", "--now", "soon"}, 1, "bad --now value soon"},
      {{"SchedulerTick", "--run", "NoSuchJob"}, 1, "--run needs --run-id"},
      {{"SchedulerTick", "--run", "NoSuchJob", "--run-id", "1"}, 1, "no such job NoSuchJob"},
      {{"SchedulerTick", "--bogus"}, 1, "unknown argument --bogus"},
      // An account the system does not know installs nothing and says so.
      {{"ServerService", "-i", "no-such-user-here", "."}, 1, "unknown account .\\no-such-user-here"},
      {{"ServerService", "-i", "too-few"}, 1, "bad command line"},
      {{"ServerService", "other"}, 1, "usage: ServerService"},
      {{"FilerAgentService", "-b", "500"}, 1, "bad command line"},
      // Removing a service that is not installed is a failure, not success.
      {{"FilerAgentService", "-u"}, 1, svc::kErrNoSuchService},
      // A window without a display says so in one line.
      {{"Uninstall"}, 1, "Uninstall: no display"},
      {{"MonitoringTimeWizard"}, 1, "MonitoringTimeWizard: no display"},
      {{"SettingsConsole"}, 1, "SettingsConsole: no display"},
      {{"DbConfigWizard"}, 1, "DbConfigWizard: no display"},
  };
  for (const ProgramCall &call : calls) {
    SCOPED_TRACE(DescribeCall(call));
    const tooltest::ProgramRun run = RunCall(root, call);
    EXPECT_EQ(run.exitCode, call.exitCode) << run.output;
    EXPECT_NE(run.output.find(call.said), std::string::npos) << run.output;
    // Not Qt's abort text, which blames the installation.
    EXPECT_EQ(run.output.find("Reinstalling the application"), std::string::npos) << run.output;
  }
  svc::SupervisorManager manager;
  EXPECT_FALSE(manager.Exists("AuditServer"));
}

}  // namespace
