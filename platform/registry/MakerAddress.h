#pragma once
// The maker's web address, one setting for every program: the About boxes,
// their home-page buttons and the product line of each report file. The
// string value "MakerWebAddress" under the product key; the default when it
// is missing or empty.
#include <string>

namespace platform::registry {

inline constexpr const char* kMakerWebAddressValue = "MakerWebAddress";
inline constexpr const char* kDefaultMakerWebAddress = "www.varnel-meltrix.com";

// The address as shown ("www.varnel-meltrix.com").
std::string ReadMakerWebAddress();
// The address as a link to open: "https://" before an address without a
// scheme, then "/" and `page` (a page of the maker's site, or nothing).
std::string MakerWebUrl(const std::string& page = std::string());

}  // namespace platform::registry
