#pragma once
// PolicyRemover: removes one FPolicy policy from a filer through ONTAPI, for
// the filer agent uninstaller, which starts it in the filer's folder as
//
//   PolicyRemover <filer> <user> <password> <policy>
//
// and reads its exit code: 2 when the filer confirmed that the policy is gone
// (destroyed now, or not there at all), 3 otherwise, with the reason (the
// filer's own, or why it could not be reached) as the first line of
// "ZyrUnistallLog.txt" in the program's folder. The password is an argument
// because that is the uninstaller's interface to it; main blanks it in the
// process's command line as soon as it has its copy.
//
// The filer is reached as the filer coordinator reaches it: the ONTAPI port
// setting, and "FilerCert.pem" in the folder when the filer's certificate is
// pinned there.
#include <chrono>
#include <string>
#include <vector>

inline constexpr const char* kPolicyRemoverLogFile = "ZyrUnistallLog.txt";
inline constexpr int kPolicyRemoved = 2;
inline constexpr int kPolicyNotRemoved = 3;

struct PolicyRemoverConstants {
  std::chrono::milliseconds connectTimeout{20000};
  std::chrono::milliseconds readTimeout{60000};
};

// The whole run for the filer folder `folder`; `args` without the program
// name. The exit code.
int RunPolicyRemover(const std::vector<std::string>& args, const std::string& folder,
                     const PolicyRemoverConstants& constants = {});
