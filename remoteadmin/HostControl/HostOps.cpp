/*
 * Controls the host's services through a service manager and reads its workgroup, accounts, disks
 * and shares from system files. Calls that change a service first check that the service table may
 * be written, then call the manager, and WithServiceCode turns the manager's error text into a
 * number the console can use. The files to read come from FactSources, so they can be replaced by
 * others. The lists are built in a local variable and handed over at the end, so a failed call
 * leaves the caller's list as it was.
 */
#include "remoteadmin/HostControl/HostOps.h"

#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/paths/Paths.h"
#include "platform/service/TableServiceManager.h"
#include "platform/text/FileIo.h"
#include "platform/text/Text.h"

namespace hostcontrol {

using platform::Result;
namespace svc = platform::service;

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string Upper(std::string text) {
  // Changes ASCII letters alone and does not depend on the locale; the bytes of a UTF-8 name stay
  // as they are.
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::optional<std::string> text = platform::text::ReadWholeFile(path);
  // An unreadable file looks like an empty one here, which lets callers go on with defaults.
  // EnumUsers and EnumDisks read their main file themselves, because they must report that
  // failure.
  if (!text) return lines;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// smb.conf as sections of (lower-cased key, value) pairs, in file order.
// Continuation lines ending in "\" are joined; ";" and "#" start comments.
struct SmbSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
  // The key must be given as ReadSmbConf stores it, lower case and without blanks or underscores.
  // A missing key and an empty value give the same empty text.
  std::string Get(const std::string& key) const {
    std::string found;
    for (const auto& [k, v] : values) {
      if (k == key) found = v;  // the last setting wins
    }
    return found;
  }
};

std::vector<SmbSection> ReadSmbConf(const std::string& path) {
  std::vector<SmbSection> sections;
  std::string pending;
  for (std::string line : Lines(path)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.back() == '\\') {
      // The text before the "\" waits for the next line: "path = /a\" followed by "b" is parsed as
      // "path = /ab".
      pending += line.substr(0, line.size() - 1);
      continue;
    }
    line = platform::text::TrimWhite(pending + line);
    pending.clear();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string::npos) continue;
      sections.push_back({platform::text::TrimWhite(line.substr(1, close - 1)), {}});
      continue;
    }
    const size_t eq = line.find('=');
    // A setting before the first section header belongs to no section and is dropped.
    if (eq == std::string::npos || sections.empty()) continue;
    std::string key;
    // "Print OK" is stored as "printok", the spelling EnumShares asks for.
    for (char c : Lower(line.substr(0, eq))) {
      if (c != ' ' && c != '\t' && c != '_') key += c;  // Samba ignores blanks in names
    }
    sections.back().values.emplace_back(key, platform::text::TrimWhite(line.substr(eq + 1)));
  }
  return sections;
}

bool SmbTrue(const std::string& value) {
  const std::string v = Lower(value);
  return v == "yes" || v == "true" || v == "1";
}

// /proc/mounts writes blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The bound leaves room for three digits after the "\". "/mnt/my\040disk" becomes "/mnt/my
    // disk", and a "\" without three octal digits is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string octal = field.substr(i + 1, 3);
      if (octal.size() == 3 && octal.find_first_not_of("01234567") == std::string::npos) {
        out += char(std::strtol(octal.c_str(), nullptr, 8));
        // Together with the loop's own step this passes all four characters of the escape.
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::string OwnDnsName() {
  char name[256] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends even a name that was
  // cut.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  std::string host = name;
  // A name with a dot already has its domain and needs no resolver. When the lookup below fails,
  // the short name is returned.
  if (host.find('.') != std::string::npos) return host;
  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  hints.ai_family = AF_UNSPEC;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
    if (found->ai_canonname != nullptr) host = found->ai_canonname;
    ::freeaddrinfo(found);
  }
  return host;
}

}  // namespace

Result WithServiceCode(const Result& result, bool installing) {
  // Successes and failures that already carry a code pass through unchanged.
  if (result.ok() || result.code() != 0) return result;
  const std::string& text = result.error();
  int code = 0;
  if (text == svc::kErrNoSuchService) {
    code = kErrNoSuchService;
  } else if (text == svc::kErrAccessDenied) {
    code = kErrAccessDenied;
  } else if (text == svc::kErrServiceExists) {
    code = kErrServiceExists;
  } else if (text == svc::kErrAlreadyRunning) {
    code = kErrAlreadyRunning;
  } else if (text == svc::kErrNotActive) {
    code = kErrNotActive;
  } else if (text == svc::kErrCannotAccept) {
    code = kErrCannotAcceptControl;
  } else if (text == svc::kErrTimeout) {
    code = kErrServiceRequestTimeout;
  } else if (text == svc::kErrDisabled) {
    code = kErrServiceDisabled;
  } else if (StartsWith(text, svc::kErrLogonFailure)) {
    // At install an unknown account is a bad configuration; at start the
    // account could not run the service.
    code = installing ? kErrInvalidServiceAccount : kErrServiceLogonFailed;
  } else if (StartsWith(text, "The name is invalid")) {
    // These beginnings are spelled out here, so new wording where the errors are made would lose
    // the code. A text that matches nothing is returned as it came, with code 0.
    code = kErrInvalidName;
  } else if (StartsWith(text, "The parameter is incorrect") || StartsWith(text, "The program path must be absolute")) {
    code = kErrInvalidParameter;
  }
  return code == 0 ? result : Result::Fail(text, code);
}

HostServices::HostServices(const svc::ManagerTimings& timings) : manager_(svc::OpenServiceManager(timings)) {}

Result HostServices::CheckMayChange() {
  // The table's folder, or the system root that will hold it.
  std::string folder = platform::paths::Join(platform::paths::SystemRoot(), "services");
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) folder = platform::paths::SystemRoot();
  // Adding or removing entries in a folder needs both write and search permission. Failures other
  // than a refusal, such as a missing folder, are let through to the manager. Note that access()
  // tests the real user, not the effective one.
  if (::access(folder.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    return Result::Fail("Access is denied.", kErrAccessDenied);
  }
  return Result::Ok();
}

bool HostServices::Exists(const std::string& name) { return manager_->Exists(name); }

Result HostServices::QueryState(const std::string& name, svc::ServiceState& state) {
  // The entry answers whether the service exists, or that it may not be read.
  svc::ServiceConfig config;
  Result found = WithServiceCode(manager_->QueryConfig(name, config));
  if (!found) return found;
  return WithServiceCode(manager_->QueryState(name, state));
}

Result HostServices::Start(const std::string& name) {
  Result may = CheckMayChange();
  if (!may) return may;
  return WithServiceCode(manager_->Start(name));
}

Result HostServices::Stop(const std::string& name, svc::ServiceState& state) {
  // A refusal returns before the manager is called, so state then keeps the value the caller gave
  // it.
  Result may = CheckMayChange();
  if (!may) return may;
  return WithServiceCode(manager_->Stop(name, &state));
}

Result HostServices::Create(const svc::ServiceConfig& config) {
  // The configuration is judged before the rights, so a bad one is reported as such even to a user
  // who may not install.
  Result valid = WithServiceCode(svc::ValidateConfig(config), true);
  if (!valid) return valid;
  Result may = CheckMayChange();
  if (!may) return may;
  return WithServiceCode(manager_->Install(config), true);
}

Result HostServices::Delete(const std::string& name) {
  Result may = CheckMayChange();
  if (!may) return may;
  return WithServiceCode(manager_->Uninstall(name));
}

Result HostServices::QueryConfig(const std::string& name, svc::ServiceConfig& config) {
  return WithServiceCode(manager_->QueryConfig(name, config));
}

Result HostServices::ChangeConfig(const svc::ServiceConfig& config) {
  // The change is made by removing the service and installing it again. What can be found wrong
  // beforehand is tested while the old entry still stands.
  Result installable = WithServiceCode(svc::CheckInstallable(config), true);
  if (!installable) return installable;
  Result may = CheckMayChange();
  if (!may) return may;
  svc::ServiceConfig old;
  // The old entry is needed twice: for the spelling of its name and to put it back if the new one
  // cannot be installed.
  Result found = WithServiceCode(manager_->QueryConfig(config.name, old));
  if (!found) return found;
  svc::ServiceConfig changed = config;
  changed.name = old.name;  // the name keeps its first spelling
  Result removed = WithServiceCode(manager_->Uninstall(old.name));
  if (!removed) return removed;
  Result installed = WithServiceCode(manager_->Install(changed), true);
  // The caller gets the error of the new installation; the result of putting the old entry back is
  // not reported.
  if (!installed) manager_->Install(old);  // the service must not get lost
  return installed;
}

Result QueryWorkgroup(std::string& workgroup, const FactSources& sources) {
  // The sources are tried in order: Samba's own setting, the domain in the host's DNS name,
  // resolv.conf, and at last the fixed name WORKGROUP.
  for (const SmbSection& section : ReadSmbConf(sources.smbConf)) {
    if (Lower(section.name) != "global") continue;
    const std::string value = section.Get("workgroup");
    if (!value.empty()) {
      workgroup = Upper(value);
      return Result::Ok();
    }
  }
  std::string dns = sources.dnsName.empty() ? OwnDnsName() : sources.dnsName;
  std::string domain;
  const size_t dot = dns.find('.');
  // "fs1.sales.corp" gives the domain "sales.corp", whose first label makes the workgroup "SALES".
  if (dot != std::string::npos) domain = dns.substr(dot + 1);
  if (domain.empty()) {
    // resolv.conf's domain, else its first search domain.
    std::string search;
    for (const std::string& line : Lines(sources.resolvConf)) {
      std::istringstream words(line);
      std::string keyword, value;
      if (!(words >> keyword >> value)) continue;
      // The last domain line counts but the first search line, and the reading above takes just
      // the first domain of a search list. A commented line has "#" in its first word and matches
      // neither keyword.
      if (keyword == "domain") domain = value;
      if (keyword == "search" && search.empty()) search = value;
    }
    if (domain.empty()) domain = search;
  }
  while (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
  // Without the removal of leading dots a domain such as ".corp" would have an empty first label
  // and end as WORKGROUP. A domain without a dot is taken whole.
  const std::string label = domain.substr(0, domain.find('.'));
  workgroup = label.empty() ? "WORKGROUP" : Upper(label);
  return Result::Ok();
}

Result EnumUsers(std::vector<std::string>& users, const FactSources& sources) {
  // These limits hold when the file cannot be read or lacks a key.
  unsigned long uidMin = 1000, uidMax = 60000;
  for (const std::string& line : Lines(sources.loginDefs)) {
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key >> value)) continue;
    if (key == "UID_MIN") uidMin = std::strtoul(value.c_str(), nullptr, 10);
    if (key == "UID_MAX") uidMax = std::strtoul(value.c_str(), nullptr, 10);
  }
  std::optional<std::string> text = platform::text::ReadWholeFile(sources.passwd);
  if (!text) return Result::Fail(platform::text::TrimWhite(std::strerror(errno)) + ": " + sources.passwd);
  std::vector<std::string> found;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    // name:password:uid:gid:...
    const size_t first = line.find(':');
    // A missing colon is carried on as npos, so one test of the third position covers lines with
    // too few fields.
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    const size_t third = second == std::string::npos ? second : line.find(':', second + 1);
    if (third == std::string::npos || first == 0) continue;
    // In "ann:x:1001:100:" the colons stand at 3, 5 and 10, so four characters from position 6
    // give "1001".
    const std::string uidText = line.substr(second + 1, third - second - 1);
    // strtoul would also accept a sign or leading blanks, so the field must consist of digits.
    if (uidText.empty() || uidText.find_first_not_of("0123456789") != std::string::npos) continue;
    const unsigned long uid = std::strtoul(uidText.c_str(), nullptr, 10);
    // Both limits belong to the range.
    if (uid >= uidMin && uid <= uidMax) found.push_back(line.substr(0, first));
  }
  users = std::move(found);
  return Result::Ok();
}

Result EnumDisks(std::vector<std::string>& mountPoints, const FactSources& sources) {
  std::optional<std::string> text = platform::text::ReadWholeFile(sources.mounts);
  if (!text) return Result::Fail(platform::text::TrimWhite(std::strerror(errno)) + ": " + sources.mounts);
  std::vector<std::string> found;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint;
    if (!(fields >> device >> mountPoint)) continue;
    // Undone after the split into fields; otherwise a blank inside a mount point would end the
    // field early.
    device = UnescapeMountField(device);
    mountPoint = UnescapeMountField(mountPoint);
    if (!StartsWith(device, "/dev/")) continue;
    struct stat st {};
    // stat follows links, so a name under /dev that links to a block device passes. A device that
    // is gone or is of another type is left out.
    if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
    // A mount point used twice is listed once, while a device mounted in two places gives both.
    bool seen = false;
    for (const std::string& m : found) seen = seen || m == mountPoint;
    if (!seen) found.push_back(mountPoint);
  }
  mountPoints = std::move(found);
  return Result::Ok();
}

Result EnumShares(std::vector<HostShare>& shares, const FactSources& sources) {
  std::vector<HostShare> found;
  for (const SmbSection& section : ReadSmbConf(sources.smbConf)) {
    const std::string name = Lower(section.name);
    // These sections hold defaults or templates and are not folders shared under their own name.
    if (name == "global" || name == "homes" || name == "printers") continue;
    // Samba knows both names for the setting that marks a printer.
    if (SmbTrue(section.Get("printable")) || SmbTrue(section.Get("printok"))) continue;
    std::string path = section.Get("path");
    if (path.empty()) path = section.Get("directory");  // Samba's other name for it
    if (path.empty() || path.front() != '/') continue;
    // The name is compared in lower case but returned in the spelling of the file.
    found.push_back({section.name, path});
  }
  shares = std::move(found);
  return Result::Ok();
}

}  // namespace hostcontrol
