#pragma once
// The accounts services run under. A Windows account is a user name and a
// domain; on Linux it is one user name, found here in the forms directory
// services give domain users ("DOMAIN\user" for winbind, "user@domain" for
// SSSD) and, for the local machine ("." or this host's name, or no domain),
// the plain user name. Passwords play no part: Linux starts a service under
// any account without one.
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/base/Result.h"

namespace platform::service {

// The Linux user name of user/domain; fails with kErrLogonFailure's text
// when no form is known to the system.
platform::Result ResolveAccount(const std::string& user, const std::string& domain, std::string& linuxName);

struct AccountIds {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary groups
};

// Ids of a Linux user name.
platform::Result LookUpAccount(const std::string& linuxName, AccountIds& out);

}  // namespace platform::service
