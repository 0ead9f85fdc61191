#pragma once
// FilerAgentService's work: one filer agent per filer folder whose flag file
// holds 1, kept running by a monitor thread that passes over the agent root's
// flag files; agents of any other value are stopped through their stop pipe,
// and a value of 10 also runs the folder's coordinator once.
//
// Stopping the service (and user controls 128 and 255) stops every agent
// through its stop pipe, all handshakes at once, each ended after the stop
// wait at the latest: an agent flushes its events when asked, and is never
// killed first. The stop waits for the monitor's current step to end, so no
// agent can be started behind it.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/service/ChildProcess.h"
#include "servicehost/FilerFlagFiles.h"
#include "servicehost/HostChildren.h"
#include "servicehost/ServiceHostTimings.h"

class FilerAgentHost : public HostChildren {
 public:
  FilerAgentHost(std::string agentRoot, ServiceHostTimings timings);
  ~FilerAgentHost() override;  // StopService()

  void ServiceStart() override;     // starts the monitor
  void StopService() override;      // stops all agents; the monitor ends
  void RestartChildren() override;  // stops all agents, then a new monitor

  // Process ids of the agents running now, by agent path (for tests).
  std::map<std::string, pid_t> RunningAgents();

 private:
  struct Agent {
    platform::service::ChildProcess process;
    std::string pipeName;
  };

  void StartMonitor();
  // Sets the stop flag, stops every agent and waits for the monitor.
  void StopAll();
  void Monitor();
  void Pass();
  void KeepRunning(const FlagFileTarget& target);
  void StopAgent(const FlagFileTarget& target);
  void RunCoordinator(const FlagFileTarget& target);
  // Sleeps unless the stop flag is set or gets set; false when it is.
  bool Pause(std::chrono::milliseconds period);

  const std::string agentRoot_;
  const ServiceHostTimings timings_;

  std::mutex lifecycleMu_;  // StopAll/StartMonitor one at a time
  std::thread monitor_;

  std::mutex mu_;  // children_, stop_, ended_
  std::condition_variable wake_;
  std::map<std::string, Agent> children_;  // by agent path
  bool stop_ = false;
  bool ended_ = false;  // the service stopped: no monitor starts any more
};
