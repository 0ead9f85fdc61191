#pragma once
// The agent's way to its filer's facts, there before the filer is known: the
// event pipeline gets these services at start-up, and the FPolicy side points
// them at the filer once it has read the settings. Until then (and whenever
// the filer cannot be reached) objects are unreachable and accounts unknown.
//
//   ObjectProbe    GetFileAttributes on the filer (IsFileObject, "object
//                  cannot be reached");
//   DaclReader     the current DACL through CNTFSPermissionMgr (the read
//                  after a permission change);
//   AccountResolver  LookupAccountSid with the filer as system name.
// NamedSecurity() reads the DACL alone with the filer's error code, as the
// screen worker's read before the change did.
#include <memory>
#include <mutex>
#include <string>

#include "agent/EventPipeline.h"
#include "platform/fpolicy/Binding.h"
#include "platform/fpolicy/FilerFacts.h"
#include "platform/security/AccountResolver.h"
#include "platform/security/DaclReader.h"
#include "platform/security/ObjectProbe.h"

namespace platform::fpolicy {
class FilerFactsClient;
}

class CFilerServices : public platform::fpolicy::FilerFacts,
                       public platform::security::ObjectProbe,
                       public platform::security::DaclReader,
                       public platform::security::AccountResolver {
 public:
  CFilerServices();
  ~CFilerServices() override;

  // The filer's facts endpoint (its FPolicy endpoint); replaces any earlier.
  void Connect(const std::string& host, uint16_t port, platform::fpolicy::BindingTimeouts timeouts);
  bool IsConnected() const;

  uint32_t TimeOfDay(int64_t* unixSeconds, int32_t* hundredths) override;
  uint32_t LookupSid(const std::string& sidText, std::string* domain, std::string* name) override;
  uint32_t GetAttributes(const std::string& path, uint32_t* attributes) override;
  uint32_t GetSecurity(const std::string& path, uint32_t information, std::string* sddl) override;
  uint32_t AddConnection(const std::string& remoteName, const std::string& user,
                         const std::string& password) override;
  uint32_t CancelConnection(const std::string& name);

  platform::security::ObjectKind Probe(const std::string& path) override;
  bool ReadDacl(const std::string& path, std::string* sddl, uint32_t* error) override;
  bool LookupSid(const std::string& systemName, const platform::security::Sid& sid,
                 platform::security::Account* account) override;

  platform::security::DaclReader& NamedSecurity() { return namedSecurity_; }

  FilerSecurityServices SecurityServices() { return FilerSecurityServices{this, this, this}; }

 private:
  class NamedSecurityReader : public platform::security::DaclReader {
   public:
    explicit NamedSecurityReader(CFilerServices& owner) : owner_(owner) {}
    bool ReadDacl(const std::string& path, std::string* sddl, uint32_t* error) override;

   private:
    CFilerServices& owner_;
  };

  std::shared_ptr<platform::fpolicy::FilerFactsClient> Client() const;

  mutable std::mutex mutex_;
  std::shared_ptr<platform::fpolicy::FilerFactsClient> client_;
  NamedSecurityReader namedSecurity_{*this};
};
