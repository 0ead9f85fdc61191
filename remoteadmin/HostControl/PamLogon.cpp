#include "remoteadmin/HostControl/PamLogon.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>

namespace hostcontrol {

namespace {

// Answers every hidden prompt with the password and every other prompt with
// nothing; messages are dropped.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
  const std::string& password = *static_cast<const std::string*>(data);
  auto* replies = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
  if (replies == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
      replies[i].resp = ::strdup(password.c_str());
    } else if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON) {
      replies[i].resp = ::strdup("");
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}

}  // namespace

platform::Result CheckPassword(const std::string& user, const std::string& password) {
  const platform::Result bad = platform::Result::Fail("Logon failure: unknown user name or bad password.", 1326);
  if (user.empty() || password.empty()) return bad;
  std::string secret = password;
  pam_conv conversation{Converse, &secret};
  pam_handle_t* handle = nullptr;
  if (pam_start(kPamService, user.c_str(), &conversation, &handle) != PAM_SUCCESS) {
    return platform::Result::Fail("The logon service is not available.", 1311);
  }
  int rc = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  if (rc == PAM_SUCCESS) rc = pam_acct_mgmt(handle, PAM_SILENT);
  const char* why = pam_strerror(handle, rc);
  const std::string detail = why != nullptr ? why : "";
  pam_end(handle, rc);
  // The copy handed to PAM is wiped before it goes.
  std::memset(secret.data(), 0, secret.size());
  switch (rc) {
    case PAM_SUCCESS:
      return platform::Result::Ok();
    case PAM_NEW_AUTHTOK_REQD:
      return platform::Result::Fail("Logon failure: the specified account password has expired.", 1330);
    case PAM_ACCT_EXPIRED:
    case PAM_PERM_DENIED:
      return platform::Result::Fail("Logon failure: user account restriction.", 1327);
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_CRED_INSUFFICIENT:
    case PAM_MAXTRIES:
      return bad;
    default:
      // PAM itself could not decide (no policy, a module that does not
      // load or fails, a system error): the password was never judged.
      return platform::Result::Fail(
          std::string("The logon service is not available.") + (detail.empty() ? "" : " " + detail), 1311);
  }
}

}  // namespace hostcontrol
