// The probe before a file server is removed, on this machine's supervisor and
// against a host that never answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/HostControl/HostOps.h"
#include "settingsconsole/shell/RemovalProbe.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

using namespace platform::service;

// Gives each test an empty settings database under its own system root and prompts that record
// what they are asked instead of opening windows.
class RemovalProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(kManagerEnv, "supervisor", 1);
    ASSERT_TRUE(platform::paths::EnsureFolder(platform::paths::DbSettingFolder()).ok());
    const std::string path = platform::paths::Join(platform::paths::DbSettingFolder(), "FSDB.db");
    ASSERT_TRUE(CreateSettingsDatabase(path).ok());
    ASSERT_TRUE(store_.OpenDatabase(path));
    ASSERT_TRUE(hostcontrol::QueryWorkgroup(workgroup_).ok());
    // The prompts capture the fixture, and answer_ is read when the question is put. A test can
    // therefore change the answer between calls without setting the prompts again.
    prompts_.runUninstallWizard = [this](const std::vector<std::string>& row) { wizardRows_.push_back(row); };
    prompts_.askYesNo = [this](const std::string& text) {
      questions_.push_back(text);
      return answer_;
    };
  }
  // The environment belongs to the whole process, so the choice of manager would otherwise carry
  // over into later tests.
  void TearDown() override { ::unsetenv(kManagerEnv); }

  void AddServer(const std::string& host, const std::string& domain) {
    // Hosts and domains are parallel lists, here one of each. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_TRUE(store_.AddHosts({host}, {domain})) << store_.GetErrorText();
  }

  // Declared before the store, so it is destroyed after it and the folder outlives the open
  // database.
  platform::paths::TestSysRoot root_;
  CSettingDBManagement store_;
  std::string workgroup_;
  RemovalPrompts prompts_;
  std::vector<std::vector<std::string>> wizardRows_;
  std::vector<std::string> questions_;
  bool answer_ = false;
};

TEST_F(RemovalProbeTest, AnsweringAgentIsUninstalledFirst) {
  testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  AddServer("localhost", workgroup_);
  // Starts at -1, which is neither answer, so the 0 below proves that the call wrote it.
  int removeAnyway = -1;

  // No agent on the server: nothing to ask, the removal goes on.
  EXPECT_EQ(PrepareFileServerRemoval(store_, "localhost", removeAnyway, prompts_), 0);
  EXPECT_EQ(removeAnyway, 0);
  EXPECT_TRUE(wizardRows_.empty());
  EXPECT_TRUE(questions_.empty());

  // An installed agent that is stopped.
  ServiceConfig agent;
  agent.name = CAgentManagement::kWindowsAgentService;
  agent.programPath = "/bin/sh";
  agent.arguments = {"-c", "exec sleep 600"};
  // The agent is installed but never started. It is the only change between the two calls, so the
  // wizard's row below can come from nothing else.
  ASSERT_TRUE(SupervisorManager().Install(agent).ok());
  EXPECT_EQ(PrepareFileServerRemoval(store_, "localhost", removeAnyway, prompts_), 0);
  ASSERT_EQ(wizardRows_.size(), 1u);
  // The row carries the host with the domain it was stored under. An agent that is present but not
  // running reads "Installed" and "Auditing Stopped".
  EXPECT_EQ(wizardRows_[0], (std::vector<std::string>{"localhost", workgroup_, "Installed", "Auditing Stopped", ""}));
  EXPECT_TRUE(questions_.empty());
}

TEST_F(RemovalProbeTest, UnreachableServerIsRemovedOnlyOnYes) {
  // Names under .invalid never resolve, so nothing answers for them.
  AddServer("fs1.invalid", "WORKGROUP");
  AddServer("filer1", "WORKGROUP");
  // This filer is probed through its agent host, which cannot be resolved, and so it gets the
  // question that names the filer and the agent server together.
  ASSERT_TRUE(store_.SaveAgentHostInfo("filer1", 1, "agent-system.invalid", 0, "WORKGROUP\\agent", "pw", ""));

  struct Case {
    const char* host;
    bool answer;
    int removeAnyway;
    const char* question;
  } cases[] = {
      {"fs1.invalid", false, 0, "File server is not accessible. Do you want to remove file server?"},
      {"fs1.invalid", true, 1, "File server is not accessible. Do you want to remove file server?"},
      {"filer1", false, 0, "The filer\\agent server is not accessible. Do you want to remove file server?"},
  };
  for (const Case& c : cases) {
    questions_.clear();
    answer_ = c.answer;
    int removeAnyway = -1;
    // The return value is 1 whether the user says yes or no. The choice comes back only in
    // removeAnyway, so a caller has to look at both.
    EXPECT_EQ(PrepareFileServerRemoval(store_, c.host, removeAnyway, prompts_), 1) << c.host;
    EXPECT_EQ(removeAnyway, c.removeAnyway) << c.host;
    // The list was cleared for this case, so the comparison also demands that the question was put
    // exactly once.
    EXPECT_EQ(questions_, std::vector<std::string>{c.question}) << c.host;
  }
  EXPECT_TRUE(wizardRows_.empty());
}

}  // namespace
