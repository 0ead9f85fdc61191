/*
 * Checks an account's password and then tries to write a small file as that account, turning the
 * outcome into an exit code. RunCredentialTester drives the steps in a fixed order: arguments,
 * password line, account lookup, password check, change of identity, test file. The order matters,
 * because the change of identity cannot be undone and the file must be written with the account's
 * own rights. Every failed step ends the run with its own return, so a later step can rely on the
 * earlier ones.
 */
#include "tools/CredentialTester/CredentialTester.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/HelpSwitch.h"
#include "platform/paths/Paths.h"
#include "platform/service/Account.h"
#include "remoteadmin/HostControl/PamLogon.h"
#include "tools/common/CredentialTesterCodes.h"

namespace ct = credential_tester;

namespace {

// Overwrites the password before its memory goes.
class SecretText {
 public:
  // Room for any sensible password, so reading it leaves no copy behind.
  SecretText() { text_.reserve(1024); }
  ~SecretText() { std::memset(text_.data(), 0, text_.size()); }
  // Gives out the string itself, so the password is read in place; a copy made from it would not
  // be overwritten by the destructor.
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// Expects a failed result: a code without a case of its own, even one for success, comes out as
// kLogonFailure.
int LogonCode(const platform::Result& checked) {
  switch (checked.code()) {
    case 1327: return ct::kAccountRestriction;
    case 1330: return ct::kPasswordExpired;
    case 1311: return ct::kCheckNotRun;  // PAM could not be started
    default: return ct::kLogonFailure;
  }
}

// Makes the process the account for good (no way back to root).
bool SwitchToAccount(const std::string& linuxName, const platform::service::AccountIds& ids) {
  // The user id comes last, since setting the groups and the group id needs the root rights that
  // setuid gives up.
  if (::initgroups(linuxName.c_str(), ids.gid) != 0) return false;
  if (::setgid(ids.gid) != 0) return false;
  if (::setuid(ids.uid) != 0) return false;
  return ::getuid() == ids.uid && ::geteuid() == ids.uid && ::getgid() == ids.gid && ::getegid() == ids.gid;
}

}  // namespace

std::optional<std::string> FindPositionalArgument(const std::vector<std::string>& args, int n) {
  int seen = 0;
  for (const std::string& arg : args) {
    // An empty argument counts as positional. With {"/x", "dom\ann", "-y", "b"}, n = 1 gives
    // "dom\ann" and n = 2 gives "b".
    if (!arg.empty() && (arg[0] == '/' || arg[0] == '-')) continue;
    if (++seen == n) return arg;
  }
  return std::nullopt;
}

bool WriteAdminShareTestFile(const std::string& folder, int& error) {
  const std::string path = platform::paths::Join(folder, kTestFileName);
  // O_NONBLOCK: a FIFO put in its place must not hang the open.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    return false;
  }
  auto fail = [&](int err) {
    // The error is passed in before close runs, because close may change errno.
    error = err;
    ::close(fd);
    return false;
  };
  struct stat info{};
  if (::fstat(fd, &info) != 0) return fail(errno);
  // Checked on the open descriptor and before the truncation, which is why open is called without
  // O_TRUNC.
  if (!S_ISREG(info.st_mode)) return fail(EINVAL);
  if (::ftruncate(fd, 0) != 0) return fail(errno);
  static const char kZeros[4] = {0, 0, 0, 0};
  size_t written = 0;
  while (written < sizeof kZeros) {
    const ssize_t n = ::write(fd, kZeros + written, sizeof kZeros - written);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so EIO stands in for it.
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    written += size_t(n);
  }
  // Some file systems report a failed write only at close, so this counts as a failure too.
  if (::close(fd) != 0) {
    error = errno;
    return false;
  }
  return true;
}

int RunCredentialTester(const std::vector<std::string>& args, std::istream& passwordInput, std::ostream& out,
                        std::ostream& err) {
  if (platform::AsksForHelp(args)) {
    out << kCredentialTesterUsage;
    return ct::kUsable;
  }
  // A second positional argument is a password on the command line (or one
  // split at a blank): refused rather than used.
  if (FindPositionalArgument(args, 2)) {
    err << "CredentialTester: the password is read from standard input, never from the command line\n"
        << kCredentialTesterUsage;
    return ct::kCheckNotRun;
  }
  const std::string account = FindPositionalArgument(args, 1).value_or("");
  if (account.empty()) {
    err << "CredentialTester: no account given\n" << kCredentialTesterUsage;
    return ct::kCheckNotRun;
  }
  SecretText password;
  // If there is no input the password stays empty and is still checked.
  std::getline(passwordInput, password.text());

  const size_t backslash = account.find('\\');
  // A missing backslash or an empty domain is refused; "dom\ann" splits at 3 into "dom" and "ann".
  if (backslash == std::string::npos || backslash == 0) return ct::kLogonFailure;
  std::string linuxName;
  if (!platform::service::ResolveAccount(account.substr(backslash + 1), account.substr(0, backslash), linuxName)) {
    return ct::kLogonFailure;
  }
  platform::service::AccountIds ids;
  if (!platform::service::LookUpAccount(linuxName, ids)) return ct::kLogonFailure;
  // Only root can become another account; the password is not tried then.
  const bool sameAccount = ids.uid == ::geteuid();
  if (!sameAccount && ::geteuid() != 0) return ct::kCheckNotRun;

  const platform::Result checked = hostcontrol::CheckPassword(linuxName, password.text());
  if (!checked) return LogonCode(checked);
  // Comes after the password check, so a wrong password never leads to a change of identity.
  if (!sameAccount && !SwitchToAccount(linuxName, ids)) return ct::kCheckNotRun;

  int error = 0;
  if (WriteAdminShareTestFile(platform::paths::SystemRoot(), error)) return ct::kUsable;
  // Only refusals for lack of rights or a read-only file system count as access denied; a full
  // disk, for example, gives kTestFileFailed.
  if (error == EACCES || error == EPERM || error == EROFS) return ct::kAccessDenied;
  return ct::kTestFileFailed;
}
