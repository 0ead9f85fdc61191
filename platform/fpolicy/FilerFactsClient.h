#pragma once
// FilerFacts asked of the filer over its facts interface, and the security
// services of platform/security answered from them: the agent's object
// probe (GetFileAttributes), DACL reader (GetNamedSecurityInfo, DACL only)
// and account resolver (LookupAccountSid with the filer as system name).
// A filer that cannot be reached answers with the call's fault code.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fpolicy/Binding.h"
#include "platform/fpolicy/FilerFacts.h"
#include "platform/security/AccountResolver.h"
#include "platform/security/DaclReader.h"
#include "platform/security/ObjectProbe.h"

namespace platform::fpolicy {

class FilerFactsClient : public FilerFacts,
                         public platform::security::ObjectProbe,
                         public platform::security::DaclReader,
                         public platform::security::AccountResolver {
 public:
  FilerFactsClient(const std::string& host, uint16_t port, Binding::Timeouts timeouts = Binding::Timeouts());

  uint32_t TimeOfDay(int64_t* unixSeconds, int32_t* hundredths) override;
  uint32_t LookupSid(const std::string& sidText, std::string* domain, std::string* name) override;
  uint32_t GetAttributes(const std::string& path, uint32_t* attributes) override;
  uint32_t GetSecurity(const std::string& path, uint32_t information, std::string* sddl) override;
  // Connections are this host's state, as WNet's were: a second connection
  // to the same name under another user is refused with 1219 here.
  uint32_t AddConnection(const std::string& remoteName, const std::string& user,
                         const std::string& password) override;
  // 0 when a connection to the name was dropped, kNotConnected otherwise.
  uint32_t CancelConnection(const std::string& name);

  platform::security::ObjectKind Probe(const std::string& path) override;
  bool ReadDacl(const std::string& path, std::string* sddl, uint32_t* error) override;
  // An empty system name is this machine, which this client does not answer.
  bool LookupSid(const std::string& systemName, const platform::security::Sid& sid,
                 platform::security::Account* account) override;

 private:
  Binding binding_;
  std::mutex mutex_;
  std::map<std::string, std::string> connections_;  // lower-case name -> user
};

}  // namespace platform::fpolicy
