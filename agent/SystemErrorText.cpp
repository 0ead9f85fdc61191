/*
 * Builds a bounded error text from a system error code.
 */
#include "agent/SystemErrorText.h"

#include "platform/fpolicy/StatusCodes.h"

std::string FormatSystemErrorText(uint32_t code) {
  std::string message = platform::fpolicy::SystemMessageText(code);
  const char* blanks = " \t\r\n";
  const size_t begin = message.find_first_not_of(blanks);
  message = begin == std::string::npos ? std::string() : message.substr(begin, message.find_last_not_of(blanks) - begin + 1);
  // Code 0x80004005 appears as -2147467259; an all-blank message leaves the text ending in the
  // blank after the number.
  std::string text = "Error: " + std::to_string(static_cast<int32_t>(code)) + " " + message;
  if (text.size() > 255) text.resize(255);
  return text;
}
