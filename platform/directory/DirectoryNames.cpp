/*
 * Escapes values for DNs and search filters, and takes apart or builds directory paths and ranged
 * attribute names. The functions work on the passed text alone, byte by byte. The two path and
 * range parsers fill their outputs only once the whole input has been accepted, so after a false
 * return the caller's variables are unchanged.
 */
#include "platform/directory/DirectoryNames.h"

#include <cstdio>

#include "platform/text/Text.h"

namespace platform::directory {

namespace {

std::string Hex(unsigned char c) {
  char buffer[4];
  // The buffer holds a backslash, two digits and the terminator. The unsigned type matters: a
  // negative char would print as eight digits.
  std::snprintf(buffer, sizeof buffer, "\\%02x", c);
  return buffer;
}

bool ParseNumber(std::string_view text, long& out) {
  // Eighteen digits fit a 64-bit long, so the sum below cannot overflow there. Signs and blanks
  // are refused as non-digits.
  if (text.empty() || text.size() > 18) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

std::string EscapeDnValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool edgeSpace = c == ' ' && (i == 0 || i + 1 == value.size());
    if (c == '\0') {
      out += "\\00";
    } else if (c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' || c == ';' || c == '=' ||
               edgeSpace || (c == '#' && i == 0)) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

std::string EscapeFilterValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
      out += Hex(static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

bool ParseAdsPath(std::string_view path, std::string& server, std::string& dn) {
  static constexpr std::string_view kScheme = "LDAP://";
  if (!platform::text::StartsWithNoCaseAscii(path, kScheme)) return false;
  std::string_view rest = path.substr(kScheme.size());
  // The first "/" not escaped by a backslash ends the server part.
  size_t slash = std::string_view::npos;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\\') {
      ++i;
    } else if (rest[i] == '/') {
      slash = i;
      break;
    }
  }
  std::string_view serverPart;
  std::string_view dnPart = rest;
  if (slash != std::string_view::npos && rest.substr(0, slash).find('=') == std::string_view::npos) {
    serverPart = rest.substr(0, slash);
    dnPart = rest.substr(slash + 1);
  }
  std::string unescaped;
  for (size_t i = 0; i < dnPart.size(); ++i) {
    // Only "\/" loses its backslash; other escapes, such as "\,", belong to the DN and stay.
    if (dnPart[i] == '\\' && i + 1 < dnPart.size() && dnPart[i + 1] == '/') {
      unescaped += '/';
      ++i;
    } else {
      unescaped += dnPart[i];
    }
  }
  if (unescaped.empty()) return false;
  server.assign(serverPart);
  dn = std::move(unescaped);
  return true;
}

std::string MakeAdsPath(std::string_view server, std::string_view dn) {
  std::string out = "LDAP://";
  if (!server.empty()) {
    out.append(server);
    out += '/';
  }
  for (char c : dn) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

bool ParseRangedName(std::string_view name, std::string& base, long& low, long& high) {
  static constexpr std::string_view kRange = ";range=";
  size_t at = std::string_view::npos;
  for (size_t i = 0; i + kRange.size() <= name.size(); ++i) {
    if (platform::text::EqualsNoCaseAscii(name.substr(i, kRange.size()), kRange)) {
      at = i;
      break;
    }
  }
  // A name that starts with the range option has no base and is refused.
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view bounds = name.substr(at + kRange.size());
  const size_t dash = bounds.find('-');
  if (dash == std::string_view::npos) return false;
  long lowValue = 0;
  // Stays -1 when the upper bound is "*"; a numeric bound replaces it and must not be below the
  // lower one.
  long highValue = -1;
  if (!ParseNumber(bounds.substr(0, dash), lowValue)) return false;
  const std::string_view highText = bounds.substr(dash + 1);
  if (highText != "*" && (!ParseNumber(highText, highValue) || highValue < lowValue)) return false;
  base.assign(name.substr(0, at));
  low = lowValue;
  high = highValue;
  return true;
}

}  // namespace platform::directory
