#pragma once
// StopServices: stops the central server's service and tells a running
// settings console.
#include <string>

class QWidget;

// Asks the service manager to stop `serviceName` (success once its program
// has ended; the state is not read back). Success: the notification (1432)
// and "Varnel Zyr services stopped successfully."; failure: the error in the
// form of FormatSystemError with the warning icon, and no notification.
bool StopAuditService(const std::string& serviceName, QWidget* owner);
