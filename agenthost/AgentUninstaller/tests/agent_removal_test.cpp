/*
 * These tests run the uninstaller against a fake service manager and a scratch agent root, and at
 * the end run the built program itself. The fixture creates the agent's files, shuts the stop gate
 * and registers both services as running; a test then changes one condition, feeds an answer and
 * checks the recorded calls, the remaining files and the printed text. The order of the recorded
 * calls matters, as it shows how far a removal got before it ended.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "agenthost/AgentUninstaller/AgentRemoval.h"
#include "agenthost/common/testing/ConsoleCapture.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/text/Int32File.h"

// Handed to posix_spawn so that the program runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Records calls; a stop is only accepted while the stop gate holds 0, as the
// Windows agent service host does.
class GatedServices : public HostServices {
 public:
  // The registered services and their states; a name that is not here counts as not installed.
  std::map<std::string, int> state;
  Strings calls;
  bool reachable = true;
  bool refuseDelete = false;

  platform::Result Connect() override {
    return reachable ? platform::Result::Ok() : platform::Result::Fail("no manager");
  }
  std::optional<int> QueryState(const std::string& name) override {
    auto it = state.find(name);
    if (it == state.end()) return std::nullopt;
    return it->second;
  }
  platform::Result SendStop(const std::string& name) override {
    const auto gate = platform::text::ReadInt32File(platform::paths::Join(platform::paths::AgentRoot(), "DrvStat.txt"));
    // A shut or unreadable gate shows up as a suffix on the recorded call, so comparing calls also
    // proves that the gate was opened before the stop.
    calls.push_back("stop " + name + (gate && *gate == 0 ? "" : " (gate shut)"));
    state[name] = kServiceStopped;
    return {};
  }
  platform::Result Start(const std::string& name) override {
    calls.push_back("start " + name);
    return {};
  }
  platform::Result Delete(const std::string& name) override {
    calls.push_back("delete " + name);
    // The attempt is recorded before its outcome is known. Deleting an unknown name fails, because
    // erase then returns 0, and a refused delete leaves the state untouched.
    if (refuseDelete || !state.erase(name)) return platform::Result::Fail("cannot delete");
    return {};
  }
};

class AgentRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = platform::paths::AgentRoot();
    fs::create_directories(root_);
    for (const std::string& name : WindowsAgentFiles()) std::ofstream(root_ / name) << "x";
    // Must follow the loop, which has just written "x" into this file as well. The value 1 is the
    // shut gate.
    ASSERT_TRUE(platform::text::WriteInt32File((root_ / "DrvStat.txt").string(), 1).ok());
    services_.state = {{"AuditAgentSrv", kServiceRunning}, {"VarnelZyrDriver", kServiceRunning}};
  }

  // Answers the question with the given input, using pauses of 1 ms where the defaults add up to
  // 4050 ms.
  int Run(const std::string& input, bool assumeYes = false) {
    std::istringstream in(input);
    return RunAgentUninstaller(assumeYes, in, out_.file(), services_, quick_);
  }

  bool NoFileLeft() {
    for (const std::string& name : WindowsAgentFiles()) {
      if (fs::exists(root_ / name)) return false;
    }
    return true;
  }

  // Declared first, so it is in place before SetUp asks for the agent root and outlives the other
  // members.
  platform::paths::TestSysRoot sysroot_;
  fs::path root_;
  GatedServices services_;
  agenthost::testing::ConsoleCapture out_;
  const AgentRemovalConstants quick_{StopPolicy{5, 1ms}, 1ms, 1ms, 1ms};
};

TEST_F(AgentRemovalTest, NoLeavesEverythingAlone) {
  // A plain no, an empty line, the end of the input and an unknown word all count as No. The
  // rounds share one fixture, so a change made by any of them would show in the checks.
  for (const char* answer : {"n\n", "\n", "", "maybe\n"}) {
    EXPECT_EQ(Run(answer), 0);
    EXPECT_EQ(platform::text::ReadInt32File((root_ / "DrvStat.txt").string()), 1) << "the gate stays shut";
    EXPECT_TRUE(services_.calls.empty());
  }
  for (const std::string& name : WindowsAgentFiles()) EXPECT_TRUE(fs::exists(root_ / name)) << name;
  EXPECT_NE(out_.text().find("Uninstall Agent: Do you want to uninstall agent? [y/N] "), std::string::npos);
  EXPECT_EQ(out_.text().find("Please wait"), std::string::npos);
}

TEST_F(AgentRemovalTest, YesOpensTheGateStopsAndRemovesEverything) {
  EXPECT_EQ(Run("Y\n"), 0);
  // The driver's service is deleted without a stop being sent, and the missing suffix on the first
  // call shows the gate was open.
  EXPECT_EQ(services_.calls, (Strings{"stop AuditAgentSrv", "delete AuditAgentSrv", "delete VarnelZyrDriver"}));
  EXPECT_TRUE(NoFileLeft());
  EXPECT_FALSE(fs::exists(root_)) << "the emptied agent root goes too";
  const std::string text = out_.text();
  EXPECT_NE(text.find("Please wait uninstalling agent...\n"), std::string::npos);
  EXPECT_NE(text.find("Finished uninstalling agent...\n"), std::string::npos);
  EXPECT_NE(text.find("Uninstall agent completed successfully.\nSome agent file and folder needs to be manually deleted."),
            std::string::npos);
}

TEST_F(AgentRemovalTest, OtherFilesKeepTheAgentRoot) {
  // rmdir removes only an empty folder, so one foreign file is enough to keep it.
  std::ofstream(root_ / "notes.txt") << "mine";
  Run("", /*assumeYes=*/true);
  EXPECT_TRUE(NoFileLeft());
  EXPECT_TRUE(fs::exists(root_ / "notes.txt"));
}

TEST_F(AgentRemovalTest, MissingServiceCountsAsDeleted) {
  services_.state.erase("AuditAgentSrv");
  Run("yes\n");
  // The query finds no service, so neither a stop nor a delete is tried for it and the removal
  // runs on to its completion message.
  EXPECT_EQ(services_.calls, (Strings{"delete VarnelZyrDriver"}));
  EXPECT_TRUE(NoFileLeft());
  EXPECT_NE(out_.text().find("completed successfully"), std::string::npos);
}

TEST_F(AgentRemovalTest, FailuresEndTheRemovalEarly) {
  // The driver's service cannot be deleted: files go, no completion message.
  services_.state.erase("VarnelZyrDriver");
  Run("y\n");
  EXPECT_TRUE(NoFileLeft());
  EXPECT_EQ(out_.text().find("Finished"), std::string::npos);
  EXPECT_EQ(out_.text().find("completed"), std::string::npos);
}

TEST_F(AgentRemovalTest, ServiceThatCannotBeDeletedKeepsTheFiles) {
  services_.refuseDelete = true;
  Run("y\n");
  // The first refused delete ends the run, so the driver's service is never tried and the files
  // stay. The gate is not shut again, as the next check shows.
  EXPECT_EQ(services_.calls, (Strings{"stop AuditAgentSrv", "delete AuditAgentSrv"}));
  EXPECT_EQ(platform::text::ReadInt32File((root_ / "DrvStat.txt").string()), 0);
  EXPECT_TRUE(fs::exists(root_ / "WinAgentService"));
}

TEST_F(AgentRemovalTest, UnreachableServiceManagerEndsAfterOpeningTheGate) {
  // The gate is written before the connection is tried, so it holds 0 although nothing else was
  // touched.
  services_.reachable = false;
  Run("y\n");
  EXPECT_TRUE(services_.calls.empty());
  EXPECT_EQ(platform::text::ReadInt32File((root_ / "DrvStat.txt").string()), 0);
  EXPECT_TRUE(fs::exists(root_ / "Sett.ndr"));
}

// The program itself, answering on its standard input.
int RunProgram(const std::string& input, const std::vector<std::string>& args, std::string& output,
               const std::string& scratch) {
  // VARNEL_BIN_DIR has to name the directory with the built program.
  const std::string program = std::string(std::getenv("VARNEL_BIN_DIR")) + "/AgentUninstaller";
  std::ofstream(scratch + "/in.txt") << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (scratch + "/in.txt").c_str(), O_RDONLY, 0);
  // O_TRUNC clears the text of an earlier run in the same scratch folder. Standard error is not
  // redirected, so the output compared is standard output alone.
  posix_spawn_file_actions_addopen(&actions, 1, (scratch + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn finds the end of the arguments by this null pointer. The entries point into
  // program and args, which outlive the call.
  argv.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // The output is complete only once the program has ended, so the wait comes before the read. A
  // program ended by a signal gives -1 below.
  waitpid(pid, &status, 0);
  output = ReadFile(scratch + "/out.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AgentRemovalTest, ProgramAsksOnTheTerminalOrTakesYes) {
  std::string output;
  EXPECT_EQ(RunProgram("n\n", {}, output, sysroot_.path()), 0);
  EXPECT_EQ(output, "Uninstall Agent: Do you want to uninstall agent? [y/N] ");
  EXPECT_TRUE(fs::exists(root_ / "services"));

  // No service is installed on this machine: the files go, the driver's
  // service cannot be deleted, so there is no completion message.
  EXPECT_EQ(RunProgram("", {"--yes"}, output, sysroot_.path()), 0);
  EXPECT_EQ(output, "Please wait uninstalling agent...\n");
  EXPECT_TRUE(NoFileLeft());
  EXPECT_FALSE(fs::exists(root_));
}

}  // namespace
