/*
 * Folds the ACEs of a DACL into one state letter per account and slot, then compares two such
 * foldings and writes the differences as text. A slot is known by its index alone: states[i] of a
 * vector belongs to row i of Slots(), in building, comparing and collecting masks alike. Entries
 * come out in a fixed order: accounts on both sides first, then new ones, then those that are
 * gone.
 */
#include "agent/PermissionVector.h"

#include "platform/security/AccountResolver.h"
#include "platform/security/Sddl.h"

namespace sec = platform::security;

const std::array<PermissionSlot, PermissionVector::kSlotCount>& PermissionVector::Slots() {
  using U = PermissionSlot;
  // One bit may have a file row and a folder row: an ACE with 0x1 covers slots 0 and 12. The
  // comparison later picks the row that fits the object.
  static const std::array<PermissionSlot, kSlotCount> slots = {{
      {0x1, false, U::kFiles},         // read data
      {0x2, false, U::kFiles},         // write data
      {0x4, false, U::kFiles},         // append data
      {0x8, false, U::kBoth},          // read extended attributes
      {0x10, false, U::kBoth},         // write extended attributes
      {0x20, false, U::kFiles},        // execute
      {0x80, false, U::kBoth},         // read attributes
      {0x100, false, U::kBoth},        // write attributes
      {0x1F01FF, true, U::kFiles},     // full control
      {0x120089, true, U::kFiles},     // generic read
      {0x120116, true, U::kFiles},     // generic write
      {0x1200A0, true, U::kFiles},     // generic execute
      {0x1, false, U::kFolders},       // list folder
      {0x2, false, U::kFolders},       // create files
      {0x4, false, U::kFolders},       // create folders
      {0x20, false, U::kFolders},      // traverse
      {0x40, false, U::kFolders},      // delete subfolders and files
      {0x20000, false, U::kBoth},      // read permissions
      {0x40000, false, U::kBoth},      // change permissions
      {0x80000, false, U::kBoth},      // take ownership
      {0x10000, false, U::kBoth},      // delete
      {0x100000, false, U::kBoth},     // synchronize
      {0x1000000, false, U::kBoth},    // access system security
  }};
  return slots;
}

// File and folder rows are joined without regard to the object. An allow ACE of 0x120089 sets
// slots 0, 3, 6, 9, 12, 17 and 21, and their OR gives 0x120089 back.
uint32_t PermissionVector::MaskOf(char state) const {
  uint32_t mask = 0;
  for (size_t i = 0; i < kSlotCount; ++i) {
    if (states[i] == state) mask |= Slots()[i].mask;
  }
  return mask;
}

namespace {

PermissionVector* Find(PermissionVectorList& list, const std::string& account) {
  for (PermissionVector& v : list) {
    if (v.account == account) return &v;
  }
  return nullptr;
}

const PermissionVector* Find(const PermissionVectorList& list, const std::string& account) {
  for (const PermissionVector& v : list) {
    if (v.account == account) return &v;
  }
  return nullptr;
}

bool Covers(const PermissionSlot& slot, uint32_t mask) {
  return slot.allBits ? (mask & slot.mask) == slot.mask : (mask & slot.mask) != 0;
}

// For a slot that is not kBoth, "is a file slot" must equal "is a file"; this one test also
// accepts folder slots for folders.
bool Compared(const PermissionSlot& slot, bool isFile) {
  return slot.use == PermissionSlot::kBoth || (slot.use == PermissionSlot::kFiles) == isFile;
}

void Emit(std::string* text, const std::string& account, const char* code, uint32_t mask, int32_t flags) {
  if (!text->empty()) *text += ',';
  *text += account;
  *text += '|';
  *text += code;
  *text += '|';
  *text += std::to_string(static_cast<int32_t>(mask));
  *text += '|';
  *text += std::to_string(flags);
}

}  // namespace

PermissionVectorList BuildPermissionVectors(const std::string& daclSddl, const std::string& systemName,
                                            sec::AccountResolver& accounts) {
  PermissionVectorList list;
  sec::SecurityDescriptor sd;
  if (!sec::ParseSddl(daclSddl, &sd).ok() || !sd.dacl || sd.dacl->isNull) return list;

  for (const sec::Ace& ace : sd.dacl->aces) {
    sec::Account account;
    if (!accounts.LookupSid(systemName, ace.sid, &account)) continue;
    const std::string name = account.FullName();
    PermissionVector* v = Find(list, name);
    // The key is the resolved name, so SIDs that resolve to the same name share a vector. Later
    // ACEs of the account add to its states but leave aceFlags alone.
    if (v == nullptr) {
      list.emplace_back();
      v = &list.back();
      v->account = name;
      v->aceFlags = ace.flags;
    }
    const bool allow = ace.type == sec::AceType::kAccessAllowed;
    for (size_t i = 0; i < PermissionVector::kSlotCount; ++i) {
      if (!Covers(PermissionVector::Slots()[i], ace.mask)) continue;
      // A deny also overwrites an earlier 'A', so the order of the ACEs does not matter. Allow 0x3
      // and deny 0x2 leave 'A' in slots 0 and 12 and 'D' in slots 1 and 13.
      if (!allow) {
        v->states[i] = 'D';
      } else if (v->states[i] != 'D') {
        v->states[i] = 'A';
      }
    }
  }
  return list;
}

std::string ComparePermissionVectors(const PermissionVectorList& before, const PermissionVectorList& after,
                                     bool isFile) {
  std::string text;
  for (const PermissionVector& b : before) {
    const PermissionVector* a = Find(after, b.account);
    if (a == nullptr) continue;
    // A slot that goes from 'A' to 'D' counts twice, as allowed right removed and denied right
    // added. A composite slot brings in its whole mask: a file account going from 0x120089 to
    // 0x1F01FF gets code 11 with 2032127, which includes the bits it already had.
    uint32_t allowAdded = 0, allowRemoved = 0, denyAdded = 0, denyRemoved = 0;
    for (size_t i = 0; i < PermissionVector::kSlotCount; ++i) {
      const PermissionSlot& slot = PermissionVector::Slots()[i];
      const char was = b.states[i];
      const char now = a->states[i];
      if (!Compared(slot, isFile) || was == now) continue;
      if (now == 'A') allowAdded |= slot.mask;
      if (was == 'A') allowRemoved |= slot.mask;
      if (now == 'D') denyAdded |= slot.mask;
      if (was == 'D') denyRemoved |= slot.mask;
    }
    if (allowAdded) Emit(&text, b.account, "11", allowAdded, a->aceFlags);
    if (allowRemoved) Emit(&text, b.account, "10", allowRemoved, a->aceFlags);
    if (denyAdded) Emit(&text, b.account, "01", denyAdded, a->aceFlags);
    if (denyRemoved) Emit(&text, b.account, "00", denyRemoved, a->aceFlags);
    // Flags get entries of their own only when no compared slot changed; otherwise the slot
    // entries already carry the new flags.
    if (!allowAdded && !allowRemoved && !denyAdded && !denyRemoved && a->aceFlags != b.aceFlags) {
      Emit(&text, b.account, "01OW", 0, a->aceFlags);
      Emit(&text, b.account, "00OW", 0, b.aceFlags);
    }
  }
  // With no other side to compare, the masks take in all slots, whatever the object is. An account
  // with both allowed and denied slots gets two entries, one with no covered slot gets none.
  for (const PermissionVector& a : after) {
    if (Find(before, a.account) != nullptr) continue;
    if (uint32_t allowed = a.MaskOf('A')) Emit(&text, a.account, "11NEW", allowed, a.aceFlags);
    if (uint32_t denied = a.MaskOf('D')) Emit(&text, a.account, "01NEW", denied, a.aceFlags);
  }
  for (const PermissionVector& b : before) {
    if (Find(after, b.account) != nullptr) continue;
    if (uint32_t allowed = b.MaskOf('A')) Emit(&text, b.account, "REM1", allowed, b.aceFlags);
    if (uint32_t denied = b.MaskOf('D')) Emit(&text, b.account, "REM0", denied, b.aceFlags);
  }
  return text;
}
