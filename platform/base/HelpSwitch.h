#pragma once
// The one switch every program an administrator runs by hand answers the
// same way: its usage and exit codes on standard output, nothing started.
#include <string>
#include <vector>

namespace platform {

inline bool IsHelpSwitch(const std::string &arg) { return arg == "--help" || arg == "-h" || arg == "/?"; }

// `args` without the program name.
inline bool AsksForHelp(const std::vector<std::string> &args) {
  for (const std::string &arg : args) {
    if (IsHelpSwitch(arg)) return true;
  }
  return false;
}

}  // namespace platform
