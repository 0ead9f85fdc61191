#pragma once
// What the agent asks of its filer besides FPolicy: the Windows calls it made
// with the filer as the system name (NetRemoteTOD, LookupAccountSid,
// GetFileAttributes, GetFileSecurity / GetNamedSecurityInfo on the filer's
// UNC paths, WNetAddConnection3). Each answer is 0 or a Windows error code.
#include <cstdint>
#include <string>

#include "platform/fpolicy/WireFormat.h"

namespace platform::fpolicy {

// Parts of a security descriptor to read, Windows' SECURITY_INFORMATION bits.
namespace SecurityInfo {
constexpr uint32_t kOwner = 0x1;
constexpr uint32_t kGroup = 0x2;
constexpr uint32_t kDacl = 0x4;
constexpr uint32_t kSacl = 0x8;
constexpr uint32_t kUnprotectedDacl = 0x20000000;
constexpr uint32_t kProtectedDacl = 0x80000000;
}  // namespace SecurityInfo

constexpr uint32_t kFileAttributeDirectory = 0x10;

class FilerFacts {
 public:
  virtual ~FilerFacts() = default;

  // The filer's clock: UTC seconds since 1970 and hundredths.
  virtual uint32_t TimeOfDay(int64_t* unixSeconds, int32_t* hundredths) = 0;
  // The account of a SID ("S-1-..."); kNoneMapped when the filer has none.
  virtual uint32_t LookupSid(const std::string& sidText, std::string* domain, std::string* name) = 0;
  // Attributes of an object by its UNC path on the filer.
  virtual uint32_t GetAttributes(const std::string& path, uint32_t* attributes) = 0;
  // The parts of the object's security descriptor named by `information`,
  // as SDDL text.
  virtual uint32_t GetSecurity(const std::string& path, uint32_t information, std::string* sddl) = 0;
  // Opens a connection to the filer with an account.
  virtual uint32_t AddConnection(const std::string& remoteName, const std::string& user,
                                 const std::string& password) = 0;
};

// The facts interface's field lists, shared by the client and the filer.
namespace FactsWire {
FieldList TimeOfDayReply(uint32_t status, int64_t unixSeconds, int32_t hundredths);
bool ReadTimeOfDayReply(const FieldList& f, uint32_t* status, int64_t* unixSeconds, int32_t* hundredths);

FieldList LookupSidCall(const std::string& sid);
bool ReadLookupSidCall(const FieldList& f, std::string* sid);
FieldList LookupSidReply(uint32_t status, const std::string& domain, const std::string& name);
bool ReadLookupSidReply(const FieldList& f, uint32_t* status, std::string* domain, std::string* name);

FieldList GetAttributesCall(const std::string& path);
bool ReadGetAttributesCall(const FieldList& f, std::string* path);
FieldList GetAttributesReply(uint32_t status, uint32_t attributes);
bool ReadGetAttributesReply(const FieldList& f, uint32_t* status, uint32_t* attributes);

FieldList GetSecurityCall(const std::string& path, uint32_t information);
bool ReadGetSecurityCall(const FieldList& f, std::string* path, uint32_t* information);
FieldList GetSecurityReply(uint32_t status, const std::string& sddl);
bool ReadGetSecurityReply(const FieldList& f, uint32_t* status, std::string* sddl);

FieldList AddConnectionCall(const std::string& remoteName, const std::string& user, const std::string& password);
bool ReadAddConnectionCall(const FieldList& f, std::string* remoteName, std::string* user, std::string* password);
FieldList StatusReply(uint32_t status);
bool ReadStatusReply(const FieldList& f, uint32_t* status);
}  // namespace FactsWire

}  // namespace platform::fpolicy
