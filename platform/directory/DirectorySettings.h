#pragma once
// Where the directory of a domain is: one registry key per domain,
//   SOFTWARE\Varnel\Meltrix\Directory\<DOMAIN>
//     Server    LDAP URI: "ldaps://dc1.corp.example" or, with StartTLS,
//               "ldap://dc1.corp.example"; a base DN may follow
//               ("ldaps://dc1:636/DC=corp,DC=example"), else the server's
//               defaultNamingContext (or its first naming context) is used
//     BindName  how an account becomes a bind name: "%d\%u" (the default,
//               as Active Directory takes it) or a DN pattern such as
//               "uid=%u,ou=People,dc=corp,dc=example"; %d is the domain,
//               %u the user, %% a percent sign
//     CaFile    PEM file of the authorities that sign the server's
//               certificate; empty: the system's trust store
// A domain without a key (or without Server) is not a directory domain.
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace platform::directory {

inline constexpr const char* kDirectoryKey = "SOFTWARE\\Varnel\\Meltrix\\Directory";
inline constexpr const char* kServerValue = "Server";
inline constexpr const char* kBindNameValue = "BindName";
inline constexpr const char* kCaFileValue = "CaFile";
inline constexpr const char* kDefaultBindName = "%d\\%u";

struct DomainSettings {
  std::string domain;  // as the key is spelt
  std::string server;
  std::string bindName = kDefaultBindName;
  std::string caFile;
};

// The domain's settings; fails with 1355 when it has no entry.
platform::Result ReadDomainSettings(const std::string& domain, DomainSettings& out);
// Writes (or replaces) a domain's entry: for setup scripts and tests.
platform::Result WriteDomainSettings(const DomainSettings& settings);

// The configured directory domains, sorted without regard to case.
std::vector<std::string> ConfiguredDomains();

// The bind name of `user` under the pattern. A user "DOMAIN\name" names its
// own domain; otherwise `domain` is used. In a DN pattern (one with "=") the
// substituted values are escaped, so an account can never add RDNs.
std::string ExpandBindName(const std::string& pattern, const std::string& domain, const std::string& user);

}  // namespace platform::directory
