/*
 * Encodes short texts as counted UTF-16 items in memory and then replaces the target file in one
 * step.
 */
#include "server/ServerSideFiles.h"

#include "platform/paths/Paths.h"
#include "platform/text/ByteReader.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"

std::string FilerStatusPath(const std::string& netAppsFolder, const std::string& name) {
  std::string folder;
  for (char c : name) {
    // Dots are dropped and "/" becomes "_", so "a.b/c" gives the single folder "ab_c" rather than
    // a nested path.
    if (c == '.') continue;
    folder += c == '/' ? '_' : c;
  }
  return platform::paths::Join(platform::paths::Join(netAppsFolder, folder), "FilerErr.db");
}

bool StoreFilerStatus(const std::string& netAppsFolder, const std::string& name, const std::string& status) {
  // An empty name or one made only of dots would leave no filer folder in the path.
  if (name.find_first_not_of('.') == std::string::npos) return false;  // no folder name left
  std::string bytes;
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(status));
  return platform::text::ReplaceFileContents(FilerStatusPath(netAppsFolder, name), bytes).ok();
}

bool WriteDbErrorState(const std::string& path, const std::string& host, const std::string& address,
                       const std::string& state) {
  std::string bytes;
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(host));
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(address));
  // The items carry no names, so a reader can tell host, address and state apart only by this
  // order.
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(state));
  return platform::text::ReplaceFileContents(path, bytes).ok();
}
