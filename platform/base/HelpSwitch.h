#pragma once
// The one switch every program an administrator runs by hand answers the
// same way: its usage and exit codes on standard output, nothing started.
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

inline bool IsHelpSwitch(const std::string &arg) { return arg == "--help" || arg == "-h" || arg == "/?"; }

// `args` without the program name.
inline bool AsksForHelp(const std::vector<std::string> &args) {
  for (const std::string &arg : args) {
    if (IsHelpSwitch(arg)) return true;
  }
  return false;
}

// A program that takes no arguments: true when it was given some, with the
// usage printed (on standard output for a lone help switch, exit 0; else on
// standard error, exit 1) and `exitCode` set; nothing else is done.
inline bool AnswerArgumentsOfNoArgumentProgram(int argc, char **argv, const char *usage, int &exitCode) {
  if (argc <= 1) return false;
  const bool help = argc == 2 && IsHelpSwitch(argv[1]);
  std::fputs(usage, help ? stdout : stderr);
  exitCode = help ? 0 : 1;
  return true;
}

}  // namespace platform
