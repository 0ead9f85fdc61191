#pragma once
// Security identifiers in their binary parts and their "S-1-..." text form.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::security {

// A SID of revision 1: a 48-bit identifier authority and up to 15
// sub-authorities.
struct Sid {
  static constexpr size_t kMaxSubAuthorities = 15;
  static constexpr uint64_t kMaxAuthority = 0xFFFFFFFFFFFFull;

  uint64_t authority = 0;
  std::vector<uint32_t> subAuthorities;

  // "S-1-5-32-544". An authority from 2^32 on is written as 12 hex digits
  // ("S-1-0x0123456789ab-..."), as Windows writes it.
  std::string ToString() const;

  // The whole text must be one "S-1-..." SID (SDDL aliases are not SIDs
  // here; see Sddl.h). nullopt when malformed or out of range.
  static std::optional<Sid> Parse(std::string_view text);

  // Reads one "S-1-..." SID at the start of text, for texts where the SID is
  // followed by more (an SDDL owner). Returns the characters used, 0 when no
  // well-formed SID starts there.
  static size_t ParsePrefix(std::string_view text, Sid* sid);

  // A SID whose parts are out of range cannot be written.
  bool valid() const {
    return authority <= kMaxAuthority && subAuthorities.size() <= kMaxSubAuthorities;
  }

  friend bool operator==(const Sid&, const Sid&) = default;
};

}  // namespace platform::security
