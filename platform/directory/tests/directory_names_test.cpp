/*
 * Pins down the string and number rules of directory names and error codes with no server,
 * registry or shared state, so each test stands alone. Most are tables of input and expected
 * output, where SCOPED_TRACE names the row that failed. They cover values put into DNs, filters
 * and bind names, and the paths, ranged attributes and result codes that are read back.
 */
#include <gtest/gtest.h>

#include "platform/directory/DirectoryErrors.h"
#include "platform/directory/DirectoryNames.h"
#include "platform/directory/DirectorySettings.h"

namespace platform::directory {
namespace {

TEST(DirectoryNamesTest, ValuesAreEscapedForDnsAndFilters) {
  EXPECT_EQ(EscapeDnValue("Alice Archer"), "Alice Archer");
  EXPECT_EQ(EscapeDnValue("a,ou=Admins"), "a\\,ou\\=Admins");
  // A space is escaped only at the ends and # only as the first character: here # follows a space
  // and stays as it is.
  EXPECT_EQ(EscapeDnValue(" #x+y\"z<>;\\ "), "\\ #x\\+y\\\"z\\<\\>\\;\\\\\\ ");
  // The length is given because a plain literal would end at the NUL.
  EXPECT_EQ(EscapeDnValue(std::string("a\0b", 3)), "a\\00b");
  EXPECT_EQ(EscapeDnValue("#x"), "\\#x");
  // Filters use a backslash and two hex digits, so * becomes \2a and the parentheses \28 and \29,
  // while = stays.
  EXPECT_EQ(EscapeFilterValue("*)(uid=*"), "\\2a\\29\\28uid=\\2a");
  EXPECT_EQ(EscapeFilterValue("a\\b"), "a\\5cb");
  EXPECT_EQ(EscapeFilterValue(std::string("x\0", 2)), "x\\00");
}

TEST(DirectoryNamesTest, BindNamesFollowThePattern) {
  struct Case {
    const char* pattern;
    const char* domain;
    const char* user;
    const char* expected;
  } cases[] = {
      {"%d\\%u", "CORP", "alice", "CORP\\alice"},
      {"%d\\%u", "CORP", "OTHER\\bob", "OTHER\\bob"},
      {"cn=%u,ou=Users,dc=corp,dc=test", "CORP", "Alice Archer", "cn=Alice Archer,ou=Users,dc=corp,dc=test"},
      {"cn=%u,ou=Users,dc=corp,dc=test", "CORP", "CORP\\carol", "cn=carol,ou=Users,dc=corp,dc=test"},
      // An account cannot add RDNs to a DN pattern.
      {"uid=%u,dc=x", "CORP", "eve,ou=Admins", "uid=eve\\,ou\\=Admins,dc=x"},
      {"%u@%d", "corp.test", "alice", "alice@corp.test"},
      {"100%%-%u", "D", "u", "100%-u"},
      {"%x%", "D", "u", "%x%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // An account that names its own domain keeps it in a %d\%u pattern, while a DN pattern takes
    // only the part after the backslash. Unknown escapes such as %x and a lone % at the end stay
    // as written.
    EXPECT_EQ(ExpandBindName(c.pattern, c.domain, c.user), c.expected);
  }
}

TEST(DirectoryNamesTest, DirectoryPathsSplitIntoServerAndDn) {
  struct Case {
    const char* path;
    bool ok;
    const char* server;
    const char* dn;
  } cases[] = {
      {"LDAP://dc1.corp.test/CN=Sales,OU=Groups,DC=corp,DC=test", true, "dc1.corp.test",
       "CN=Sales,OU=Groups,DC=corp,DC=test"},
      {"ldap://127.0.0.2:636/cn=x,dc=t", true, "127.0.0.2:636", "cn=x,dc=t"},
      {"LDAP://CN=Sales,DC=corp,DC=test", true, "", "CN=Sales,DC=corp,DC=test"},
      {"LDAP://dc1/CN=A\\/B,DC=t", true, "dc1", "CN=A/B,DC=t"},
      {"LDAP://CN=A\\/B,DC=t", true, "", "CN=A/B,DC=t"},
      {"WinNT://CORP/alice", false, "", ""},
      {"LDAP://", false, "", ""},
      {"LDAP://dc1/", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A path without a server must overwrite this with an empty string, not leave it.
    std::string server = "unchanged";
    std::string dn;
    ASSERT_EQ(ParseAdsPath(c.path, server, dn), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(server, c.server);
    EXPECT_EQ(dn, c.dn);
    std::string server2;
    std::string dn2;
    ASSERT_TRUE(ParseAdsPath(MakeAdsPath(server, dn), server2, dn2));
    EXPECT_EQ(server2, server);
    EXPECT_EQ(dn2, dn);
  }
}

TEST(DirectoryNamesTest, RangedAttributeNames) {
  std::string base;
  // No expected value is -5, so a bound left unset would show.
  long low = -5;
  long high = -5;
  ASSERT_TRUE(ParseRangedName("member;range=0-1499", base, low, high));
  EXPECT_EQ(base, "member");
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 1499);
  ASSERT_TRUE(ParseRangedName("Member;Range=1500-*", base, low, high));
  EXPECT_EQ(base, "Member");
  EXPECT_EQ(low, 1500);
  // The * marks the last slice of the values and is returned as -1.
  EXPECT_EQ(high, -1);
  for (const char* bad : {"member", "member;range=", "member;range=5-2", "member;range=a-b", ";range=0-1",
                          "member;range=0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseRangedName(bad, base, low, high));
  }
}

TEST(DirectoryErrorsTest, LdapResultsMapToDirectoryCodes) {
  struct Case {
    int ldap;
    int win32;
    uint32_t adsi;
  } cases[] = {
      {0, 0, 0},
      {49, 1326, 0x8007052Eu},            // invalid credentials
      {50, 5, 0x80070005u},               // insufficient access
      {32, 8240, 0x80072030u},            // no such object
      {-1, 8250, 0x8007203Au},            // server down (and TLS failures)
      {4, 8227, 0x80072023u},             // size limit
      {1, 8224, 0x80072020u},             // operations error
      {68, 5010, 0x80071392u},            // already exists
      {-7, 8254, 0x8007203Eu},            // filter error
      {999, 8341, 0x80072095u},           // anything else: generic
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ldap);
    EXPECT_EQ(LdapResultToWin32(c.ldap), c.win32);
    // Except for success, which stays 0, the ADSI code is 0x80070000 plus the Win32 code: 8240 is
    // 0x2030 and gives 0x80072030.
    EXPECT_EQ(LdapResultToAdsi(c.ldap), c.adsi);
  }
  EXPECT_EQ(DirectoryErrorText(1326), "Logon failure: unknown user name or bad password.");
  EXPECT_EQ(DirectoryErrorText(8250), "The server is not operational.");
}

}  // namespace
}  // namespace platform::directory
