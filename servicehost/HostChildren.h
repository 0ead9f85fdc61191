#pragma once
// What a service host does with its children, as the skeleton's service
// entry and control handler call it.
#include "platform/service/ServiceDispatcher.h"

class HostChildren {
 public:
  virtual ~HostChildren() = default;

  // Threads that run for the life of the program, started before the
  // dispatcher (watchdog, liveness check).
  virtual void StartThreads() {}
  // The service entry's host part.
  virtual void ServiceStart() = 0;
  // Whether a stop or shutdown may go ahead (the Windows agent host's stop
  // gate); a stop from the system cannot be refused.
  virtual bool MayStop(platform::service::ControlSource) { return true; }
  // The service stops: every child is stopped and none is started again.
  virtual void StopService() = 0;
  // User controls 128 and 255: every child is stopped, then started again.
  virtual void RestartChildren() = 0;
};

// The skeleton's control handler.
void HandleHostControl(platform::service::ServiceDispatcher& dispatcher, HostChildren& host, uint32_t control,
                       platform::service::ControlSource source);
