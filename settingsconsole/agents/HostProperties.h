#pragma once
// The "File Server Properties" dialog's logon test target: a server text
// made of a name and its address in square brackets is tested against the
// address.
#include <string>

namespace hostproperties {

inline constexpr const char* kUnavailableQuestion = "File Server unavailable. Do you want to continue?";

// What follows the last "[" with every "[" and "]" removed; the text itself
// when it has no "[".
std::string LogonTestTarget(const std::string& serverText);

}  // namespace hostproperties
