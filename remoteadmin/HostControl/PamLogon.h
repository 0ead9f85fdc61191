#pragma once
// Checks an account's password on this machine through PAM, service
// "varnel". Without /etc/pam.d/varnel PAM uses its "other" policy (on Debian
// the common-auth and common-account stacks), so an administrator may give
// the console its own policy by adding that file.
//
// Only root can check another account's password with pam_unix; other
// callers get a failure for any account but their own.
#include <string>

#include "platform/base/Result.h"

namespace hostcontrol {

inline constexpr const char* kPamService = "varnel";

// Authentication and account checks. Failures: 1326 (unknown account or bad
// password), 1327 (the account may not log on now), 1330 (password expired),
// 1311 (PAM could not check: no policy, a module that fails to load or
// errs, a system error; the password was not judged).
platform::Result CheckPassword(const std::string& user, const std::string& password);

}  // namespace hostcontrol
