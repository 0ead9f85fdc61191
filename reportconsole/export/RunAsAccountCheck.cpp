/*
 * Resolves the typed account to a local one, looks up its ids, refuses the guest and has the
 * password checked, filling `out` only after all of these succeed.
 */
#include "reportconsole/export/RunAsAccountCheck.h"

#include "platform/service/Account.h"
#include "platform/text/Text.h"
#include "remoteadmin/HostControl/PamLogon.h"

namespace {
constexpr uid_t kGuestUid = 65534;
}

bool CheckRunAsAccount(const std::string& accountText, const std::string& password, RunAsAccount& out,
                       std::string* failure) {
  // Set in advance for every refusal below, so it also stays set on success; read it only after
  // false.
  if (failure != nullptr) *failure = kMsgLogonFailure;
  const std::string account = platform::text::TrimWhite(accountText);
  const size_t backslash = account.find('\\');
  // Both "bob" and "\bob" are refused, because a domain part is required.
  if (backslash == std::string::npos || backslash == 0) return false;
  std::string linuxName;
  if (!platform::service::ResolveAccount(account.substr(backslash + 1), account.substr(0, backslash), linuxName)) {
    return false;
  }
  platform::service::AccountIds ids;
  if (!platform::service::LookUpAccount(linuxName, ids) || ids.uid == kGuestUid) return false;
  if (const platform::Result checked = hostcontrol::CheckPassword(linuxName, password); !checked) {
    // PAM that could not run never judged the password.
    if (failure != nullptr && checked.code() == 1311) *failure = kMsgLogonUnavailable;
    return false;
  }
  out.linuxName = linuxName;
  out.uid = ids.uid;
  out.gid = ids.gid;
  return true;
}
