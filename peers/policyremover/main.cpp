// policy-remover-peer: a scripted stand-in for PolicyRemover, which removes a
// filer's FPolicy policy, with the interface the filer agent uninstaller
// relies on (tests copy it into a filer folder as "PolicyRemover"):
//
//   PolicyRemover <filer> <user> -|<password> <policy>
//
// "-" for the password: one line of standard input holds it.
// Exit code 2: the policy was removed. 3: it was not, and the first line of
// "ZyrUnistallLog.txt" (in the current folder) says why. 1, unscripted: not
// four arguments (the usage on standard error, no log), as the real one.
//
// Tests script it through the folder named by $VARNEL_POLICYREMOVER_PEER:
// "answer.txt" holds the exit code on its first line and the log line on the
// second; each run appends what it got to "calls.txt" ("cwd=", "argc=", then
// one "arg=" line per argument, and when the password is "-" one "stdin="
// line per line of its standard input). Without the variable it answers 2.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  int exitCode = 2;
  std::string logLine;
  const char* control = std::getenv("VARNEL_POLICYREMOVER_PEER");
  if (argc != 5 && (control == nullptr || *control == '\0')) {
    std::fputs("usage: PolicyRemover FILER USER PASSWORD POLICY\n", stderr);
    return 1;
  }

  if (control != nullptr && *control != '\0') {
    const std::string folder = control;
    std::ifstream answer(folder + "/answer.txt");
    std::string first;
    if (std::getline(answer, first)) {
      exitCode = std::atoi(first.c_str());
      std::getline(answer, logLine);
    }
    char cwd[PATH_MAX];
    std::ofstream calls(folder + "/calls.txt", std::ios::app);
    calls << "cwd=" << (::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") << "\n";
    calls << "argc=" << argc << "\n";
    for (int i = 1; i < argc; ++i) calls << "arg=" << argv[i] << "\n";
    if (argc == 5 && std::string(argv[3]) == "-") {
      for (std::string line; std::getline(std::cin, line);) calls << "stdin=" << line << "\n";
    }
  }

  // The log lies in the folder the program was started in.
  std::ofstream log("ZyrUnistallLog.txt", std::ios::trunc);
  log << logLine << "\r\n";
  return exitCode;
}
