/*
 * Converts SIDs between their binary parts and the "S-1-..." text. ParsePrefix does the reading
 * and enforces the ranges, and Parse adds the demand that nothing follows the SID. ToString goes
 * the other way and does not check ranges, so callers test valid() first where that matters.
 */
#include "platform/security/Sid.h"

#include <cstdio>

namespace platform::security {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal digits at pos, up to `limit`; false on no digits or overflow.
bool ReadDecimal(std::string_view text, size_t* pos, uint64_t limit, uint64_t* value) {
  size_t i = *pos;
  uint64_t v = 0;
  while (i < text.size() && IsDigit(text[i])) {
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    // Tested after each digit: the largest limit passed in is 2^48 - 1, so v * 10 + 9 fits in 64
    // bits and cannot wrap.
    if (v > limit) return false;
    ++i;
  }
  if (i == *pos) return false;
  *pos = i;
  *value = v;
  return true;
}

}  // namespace

std::string Sid::ToString() const {
  std::string out = "S-1-";
  if (authority > 0xFFFFFFFFull) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%012llx", static_cast<unsigned long long>(authority));
    out += buf;
  } else {
    out += std::to_string(authority);
  }
  for (uint32_t sub : subAuthorities) {
    out += '-';
    out += std::to_string(sub);
  }
  return out;
}

size_t Sid::ParsePrefix(std::string_view text, Sid* sid) {
  if (text.size() < 2 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return 0;
  size_t pos = 2;
  uint64_t revision = 0;
  if (!ReadDecimal(text, &pos, 255, &revision) || revision != 1) return 0;
  if (pos >= text.size() || text[pos] != '-') return 0;
  ++pos;

  // Built aside so that *sid is unchanged when 0 is returned.
  Sid result;
  if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    pos += 2;
    size_t digits = 0;
    uint64_t v = 0;
    // Twelve digits make 48 bits, the whole authority. Stopping there also leaves the "D" of a
    // following "D:" part unread after a full-length authority.
    while (pos < text.size() && digits < 12 && HexValue(text[pos]) >= 0) {
      v = (v << 4) | static_cast<uint64_t>(HexValue(text[pos]));
      ++pos;
      ++digits;
    }
    if (digits == 0) return 0;
    result.authority = v;
  } else if (!ReadDecimal(text, &pos, kMaxAuthority, &result.authority)) {
    return 0;
  }

  while (pos < text.size() && text[pos] == '-') {
    ++pos;
    uint64_t sub = 0;
    // A dash must be followed by a number, so "S-1-5-" yields 0 rather than the length of "S-1-5".
    if (!ReadDecimal(text, &pos, 0xFFFFFFFFull, &sub)) return 0;
    if (result.subAuthorities.size() == kMaxSubAuthorities) return 0;
    result.subAuthorities.push_back(static_cast<uint32_t>(sub));
  }
  *sid = std::move(result);
  return pos;
}

std::optional<Sid> Sid::Parse(std::string_view text) {
  Sid sid;
  size_t used = ParsePrefix(text, &sid);
  if (used == 0 || used != text.size()) return std::nullopt;
  return sid;
}

}  // namespace platform::security
