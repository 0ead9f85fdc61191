/*
 * Reverses a password and mixes each unit with a fixed byte, with a checked variant that first
 * refuses text the transform could not restore.
 */
#include "common/PasswordScramble.h"

#include <algorithm>

#include "platform/text/Text.h"

std::u16string ScrambleStoredPassword(std::u16string_view text) {
  std::u16string result(text.rbegin(), text.rend());
  for (char16_t& unit : result) {
    const auto low = static_cast<std::uint8_t>(unit & 0xFF);
    const auto mixed = static_cast<std::int8_t>(low ^ kScrambleByte);
    // "A" (0x41) becomes 0xE6 and, sign-extended, 0xFFE6. The second pass takes the low byte 0xE6
    // back to 0x41, whose clear top bit extends to 0x0041.
    unit = static_cast<char16_t>(static_cast<std::int16_t>(mixed));
  }
  return result;
}

std::string ScrambleStoredPassword(const std::string& utf8) {
  return platform::text::Utf16ToUtf8(ScrambleStoredPassword(platform::text::Utf8ToUtf16(utf8)));
}

bool ScrambleStoredPasswordChecked(const std::string& plain, std::string& scrambled,
                                   std::string& error) {
  const std::u16string units = platform::text::Utf8ToUtf16(plain);
  // Sign extension discards the high byte, so larger units could not be recovered.
  if (std::any_of(units.begin(), units.end(), [](char16_t u) { return u >= 0x80; })) {
    error = "The password can contain only ASCII characters; other characters cannot be stored.";
    return false;
  }
  scrambled = platform::text::Utf16ToUtf8(ScrambleStoredPassword(std::u16string_view(units)));
  error.clear();
  return true;
}
