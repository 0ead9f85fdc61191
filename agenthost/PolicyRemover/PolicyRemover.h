#pragma once
// PolicyRemover: removes one FPolicy policy from a filer through ONTAPI, for
// the filer agent uninstaller, which starts it in the filer's folder as
//
//   PolicyRemover <filer> <user> - <policy>
//
// with the password as one line on standard input: a command line is open to
// every local account's process list. A password in place of "-" is still
// taken (main overwrites it at once, which shortens, not closes, the time
// it shows) for callers of the older form.
//
// The uninstaller reads its exit code: 2 when the filer confirmed that the policy is gone
// (destroyed now, or not there at all), 3 otherwise, with the reason (the
// filer's own, or why it could not be reached) as the first line of
// "ZyrUnistallLog.txt" in the program's folder. --help prints the usage
// (exit 0), another number of arguments prints it and exits 1; neither
// writes the log.
//
// The filer is reached as the filer coordinator reaches it: the port of the
// folder's "AuditAgentInfo.ini" before the host's ONTAPI port setting, and
// "FilerCert.pem" in the folder when the filer's certificate is pinned there.
#include <chrono>
#include <string>
#include <vector>

inline constexpr const char* kPolicyRemoverLogFile = "ZyrUnistallLog.txt";
inline constexpr int kPolicyRemoved = 2;
inline constexpr int kPolicyNotRemoved = 3;
// Any code but 2 stops the uninstaller without removing anything.
inline constexpr int kPolicyRemoverBadCommandLine = 1;

// The password argument that says "one line of standard input".
inline constexpr const char* kPasswordOnStandardInput = "-";

inline constexpr const char* kPolicyRemoverUsage =
    "usage: PolicyRemover FILER USER - POLICY   (the password: one line on standard input)\n"
    "   or: PolicyRemover FILER USER PASSWORD POLICY   (other accounts can see it in the process list)\n"
    "  removes the FPolicy policy POLICY from the filer FILER through ONTAPI, as the account USER;\n"
    "  Uninstall runs it from the filer's folder (the port of its AuditAgentInfo.ini, else the\n"
    "  ONTAPI port setting; FilerCert.pem there)\n"
    "exit codes: 2 the filer confirmed the policy is gone; 3 it is not (the reason is the first line\n"
    "  of ZyrUnistallLog.txt beside the program); 1 a bad command line (this text, no log written)\n";

struct PolicyRemoverConstants {
  std::chrono::milliseconds connectTimeout{20000};
  std::chrono::milliseconds readTimeout{60000};
};

// The whole run for the filer folder `folder`; `args` without the program
// name. The exit code.
int RunPolicyRemover(const std::vector<std::string>& args, const std::string& folder,
                     const PolicyRemoverConstants& constants = {});
