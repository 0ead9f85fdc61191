// A guard for every test that starts a supervisor: a test that dies while its
// supervisor runs a service (which started a child of its own) leaves nothing
// running. The dying test is a death test's child process that ends the way
// the worst failures end: an exception on a worker thread, so no destructor
// runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths/TestSysRoot.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"

namespace {

using namespace platform::service;
using testsupport::ProcessAlive;
using testsupport::ProcessesOfRoot;
using testsupport::ReadText;
using testsupport::WaitUntil;

// What the dying test does: a supervisor, a service under it that starts a
// child of its own, then a crash.
[[noreturn]] void StartEverythingThenCrash(const std::string& folder) {
  testsupport::SupervisorProcess supervisor;
  if (!supervisor.ok()) std::abort();
  SupervisorManager manager;
  ServiceConfig probe;
  probe.name = "LeakProbe";
  probe.programPath = folder + "/probe";
  if (!manager.Install(probe) || !manager.Start("LeakProbe")) std::abort();
  if (!WaitUntil([&] { return !ReadText(folder + "/grandchild.pid").empty(); })) std::abort();
  std::ofstream(folder + "/supervisor.pid") << supervisor.process().Pid();
  std::thread([] { throw std::runtime_error("a test fails on a worker thread"); }).join();
  std::abort();
}

TEST(TestProcessesTest, LeavesNothingWhenATestDiesWithItsSupervisorRunning) {
  platform::paths::TestSysRoot root;
  const std::string folder = root.path() + "/prog";
  ASSERT_TRUE(testsupport::CopyProgram(VARNEL_SERVICE_PROBE, folder + "/probe"));
  std::ofstream(folder + "/spawn-child").flush();

  // Forked, not re-run: the child shares this test's root.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_DEATH(StartEverythingThenCrash(folder), "a test fails on a worker thread");

  const pid_t supervisor = static_cast<pid_t>(std::atoi(ReadText(folder + "/supervisor.pid").c_str()));
  const pid_t grandchild = static_cast<pid_t>(std::atoi(ReadText(folder + "/grandchild.pid").c_str()));
  ASSERT_GT(supervisor, 0) << "the dying test did not get as far as its crash";
  ASSERT_GT(grandchild, 0);
  // The limit only guards against a hang: the supervisor stops its services
  // first, which takes as long as they take.
  const bool ended = WaitUntil(
      [&] { return !ProcessAlive(supervisor) && !ProcessAlive(grandchild) && ProcessesOfRoot(root.path()).empty(); },
      std::chrono::seconds(120));
  std::string left;
  for (const std::string& process : ProcessesOfRoot(root.path())) {
    left += "\n  " + process;
    ::kill(static_cast<pid_t>(std::atoi(process.c_str())), SIGKILL);  // this guard must not leak either
  }
  if (ProcessAlive(grandchild)) ::kill(grandchild, SIGKILL);
  EXPECT_TRUE(ended) << "still running after the test died:" << left;
  // The supervisor's and its services' output went to a file of the root, not
  // to the test runner's pipes.
  EXPECT_TRUE(std::filesystem::exists(root.path() + "/ServiceSupervisor.log"));
}

}  // namespace
