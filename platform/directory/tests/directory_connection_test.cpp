/*
 * Opens DirectoryConnection objects against a live slapd and checks what searches, reads and binds
 * return, on good paths and failing ones. The suite setup makes a private system root and writes
 * the CORP and SECURE registry entries into it, so a test can open a domain by name alone. Each
 * test opens its own connections but shares the server and the registry, where the domains one
 * test adds stay under names of their own. Failures are told apart by the Win32 code in Result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/directory/DirectoryConnection.h"
#include "platform/directory/DirectoryErrors.h"
#include "platform/directory/testing/SlapdFixture.h"
#include "platform/paths/TestSysRoot.h"

namespace platform::directory {
namespace {

using testing::SlapdFixture;

class DirectoryConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new platform::paths::TestSysRoot();
    slapd_ = new SlapdFixture();
    if (slapd_->ok()) slapd_->ConfigureDomains();
  }
  static void TearDownTestSuite() {
    delete slapd_;
    delete root_;
  }
  // A fatal failure in SetUp keeps GoogleTest from running the test body, so without slapd each
  // test reports the fixture's error.
  void SetUp() override { ASSERT_TRUE(slapd_->ok()) << slapd_->error(); }

  // An empty user asks for an anonymous connection. The server stays empty too, so the registry
  // entry decides, unless a test sets `server` on the result.
  static DirectoryLogin Login(const std::string& domain, const std::string& user = "",
                              const std::string& password = "") {
    return DirectoryLogin{domain, "", user, password};
  }

  // Sorted, because a search promises no order. The search must have asked for cn.
  static std::vector<std::string> Names(const std::vector<DirectoryEntry>& entries) {
    std::vector<std::string> names;
    for (const DirectoryEntry& e : entries) names.push_back(e.First("cn"));
    std::sort(names.begin(), names.end());
    return names;
  }

  static platform::paths::TestSysRoot* root_;
  static SlapdFixture* slapd_;
};

platform::paths::TestSysRoot* DirectoryConnectionTest::root_ = nullptr;
SlapdFixture* DirectoryConnectionTest::slapd_ = nullptr;

TEST_F(DirectoryConnectionTest, AnonymousSearchPagesPastTheServerLimit) {
  std::unique_ptr<DirectoryConnection> c;
  ASSERT_TRUE(DirectoryConnection::Open(Login("corp"), c)) << "anonymous";
  EXPECT_TRUE(c->IsAnonymous());
  EXPECT_EQ(c->Domain(), "CORP");
  EXPECT_EQ(c->BaseDn(), "dc=corp,dc=test");  // the root entry's defaultNamingContext

  // computer derives from user, so (objectClass=user) alone would also match FS01 and FS02.
  const std::string users = "(&(objectClass=user)(!(objectClass=computer)))";
  std::vector<DirectoryEntry> found;
  Result r = c->Search(c->BaseDn(), SearchScope::kSubtree, users, {"cn", "sAMAccountName"}, found);
  ASSERT_TRUE(r) << r.error();
  // More than SizeLimit() entries can only arrive through paging; an unpaged search would stop at
  // 5.
  ASSERT_GT(found.size(), static_cast<size_t>(SlapdFixture::SizeLimit()));
  EXPECT_EQ(found.size(), 15u);  // Alice, Bob, Carol and user01..user12
  EXPECT_EQ(Names(found).front(), "Alice Archer");

  // Small pages reach the same end.
  DirectoryTimings small;
  // 15 entries in pages of 2 make eight pages, the last with one entry.
  small.pageSize = 2;
  std::unique_ptr<DirectoryConnection> paged;
  ASSERT_TRUE(DirectoryConnection::Open(Login("CORP"), paged, small));
  std::vector<DirectoryEntry> again;
  ASSERT_TRUE(paged->Search(paged->BaseDn(), SearchScope::kSubtree, users, {"cn"}, again));
  EXPECT_EQ(Names(again), Names(found));

  std::vector<DirectoryEntry> computers;
  ASSERT_TRUE(c->Search("ou=Computers,dc=corp,dc=test", SearchScope::kOneLevel, "(objectClass=computer)",
                        {"cn", "dNSHostName"}, computers));
  EXPECT_EQ(Names(computers), (std::vector<std::string>{"FS01", "FS02"}));
  // Compares only the length because either computer may come first. The lower-case name also
  // shows that attribute lookup ignores case.
  EXPECT_EQ(computers.front().First("dnshostname").size(), std::string("fs01.corp.test").size());

  std::vector<DirectoryEntry> none;
  r = c->Search("ou=Nowhere,dc=corp,dc=test", SearchScope::kSubtree, "(objectClass=*)", {}, none);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.code(), 8240);
  r = c->Search(c->BaseDn(), SearchScope::kSubtree, "(cn=unbalanced", {}, none);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.code(), 8254);
}

TEST_F(DirectoryConnectionTest, GroupMembersAndEntries) {
  std::unique_ptr<DirectoryConnection> c;
  ASSERT_TRUE(DirectoryConnection::Open(Login("CORP"), c));
  std::vector<std::string> members;
  ASSERT_TRUE(c->ReadAllValues("cn=Sales,ou=Groups,dc=corp,dc=test", "member", members));
  // Alice, Bob, Dave, Interns and FS01: a nested group counts as one member, and its own member
  // Carol is not added.
  EXPECT_EQ(members.size(), 5u);
  EXPECT_NE(std::find(members.begin(), members.end(), "cn=Interns,ou=Groups,dc=corp,dc=test"), members.end());

  std::vector<std::string> empty;
  ASSERT_TRUE(c->ReadAllValues("cn=Empty,ou=Groups,dc=corp,dc=test", "member", empty));
  EXPECT_TRUE(empty.empty());

  DirectoryEntry alice;
  ASSERT_TRUE(c->ReadEntry("cn=Alice Archer,ou=Users,dc=corp,dc=test", {"objectClass", "userPrincipalName"}, alice));
  // Values gives a null pointer for an absent attribute, so this must hold before the dereference
  // below.
  ASSERT_NE(alice.Values("objectclass"), nullptr);
  EXPECT_EQ(alice.Values("objectClass")->back(), "user");
  EXPECT_EQ(alice.First("userPrincipalName"), "alice@corp.test");
  // Passwords are for binds only.
  DirectoryEntry withPassword;
  ASSERT_TRUE(c->ReadEntry("cn=Alice Archer,ou=Users,dc=corp,dc=test", {"userPassword"}, withPassword));
  EXPECT_EQ(withPassword.Values("userPassword"), nullptr);

  Result r = c->ReadEntry("cn=Nobody,ou=Users,dc=corp,dc=test", {}, alice);
  EXPECT_EQ(r.code(), 8240);
}

TEST_F(DirectoryConnectionTest, AccountsBindAndBadPasswordsFail) {
  std::unique_ptr<DirectoryConnection> c;
  // The user is the cn, not the account name alice, because CORP's bind pattern puts it into
  // cn=<user>.
  Result r = DirectoryConnection::Open(Login("CORP", "Alice Archer", slapd_->Password()), c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(c->IsAnonymous());

  // The domain part of an account is taken off for a DN pattern.
  ASSERT_TRUE(DirectoryConnection::Open(Login("CORP", "CORP\\Bob Baker", slapd_->Password()), c));

  // LDAP treats a simple bind with a name and an empty password as unauthenticated, and a server
  // may let it succeed. Open has to report it as a bad logon all the same.
  for (const std::string& password : {std::string("wrong-password"), std::string()}) {
    SCOPED_TRACE(password);
    r = DirectoryConnection::Open(Login("CORP", "Alice Archer", password), c);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.code(), 1326);
    EXPECT_EQ(HResultFromWin32(r.code()), 0x8007052Eu);
    // c still held Bob's connection before the first round, so a failed Open has to clear it.
    EXPECT_EQ(c, nullptr);
    // An empty string is found at position 0 of any text, so the check below would fail for the
    // empty password.
    if (!password.empty()) {
      EXPECT_EQ(r.error().find(password), std::string::npos) << r.error();
    }
  }
}

TEST_F(DirectoryConnectionTest, RefusedAnonymousSearchIsAFailedBind) {
  std::unique_ptr<DirectoryConnection> c;
  // The server refuses anonymous operations here, and Open itself reports that, so the caller does
  // not get a connection that fails at its first search.
  Result r = DirectoryConnection::Open(Login("SECURE"), c);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.code(), 1326) << r.error();
  EXPECT_EQ(c, nullptr);

  r = DirectoryConnection::Open(Login("SECURE", "erin", slapd_->Password()), c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(c->BaseDn(), "dc=secure,dc=test");  // from the URI
  std::vector<DirectoryEntry> computers;
  ASSERT_TRUE(c->Search(c->BaseDn(), SearchScope::kSubtree, "(objectClass=computer)", {"cn"}, computers));
  EXPECT_EQ(Names(computers), std::vector<std::string>{"SRV1"});
}

TEST_F(DirectoryConnectionTest, TlsIsAlwaysVerified) {
  std::unique_ptr<DirectoryConnection> c;
  // StartTLS on the plain port works with the right authority.
  DirectoryLogin startTls = Login("CORP");
  startTls.server = slapd_->StartTlsUri();
  Result r = DirectoryConnection::Open(startTls, c);
  ASSERT_TRUE(r) << r.error();

  // A bare host (and port) typed by a user means ldaps.
  DirectoryLogin bare = Login("CORP");
  bare.server = slapd_->LdapsUri().substr(std::string("ldaps://").size());
  r = DirectoryConnection::Open(bare, c);
  ASSERT_TRUE(r) << r.error();

  // The copies keep CORP's bind pattern and whatever else is not set here, so each new domain
  // differs from CORP only in the members assigned below.
  DomainSettings wrongCa;
  ASSERT_TRUE(ReadDomainSettings("CORP", wrongCa));
  wrongCa.domain = "WRONGCA";
  wrongCa.caFile = slapd_->OtherCaFile();
  ASSERT_TRUE(WriteDomainSettings(wrongCa));
  DomainSettings wrongName = wrongCa;
  wrongName.domain = "WRONGNAME";
  // wrongCa was copied, so the right authority has to be put back for the server to be the only
  // difference from CORP.
  wrongName.caFile = slapd_->CaFile();
  wrongName.server = "ldaps://localhost:" + slapd_->LdapsUri().substr(slapd_->LdapsUri().rfind(':') + 1);
  ASSERT_TRUE(WriteDomainSettings(wrongName));
  DomainSettings wrongCaStartTls = wrongCa;
  wrongCaStartTls.domain = "WRONGCASTARTTLS";
  wrongCaStartTls.server = slapd_->StartTlsUri();
  ASSERT_TRUE(WriteDomainSettings(wrongCaStartTls));

  for (const char* domain : {"WRONGCA", "WRONGNAME", "WRONGCASTARTTLS"}) {
    for (const bool withAccount : {false, true}) {
      SCOPED_TRACE(std::string(domain) + (withAccount ? " with account" : " anonymous"));
      r = DirectoryConnection::Open(
          withAccount ? Login(domain, "Alice Archer", slapd_->Password()) : Login(domain), c);
      EXPECT_FALSE(r);
      // 8250 also stands for an unreachable server. With an account the code is the same and not
      // 1326: the failure lies in the connection, not in the logon.
      EXPECT_EQ(r.code(), 8250) << r.error();
      EXPECT_EQ(c, nullptr);
    }
  }
}

TEST_F(DirectoryConnectionTest, DomainsAndServersThatCannotServe) {
  std::unique_ptr<DirectoryConnection> c;
  Result r = DirectoryConnection::Open(Login("NOWHERE"), c);
  EXPECT_EQ(r.code(), 1355);
  EXPECT_EQ(HResultFromWin32(r.code()), 0x8007054Bu);

  DirectoryLogin plain = Login("CORP");
  plain.server = "ldapi:///var/run/slapd/ldapi";
  // CORP itself is configured, so the refusal comes from the server given in the login: its ldapi
  // scheme is an invalid parameter (87).
  EXPECT_EQ(DirectoryConnection::Open(plain, c).code(), 87);

  DirectoryLogin closed = Login("CORP");
  closed.server = "ldaps://127.0.0.2:1";
  r = DirectoryConnection::Open(closed, c);
  EXPECT_EQ(r.code(), 8250) << r.error();
}

}  // namespace
}  // namespace platform::directory
