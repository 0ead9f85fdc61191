#include "settingsconsole/shell/FilerStatus.h"

#include <cstdint>
#include <fstream>

#include "platform/paths/Paths.h"
#include "remoteadmin/AgentFiles.h"
#include "platform/text/Text.h"

namespace {

// Units the reading buffer holds besides its terminating zero.
constexpr std::uint32_t kMaxUnits = 2047;

}  // namespace

std::string ExplainFilerError(const std::string& text) {
  static const struct {
    const char* code;
    const char* explanation;
  } kKnown[] = {
      {"Error: 233",
       "Agent can not make connection to netapp filer due to required some settings. Please change your local "
       "policies(security options) settings on agent system."},
      {"Error: 53",
       "Agent can not make connection to netapp filer.it may be due to netapp filer unavailable or share folder not "
       "open from agent system."},
      {"Error: 1203",
       "Agent can not make connection to netapp filer.it may be due to netapp filer unavailable or share folder not "
       "open from agent system."},
      {"Error: 59", "Agent can not make connection to netapp filer because share folder not open from agent system."},
      {"Error: 1326",
       "Agent can not make connection to netapp filer due to logon failure or time not sync with filer. Please change "
       "settings."},
  };
  for (const auto& known : kKnown) {
    if (text.find(known.code) != std::string::npos) return known.explanation;
  }
  return text;
}

void ReadFilerStatus(const std::string& filer, std::string& text) {
  const std::string folder = FilerFolderName(filer);
  // The name becomes one folder below VarnelZyrNettApps and nothing else.
  if (folder.empty() || folder.find('/') != std::string::npos) return;
  const std::string path =
      platform::paths::Join(platform::paths::Join(platform::paths::NetAppsFolder(), folder), "FilerErr.db");
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  unsigned char countBytes[4];
  if (!in.read(reinterpret_cast<char*>(countBytes), 4)) return;
  const std::uint32_t count = countBytes[0] | (countBytes[1] << 8) | (countBytes[2] << 16) |
                              (static_cast<std::uint32_t>(countBytes[3]) << 24);
  if (count > kMaxUnits) return;
  std::string bytes(count * 2, '\0');
  if (count > 0 && !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return;
  std::u16string units;
  for (std::uint32_t i = 0; i < count; ++i) {
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    if (unit == 0) break;  // the text ends at its first zero unit
    units += unit;
  }
  text = ExplainFilerError(platform::text::Utf16ToUtf8(units));
}

std::string FilerStatusLine(const std::string& report) {
  if (report.empty() || report == kFilerConnectedText) return {};
  std::string rest = report;
  const std::string marker = "FILER_INFO//";
  for (std::size_t at; (at = rest.find(marker)) != std::string::npos;) rest.erase(at, marker.size());
  return "Error:- " + rest;
}
