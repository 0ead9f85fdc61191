#pragma once
// What the message-service and recipient dialogs accept: e-mail addresses,
// mobile numbers, SMS account numbers, SMTP ports and item names.
#include <string>

namespace rules {

// One "@" not first, a "." at least two places after it, letters or digits
// (ASCII) first and last, and "_", "-", "@", "." only between two of them.
bool IsValidEmailAddress(const std::string& address);

// A recipient's mobile number as typed, with everything but ASCII digits and
// "+" taken out (the modem sends the number inside an AT command).
std::string FilterMobileNumber(const std::string& typed);
// An SMS account's number: 1 to 10 ASCII digits.
bool IsSmsAccountNumber(const std::string& number);
// The digits typed into a digits-only edit.
std::string DigitsOnly(const std::string& typed);
// An SMTP port: a decimal number from 1 to 65535.
bool IsSmtpPort(const std::string& port);

// The eleven characters no stored name may hold, in the order the messages
// list them.
inline constexpr const char* kForbiddenNameCharacters = "\\/:*?\"<>|;'";
std::string WithoutForbiddenNameCharacters(const std::string& name);

}  // namespace rules
