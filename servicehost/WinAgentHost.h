#pragma once
// WinAgentService's work: the Windows agent program "services" in the agent
// root as the only child, restarted by the watchdog when it ends, checked on
// its liveness pipe every liveness period and restarted when it does not
// answer, stopped through its stop pipe, and never stopped while the stop
// gate "DrvStat.txt" holds a value other than 0 (unless the system stops the
// service).
//
// Before each start, processes still running the agent program of the agent
// root are ended (matched by the file they execute, not by name).
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/service/ChildProcess.h"
#include "servicehost/HostChildren.h"
#include "servicehost/ServiceHostTimings.h"

inline constexpr const char* kWinAgentProgram = "services";
inline constexpr const char* kAgentServiceStopPipe = "varnelzyrnamedpipe";
inline constexpr const char* kStopGateFile = "DrvStat.txt";

class WinAgentHost : public HostChildren {
 public:
  WinAgentHost(std::string agentRoot, ServiceHostTimings timings);
  ~WinAgentHost() override;  // StopService(), then ends the threads

  void StartThreads() override;  // watchdog and liveness thread
  void ServiceStart() override;
  bool MayStop(platform::service::ControlSource source) override;
  void StopService() override;
  void RestartChildren() override;

  // Process id of child 0, or -1 (for tests).
  pid_t ChildPid();

 private:
  void StartChildLocked();
  void StopChildLocked();
  void Watchdog();
  void Liveness();
  // Sleeps for `period` unless the host is being destroyed; false then.
  bool Sleep(std::chrono::milliseconds period);

  const std::string agentRoot_;
  const std::string program_;
  const ServiceHostTimings timings_;

  std::mutex mu_;  // child 0 and every stop or start of it
  platform::service::ChildProcess child_;
  bool ended_ = false;  // the service stopped: nothing starts child 0 again

  std::mutex quitMu_;
  std::condition_variable quitCv_;
  bool quit_ = false;
  std::thread watchdog_;
  std::thread liveness_;
};
