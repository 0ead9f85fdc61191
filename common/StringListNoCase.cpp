#include "common/StringListNoCase.h"

#include <cstdint>
#include <locale>

namespace {

// The wide ctype facet of C.UTF-8 lowers every Unicode letter; where that
// locale is missing the classic one still lowers A-Z.
const std::ctype<wchar_t>& LowerFacet() {
  static const std::locale locale = [] {
    try {
      return std::locale("C.UTF-8");
    } catch (const std::exception&) {
      return std::locale::classic();
    }
  }();
  return std::use_facet<std::ctype<wchar_t>>(locale);
}

// Next code point of `text` from `at`; an invalid byte comes back as itself
// with the high bit marking it (above U+10FFFF), so it only equals itself.
char32_t NextCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  const auto invalid = [&]() -> char32_t { return 0x110000u + byte(at++); };
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  size_t length = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return invalid();
  }
  if (at + length > text.size()) return invalid();
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return invalid();
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid();
  at += length;
  return cp;
}

char32_t Lower(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
  if (cp > 0x10FFFF) return cp;
  return static_cast<char32_t>(LowerFacet().tolower(static_cast<wchar_t>(cp)));
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (Lower(NextCodePoint(a, i)) != Lower(NextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

int FindStringNoCase(std::string_view text, const std::vector<std::string>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (EqualsNoCase(text, list[i])) return static_cast<int>(i);
  }
  return -1;
}

bool IsStringInArrayNoCase(std::string_view text, const std::vector<std::string>& list) {
  return FindStringNoCase(text, list) >= 0;
}
