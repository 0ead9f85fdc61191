#pragma once
// CredentialTester: checks whether an account can run the central server's
// service here. It checks the password through PAM (service "varnel"),
// switches the process to the account and, as the account, writes the test
// file into this machine's administrative share, which here is the system
// root. The exit code (tools/common/CredentialTesterCodes.h) is its only
// output.
//
// Command line: the account as domain\user ("." or this host's name for a
// local user) as the one positional argument; arguments that begin with "/"
// or "-" are switches without meaning. The password is one line on standard
// input, never an argument: every local user can read a command line.
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

inline constexpr const char* kTestFileName = "TstStat.txt";

// The n-th argument (counting from 1) that does not begin with "/" or "-";
// `args` without the program name.
std::optional<std::string> FindPositionalArgument(const std::vector<std::string>& args, int n);

// Creates or truncates kTestFileName in `folder` with 4 zero bytes, as the
// calling process's account, never through a symbolic link and only as a
// regular file. False with the errno in `error`.
bool WriteAdminShareTestFile(const std::string& folder, int& error);

inline constexpr const char* kCredentialTesterUsage =
    "usage: CredentialTester DOMAIN\\USER   (the password: one line on standard input)\n"
    "  checks that the account can run the central server's service on this machine\n"
    "  (\".\" or this host's name as DOMAIN for a local account)\n"
    "exit codes: 0 usable; 1 bad command line or the check could not run; 5 access denied;\n"
    "  10 unknown user name or bad password; 11 account restriction; 12 password expired;\n"
    "  13 the test file could not be written\n";

// The whole run; the exit code. --help prints the usage on `out`; a bad
// command line prints it on `err` and ends with 1.
int RunCredentialTester(const std::vector<std::string>& args, std::istream& passwordInput, std::ostream& out,
                        std::ostream& err);
