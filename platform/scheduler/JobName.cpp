#include "platform/scheduler/JobName.h"

namespace platform::scheduler {

namespace {

// Length of the UTF-8 sequence at s[i], 0 when it is not one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  unsigned min = 0;
  unsigned value = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { n = 2; min = 0x80; value = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; min = 0x800; value = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; min = 0x10000; value = c & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    value = (value << 6) | (cc & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  // C1 control characters.
  if (value >= 0x80 && value <= 0x9F) return 0;
  return n;
}

}  // namespace

platform::Result CheckJobName(std::string_view name) {
  if (name.empty()) return platform::Result::Fail("The name is empty.");
  if (name.size() > kMaxJobNameBytes) return platform::Result::Fail("The name is too long.");
  if (name.front() == '.') return platform::Result::Fail("The name must not start with \".\".");
  // INI files keep section names trimmed: " x" would save as section "x"
  // beside the file " x.ini", and the two would no longer meet.
  if (name.front() == ' ' || name.back() == ' ')
    return platform::Result::Fail("The name must not begin or end with a blank.");
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return platform::Result::Fail("The name must not contain control characters.");
    switch (c) {
      case '/': case '\\': case '[': case ']': case '=': case '"':
        return platform::Result::Fail("The name must not contain / \\ [ ] = or \".");
      default:
        break;
    }
    const std::size_t n = Utf8Length(name, i);
    if (n == 0) return platform::Result::Fail("The name must not contain control characters or invalid text.");
    i += n;
  }
  return platform::Result::Ok();
}

}  // namespace platform::scheduler
