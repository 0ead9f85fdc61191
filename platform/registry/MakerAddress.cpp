/*
 * Looks the web address up in the registry on each call, so a changed setting takes effect without
 * a restart, and builds links that keep a scheme already stored.
 */
#include "platform/registry/MakerAddress.h"

#include "platform/registry/Registry.h"

namespace platform::registry {

std::string ReadMakerWebAddress() {
  std::string address;
  if (ReadString(kProductKey, kMakerWebAddressValue, address) && !address.empty()) return address;
  return kDefaultMakerWebAddress;
}

std::string MakerWebUrl(const std::string& page) {
  std::string url = ReadMakerWebAddress();
  if (url.find("://") == std::string::npos) url = "https://" + url;
  if (url.back() != '/') url += '/';
  return url + page;
}

}  // namespace platform::registry
