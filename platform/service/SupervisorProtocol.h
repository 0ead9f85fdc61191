#pragma once
// Requests to the ServiceSupervisor daemon over its pipe: one message of
// NUL-separated fields, answered by one message "ok" + state number or
// "fail" + error text.
//   start <name> [arg ...]   stop <name>   query <name>
#include <string>
#include <vector>

namespace platform::service {

inline constexpr const char* kSupervisorPipe = "VarnelServiceSupervisor";

std::string JoinFields(const std::vector<std::string>& fields);
std::vector<std::string> SplitFields(const std::string& message);

}  // namespace platform::service
