#include "tools/common/FormatSystemError.h"

#include <utility>

#include "platform/service/ServiceTypes.h"

namespace {

namespace svc = platform::service;

const std::pair<const char*, int> kWindowsCodes[] = {
    {svc::kErrNoSuchService, 1060}, {svc::kErrAlreadyRunning, 1056}, {svc::kErrNotActive, 1062},
    {svc::kErrCannotAccept, 1061},  {svc::kErrTimeout, 1053},        {svc::kErrLogonFailure, 1069},
    {svc::kErrDisabled, 1058},      {svc::kErrAccessDenied, 5},      {svc::kErrServiceExists, 1073},
    // Windows' answer when the manager cannot be reached.
    {svc::kErrManagerDown, 1722},
};

}  // namespace

std::string FormatSystemError(const SystemError& error) {
  return "Error: " + std::to_string(error.code) + "\r\n" + error.text;
}

SystemError ServiceManagerError(const platform::Result& failure) {
  const std::string& text = failure.error();
  for (const auto& [known, code] : kWindowsCodes) {
    // Some failures add a detail after the text (the unknown account's name).
    if (text.rfind(known, 0) == 0) return {code, text};
  }
  // A failure never shows as code 0, which reads as success.
  return {failure.code() != 0 ? failure.code() : 1, text};
}
