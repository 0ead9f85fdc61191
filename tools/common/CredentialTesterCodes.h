#pragma once
// Exit codes of CredentialTester and their texts, for the tester and for the
// service log-on dialog that shows "Error: %d %s" with them. An exit status
// has 8 bits, so Windows' logon codes (1326 and the like) become small codes
// of our own; 5 keeps its meaning (access denied).
namespace credential_tester {

inline constexpr int kUsable = 0;
// The check could not run: a bad command line, no right to switch to the
// account, PAM unusable.
inline constexpr int kCheckNotRun = 1;
// The account may not write the test file (EACCES, EPERM, EROFS).
inline constexpr int kAccessDenied = 5;
inline constexpr int kLogonFailure = 10;        // unknown user name or bad password
inline constexpr int kAccountRestriction = 11;  // refused by PAM's account check
inline constexpr int kPasswordExpired = 12;     // PAM's account check wants a new password
inline constexpr int kTestFileFailed = 13;      // any other failure to write the test file

inline const char* ExitCodeText(int code) {
  switch (code) {
    case kUsable: return "The operation completed successfully.";
    case kCheckNotRun: return "The account could not be checked.";
    case kAccessDenied: return "Access is denied.";
    case kLogonFailure: return "Logon failure: unknown user name or bad password.";
    case kAccountRestriction: return "Logon failure: user account restriction.";
    case kPasswordExpired: return "Logon failure: the specified account password has expired.";
    case kTestFileFailed: return "The test file could not be written.";
    default: return "The credential tester failed.";
  }
}

}  // namespace credential_tester
