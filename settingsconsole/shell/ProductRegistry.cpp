/*
 * Reads and writes single values under the product key, turning the platform's results into plain
 * strings, flags and error texts for the console.
 */
#include "settingsconsole/shell/ProductRegistry.h"

#include <cstdlib>

#include "platform/registry/Registry.h"

namespace console {

std::string ReadProductRegistryValue(const std::string& name) {
  std::string value;
  if (!platform::registry::ReadString(platform::registry::kProductKey, name, value)) return {};
  if (value.size() > 129) return {};
  return value;
}

bool WriteProductRegistryValue(int type, const std::string& name, const std::string& text, std::string& error) {
  if (type == 1) {
    // The length limit guards string values only; the number branch has none.
    if (text.size() > 259) {
      error = "Error: 234 More data is available.";
      return false;
    }
    const platform::Result result = platform::registry::WriteString(platform::registry::kProductKey, name, text);
    if (!result.ok()) error = result.error();
    return result.ok();
  }
  if (type == 4) {
    // Parsing stops at the first character that is no digit, so "15 days" stores 15 and text
    // without a leading number stores 0.
    const auto value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    const platform::Result result = platform::registry::WriteDword(platform::registry::kProductKey, name, value);
    if (!result.ok()) error = result.error();
    return result.ok();
  }
  return true;
}

}  // namespace console
