#pragma once
// "Sett.ndr", the agent's rule-set file: the body of one CRulesSet in the
// archive format, with no header. A load parses into a fresh set and hands it
// over only when the whole file read cleanly, so a damaged file never leaves
// a half-filled set in force.
#include <cstdint>
#include <span>
#include <string>

#include "agent/RulesSet.h"
#include "platform/base/Result.h"

inline constexpr const char* kAgentRuleSetFileName = "Sett.ndr";

// A larger file is refused unread. The store writes every policy's lists once
// per account, so a large site (100 rules of 20 accounts, 3 object lists of
// 20 folders each) already gives 31 MiB and 0.53 M elements (kMaxRuleSetElements
// is 7.5 times that); the limits leave ample room and keep a damaged file to
// a few hundred MiB and seconds, once per change, instead of gigabytes.
inline constexpr size_t kMaxRuleSetFileBytes = 128u << 20;

// The file's bytes for a set.
std::string SerializeRuleSet(const CRulesSet& set);

// Parses a whole file's bytes. No bytes give an empty set; a file that ends
// early, names an unexpected class or schema, holds a negative count, a count
// past the data left or past kMaxRuleSetElements, or has bytes after the set
// fails with the archive's error text, and `set` is left
// as it was.
platform::Result ParseRuleSet(std::span<const uint8_t> bytes, CRulesSet& set);

enum class RuleSetLoadStatus {
  kLoaded,   // `set` holds the file's rules (none for a 0-byte file)
  kMissing,  // no such file: the previous rules stay in force
  kFailed,   // could not be read: the previous rules stay in force
  kRefused,  // read, but damaged or too large: the previous rules stay in force
};

struct RuleSetLoadResult {
  RuleSetLoadStatus status = RuleSetLoadStatus::kFailed;
  std::string error;  // for kFailed and kRefused
};

// Reads the file (other processes may be writing it meanwhile) and replaces
// `set` only on kLoaded.
RuleSetLoadResult LoadRuleSetFile(const std::string& path, CRulesSet& set);

// Writes the file as a whole: readers see the old or the new file, never a
// part of one.
platform::Result StoreRuleSetFile(const std::string& path, const CRulesSet& set);
