/*
 * Turns a rule set into file bytes and back, and loads or stores it by path. A load collects the
 * whole file in memory, checks its size, parses it into a separate set and moves that over the
 * caller's set as its last step, so each earlier return leaves the caller's rules alone. A store
 * serializes first and then replaces the file in one call.
 */
#include "agent/RuleSetFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ArchiveWriter.h"
#include "platform/text/FileReplace.h"

std::string SerializeRuleSet(const CRulesSet& set) {
  platform::archive::ArchiveWriter ar;
  set.Serialize(ar);
  const std::vector<uint8_t>& bytes = ar.bytes();
  return std::string(bytes.begin(), bytes.end());
}

platform::Result ParseRuleSet(std::span<const uint8_t> bytes, CRulesSet& set) {
  CRulesSet parsed;
  // No bytes skip the reader and still replace `set` with an empty one. A stored empty set
  // differs: it holds a zero count.
  if (!bytes.empty()) {
    platform::archive::ArchiveReader ar(bytes);
    if (!parsed.Serialize(ar)) return platform::Result::Fail(ar.error());
    if (!ar.AtEnd()) {
      ar.Fail(std::to_string(ar.remaining()) + " bytes after the rule set");
      return platform::Result::Fail(ar.error());
    }
  }
  set = std::move(parsed);
  return platform::Result::Ok();
}

RuleSetLoadResult LoadRuleSetFile(const std::string& path, CRulesSet& set) {
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    // Copied at once, since later library calls may change errno.
    const int code = errno;
    if (code == ENOENT) return {RuleSetLoadStatus::kMissing, {}};
    return {RuleSetLoadStatus::kFailed, platform::text::FormatErrno(code) + ": " + path};
  }
  // Read at most one byte past the cap: the file may grow while it is read.
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  size_t n;
  while (bytes.size() <= kMaxRuleSetFileBytes && (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  // fread gives 0 both at the end and on an error. Without this test a read that failed before its
  // first byte would parse as an empty file and clear the rules.
  if (std::ferror(file.get())) return {RuleSetLoadStatus::kFailed, platform::text::FormatErrno(errno) + ": " + path};
  // Exactly 134217728 bytes (128 << 20) still pass.
  if (bytes.size() > kMaxRuleSetFileBytes)
    return {RuleSetLoadStatus::kRefused,
            "file larger than " + std::to_string(kMaxRuleSetFileBytes >> 20) + " MiB: " + path};

  platform::Result parsed = ParseRuleSet(bytes, set);
  if (!parsed) return {RuleSetLoadStatus::kRefused, parsed.error() + ": " + path};
  return {RuleSetLoadStatus::kLoaded, {}};
}

platform::Result StoreRuleSetFile(const std::string& path, const CRulesSet& set) {
  return platform::text::ReplaceFileContents(path, SerializeRuleSet(set));
}
