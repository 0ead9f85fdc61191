#pragma once
// The control pipe of a running service, in place of the handler the service
// control manager calls. Request: the control code as a 4-byte little-endian
// number; reply: the state the service reports afterwards, the same way.
// Only root and the service's own account are answered.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/base/Result.h"
#include "platform/service/ServiceTypes.h"

namespace platform::service {

// Sends one control and waits up to `timeout` for the reported state. Fails
// with kErrNotActive when nobody serves the service's control pipe, with
// kErrTimeout when the service does not answer in time.
platform::Result SendServiceControl(const std::string& serviceName, uint32_t control,
                                    std::chrono::milliseconds timeout, ServiceState& state);

// Wire form of a control or a state.
std::string EncodeUint32(uint32_t value);
bool DecodeUint32(const std::string& bytes, uint32_t& value);

}  // namespace platform::service
