#pragma once
// StartServices: starts the central server's service and tells a running
// settings console.
#include <string>

class QWidget;

// Asks the service manager to start `serviceName` (success once its program
// runs; the state is not read back). Success: the notification (1431) and
// "Varnel Zyr services started successfully."; failure: the error in the
// form of FormatSystemError with the warning icon, and no notification.
bool StartAuditService(QWidget* owner, const std::string& serviceName);
