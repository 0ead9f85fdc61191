/*
 * Writes and reads small status files made of counted UTF-16 texts, converting to and from UTF-8
 * at the edges. Writers replace the whole file through ReplaceFileContents; readers load it under
 * a size limit and then take the texts in the order they were written.
 */
#include "common/ServerSideFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/text/ByteReader.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"

std::string FilerStatusPath(const std::string& netAppsFolder, const std::string& name) {
  std::string folder;
  for (char c : name) {
    // Dots vanish and slashes become "_", so the name yields a single folder: "a.b/c" gives
    // "ab_c".
    if (c == '.') continue;
    folder += c == '/' ? '_' : c;
  }
  return platform::paths::Join(platform::paths::Join(netAppsFolder, folder), "FilerErr.db");
}

bool StoreFilerStatus(const std::string& netAppsFolder, const std::string& name, const std::string& status) {
  // An empty name or one of dots alone would put the file directly into netAppsFolder.
  if (name.find_first_not_of('.') == std::string::npos) return false;  // no folder name left
  std::string bytes;
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(status));
  return platform::text::ReplaceFileContents(FilerStatusPath(netAppsFolder, name), bytes).ok();
}

// The order host, address, state is the format; ReadDbErrorState relies on it.
bool WriteDbErrorState(const std::string& path, const std::string& host, const std::string& address,
                       const std::string& state) {
  std::string bytes;
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(host));
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(address));
  platform::text::AppendCountedUtf16(bytes, platform::text::Utf8ToUtf16(state));
  return platform::text::ReplaceFileContents(path, bytes).ok();
}

namespace {

// Whole files only: anything beyond the largest valid file is refused before
// it is read.
constexpr size_t kReadLimit = 4 * (4 + 2 * kFilerStatusMaxUnits);

bool ReadSmallFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string read;
  // Asks for one byte above the limit, so that an oversized file shows itself by its length
  // instead of passing as a cut one.
  const bool ok = platform::text::ReadAll(fd, read, kReadLimit + 1);
  ::close(fd);
  if (!ok || read.size() > kReadLimit) return false;
  bytes = std::move(read);
  return true;
}

}  // namespace

bool ReadDbErrorState(const std::string& path, DbErrorState& out) {
  std::string bytes;
  if (!ReadSmallFile(path, bytes)) return false;
  platform::text::ByteReader reader(bytes);
  DbErrorState read;
  // Fills a local copy, so out keeps its old contents when any of the three texts is cut short or
  // too long.
  for (std::string* text : {&read.host, &read.address, &read.state}) {
    auto units = reader.ReadCountedUtf16(kDbErrorTextMaxUnits);
    if (!units) return false;
    *text = platform::text::Utf16ToUtf8(*units);
  }
  out = std::move(read);
  return true;
}

bool ReadFilerStatusFile(const std::string& path, std::string& text) {
  std::string bytes;
  if (!ReadSmallFile(path, bytes)) return false;
  platform::text::ByteReader reader(bytes);
  auto units = reader.ReadCountedUtf16(kFilerStatusMaxUnits);
  // text is left untouched on failure.
  if (!units) return false;
  text = platform::text::Utf16ToUtf8(*units);
  return true;
}
