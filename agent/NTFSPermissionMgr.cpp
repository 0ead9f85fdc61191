/*
 * Reads an object's security descriptor from the filer as SDDL, parses it and writes only its DACL
 * back out as text. GetDaclSddl calls LoadSecurity each time, so its text comes from a fresh read
 * and not from an earlier buffer.
 */
#include "agent/NTFSPermissionMgr.h"

#include "platform/fpolicy/FilerFacts.h"
#include "platform/security/Sddl.h"

namespace fp = platform::fpolicy;
namespace sec = platform::security;

namespace {
// OWNER, DACL, PROTECTED_DACL and UNPROTECTED_DACL.
constexpr uint32_t kReadInformation = fp::SecurityInfo::kOwner | fp::SecurityInfo::kDacl |
                                      fp::SecurityInfo::kProtectedDacl | fp::SecurityInfo::kUnprotectedDacl;
}  // namespace

CNTFSPermissionMgr::CNTFSPermissionMgr(std::string objectPath, fp::FilerFacts& filer)
    : objectPath_(std::move(objectPath)), filer_(filer) {}

bool CNTFSPermissionMgr::LoadSecurity() {
  std::string sddl;
  if (filer_.GetSecurity(objectPath_, kReadInformation, &sddl) != 0) return false;
  sec::SecurityDescriptor sd;
  if (!sec::ParseSddl(sddl, &sd)) return false;
  securityBuffer_ = std::move(sd);
  return true;
}

std::string CNTFSPermissionMgr::GetDaclSddl() {
  if (!LoadSecurity()) return std::string();
  sec::SecurityDescriptor daclOnly;
  // Copying just the DACL into an empty descriptor keeps the owner out of the text.
  daclOnly.dacl = securityBuffer_->dacl;
  std::string text;
  if (!sec::WriteSddl(daclOnly, &text)) return std::string();
  return text;
}
