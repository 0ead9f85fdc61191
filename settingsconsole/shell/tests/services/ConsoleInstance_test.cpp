// The single settings console across real processes: a second start, the
// database wizard's reconnect request and the service tools' notices reach
// the running console's endpoint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths/TestSysRoot.h"
#include "platform/service/ChildProcess.h"
#include "settingsconsole/shell/ConsoleInstance.h"
#include "settingsconsole/shell/tests/services/ServicesTestSupport.h"

namespace {

using platform::service::ChildProcess;
using platform::service::SpawnOptions;

// Runs the probe to its end while this thread's event loop serves the
// console's endpoint; its exit code, -1 when it did not end.
int RunProbe(const std::vector<std::string>& arguments, bool serveMeanwhile = true) {
  SpawnOptions options;
  options.program = VARNEL_SHELL_SERVICES_PROBE;
  options.arguments = arguments;
  ChildProcess child;
  if (!ChildProcess::Spawn(options, child)) return -1;
  bool ended = false;
  if (serveMeanwhile) {
    ended = shelltest::PumpUntil([&] { return !child.IsRunning(); });
  } else {
    ended = child.WaitForExit(std::chrono::seconds(30));
  }
  if (!ended) {
    child.Kill();
    return -1;
  }
  return child.ExitCode().value_or(-1);
}

TEST(ConsoleInstance, InstanceMessageIsOneRegisteredNumberPerName) {
  const uint32_t message = InstanceMessage();
  EXPECT_GE(message, 0xC000u);
  EXPECT_LE(message, 0xFFFFu);
  EXPECT_EQ(message, RegisteredMessageNumber("uwm_are_you_me-{bbcccc8b-cc1a-4445-ad26-673a2e133d03}"));
  EXPECT_NE(message, RegisteredMessageNumber("UWM_ARE_YOU_ME-{BBCCCC8B-CC1A-4445-AD26-673A2E133D04}"));
}

TEST(ConsoleInstance, SecondStartEndsAndRaisesTheRunningConsole) {
  platform::paths::TestSysRoot root;
  shelltest::App();
  CConsoleSingleInstance first;
  ASSERT_TRUE(first.Claim());
  CConsoleInstanceServer server;
  ASSERT_TRUE(server.Open());
  int raised = 0;
  QObject::connect(&server, &CConsoleInstanceServer::activationRequested, [&] { ++raised; });

  EXPECT_EQ(RunProbe({"claim"}), 5);  // ended, after raising this console
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(server.IsOpen());
}

TEST(ConsoleInstance, SecondStartEndsWithoutRaisingWhenNoConsoleAnswers) {
  platform::paths::TestSysRoot root;
  shelltest::App();
  CConsoleSingleInstance first;
  ASSERT_TRUE(first.Claim());
  // The first console is still starting: the mutex is held, no endpoint yet.
  EXPECT_EQ(RunProbe({"claim"}), 3);

  // A hung console: its endpoint exists but its thread never answers; the
  // second start gives up after 200 ms and is not stuck behind it.
  CConsoleInstanceServer hung;
  ASSERT_TRUE(hung.Open());
  int raised = 0;
  QObject::connect(&hung, &CConsoleInstanceServer::activationRequested, [&] { ++raised; });
  EXPECT_EQ(RunProbe({"claim"}, /*serveMeanwhile=*/false), 3);
  shelltest::PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(raised, 0);
}

TEST(ConsoleInstance, FirstStartGoesOnWhenNoConsoleRuns) {
  platform::paths::TestSysRoot root;
  EXPECT_EQ(RunProbe({"claim"}), 0);
  // The mutex died with that process: this one is first again.
  CConsoleSingleInstance instance;
  EXPECT_TRUE(instance.Claim());
}

TEST(ConsoleInstance, WizardAndServiceToolMessagesBecomeSignals) {
  platform::paths::TestSysRoot root;
  shelltest::App();
  CConsoleInstanceServer server;
  ASSERT_TRUE(server.Open());
  std::vector<qulonglong> reconnects;
  std::vector<qulonglong> states;
  QObject::connect(&server, &CConsoleInstanceServer::auditDbConnectRequested,
                   [&](qulonglong request) { reconnects.push_back(request); });
  QObject::connect(&server, &CConsoleInstanceServer::serviceStateChanged,
                   [&](qulonglong state) { states.push_back(state); });

  EXPECT_EQ(RunProbe({"send", "1129", "0"}), 0);
  EXPECT_EQ(RunProbe({"send", "1129", "3"}), 0);
  EXPECT_EQ(RunProbe({"send", "2454", "1432"}), 0);
  EXPECT_EQ(reconnects, (std::vector<qulonglong>{0, 3}));
  EXPECT_EQ(states, (std::vector<qulonglong>{1432}));
  EXPECT_EQ(RunProbe({"send", "1174", "0"}), 0);  // acknowledged, nothing else
  // Messages the console does not handle answer 0.
  EXPECT_EQ(RunProbe({"send", "1200", "0"}), 6);

  server.Close();
  EXPECT_EQ(RunProbe({"send", "1129", "0"}), 2);  // nobody serves the caption
}

}  // namespace
