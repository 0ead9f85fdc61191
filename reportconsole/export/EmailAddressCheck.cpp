/*
 * Checks the place of the "@" and the last dot first, then the ends, then each inner character
 * with its neighbours.
 */
#include "reportconsole/export/EmailAddressCheck.h"

namespace {

bool IsAsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsJoiner(char c) { return c == '_' || c == '-' || c == '@' || c == '.'; }

}  // namespace

bool IsValidEmailAddress(std::string_view a) {
  const size_t at = a.find('@');
  if (at == std::string_view::npos || at == 0 || a.rfind('@') != at) return false;
  const size_t dot = a.rfind('.');
  if (dot == std::string_view::npos || dot <= at + 1) return false;
  if (!IsAsciiAlnum(a.front()) || !IsAsciiAlnum(a.back())) return false;
  for (size_t i = 1; i + 1 < a.size(); ++i) {
    const char c = a[i];
    if (IsAsciiAlnum(c)) continue;
    if (!IsJoiner(c) || !IsAsciiAlnum(a[i - 1]) || !IsAsciiAlnum(a[i + 1])) return false;
  }
  return true;
}
