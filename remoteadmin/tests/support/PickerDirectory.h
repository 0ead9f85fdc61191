#pragma once
// Test support: the test slapd with a few more entries for the object picker
// and the container dialog, and two domains on it:
//   OPEN  the anonymous-readable directory (dc=corp,dc=test)
//   CORP  a directory that refuses anonymous searches (dc=secure,dc=test),
//         whose accounts bind as cn=<user>,ou=Users,dc=secure,dc=test
// Added to dc=secure,dc=test:
//   ou=Users       cn=admin (user), cn=Gina Gale (contact)
//     ou=Staff     cn=Frank Ford (user)
//   dc=branch      (class domain, not a container by name) with ou=Desk
//   dc=lonely      (class domain, no children)
#include <memory>
#include <string>

#include "platform/directory/DirectorySettings.h"
#include "platform/directory/testing/SlapdFixture.h"
#include "platform/paths/TestSysRoot.h"

namespace pickertest {

inline constexpr const char* kAdminPassword = "Adm1n-Pass";

inline std::string ExtraSecureEntries(const std::string& password) {
  const std::string s = "dc=secure,dc=test";
  auto person = [&](const std::string& dn, const std::string& cn, const std::string& cls, bool account) {
    std::string e = "dn: " + dn + "\nobjectClass: top\nobjectClass: person\nobjectClass: organizationalPerson\n" +
                    "objectClass: " + cls + "\ncn: " + cn + "\nsn: " + cn + "\n";
    if (account) e += "sAMAccountName: " + cn + "\nuserPassword: " + password + "\n";
    return e + "\n";
  };
  return person("cn=admin,ou=Users," + s, "admin", "user", true) +
         person("cn=Gina Gale,ou=Users," + s, "Gina Gale", "contact", false) +
         "dn: ou=Staff,ou=Users," + s + "\nobjectClass: organizationalUnit\nou: Staff\n\n" +
         person("cn=Frank Ford,ou=Staff,ou=Users," + s, "Frank Ford", "user", true) +
         "dn: dc=branch," + s + "\nobjectClass: domain\ndc: branch\n\n" +
         "dn: ou=Desk,dc=branch," + s + "\nobjectClass: organizationalUnit\nou: Desk\n\n" +
         "dn: dc=lonely," + s + "\nobjectClass: domain\ndc: lonely\n\n";
}

class PickerDirectory {
 public:
  PickerDirectory()
      : root_(std::make_unique<platform::paths::TestSysRoot>()),
        slapd_(std::make_unique<platform::directory::testing::SlapdFixture>(
            std::string(), ExtraSecureEntries(kAdminPassword))) {
    if (!slapd_->ok()) return;
    using platform::directory::DomainSettings;
    DomainSettings open;
    open.domain = "OPEN";
    open.server = slapd_->LdapsUri();
    open.bindName = "cn=%u,ou=Users,dc=corp,dc=test";
    open.caFile = slapd_->CaFile();
    DomainSettings corp;
    corp.domain = "CORP";
    corp.server = slapd_->LdapsUri() + "/dc=secure,dc=test";
    corp.bindName = "cn=%u,ou=Users,dc=secure,dc=test";
    corp.caFile = slapd_->CaFile();
    ok_ = platform::directory::WriteDomainSettings(open) && platform::directory::WriteDomainSettings(corp);
  }
  bool ok() const { return slapd_->ok() && ok_; }
  std::string error() const { return slapd_->ok() ? "cannot write the domain entries" : slapd_->error(); }
  const platform::directory::testing::SlapdFixture& slapd() const { return *slapd_; }
  std::string CorpServer() const { return slapd_->LdapsUri() + "/dc=secure,dc=test"; }

 private:
  std::unique_ptr<platform::paths::TestSysRoot> root_;
  std::unique_ptr<platform::directory::testing::SlapdFixture> slapd_;
  bool ok_ = false;
};

}  // namespace pickertest
