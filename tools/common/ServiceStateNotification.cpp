/*
 * Tells a settings console about a service's new state; the console is looked up anew on each
 * call, so one opened since the last call is found.
 */
#include "tools/common/ServiceStateNotification.h"

#include <optional>

#include "platform/ipc/Sender.h"

void PostServiceStateNotification(uint64_t wParam) {
  const std::optional<platform::ipc::EndpointRef> console = platform::ipc::FindEndpoint(kServiceStateTarget);
  if (!console) return;
  platform::ipc::PostIpcMessage(*console, kServiceStateNotification, wParam, 0);
}

void NotifyServiceStarted() { PostServiceStateNotification(kServiceStartedParam); }

void NotifyServiceStopped() { PostServiceStateNotification(kServiceStoppedParam); }
