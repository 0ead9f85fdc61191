/*
 * Checks and filters text typed for accounts and item names, one character at a time and by
 * explicit ASCII ranges, so accented letters count as neither letters nor digits. The Is functions
 * judge the whole string and change nothing; the others return a copy without the unwanted
 * characters, which may be empty. No state is kept between calls.
 */
#include "settingsconsole/rules/AccountRules.h"

#include <cstring>

namespace rules {
namespace {

bool IsAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsValidEmailAddress(const std::string& address) {
  if (address.empty()) return false;
  const size_t at = address.find('@');
  if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos) return false;
  const size_t dot = address.rfind('.');
  if (dot == std::string::npos || dot < at + 2) return false;
  if (!IsAlnum(address.front()) || !IsAlnum(address.back())) return false;
  for (size_t i = 1; i + 1 < address.size(); ++i) {
    const char c = address[i];
    if (IsAlnum(c)) continue;
    if (c != '_' && c != '-' && c != '@' && c != '.') return false;
    if (!IsAlnum(address[i - 1]) || !IsAlnum(address[i + 1])) return false;
  }
  return true;
}

std::string FilterMobileNumber(const std::string& typed) {
  std::string out;
  for (char c : typed) {
    if (IsDigit(c) || c == '+') out += c;
  }
  return out;
}

bool IsSmsAccountNumber(const std::string& number) {
  if (number.empty() || number.size() > 10) return false;
  for (char c : number) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

std::string DigitsOnly(const std::string& typed) {
  std::string out;
  for (char c : typed) {
    if (IsDigit(c)) out += c;
  }
  return out;
}

bool IsSmtpPort(const std::string& port) {
  // Five digits keep value at 99999 or less, so it cannot overflow; "00025" passes as 25.
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (char c : port) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

std::string WithoutForbiddenNameCharacters(const std::string& name) {
  std::string out;
  for (char c : name) {
    // strchr also matches the terminating null, so a null character needs its own test to be kept.
    if (std::strchr(kForbiddenNameCharacters, c) == nullptr || c == '\0') out += c;
  }
  return out;
}

}  // namespace rules
