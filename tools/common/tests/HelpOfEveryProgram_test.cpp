// The programs an administrator runs by hand, started as a shell would: each
// answers --help with its usage and starts nothing, and each mistake people
// make on its command line ends with its own exit code and a reason.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/paths/TestSysRoot.h"
#include "platform/service/ServiceTypes.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"
#include "platform/text/FileIo.h"
#include "tools/common/testing/RunProgram.h"

namespace {

namespace svc = platform::service;

struct ProgramCall {
  std::vector<std::string> argv;  // the program's name, then its arguments
  int exitCode;
  std::string said;  // a text the output holds
};

// The agent-host tools work in their own folder (GpoSettings' flag file and
// registry report, PolicyRemover's log): they run from a copy in the system
// root, as from a filer folder, so that what they leave beside them shows.
bool RunsFromTheRoot(const std::string &program) { return program == "GpoSettings" || program == "PolicyRemover"; }

std::string ProgramPath(const platform::paths::TestSysRoot &root, const std::string &program) {
  if (!RunsFromTheRoot(program)) return svc::testsupport::BinDir() + "/" + program;
  const std::string copy = root.path() + "/QvrAgent/filer1/" + program;
  if (!std::filesystem::exists(copy)) {
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    EXPECT_TRUE(svc::testsupport::CopyProgram(svc::testsupport::BinDir() + "/" + program, copy)) << copy;
  }
  return copy;
}

// Every file and folder under the root with its bytes: the registry store
// is files there too, so a value written shows as well.
std::map<std::string, std::string> Snapshot(const std::string &root) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    files[relative] = entry.is_regular_file() ? platform::text::ReadWholeFile(entry.path().string()).value_or("?")
                                              : std::string("<folder>");
  }
  return files;
}

std::string Differences(const std::map<std::string, std::string> &before,
                        const std::map<std::string, std::string> &after) {
  std::string text;
  for (const auto &[path, bytes] : after) {
    const auto old = before.find(path);
    if (old == before.end()) text += "added " + path + "\n";
    else if (old->second != bytes) text += "changed " + path + "\n";
  }
  for (const auto &[path, bytes] : before) {
    if (!after.count(path)) text += "removed " + path + "\n";
  }
  return text;
}

enum class Display { kNone, kOffscreen };

// A call that is still running after a minute has started what it should
// not (a daemon, a window): it is killed and fails its row.
tooltest::ProgramRun RunCall(const platform::paths::TestSysRoot &root, const ProgramCall &call,
                             Display display = Display::kNone) {
  tooltest::ProgramOptions options;
  options.argv = call.argv;
  options.argv[0] = ProgramPath(root, call.argv[0]);
  options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  options.setEnv = {"VARNEL_SYSROOT=" + root.path(), std::string(svc::kManagerEnv) + "=supervisor"};
  if (display == Display::kOffscreen) options.setEnv.push_back("QT_QPA_PLATFORM=offscreen");
  options.timeLimit = std::chrono::minutes(1);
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
  const char *const programs[] = {"SchedulerTick",     "StartServices",   "StopServices",      "CredentialTester",
                                  "ServerService",     "FilerAgentService", "WinAgentService", "ServiceSupervisor",
                                  "RegistryTool",      "GpoSettings",     "PolicyRemover",     "SqlServerLister",
                                  "AgentUninstaller",  "Uninstall"};
  for (const char *program : programs) ProgramPath(root, program);  // the copies are the root's from the start
  const std::map<std::string, std::string> before = Snapshot(root.path());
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
  // A window program answers the same where it could open its window, and
  // opens none (the dialog would wait for a person).
  for (const char *program : {"Uninstall"}) {
    const ProgramCall call{{program, "--help"}, 0, std::string("usage: ") + program};
    SCOPED_TRACE(DescribeCall(call) + "with a display");
    const tooltest::ProgramRun run = RunCall(root, call, Display::kOffscreen);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.rfind(call.said, 0), 0u) << run.output;
  }
  // Nothing installed, no job folder, no service, no registry value, no
  // log: the root holds what it held, byte for byte.
  EXPECT_EQ(Differences(before, Snapshot(root.path())), "");
  svc::SupervisorManager manager;
  for (const char *name : {"AuditServer", "AuditAgent", "AuditAgentSrv"}) EXPECT_FALSE(manager.Exists(name)) << name;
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
      // A job folder named by hand must be there: a mistyped one is said,
      // not taken for a folder without jobs.
      {{"SchedulerTick", "--folder", root.path() + "/NoSuchFolder"}, 1, root.path() + "/NoSuchFolder"},
      // The supervisor takes no command line: a mistake starts no service.
      {{"ServiceSupervisor", "--bogus"}, 1, "usage: ServiceSupervisor"},
      {{"ServiceSupervisor", "start"}, 1, "usage: ServiceSupervisor"},
      // An account the system does not know installs nothing and says so.
      {{"ServerService", "-i", "no-such-user-here", "."}, 1, "unknown account .\\no-such-user-here"},
      {{"ServerService", "-i", "too-few"}, 1, "bad command line"},
      {{"ServerService", "other"}, 1, "usage: ServerService"},
      {{"FilerAgentService", "-b", "500"}, 1, "bad command line"},
      // Removing a service that is not installed is a failure, not success.
      {{"FilerAgentService", "-u"}, 1, svc::kErrNoSuchService},
      // A line of no form, typed by a person: the usage, not a quiet 0.
      {{"FilerAgentService", "--bogus"}, 1, "usage: FilerAgentService"},
      {{"FilerAgentService", "-x"}, 1, "usage: FilerAgentService"},
      {{"FilerAgentService", "-k"}, 1, "usage: FilerAgentService"},
      {{"FilerAgentService", "-r"}, 1, "usage: FilerAgentService"},
      {{"FilerAgentService", "-i", "extra"}, 1, "usage: FilerAgentService"},
      {{"WinAgentService", "--bogus"}, 1, "usage: WinAgentService"},
      {{"WinAgentService", "-u", "extra"}, 1, "usage: WinAgentService"},
      // GpoSettings takes no command line: none applies the settings.
      {{"GpoSettings", "--bogus"}, 1, "usage: GpoSettings"},
      {{"GpoSettings", "apply"}, 1, "usage: GpoSettings"},
      // PolicyRemover's own mistakes are not a failed removal (3), and
      // write no log beside it.
      {{"PolicyRemover"}, 1, "usage: PolicyRemover"},
      {{"PolicyRemover", "filer1", "admin", "AuditPolicy"}, 1, "usage: PolicyRemover"},
      // AgentUninstaller takes only --yes: anything else removes nothing.
      {{"AgentUninstaller", "--bogus"}, 1, "usage: AgentUninstaller"},
      {{"AgentUninstaller", "--yes", "now"}, 1, "usage: AgentUninstaller"},
      // A window without a display says so in one line.
      {{"Uninstall"}, 1, "Uninstall: no display"},
      // Uninstall takes no command line: a mistake opens no dialog.
      {{"Uninstall", "--bogus"}, 1, "usage: Uninstall"},
      {{"Uninstall", "--help", "now"}, 1, "usage: Uninstall"},
      {{"MonitoringTimeWizard"}, 1, "MonitoringTimeWizard: no display"},
      {{"SettingsConsole"}, 1, "SettingsConsole: no display"},
      {{"DbConfigWizard"}, 1, "DbConfigWizard: no display"},
      {{"ReportConsole"}, 1, "ReportConsole: no display"},
  };
  for (const ProgramCall &call : calls) ProgramPath(root, call.argv[0]);
  const std::map<std::string, std::string> before = Snapshot(root.path());
  for (const ProgramCall &call : calls) {
    SCOPED_TRACE(DescribeCall(call));
    const tooltest::ProgramRun run = RunCall(root, call);
    EXPECT_EQ(run.exitCode, call.exitCode) << run.output;
    EXPECT_NE(run.output.find(call.said), std::string::npos) << run.output;
    // Not Qt's abort text, which blames the installation.
    EXPECT_EQ(run.output.find("Reinstalling the application"), std::string::npos) << run.output;
  }
  // A mistake changes nothing either.
  EXPECT_EQ(Differences(before, Snapshot(root.path())), "");
  svc::SupervisorManager manager;
  EXPECT_FALSE(manager.Exists("AuditServer"));

  // No schedule saved yet, so no job folder: a tick has nothing to do and
  // says nothing.
  const tooltest::ProgramRun tick = RunCall(root, {{"SchedulerTick"}, 0, ""});
  EXPECT_EQ(tick.exitCode, 0) << tick.output;
  EXPECT_EQ(tick.output, "");

  // The report console's scheduled runs need no display: this one gets as
  // far as its schedule's file (there is none) and ends as a job does.
  const tooltest::ProgramRun scheduled = RunCall(root, {{"ReportConsole", "\\s", "\\Nightly"}, 1, ""});
  EXPECT_EQ(scheduled.exitCode, 1) << scheduled.output;
  EXPECT_EQ(scheduled.output.find("no display"), std::string::npos) << scheduled.output;
  EXPECT_EQ(scheduled.output.find("Reinstalling the application"), std::string::npos) << scheduled.output;
}

}  // namespace
