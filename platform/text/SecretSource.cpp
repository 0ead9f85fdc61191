#include "platform/text/SecretSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/text/FileIo.h"

namespace platform::text {

namespace {

// Echo off on a terminal for one scope, so a secret typed there is not shown.
class NoEcho {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    if (::isatty(fd_) && ::tcgetattr(fd_, &before_) == 0) {
      termios quiet = before_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      on_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
  }
  ~NoEcho() {
    if (!on_) return;
    ::tcsetattr(fd_, TCSAFLUSH, &before_);
    std::cerr << std::endl;  // the line end the typist did not see
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  int fd_;
  termios before_{};
  bool on_ = false;
};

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
    NoEcho quiet(STDIN_FILENO);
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
