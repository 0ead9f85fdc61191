#pragma once
// Test support: a throw-away slapd on 127.0.0.2 (free ports; ldaps and ldap
// with StartTLS) with its own certificate authority and a small directory
// shaped like Active Directory's.
//
// Schema: slapd's core, cosine and inetorgperson schemas and a tiny test
// schema with Active Directory's own names and OIDs for what the programs
// read: the classes user (SUP organizationalPerson), computer (SUP user) and
// group (MUST cn, MAY member), and the attributes sAMAccountName,
// userPrincipalName, dNSHostName, primaryGroupID and primaryGroupToken (a
// stored value here, constructed in Active Directory); the root entry carries
// defaultNamingContext. objectClass values are stored from top to the most
// specific class, as Active Directory returns them.
//
// Directory (every account's password is Password()):
//   dc=corp,dc=test            domain CORP, anonymous reads allowed
//     ou=Users      cn=Alice Archer (user, alice, alice@corp.test)
//                   cn=Bob Baker (user, bob), cn=Carol Cole (user, carol)
//                   cn=Dave Dole (inetOrgPerson)
//     ou=Groups     cn=Sales: Alice, Bob, Dave, cn=Interns (a group) and
//                   cn=FS01 (a computer); cn=Interns: Carol; cn=Empty;
//                   cn=Field: Alice, Bob, FS02, Interns, primaryGroupToken
//                   1201, the primary group (primaryGroupID) of user12
//                   and of FS01
//     ou=Computers  cn=FS01, cn=FS02 (computer, FS01$, fs01.corp.test)
//     ou=Many       cn=user01 ... cn=user12 (user)
//   dc=secure,dc=test          domain SECURE: "require authc"
//     ou=Users      cn=erin (user, erin); ou=Groups cn=Ops: erin;
//     ou=Computers  cn=SRV1 (computer)
// The server answers at most SizeLimit() entries to a search that does not
// page; paged searches get everything.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform::directory::testing {

class SlapdFixture {
 public:
  SlapdFixture();  // starts slapd; ok() tells whether it runs
  // The same directory with further LDIF entries (each ending in an empty
  // line) in CORP and SECURE; the schema also has Active Directory's class
  // contact (SUP organizationalPerson).
  SlapdFixture(std::string extraCorpEntries, std::string extraSecureEntries);
  // As above; with `onThisMachine` slapd also answers ldaps on this
  // machine's standard port (127.0.0.1:636; the certificate names
  // "localhost" and the machine's own names), as the directory of a domain
  // controller does where a check binds to the computer by its name. That
  // needs the right to bind port 636 and the port free: ok() is false
  // otherwise.
  SlapdFixture(std::string extraCorpEntries, std::string extraSecureEntries, bool onThisMachine);
  // Where slapd also answers ldaps on the standard port, as the directory of
  // a domain controller at that address does: 127.0.0.1 is this machine (as
  // `onThisMachine`), another loopback address stands for another computer,
  // whose certificate names that address. Take that one from
  // platform::net::testing::FreeLoopbackAddress(kStandardLdapsPort), so that
  // no other server on this machine holds its port.
  static constexpr uint16_t kStandardLdapsPort = 636;
  struct StandardLdapsAt {
    std::string address;
  };
  SlapdFixture(std::string extraCorpEntries, std::string extraSecureEntries, StandardLdapsAt standard);
  ~SlapdFixture();
  SlapdFixture(const SlapdFixture&) = delete;
  SlapdFixture& operator=(const SlapdFixture&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }

  std::string LdapsUri() const;     // "ldaps://127.0.0.2:<port>"
  std::string StartTlsUri() const;  // "ldap://127.0.0.2:<port>"
  static std::string ThisMachineUri() { return "ldaps://localhost"; }
  // The standard-port URI of an address given as StandardLdapsAt.
  static std::string StandardUri(const std::string& address) { return "ldaps://" + address; }
  const std::string& CaFile() const { return caFile_; }
  // An authority that did not sign the server's certificate.
  const std::string& OtherCaFile() const { return otherCaFile_; }
  const std::string& Password() const { return password_; }
  static constexpr int SizeLimit() { return 5; }

  // A server that is slow to answer: Pause stops slapd (connections and
  // requests wait, unanswered) until Resume.
  bool Pause();
  bool Resume();

  // Registry entries, in the current system root, for CORP (ldaps, base from
  // the root entry, binds as cn=<user>,ou=Users,dc=corp,dc=test) and SECURE
  // (ldaps with the base in the URI, binds as cn=<user>,ou=Users,dc=secure,...).
  bool ConfigureDomains() const;

 private:
  bool Start();
  bool WriteFiles();
  void Stop();

  std::string folder_;
  std::string caFile_;
  std::string otherCaFile_;
  std::string password_;
  std::string error_;
  std::string extraCorp_;
  std::string extraSecure_;
  std::string standardAddress_;  // empty: no standard-port listener
  int ldapsPort_ = 0;
  int startTlsPort_ = 0;
  pid_t pid_ = -1;
};

}  // namespace platform::directory::testing
