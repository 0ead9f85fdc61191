/*
 * Packs a list of strings into one NUL-separated message and takes it apart again.
 */
#include "platform/service/SupervisorProtocol.h"

namespace platform::service {

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back('\0');
    out += fields[i];
  }
  return out;
}

// The rest after the last NUL is a field too, so an empty message gives one empty field, and
// "stop" plus NUL gives "stop" and "".
std::vector<std::string> SplitFields(const std::string& message) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t nul = message.find('\0', start);
    if (nul == std::string::npos) {
      out.push_back(message.substr(start));
      return out;
    }
    out.push_back(message.substr(start, nul - start));
    start = nul + 1;
  }
}

}  // namespace platform::service
