/*
 * Tests the shared stop and start routines against an in-memory fake, then the real
 * MachineServices against an installed service. SlowStopper moves a service from running to stop
 * pending on a stop request and to stopped after a set number of queries, while counting the
 * calls. That makes the number of retries exact and independent of timing.
 */
#include <map>

#include <gtest/gtest.h>

#include "agenthost/common/HostServices.h"

#include <cstdlib>

#include "platform/paths/TestSysRoot.h"
#include "platform/service/ServiceManager.h"

namespace {

// A service that reports its stop as pending for a number of queries.
class SlowStopper : public HostServices {
 public:
  std::map<std::string, int> state;
  // How many queries still answer stop pending before the service turns to stopped.
  int pendingQueries = 0;
  int stops = 0;
  int starts = 0;

  platform::Result Connect() override { return {}; }
  std::optional<int> QueryState(const std::string& name) override {
    auto it = state.find(name);
    if (it == state.end()) return std::nullopt;
    // The counter goes down only while a stop is pending, because && skips the decrement in other
    // states; the first query of a running service uses none of it.
    if (it->second == kServiceStopPending && pendingQueries-- <= 0) it->second = kServiceStopped;
    return it->second;
  }
  platform::Result SendStop(const std::string& name) override {
    ++stops;
    // Only a running service changes state, so repeated stops are counted without restarting the
    // pending phase.
    if (state[name] == kServiceRunning) state[name] = kServiceStopPending;
    return {};
  }
  platform::Result Start(const std::string& name) override {
    ++starts;
    state[name] = kServiceRunning;
    return {};
  }
  platform::Result Delete(const std::string&) override { return {}; }
};

TEST(HostServices, StopIsSentAgainWhileItIsPending) {
  const StopPolicy quick{10, std::chrono::milliseconds(1)};
  SlowStopper services;
  services.state["AuditAgent"] = kServiceRunning;
  // The queries after the first and second stop use up the count (2, then 1) and answer pending;
  // the one after the third finds 0 and answers stopped, hence three stops.
  services.pendingQueries = 2;
  StopServiceWhilePending(services, "AuditAgent", quick);
  EXPECT_EQ(services.stops, 3);
  EXPECT_EQ(services.state["AuditAgent"], kServiceStopped);

  SlowStopper stuck;
  stuck.state["AuditAgent"] = kServiceRunning;
  // Far more than the 10 tries allowed, so the limit ends the loop and not the service.
  stuck.pendingQueries = 1000;
  StopServiceWhilePending(stuck, "AuditAgent", quick);
  EXPECT_EQ(stuck.stops, 10) << "a stop that never ends is given up after maxTries";

  SlowStopper none;
  StopServiceWhilePending(none, "AuditAgent", quick);
  EXPECT_EQ(none.stops, 0) << "a service that is not installed is skipped";
}

TEST(HostServices, StartOnlyWhenNotRunning) {
  SlowStopper services;
  services.state["AuditAgent"] = kServiceRunning;
  StartServiceUnlessRunning(services, "AuditAgent");
  EXPECT_EQ(services.starts, 0);
  services.state["AuditAgent"] = kServiceStopped;
  StartServiceUnlessRunning(services, "AuditAgent");
  EXPECT_EQ(services.starts, 1);
}

}  // namespace

// The tools' view of the machine's manager: an installed service reads as
// stopped and can be deleted; a missing one reads as not installed.
TEST(HostServices, MachineManagerSeesInstalledServices) {
  platform::paths::TestSysRoot root;
  // Has to stay set until the end of the test: MachineServices opens a manager of its own, and not
  // before its first Connect().
  setenv("VARNEL_SERVICE_MANAGER", "supervisor", 1);
  auto manager = platform::service::OpenServiceManager();
  platform::service::ServiceConfig config;
  config.name = "AuditAgentSrv";
  config.programPath = "/bin/true";
  ASSERT_TRUE(manager->Install(config).ok());

  // This object does not share the manager above, so the installation must be visible outside the
  // instance that made it.
  std::unique_ptr<HostServices> services = MakeHostServices();
  ASSERT_TRUE(services->Connect().ok());
  // Nothing has started the service, so being installed alone must read as stopped and not as
  // nullopt.
  EXPECT_EQ(services->QueryState("AuditAgentSrv"), std::optional<int>(kServiceStopped));
  EXPECT_EQ(services->QueryState("VarnelZyrDriver"), std::nullopt);
  EXPECT_TRUE(services->Delete("AuditAgentSrv").ok());
  // The first deletion removed the service, so a second one has to report failure.
  EXPECT_FALSE(services->Delete("AuditAgentSrv").ok());
  EXPECT_EQ(services->QueryState("AuditAgentSrv"), std::nullopt);
  unsetenv("VARNEL_SERVICE_MANAGER");
}
