/*
 * Starts one service through the service manager and shows the outcome in a single message; the
 * returned bool becomes the program's exit code.
 */
#include "tools/StartServices/StartServices.h"

#include <memory>

#include "platform/service/ServiceManager.h"
#include "tools/common/FormatSystemError.h"
#include "tools/common/ServiceProgram.h"
#include "tools/common/ServiceStateNotification.h"

bool StartAuditService(QWidget* owner, const std::string& serviceName) {
  std::unique_ptr<platform::service::ServiceManager> manager = platform::service::OpenServiceManager();
  const platform::Result started = manager->Start(serviceName);
  if (!started) {
    ShowServiceMessage(owner, FormatSystemError(ServiceManagerError(started)), MsgIcon::kWarning);
    return false;
  }
  // Comes before the message, so the console need not wait until someone closes the box.
  NotifyServiceStarted();
  ShowServiceMessage(owner, "Varnel Zyr services started successfully.", MsgIcon::kInformation);
  return true;
}
