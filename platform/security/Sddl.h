#pragma once
// SDDL: the text form of a security descriptor, "O:<sid>G:<sid>D:<flags>(ace)...S:<flags>(ace)...",
// each ACE "(type;flags;rights;object guid;inherit guid;sid)". Parsed and
// written by our own code; the numbers keep Windows' values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Result.h"
#include "platform/security/SecurityDescriptor.h"
#include "platform/security/Sid.h"

namespace platform::security {

// Aliases such as "DA" (domain admins) name a SID relative to a domain; they
// are read and written only when that domain is known. The forest-root
// aliases ("EA", "SA", ...) use rootDomainSid, or domainSid when it is unset.
struct SddlOptions {
  std::optional<Sid> domainSid;
  std::optional<Sid> rootDomainSid;
};

// Parses the whole text; any malformed part fails the parse with an error
// text naming the offset, and *sd is left unchanged. Letter codes are read
// without regard to case; rights may be letters ("FA", "RCWD") or a number
// (0x1F01FF, 2032127). Generic rights (GA, GR, GW, GX) stay generic bits.
// The empty text is a descriptor without any part.
Result ParseSddl(std::string_view text, SecurityDescriptor* sd, const SddlOptions& options = {});

// Writes the parts present, in the order O, G, D, S. Rights are written as
// "FA"/"FR"/"FW"/"FX" on an exact match, else as letters when every bit has
// one, else as lower-case hex. Fails on values SDDL cannot express (an ACE
// type or flag without a letter, a malformed GUID, ...).
Result WriteSddl(const SecurityDescriptor& sd, std::string* text, const SddlOptions& options = {});

// One SID token of SDDL: a two-letter alias ("BA") or "S-1-...".
std::optional<Sid> SidFromSddl(std::string_view token, const SddlOptions& options = {});
// The alias when the SID has one, else "S-1-...".
std::string SidToSddl(const Sid& sid, const SddlOptions& options = {});

}  // namespace platform::security
