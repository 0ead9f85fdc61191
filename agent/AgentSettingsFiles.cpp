/*
 * Derives the paths of an agent folder's settings files and reads them. Counted texts pass through
 * ReadText, which turns UTF-16 into UTF-8. Nothing is cached, so each call looks at the disk
 * again.
 */
#include "agent/AgentSettingsFiles.h"

#include <sys/stat.h>

#include "platform/paths/Paths.h"
#include "platform/text/ByteReader.h"
#include "platform/text/FileIo.h"
#include "platform/text/Int32File.h"
#include "platform/text/Text.h"

namespace {

using platform::text::ReadWholeFile;

// A counted text of the settings files. The console writes at most 129
// units, but a longer text is still read whole rather than cut.
std::optional<std::string> ReadText(platform::text::ByteReader& reader) {
  // A unit takes two bytes, so with 40 bytes left the limit is 20 units.
  auto text = reader.ReadCountedUtf16(reader.Remaining() / 2);
  if (!text) return std::nullopt;
  return platform::text::Utf16ToUtf8(*text);
}

}  // namespace

std::string AgentFolderPath(const std::string& agentFolderName) {
  return platform::paths::Join(platform::paths::AgentRoot(), agentFolderName);
}

std::string AgentUploadFlagPath(const std::string& agentFolder) {
  // Trailing slashes go first, so "/a/f1/" yields "/a/f1.net" and not "/a/f1/.net"; a lone "/" is
  // kept.
  std::string path = agentFolder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path + kAgentUploadFlagSuffix;
}

int32_t AgentCommSettings::HoldSeconds() const {
  // An unset value is treated like a stored 0.
  const int32_t value = duplicateEntry.value_or(0);
  return value == 0 ? 10 : value;
}

std::optional<AgentCommSettings> ReadAgentCommSettings(const std::string& agentFolder) {
  auto bytes = ReadWholeFile(platform::paths::Join(agentFolder, kAgentCommSettingsFileName));
  if (!bytes) return std::nullopt;
  AgentCommSettings settings;
  platform::text::ByteReader reader(*bytes);
  // The list follows the order of the texts in the file; the first incomplete one ends the reading
  // and leaves the later fields unset.
  for (std::string* field : {&settings.firstAddress, &settings.secondAddress, &settings.port}) {
    auto text = ReadText(reader);
    if (!text) return settings;
    *field = std::move(*text);
  }
  settings.duplicateEntry = reader.ReadInt32();
  // This value lies behind the other int32, so it is read only when that one was whole.
  if (settings.duplicateEntry) settings.renameDelete = reader.ReadInt32();
  return settings;
}

std::string ReadAgentConnectSettings(const std::string& agentFolder) {
  auto bytes = ReadWholeFile(platform::paths::Join(agentFolder, kAgentConnectSettingsFileName));
  if (!bytes) return std::string();
  platform::text::ByteReader reader(*bytes);
  return ReadText(reader).value_or(std::string());
}

bool IsUploadEnabled(const std::string& agentFolder) {
  return platform::text::ReadInt32File(AgentUploadFlagPath(agentFolder)) == 1;
}

bool AgentUpdateMarkerExists(const std::string& programFolder) {
  struct stat st {};
  // Existence alone counts, not content; a stat that fails for another reason also reads as no
  // marker.
  return ::stat(platform::paths::Join(programFolder, kAgentUpdateMarkerFileName).c_str(), &st) == 0;
}
