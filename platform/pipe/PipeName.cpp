/*
 * Turns a pipe name into a path in the run folder and then into a socket address. Client and
 * server both go through PipeAddress, so the two spellings of a name meet at the same file. `path`
 * is written only once the name has passed the checks.
 */
#include "platform/pipe/PipeName.h"

#include <cctype>
#include <cstring>

#include "platform/paths/Paths.h"

namespace platform::pipe {

namespace {

// Windows takes the prefix in any case.
bool StartsWithPipePrefix(const std::string& name) {
  // Nine characters once unescaped, the count PipePath cuts off, and in lower case because only
  // the caller's side is lowered.
  static const std::string kPrefix = "\\\\.\\pipe\\";
  if (name.size() < kPrefix.size()) return false;
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != kPrefix[i]) return false;
  }
  return true;
}

}  // namespace

platform::Result PipePath(const std::string& name, std::string& path) {
  std::string bare = StartsWithPipePrefix(name) ? name.substr(9) : name;
  if (bare.empty()) return platform::Result::Fail("pipe name is empty");
  if (bare == "." || bare.find("..") != std::string::npos || bare.find('/') != std::string::npos ||
      bare.find('\\') != std::string::npos || bare.find('\0') != std::string::npos) {
    return platform::Result::Fail("invalid pipe name: " + bare);
  }
  path = platform::paths::Join(platform::paths::RunFolder(), bare);
  return platform::Result::Ok();
}

platform::Result PipeAddress(const std::string& name, std::string& path, sockaddr_un& address) {
  platform::Result named = PipePath(name, path);
  if (!named) return named;
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // A path that just fills sun_path is refused too, as the copy below needs one more byte for the
  // NUL.
  if (path.size() >= sizeof(address.sun_path)) return platform::Result::Fail("pipe path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return platform::Result::Ok();
}

}  // namespace platform::pipe
