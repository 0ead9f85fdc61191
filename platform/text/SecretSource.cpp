#include "platform/text/SecretSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/text/FileIo.h"

namespace platform::text {

namespace {

// The text up to the first line end (a CR before it goes too).
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

platform::Result ReadSecret(const std::string& source, std::string* secret) {
  if (source == "-") {
    std::string line;
    if (!std::getline(std::cin, line)) return platform::Result::Fail("no secret on standard input");
    *secret = FirstLine(line);
    return platform::Result::Ok();
  }
  UniqueFd fd(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return platform::Result::Fail(source + ": " + std::strerror(errno));
  struct stat info{};
  std::string text;
  if (::fstat(fd.get(), &info) != 0) return platform::Result::Fail(source + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return platform::Result::Fail(source + ": not a regular file");
  if ((info.st_mode & 077) != 0) {
    return platform::Result::Fail(source + ": others may read or change it (it must have mode 0600)");
  }
  if (!ReadAll(fd.get(), text, 65536)) return platform::Result::Fail(source + ": " + std::strerror(errno));
  *secret = FirstLine(text);
  return platform::Result::Ok();
}

}  // namespace platform::text
