#pragma once
// A security descriptor as plain values: owner, group, DACL and SACL with
// their ACEs. The numbers are Windows' own, since they travel in SDDL text
// and in the agent's permission coding.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/security/Sid.h"

namespace platform::security {

namespace AceType {
constexpr uint8_t kAccessAllowed = 0x0;
constexpr uint8_t kAccessDenied = 0x1;
constexpr uint8_t kSystemAudit = 0x2;
constexpr uint8_t kSystemAlarm = 0x3;
constexpr uint8_t kAccessAllowedObject = 0x5;
constexpr uint8_t kAccessDeniedObject = 0x6;
constexpr uint8_t kSystemAuditObject = 0x7;
constexpr uint8_t kSystemAlarmObject = 0x8;
constexpr uint8_t kAccessAllowedCallback = 0x9;
constexpr uint8_t kAccessDeniedCallback = 0xA;
constexpr uint8_t kAccessAllowedCallbackObject = 0xB;
constexpr uint8_t kSystemAuditCallback = 0xD;
constexpr uint8_t kSystemMandatoryLabel = 0x11;
constexpr uint8_t kSystemResourceAttribute = 0x12;
constexpr uint8_t kSystemScopedPolicyId = 0x13;
}  // namespace AceType

namespace AceFlag {
constexpr uint8_t kObjectInherit = 0x1;        // OI
constexpr uint8_t kContainerInherit = 0x2;     // CI
constexpr uint8_t kNoPropagateInherit = 0x4;   // NP
constexpr uint8_t kInheritOnly = 0x8;          // IO
constexpr uint8_t kInherited = 0x10;           // ID
constexpr uint8_t kSuccessfulAccess = 0x40;    // SA
constexpr uint8_t kFailedAccess = 0x80;        // FA
}  // namespace AceFlag

namespace AccessMask {
constexpr uint32_t kDelete = 0x10000;          // SD
constexpr uint32_t kReadControl = 0x20000;     // RC
constexpr uint32_t kWriteDac = 0x40000;        // WD
constexpr uint32_t kWriteOwner = 0x80000;      // WO
constexpr uint32_t kSynchronize = 0x100000;
constexpr uint32_t kAccessSystemSecurity = 0x1000000;
// Generic bits stay generic: SDDL text does not map them to file rights.
constexpr uint32_t kGenericAll = 0x10000000;      // GA
constexpr uint32_t kGenericExecute = 0x20000000;  // GX
constexpr uint32_t kGenericWrite = 0x40000000;    // GW
constexpr uint32_t kGenericRead = 0x80000000;     // GR
constexpr uint32_t kFileAllAccess = 0x1F01FF;     // FA
constexpr uint32_t kFileGenericRead = 0x120089;   // FR
constexpr uint32_t kFileGenericWrite = 0x120116;  // FW
constexpr uint32_t kFileGenericExecute = 0x1200A0;  // FX
}  // namespace AccessMask

struct Ace {
  uint8_t type = AceType::kAccessAllowed;
  uint8_t flags = 0;
  uint32_t mask = 0;
  // Object ACE types only: GUIDs in lower-case 8-4-4-4-12 form, or empty.
  std::string objectGuid;
  std::string inheritGuid;
  Sid sid;
  // Callback and resource-attribute ACEs: their condition or attribute,
  // "(...)" kept verbatim; empty otherwise.
  std::string applicationData;

  friend bool operator==(const Ace&, const Ace&) = default;
};

struct Acl {
  // A null ACL ("NO_ACCESS_CONTROL") differs from an empty one: a null DACL
  // grants everyone everything, an empty one grants nothing.
  bool isNull = false;
  bool isProtected = false;          // P
  bool autoInheritRequired = false;  // AR
  bool autoInherited = false;        // AI
  std::vector<Ace> aces;

  friend bool operator==(const Acl&, const Acl&) = default;
};

// Each part is absent unless the descriptor carries it.
struct SecurityDescriptor {
  std::optional<Sid> owner;
  std::optional<Sid> group;
  std::optional<Acl> dacl;
  std::optional<Acl> sacl;

  friend bool operator==(const SecurityDescriptor&, const SecurityDescriptor&) = default;
};

}  // namespace platform::security
