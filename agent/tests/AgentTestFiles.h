#pragma once
// Test support: a private system root with one agent folder, and writers of
// the files the settings console puts there.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "agent/AgentLog.h"
#include "agent/AgentSettingsFiles.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"

namespace agent_testing {

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// "CommSett.txt" bytes as the settings console writes them.
inline std::string CommSettBytes(const std::string& first, const std::string& second, const std::string& port,
                                 std::optional<int32_t> duplicateEntry = 10,
                                 std::optional<int32_t> renameDelete = 0) {
  std::string out;
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(first));
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(second));
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(port));
  if (duplicateEntry) platform::text::AppendInt32(out, *duplicateEntry);
  if (renameDelete) platform::text::AppendInt32(out, *renameDelete);
  return out;
}

inline std::string CountedText(const std::string& text) {
  std::string out;
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(text));
  return out;
}

// A system root of its own with the agent folder "filer1" in it; the agent
// log goes into that folder too.
class AgentFolderFixture {
 public:
  AgentFolderFixture() {
    folder_ = AgentFolderPath("filer1");
    std::filesystem::create_directories(folder_);
    SetAgentLogFolder(folder_);
  }
  const std::string& folder() const { return folder_; }
  std::string File(const std::string& name) const { return platform::paths::Join(folder_, name); }
  std::string Log() const { return ReadBytes(File(kAgentLogFileName)); }
  void WriteCommSett(const std::string& first, const std::string& second, const std::string& port) const {
    WriteBytes(File(kAgentCommSettingsFileName), CommSettBytes(first, second, port));
  }

 private:
  platform::paths::TestSysRoot root_;
  std::string folder_;
};

}  // namespace agent_testing
