#pragma once
// The one transform every program applies to a password it keeps in a file or
// a database: before storing and again after reading. It is its own inverse
// for text below U+0080, so scrambling and unscrambling are the same call.
// Stored texts stay readable only while kScrambleByte keeps its value.
#include <cstdint>
#include <string>
#include <string_view>

// Combined with the low byte of every character. A value of 0x80 or more
// maps every ASCII character to U+FF80..U+FFFF, so a scrambled ASCII password
// never holds U+0000, a line break, "=" or white space that would cut or
// split the INI line or text field it is stored in.
inline constexpr std::uint8_t kScrambleByte = 0xA7;

// Reverses the text, then replaces each UTF-16 unit by its low byte exclusive-or
// kScrambleByte, sign-extended to 16 bits. The result has as many units as the
// input. A unit at U+0080 or above does not come back unchanged.
std::u16string ScrambleStoredPassword(std::u16string_view text);
// The same on UTF-8 text, through its UTF-16 form.
std::string ScrambleStoredPassword(const std::string& utf8);

// The name readers use; the transform is the same.
inline std::u16string UnscrambleStoredPassword(std::u16string_view text) {
  return ScrambleStoredPassword(text);
}
inline std::string UnscrambleStoredPassword(const std::string& utf8) {
  return ScrambleStoredPassword(utf8);
}

// For writing: refuses (false, error set, scrambled untouched) a password that
// would not read back as it was, i.e. one with a character at U+0080 or above.
bool ScrambleStoredPasswordChecked(const std::string& plain, std::string& scrambled,
                                   std::string& error);
