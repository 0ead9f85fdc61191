#pragma once
// Error texts of the service programs, in the Windows form "Error: %d\r\n%s".
#include <string>

#include "platform/base/Result.h"

// A failure as the system reports it: its number and its text.
struct SystemError {
  int code = 0;
  std::string text;
};

// "Error: " + code + "\r\n" + text. The text is kept whole, however long.
std::string FormatSystemError(const SystemError& error);

// The number of a failed service-manager call. The manager's failure texts
// (platform/service/ServiceTypes.h) stand for Windows codes: 1060 no such
// service, 1056 already running, 1062 not started, 1061 cannot accept a
// control, 1053 time-out, 1069 logon failure, 1058 disabled, 5 access denied,
// 1073 already exists, 1722 no manager reachable. Any other failure is shown
// as the failed call reported it: its own code (1 when it gave none, as 0
// would read as success) and its own text. Never the errno some later call
// happened to leave.
SystemError ServiceManagerError(const platform::Result& failure);
