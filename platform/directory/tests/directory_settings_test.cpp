/*
 * Checks how domain settings are read from the registry, where a subkey of kDirectoryKey with a
 * Server value is a domain, in a private system root that starts with none.
 */
#include <gtest/gtest.h>

#include "platform/directory/DirectorySettings.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"

namespace platform::directory {
namespace {

TEST(DirectorySettingsTest, DomainsComeFromTheRegistry) {
  platform::paths::TestSysRoot root;
  DomainSettings s;
  Result r = ReadDomainSettings("CORP", s);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.code(), 1355);
  EXPECT_TRUE(ConfiguredDomains().empty());

  ASSERT_TRUE(platform::registry::WriteString(std::string(kDirectoryKey) + "\\corp", "Server", " ldaps://dc1 "));
  ASSERT_TRUE(platform::registry::WriteString(std::string(kDirectoryKey) + "\\Branch", "Server", "ldap://dc2"));
  ASSERT_TRUE(platform::registry::WriteString(std::string(kDirectoryKey) + "\\Branch", "BindName", "uid=%u,dc=b"));
  ASSERT_TRUE(platform::registry::WriteString(std::string(kDirectoryKey) + "\\Branch", "CaFile", "/etc/b.pem"));
  // A key without Server is no directory domain.
  ASSERT_TRUE(platform::registry::WriteString(std::string(kDirectoryKey) + "\\Half", "CaFile", "/x"));

  // Half is left out, and the names keep the spelling of their keys although lookups ignore case.
  EXPECT_EQ(ConfiguredDomains(), (std::vector<std::string>{"Branch", "corp"}));
  ASSERT_TRUE(ReadDomainSettings("CORP", s));
  EXPECT_EQ(s.domain, "corp");
  // The spaces written around the value are gone.
  EXPECT_EQ(s.server, "ldaps://dc1");
  // The default pattern when the key has no BindName.
  EXPECT_EQ(s.bindName, "%d\\%u");
  EXPECT_EQ(s.caFile, "");
  ASSERT_TRUE(ReadDomainSettings("branch", s));
  EXPECT_EQ(s.bindName, "uid=%u,dc=b");
  EXPECT_EQ(s.caFile, "/etc/b.pem");

  // A backslash in the name must not reach into a subkey, and a key without Server fails like an
  // unknown name.
  for (const char* missing : {"Half", "", "corp\\x", "Other"}) {
    SCOPED_TRACE(missing);
    r = ReadDomainSettings(missing, s);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.code(), 1355);
  }
}

}  // namespace
}  // namespace platform::directory
