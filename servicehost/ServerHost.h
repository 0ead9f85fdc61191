#pragma once
// ServerService's work: the central server "AuditServer" from the host's own
// folder as the only child, restarted by the watchdog when it ends. It is
// stopped with SIGTERM, on which it ends its message loop as it would on the
// quit message, and killed only when it is still there after the grace
// period, so it can close its database work and connections.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/service/ChildProcess.h"
#include "servicehost/HostChildren.h"
#include "servicehost/ServiceHostTimings.h"

inline constexpr const char* kCentralServerProgram = "AuditServer";

class ServerHost : public HostChildren {
 public:
  // `programFolder`: the folder of the host program, where AuditServer lies.
  ServerHost(std::string programFolder, ServiceHostTimings timings);
  ~ServerHost() override;  // StopService(), then ends the threads

  void StartThreads() override;  // watchdog
  void ServiceStart() override;
  void StopService() override;
  void RestartChildren() override;

  pid_t ChildPid();

 private:
  void StartChildLocked();
  void StopChildLocked();
  void Watchdog();
  bool Sleep(std::chrono::milliseconds period);

  const std::string program_;
  const ServiceHostTimings timings_;

  std::mutex mu_;
  platform::service::ChildProcess child_;
  bool ended_ = false;

  std::mutex quitMu_;
  std::condition_variable quitCv_;
  bool quit_ = false;
  std::thread watchdog_;
};
