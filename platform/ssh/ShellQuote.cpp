/*
 * Builds shell command lines by quoting each word on its own and joining the results with blanks.
 */
#include "platform/ssh/ShellQuote.h"

namespace platform::ssh {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

bool JoinQuoted(const std::vector<std::string>& words, std::string& command) {
  std::string joined;
  for (const std::string& word : words) {
    if (word.find('\0') != std::string::npos) return false;
    if (!joined.empty()) joined += ' ';
    joined += ShellQuote(word);
  }
  // Assigned only after every word passed, so a refusal leaves the caller's string untouched.
  command = std::move(joined);
  return true;
}

}  // namespace platform::ssh
