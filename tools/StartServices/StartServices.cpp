#include "tools/StartServices/StartServices.h"

#include <cerrno>
#include <memory>

#include "platform/service/ServiceManager.h"
#include "tools/common/FormatSystemError.h"
#include "tools/common/ServiceProgram.h"
#include "tools/common/ServiceStateNotification.h"

bool StartAuditService(QWidget* owner, const std::string& serviceName) {
  std::unique_ptr<platform::service::ServiceManager> manager = platform::service::OpenServiceManager();
  errno = 0;
  const platform::Result started = manager->Start(serviceName);
  const int callErrno = errno;
  if (!started) {
    ShowServiceMessage(owner, FormatSystemError(ServiceManagerError(started, callErrno)), MsgIcon::kWarning);
    return false;
  }
  NotifyServiceStarted();
  ShowServiceMessage(owner, "Varnel Zyr services started successfully.", MsgIcon::kInformation);
  return true;
}
