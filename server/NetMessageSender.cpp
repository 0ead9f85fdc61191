#include "server/NetMessageSender.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utmpx.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"
#include "remoteadmin/RemoteHost.h"

namespace {

std::string FixedField(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

CNetMessageSender::CNetMessageSender() = default;

CNetMessageSender::CNetMessageSender(Places places) : places_(std::move(places)) {}

std::string CNetMessageSender::FormatError(int code) {
  return "Error: " + std::to_string(code) + " " + platform::text::TrimWhite(std::strerror(code));
}

std::string CNetMessageSender::TerminalText(const std::string& message) {
  const std::u16string units = platform::text::Utf8ToUtf16(message);
  std::u16string out;
  for (char16_t c : units) {
    if (c == u'\n') {
      out += u"\r\n";
    } else if (c == u'\t') {
      out += c;
    } else if (c < 0x20 || c == 0x7F) {
      out += u'^';
      out += char16_t(c == 0x7F ? u'?' : c + 0x40);
    } else if (c >= 0x80 && c <= 0x9F) {
      out += u'?';
    } else {
      out += c;
    }
  }
  return platform::text::Utf16ToUtf8(out);
}

std::vector<CNetMessageSender::Terminal> CNetMessageSender::LoggedOn() const {
  std::vector<Terminal> terminals;
  std::ifstream in(places_.utmpPath, std::ios::binary);
  utmpx record{};
  while (in.read(reinterpret_cast<char*>(&record), sizeof record)) {
    if (record.ut_type != USER_PROCESS) continue;
    Terminal t{FixedField(record.ut_user, sizeof record.ut_user), FixedField(record.ut_line, sizeof record.ut_line)};
    if (t.user.empty() || t.line.empty()) continue;
    terminals.push_back(std::move(t));
  }
  return terminals;
}

std::string CNetMessageSender::Banner(const std::string& title) const {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  char clock[16] = "??:??";
  if (::localtime_r(&now, &tm) != nullptr) std::strftime(clock, sizeof clock, "%H:%M", &tm);
  std::string banner = "\r\n\a\a\aMessage from " + platform::net::ShortHostName() + " at " + clock + " ...\r\n";
  if (!title.empty()) banner += title + "\r\n";
  return banner;
}

std::string CNetMessageSender::WriteTerminal(const Terminal& terminal, const std::string& bytes) const {
  const std::string where = terminal.user + " on " + terminal.line + ": ";
  // The line names a device under the device folder, nothing else.
  if (terminal.line.find("..") != std::string::npos || terminal.line[0] == '/') {
    return where + "not a terminal";
  }
  const std::string path = platform::paths::Join(places_.devFolder, terminal.line);
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return where + FormatError(errno);
  struct stat st{};
  std::string failure;
  if (::fstat(fd, &st) != 0) {
    failure = FormatError(errno);
  } else if (!S_ISCHR(st.st_mode)) {
    failure = "not a terminal";
  } else if ((st.st_mode & S_IWGRP) == 0) {
    failure = "has messages disabled";
  }
  size_t done = 0;
  while (failure.empty() && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, int(places_.writeTimeout.count()));
      if (ready > 0) continue;
      failure = ready == 0 ? "does not take output" : FormatError(errno);
      break;
    }
    failure = FormatError(n < 0 ? errno : EIO);
  }
  ::close(fd);
  return failure.empty() ? std::string() : where + failure;
}

bool CNetMessageSender::WriteAll(const std::vector<Terminal>& terminals, const std::string& title,
                                 const std::string& message) {
  std::string text = TerminalText(message);
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
  const std::string bytes = Banner(title) + text + "EOF\r\n";
  std::string errors;
  for (const Terminal& t : terminals) {
    const std::string failure = WriteTerminal(t, bytes);
    if (failure.empty()) continue;
    if (!errors.empty()) errors += "\n";
    errors += failure;
  }
  error_ = errors;
  return errors.empty();
}

bool CNetMessageSender::SendToAccount(const std::string&, const std::string& account, const std::string& message) {
  std::string user = platform::text::TrimWhite(account);
  const size_t backslash = user.rfind('\\');
  if (backslash != std::string::npos) user.erase(0, backslash + 1);
  std::vector<Terminal> mine;
  for (Terminal& t : LoggedOn()) {
    if (t.user == user) mine.push_back(std::move(t));
  }
  if (user.empty() || mine.empty()) {
    error_ = account + " is not logged on";
    return false;
  }
  return WriteAll(mine, "", message);
}

bool CNetMessageSender::SendToSessions(const std::string& host, const std::string& message) {
  return SendToSessions(host, message, "Zyr Alert Message");
}

bool CNetMessageSender::SendToSessions(const std::string& host, const std::string& message,
                                       const std::string& title) {
  if (!IsThisHost(host)) {
    error_ = host + ": messages reach the terminals of this host only";
    return false;
  }
  return WriteAll(LoggedOn(), title, message);
}

bool CNetMessageSender::SendToComputer(const std::string&, const std::string& computer) {
  return SendToSessions(platform::text::TrimWhite(computer), kTestMessage, kTestCaption);
}

bool CNetMessageSender::SendToUser(const std::string& user, const std::string&) {
  return SendToAccount(std::string(), user, kTestMessage);
}
