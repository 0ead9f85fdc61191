#pragma once
// The check of a schedule's run-as account before its job is made: the
// "DOMAIN\user" text names a local account (as the services resolve it),
// the account is not the guest ("nobody", uid 65534) and PAM accepts the
// password (service "varnel"). Only root can check another account's
// password, so a console run by a user schedules only as that user.
#include <string>
#include <sys/types.h>

struct RunAsAccount {
  std::string linuxName;
  uid_t uid = 0;
  gid_t gid = 0;
};

inline constexpr const char* kMsgLogonFailure = "Logon failure - unknown user name or bad password.";
inline constexpr const char* kMsgLogonUnavailable =
    "The account could not be checked: the logon service is not available.";

// True when the account and password are good; `out` gets the account.
// Otherwise `failure` (when given) gets the message: kMsgLogonFailure, or
// kMsgLogonUnavailable when PAM could not check the password at all.
bool CheckRunAsAccount(const std::string& account, const std::string& password, RunAsAccount& out,
                       std::string* failure = nullptr);
