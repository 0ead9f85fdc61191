/*
 * Stops one service through the service manager and shows the outcome in a single message; a
 * failed stop returns early, before the console would be told.
 */
#include "tools/StopServices/StopServices.h"

#include <memory>

#include "platform/service/ServiceManager.h"
#include "tools/common/FormatSystemError.h"
#include "tools/common/ServiceProgram.h"
#include "tools/common/ServiceStateNotification.h"

bool StopAuditService(const std::string& serviceName, QWidget* owner) {
  std::unique_ptr<platform::service::ServiceManager> manager = platform::service::OpenServiceManager();
  const platform::Result stopped = manager->Stop(serviceName);
  if (!stopped) {
    ShowServiceMessage(owner, FormatSystemError(ServiceManagerError(stopped)), MsgIcon::kWarning);
    return false;
  }
  // Sent ahead of the message, which may stay open until someone answers it.
  NotifyServiceStopped();
  ShowServiceMessage(owner, "Varnel Zyr services stopped successfully.", MsgIcon::kInformation);
  return true;
}
