#pragma once
// Command lines for the far side's shell. Every argument is single-quoted, so
// no character of it can change what the command does; NUL cannot be passed
// at all and is refused.
#include <string>
#include <vector>

namespace platform::ssh {

// 'text' with each ' written as '\''.
std::string ShellQuote(const std::string& text);

// Words quoted and joined by blanks; false (and nothing) when one holds NUL.
bool JoinQuoted(const std::vector<std::string>& words, std::string& command);

}  // namespace platform::ssh
