/*
 * Converts interface UUIDs between their 36-character text and 16 bytes, kept in the order of the
 * text with no byte swapping. Parse takes either letter case and UuidText writes lower case, so a
 * round trip normalises the text.
 */
#include "platform/fpolicy/InterfaceId.h"

namespace platform::fpolicy {

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<InterfaceId> InterfaceId::Parse(std::string_view text, uint16_t major, uint16_t minor) {
  if (text.size() != 36) return std::nullopt;
  InterfaceId id;
  id.major = major;
  id.minor = minor;
  size_t byte = 0;
  for (size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = HexValue(text[i]);
    // i + 1 stays in range: the length is fixed at 36 and each group has an even number of digits,
    // so the last pair is at 34 and 35.
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    id.uuid[byte++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
  }
  return id;
}

std::string InterfaceId::UuidText() const {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < uuid.size(); ++i) {
    // Bytes 4, 6, 8 and 10 follow the dashes at text positions 8, 13, 18 and 23.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kDigits[uuid[i] >> 4];
    out += kDigits[uuid[i] & 0xF];
  }
  return out;
}

std::string InterfaceId::ToString() const {
  return UuidText() + " v" + std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace platform::fpolicy
