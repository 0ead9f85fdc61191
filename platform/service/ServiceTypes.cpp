/*
 * Checks service names and derives from them the key and the pipe name, so that two spellings
 * differing only in ASCII case lead to the same key and the same pipe.
 */
#include "platform/service/ServiceTypes.h"

namespace platform::service {

platform::Result ValidateServiceName(const std::string& name) {
  if (name.empty() || name.size() > 80) return platform::Result::Fail("The name is invalid: " + name);
  if (name.front() == '.') return platform::Result::Fail("The name is invalid: " + name);
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return platform::Result::Fail("The name is invalid: " + name);
  }
  return platform::Result::Ok();
}

std::string NormalizedServiceName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    // Only A to Z change, whatever the locale: "Print.Spooler" becomes "print.spooler", and its
    // pipe "svc-print.spooler".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ControlPipeName(const std::string& serviceName) { return "svc-" + NormalizedServiceName(serviceName); }

}  // namespace platform::service
