#pragma once
// An interface as a connection's hello names it: its UUID and version.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::fpolicy {

struct InterfaceId {
  std::array<uint8_t, 16> uuid{};  // the text's hex digits in order
  uint16_t major = 0;
  uint16_t minor = 0;

  // "0cf7e8c8-ce75-4488-b3fb-f763339786bb", either letter case; nullopt
  // unless the text is exactly 8-4-4-4-12 hex digits.
  static std::optional<InterfaceId> Parse(std::string_view uuidText, uint16_t major, uint16_t minor);
  std::string UuidText() const;  // lower case
  std::string ToString() const;  // "<uuid> v<major>.<minor>"

  friend bool operator==(const InterfaceId&, const InterfaceId&) = default;
};

}  // namespace platform::fpolicy
