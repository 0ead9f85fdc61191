#pragma once
// Text conversions at the edge of file and wire formats. In memory text is
// UTF-8 std::string; formats that store UTF-16 use std::u16string and the
// little-endian byte form written here.
#include <string>
#include <string_view>

namespace platform::text {

// Invalid UTF-8 (each maximal ill-formed subsequence) becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// UTF-16LE bytes, no byte-order mark.
std::string EncodeUtf16Le(std::u16string_view utf16);
// A trailing odd byte becomes U+FFFD.
std::u16string DecodeUtf16Le(std::string_view bytes);

// Single-byte texts of the wire: each UTF-16 unit cut to its low byte.
std::string NarrowLowByte(std::u16string_view utf16);
std::string NarrowLowByte(std::string_view utf8);

// Removes ASCII white space (space, \t, \n, \v, \f, \r) at both ends.
std::string TrimWhite(std::string_view text);
// Case-insensitive over the letters A-Z only; other bytes compare exactly.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);
bool StartsWithNoCaseAscii(std::string_view text, std::string_view prefix);

}  // namespace platform::text
