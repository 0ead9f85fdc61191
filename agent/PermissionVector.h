#pragma once
// Per-account permission vectors: what one side (before or after a change)
// of a DACL allows or denies each account, in 23 slots of file and folder
// rights, and the comparison of two sides into the security information
// text of a permission change:
//   entries "account|code|mask|flags" joined by ",", mask and flags in signed
//   decimal; codes "11"/"10" allowed rights added/removed, "01"/"00" denied
//   rights added/removed, "01OW"/"00OW" only the ACE flags changed (new, then
//   old flags), "11NEW"/"01NEW" an account new in the DACL, "REM1"/"REM0" an
//   account gone from it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::security {
class AccountResolver;
}

struct PermissionSlot {
  enum Use { kFiles, kFolders, kBoth };
  uint32_t mask;
  bool allBits;  // covered only when the ACE has every bit (FA, FR, FW, FX)
  Use use;
};

struct PermissionVector {
  static constexpr size_t kSlotCount = 23;
  static const std::array<PermissionSlot, kSlotCount>& Slots();

  std::array<char, kSlotCount> states;  // 'A' allowed, 'D' denied, 'N' not mentioned
  int32_t aceFlags = 0;                 // flags of the account's first ACE
  std::string account;                  // "DOMAIN\name", or the name alone

  PermissionVector() { states.fill('N'); }

  // OR of the masks of the slots in that state (all slots).
  uint32_t MaskOf(char state) const;
};

// One list per side, in the order accounts first occur in the DACL.
using PermissionVectorList = std::vector<PermissionVector>;

// Reads the DACL of an SDDL text, looking each ACE's SID up on systemName
// (the filer); an ACE whose SID is unknown there is skipped. A text that does
// not parse, or has no DACL or a null one, gives an empty list. An allow ACE
// never overrides a slot that an earlier deny ACE set.
PermissionVectorList BuildPermissionVectors(const std::string& daclSddl, const std::string& systemName,
                                            platform::security::AccountResolver& accounts);

// The security information text for the change from before to after. Slot
// changes are compared on the file slots for a file, on the folder slots
// for a folder, and on the common slots for both; accounts are matched
// exactly. Empty when nothing changed.
std::string ComparePermissionVectors(const PermissionVectorList& before, const PermissionVectorList& after,
                                     bool isFile);
