/*
 * Turns a user and domain into a Linux user name, and a Linux user name into its ids and groups,
 * by asking the system's account database. The name that ResolveAccount gives is the kind
 * LookUpAccount takes. Both fail with a text that begins with kErrLogonFailure.
 */
#include "platform/service/Account.h"

#include <pwd.h>
#include <grp.h>
#include <unistd.h>

#include "platform/service/ServiceTypes.h"
#include "platform/text/Text.h"

namespace platform::service {

namespace {

// The strings in pw point into buffer, so the caller must keep buffer alive and unchanged while it
// reads them. An unknown name and a failed lookup both give false.
bool Known(const std::string& name, passwd& pw, std::vector<char>& buffer) {
  if (name.empty()) return false;
  buffer.assign(16384, '\0');
  passwd* result = nullptr;
  return ::getpwnam_r(name.c_str(), &pw, buffer.data(), buffer.size(), &result) == 0 && result != nullptr;
}

std::string HostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
  return buf;
}

}  // namespace

platform::Result ResolveAccount(const std::string& user, const std::string& domain, std::string& linuxName) {
  std::vector<std::string> forms;
  if (!domain.empty() && domain != ".") {
    forms.push_back(domain + "\\" + user);
    forms.push_back(user + "@" + domain);
  }
  if (domain.empty() || domain == "." || platform::text::EqualsNoCaseAscii(domain, HostName())) forms.push_back(user);
  passwd pw;
  std::vector<char> buffer;
  for (const std::string& form : forms) {
    // A separator in the user name could point to another domain than the one asked for, so such a
    // name ends in the failure below without a lookup.
    if (user.empty() || user.find_first_of("\\@/:\n") != std::string::npos) break;
    if (Known(form, pw, buffer)) {
      // The database's own spelling is handed on, which may differ from the form asked for.
      linuxName = pw.pw_name;
      return platform::Result::Ok();
    }
  }
  return platform::Result::Fail(std::string(kErrLogonFailure) + " Unknown account " + domain + "\\" + user);
}

platform::Result LookUpAccount(const std::string& linuxName, AccountIds& out) {
  passwd pw;
  std::vector<char> buffer;
  if (!Known(linuxName, pw, buffer)) return platform::Result::Fail(std::string(kErrLogonFailure) + " Unknown account " + linuxName);
  out.uid = pw.pw_uid;
  out.gid = pw.pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  // If 64 entries are too few, the call fails and sets count to the number needed, and the second
  // call has room for that many. If it fails too, the list is left empty.
  if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(static_cast<size_t>(count));
  out.groups = std::move(groups);
  return platform::Result::Ok();
}

}  // namespace platform::service
