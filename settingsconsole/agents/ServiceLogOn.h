#pragma once
// The service log-on dialog's decisions without widgets: the account checks,
// the run of CredentialTester (password on its standard input, never on a
// command line), and applying the account to the central server's service
// "AuditServer". Linux has no log-on-as-a-service right: an account PAM
// accepts holds it, and nothing is ever granted.
#include <functional>
#include <string>

#include <vector>

namespace servicelogon {

inline constexpr const char* kChangedText = "Service logon rights changed successfully.";
inline constexpr const char* kEnterUserText = "Please enter the user name.";
inline constexpr const char* kUserFormatText = "Please enter the user name in domainname\\username format.";
inline constexpr const char* kEnterPasswordText = "Please enter the passowrd.";
inline constexpr const char* kInsufficientRightsText =
    "This account does not have sufficient rights to change configuration.";
inline constexpr const char* kTesterProgram = "CredentialTester";

// The texts as entered, trimmed; empty when they pass, else the message.
std::string CheckAccountInput(const std::string& user, const std::string& password);

// "Error: %d %s" for a system error code (as the console words them).
std::string SystemErrorText(int code);
// The text for a CredentialTester exit code other than 0 and 5.
std::string TesterExitText(int code);

// Runs <program folder>/CredentialTester with the account as its argument
// and the password as one line on its standard input; its exit code, -1 when
// it could not be started or did not exit.
int RunCredentialTester(const std::string& account, const std::string& password);

// The steps of OnOK, so tests can hand in the PAM check.
struct LogOnChecks {
  // The service logon (LogonUser): 0 or a Win32-style failure code.
  std::function<int(const std::string& user, const std::string& domain, const std::string& password)> logon;
  std::function<int(const std::string& account, const std::string& password)> tester;
};
LogOnChecks DefaultChecks();

// What OK shows and whether the dialog closes.
struct LogOnOutcome {
  bool close = false;
  std::string message;  // shown in an OK box when not empty
};

// "This User:": the checks of OnOK, then apply.
LogOnOutcome ApplyThisUser(const std::string& user, const std::string& password, const LogOnChecks& checks);
// "Local System Account": the manager's own account.
LogOnOutcome ApplyLocalSystem();
// Stop, set the account, start (always started again). A failed start after
// the account was set is reported with its error text.
LogOnOutcome ApplyAccount(const std::string& account, const std::string& password);

// The user edit's text for a user picked in the directory picker: the path
// element before the name in a WinNT path (the domain, or the computer of a
// local user), a backslash and the name; the name alone for other paths.
std::string BrowsedAccount(const std::string& name, const std::string& path);

// The account "AuditServer" runs under: false when the service or its
// configuration cannot be read; empty = LocalSystem.
bool ReadServiceAccount(std::string& account);

// The row of the "Database/ Service Credentials" list from dbErr.db's first
// two records and the configured file servers.
struct ServiceConfigRow {
  std::string text;
  bool knownServer = false;
  bool agentSystemForm = false;
};
ServiceConfigRow ChooseServiceConfigRow(const std::string& record1, const std::string& record2,
                                        const std::vector<std::string>& configuredServers);

}  // namespace servicelogon
