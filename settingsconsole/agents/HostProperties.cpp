/*
 * Cuts the logon target out of the server text: "FS1 [srv2]" gives "srv2", "FS1 [" an empty
 * string.
 */
#include "settingsconsole/agents/HostProperties.h"

namespace hostproperties {

std::string LogonTestTarget(const std::string& serverText) {
  const size_t open = serverText.rfind('[');
  if (open == std::string::npos) return serverText;
  std::string target;
  for (char c : serverText.substr(open + 1)) {
    if (c != '[' && c != ']') target += c;
  }
  return target;
}

}  // namespace hostproperties
