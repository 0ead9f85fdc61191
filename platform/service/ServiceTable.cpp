/*
 * Stores each service configuration as a small text file in one folder, named after the normalized
 * service name. Format and Parse are the two halves of the file form, and both Add and Parse go
 * through ValidateConfig, so the same rules hold for what is written and what is read back.
 * Changes take an exclusive lock on a separate .lock file and lookups ask for a shared one, which
 * coordinates separate processes as well as threads. Failed file operations are turned into
 * service errors by TableFailure.
 */
#include "platform/service/ServiceTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/pipe/PipeServer.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"

namespace platform::service {

namespace {

// Parse compares the whole first line with this, so changing it makes existing entries unreadable.
constexpr const char* kHeader = "VarnelService 1";
constexpr const char* kSuffix = ".service";

// Holds the table's lock file for one change or read.
class TableLock {
 public:
  // The folder must already exist, since open creates only the file. O_NOFOLLOW refuses a symbolic
  // link in place of the lock file, and O_CLOEXEC keeps a started program from inheriting the
  // descriptor and with it the lock.
  TableLock(const std::string& folder, bool exclusive) {
    fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
      }
    } else {
      error_ = errno;
    }
  }
  // Closing the descriptor also gives up the flock.
  ~TableLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  bool ok() const { return fd_ >= 0; }
  int error() const { return error_; }  // errno of a failed open

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Entries hold one value per line, so a display name of "A", a line break and "start=4" would read
// back as two settings.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// A table file that cannot be used: missing is no such service, refused is
// the caller's lack of rights (an account that may not read the table must
// not be told the service is not installed), anything else says itself.
platform::Result TableFailure(int error, const std::string& path) {
  if (error == ENOENT) return platform::Result::Fail(kErrNoSuchService);
  if (error == EACCES || error == EPERM) return platform::Result::Fail(kErrAccessDenied);
  return platform::Result::Fail(platform::text::FormatErrno(error) + ": " + path);
}

}  // namespace

platform::Result ValidateConfig(const ServiceConfig& config) {
  platform::Result name = ValidateServiceName(config.name);
  if (!name) return name;
  // The empty test must come first: front() is undefined on an empty string.
  if (config.programPath.empty() || config.programPath.front() != '/') {
    return platform::Result::Fail("The program path must be absolute: " + config.programPath);
  }
  bool broken = HasLineBreak(config.displayName) || HasLineBreak(config.description) ||
                HasLineBreak(config.programPath) || HasLineBreak(config.account);
  for (const std::string& a : config.arguments) broken = broken || HasLineBreak(a);
  if (broken) return platform::Result::Fail("The parameter is incorrect: a value holds a line break.");
  if (config.startType != StartType::kAutomatic && config.startType != StartType::kDemand &&
      config.startType != StartType::kDisabled) {
    return platform::Result::Fail("The parameter is incorrect: unknown start type.");
  }
  return platform::Result::Ok();
}

ServiceTable::ServiceTable() : folder_(platform::paths::Join(platform::paths::SystemRoot(), "services")) {}

ServiceTable::ServiceTable(std::string folder) : folder_(std::move(folder)) {}

// Spellings that normalize alike share one file. The name becomes part of a path, so callers
// validate it beforehand.
std::string ServiceTable::PathOf(const std::string& name) const {
  return folder_ + "/" + NormalizedServiceName(name) + kSuffix;
}

std::string ServiceTable::Format(const ServiceConfig& c) {
  std::string out = std::string(kHeader) + "\n";
  out += "name=" + c.name + "\n";
  out += "display=" + c.displayName + "\n";
  out += "description=" + c.description + "\n";
  out += "program=" + c.programPath + "\n";
  // One line per argument, in order, so arguments with spaces need no quoting.
  for (const std::string& a : c.arguments) out += "arg=" + a + "\n";
  out += "start=" + std::to_string(static_cast<uint32_t>(c.startType)) + "\n";
  out += "account=" + c.account + "\n";
  return out;
}

bool ServiceTable::Parse(const std::string& text, ServiceConfig& out) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  ServiceConfig c;
  bool haveStart = false;
  while (std::getline(in, line)) {
    // Splits at the first "=" only: "arg=--level=3" gives the key "arg" and the value "--level=3".
    // A line without one, even an empty line, makes the whole entry invalid.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (key == "name") {
      c.name = value;
    } else if (key == "display") {
      c.displayName = value;
    } else if (key == "description") {
      c.description = value;
    } else if (key == "program") {
      c.programPath = value;
    } else if (key == "arg") {
      c.arguments.push_back(value);
    } else if (key == "start") {
      if (value == "2") {
        c.startType = StartType::kAutomatic;
      } else if (value == "3") {
        c.startType = StartType::kDemand;
      } else if (value == "4") {
        c.startType = StartType::kDisabled;
      } else {
        return false;
      }
      haveStart = true;
    } else if (key == "account") {
      c.account = value;
    }
    // Unknown keys are skipped: a later version may add some.
  }
  // The start type has to be present in the file, not left at a default. `out` is assigned only
  // after all checks, so a failed parse leaves it untouched.
  if (!haveStart || !ValidateConfig(c)) return false;
  out = std::move(c);
  return true;
}

platform::Result ServiceTable::Add(const ServiceConfig& config) {
  platform::Result valid = ValidateConfig(config);
  if (!valid) return valid;
  // Must precede the lock, whose file lives in this folder.
  platform::Result folder = platform::paths::EnsureFolder(folder_, 0700);
  if (!folder) return folder;
  TableLock lock(folder_, true);
  if (!lock.ok()) return platform::Result::Fail("cannot lock the service table in " + folder_);
  const std::string path = PathOf(config.name);
  // Check and write happen under the same exclusive lock, so two callers adding the same name
  // cannot both succeed.
  if (::access(path.c_str(), F_OK) == 0) return platform::Result::Fail(kErrServiceExists);
  platform::text::ReplaceOptions options;
  options.newFileMode = 0600;
  return platform::text::ReplaceFileContents(path, Format(config), options);
}

platform::Result ServiceTable::Remove(const std::string& name) {
  // An invalid name cannot have been installed, so it is answered like an unknown one and never
  // reaches a path.
  if (!ValidateServiceName(name)) return platform::Result::Fail(kErrNoSuchService);
  TableLock lock(folder_, true);
  // When the folder itself is missing the open fails with ENOENT, which is reported as no such
  // service.
  if (!lock.ok()) return TableFailure(lock.error(), folder_ + "/.lock");
  const std::string path = PathOf(name);
  if (::unlink(path.c_str()) != 0) return TableFailure(errno, path);
  // Done after the entry is gone. A service still running at this point has its pipe name released
  // when Run ends, through ReleaseControlPipeIfDeleted.
  platform::pipe::PipeServer::RemoveUnusedName(ControlPipeName(name));
  return platform::Result::Ok();
}

platform::Result ServiceTable::Find(const std::string& name, ServiceConfig& out) const {
  if (!ValidateServiceName(name)) return platform::Result::Fail(kErrNoSuchService);
  std::optional<std::string> text;
  {
    // Shared, so lookups do not hold each other up and wait only for an Add or Remove; parsing
    // happens after the lock is dropped.
    TableLock lock(folder_, false);
    text = platform::text::ReadWholeFile(PathOf(name));
    if (!text) return TableFailure(errno, PathOf(name));
  }
  if (!Parse(*text, out)) return platform::Result::Fail("The service entry is damaged: " + PathOf(name));
  return platform::Result::Ok();
}

void ServiceTable::ReleaseControlPipeIfDeleted(const std::string& name) const {
  if (!Contains(name)) platform::pipe::PipeServer::RemoveUnusedName(ControlPipeName(name));
}

// True only when Find can read and parse the entry, not when a file merely exists.
bool ServiceTable::Contains(const std::string& name) const {
  ServiceConfig ignored;
  return Find(name, ignored).ok();
}

std::vector<ServiceConfig> ServiceTable::All() const {
  std::vector<ServiceConfig> out;
  std::error_code ec;
  // A table that was never created lists as empty; checked first because the lock needs the
  // folder.
  if (!std::filesystem::is_directory(folder_, ec)) return out;
  TableLock lock(folder_, false);
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    const std::string file = entry.path().filename().string();
    // Skips the lock file, and also a file called just ".service", which would stand for an empty
    // name.
    if (file.size() <= std::strlen(kSuffix) || !file.ends_with(kSuffix)) continue;
    const std::optional<std::string> text = platform::text::ReadWholeFile(entry.path().string());
    ServiceConfig c;
    // One unreadable or damaged entry is left out and does not hide the others.
    if (!text || !Parse(*text, c)) continue;
    // The name inside must lead back to this file: a copy saved as b.service that still says
    // name=a is skipped, otherwise a would be listed twice.
    if (NormalizedServiceName(c.name) + kSuffix != file) continue;
    out.push_back(std::move(c));
  }
  // Directory iteration has no defined order; sorting by normalized name makes the list
  // independent of spelling.
  std::sort(out.begin(), out.end(), [](const ServiceConfig& a, const ServiceConfig& b) {
    return NormalizedServiceName(a.name) < NormalizedServiceName(b.name);
  });
  return out;
}

}  // namespace platform::service
