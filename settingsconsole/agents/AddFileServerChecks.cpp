/*
 * Decides whether a file server may be added, and with which cleaned-up values. DecideNext checks
 * the typed input first, then calls the network hooks in a fixed order: ping, resolve, logon and,
 * for host type 0, domain membership and a test write. The stored server list is consulted last. A
 * refusal returns at once with its message, so later and slower steps are not reached.
 * DefaultNetwork ties the hooks to the functions in the unnamed namespace and to the
 * remote-administration layer; nothing is kept between calls, so the caller passes in the lists of
 * the previous accepted step.
 */
#include "settingsconsole/agents/AddFileServerChecks.h"

#include <memory>
#include <thread>

#include "platform/text/Text.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/IcmpEcho.h"
#include "remoteadmin/RemoteHost.h"
#include "remoteadmin/TovikADManagement.h"
#include "settingsconsole/agents/ServiceLogOn.h"
#include "settingsconsole/shell/HostAccess.h"
#include "settingsstore/SettingDBManagement.h"

namespace addserver {

namespace {

constexpr int kLogonFailure = 1326;
constexpr int kAccessDenied = 5;
constexpr auto kCancelSettle = std::chrono::milliseconds(5000);

using platform::text::EqualsNoCaseAscii;

std::string Trim(const std::string& text) { return platform::text::TrimWhite(text); }

// Drops all leading backslashes, so "\\FS1" becomes "FS1"; a text of backslashes alone becomes
// empty.
std::string Bare(const std::string& host) {
  size_t i = 0;
  while (i < host.size() && host[i] == '\\') ++i;
  return host.substr(i);
}

// One logon on the host; the code of the failure, 0 on success.
int TryConnect(const std::string& host, const std::string& user, const std::string& password, std::string& error) {
  std::unique_ptr<IRemoteHost> remote = OpenRemoteHost(Bare(host));
  const platform::Result r = remote->Connect(user, password);
  if (r) return 0;
  // A failure that carries no code is reported as 53, the Windows code for a network path not
  // found, because returning 0 would mean success.
  const int code = r.code() != 0 ? r.code() : 53;
  error = servicelogon::SystemErrorText(code);
  return code;
}

bool ConnectFileServer(const std::string& server, const std::string& resolved, const std::string& user,
                       const std::string& password, bool filer, std::string& error) {
  if (filer) {
    // A NetApp filer proves the account through its management interface.
    CAgentManagement engine;
    engine.m_filerName = Bare(server);
    engine.m_filerUser = user;
    engine.m_filerPassword = password;
    if (engine.TestFilerLogon()) return true;
    // An untrusted certificate is told as such, with its fingerprint.
    error = engine.m_lastConnectError == CAgentManagement::kUntrustedCertificate
                ? engine.m_resultText
                : servicelogon::SystemErrorText(engine.m_lastConnectError != 0 ? engine.m_lastConnectError
                                                                              : kLogonFailure);
    CancelHostConnections(server);
    return false;
  }
  if (user.empty()) return true;  // the console's own account: nothing to prove here
  const int code = TryConnect(server, user, password, error);
  if (code == 0) return true;
  // A refused logon (1326) is final, as the same account would be refused under the other form
  // too. Any other code, such as 53, gets a second try with the resolved form, whose error then
  // replaces the first.
  if (code != kLogonFailure && !resolved.empty()) {
    if (TryConnect(resolved, user, password, error) == 0) return true;
  }
  CancelHostConnections(server);
  return false;
}

bool CheckDomainMembership(const std::string& server, const std::string& domain, std::string& text, int& status) {
  std::unique_ptr<IRemoteHost> remote = OpenRemoteHost(Bare(server));
  std::string workgroup;
  const platform::Result r = remote->QueryWorkgroup(workgroup);
  if (!r) {
    status = r.code() != 0 ? r.code() : 53;
    text = servicelogon::SystemErrorText(status);
    return false;
  }
  // Status 0 together with a false result means that the host answered but belongs elsewhere; a
  // failed query has returned above with a nonzero status.
  status = 0;
  text = workgroup;
  return EqualsNoCaseAscii(workgroup, domain);
}

}  // namespace

std::string CleanDomain(const std::string& domain) {
  std::string text = domain;
  // Only a leading "www." is a web prefix; the same letters inside a name
  // belong to it.
  if (text.rfind("www.", 0) == 0) text.erase(0, 4);
  const size_t dot = text.find('.');
  if (dot != std::string::npos && dot >= 1) text.erase(dot);
  return text;
}

std::string UnreachableText(const std::string& server, bool isAddress) {
  return "Failed to reach \"" + server + "\"" + (isAddress ? "" : ".");
}

std::string DuplicateText(const std::string& server, const std::string& resolved,
                          const std::vector<std::string>& storedNames) {
  std::string text;
  for (const std::string& stored : storedNames) {
    // An empty resolved form is left out of the comparison, so a failed lookup cannot match an
    // empty stored name.
    if (EqualsNoCaseAscii(stored, server) || (!resolved.empty() && EqualsNoCaseAscii(stored, resolved))) {
      if (text.empty()) text = "File server ";
      text += "\"" + stored + "\"";
    }
  }
  return text.empty() ? text : text + " already exists.";
}

std::string CurrentUserCaption(const std::string& userDomain, const std::string& userName) {
  std::string caption = "Current user ";
  if (!userDomain.empty() && !userName.empty()) caption += "(" + userDomain + "\\" + userName + ")";
  return caption;
}

Network DefaultNetwork() {
  Network net;
  net.ping = [](const std::string& host, bool filer) {
    CIcmpEcho echo;
    return filer ? echo.Ping(host.c_str(), OntapiPortSetting()) : echo.Ping(host.c_str());
  };
  net.resolve = [](const std::string& host) {
    CTovikADManagement directory;
    return directory.ResolveHostName(host);
  };
  net.cancelConnections = CancelHostConnections;
  net.connect = ConnectFileServer;
  net.domainMembership = CheckDomainMembership;
  net.adminShareWrite = TestAdminShareWrite;
  net.pause = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
  return net;
}

Decision DecideNext(const Input& in, const std::vector<std::string>& lastNames,
                    const std::vector<std::string>& lastDomains, CSettingDBManagement* store, const Network& net) {
  Decision d;
  d.operation = in.operation;
  d.server = Trim(in.server);
  d.domain = Trim(in.domain);
  // On the Windows page with the current user chosen, typed account text is dropped; the empty
  // user then makes ConnectFileServer succeed without a logon.
  const bool accountGiven = in.filer || in.followingUser;
  d.user = accountGiven ? Trim(in.user) : std::string();
  d.password = accountGiven ? Trim(in.password) : std::string();

  if (d.server.empty()) {
    d.message = kEnterServerText;
    return d;
  }
  if (d.domain.empty()) {
    d.message = kEnterDomainText;
    return d;
  }
  if (in.filer) {
    if (d.user.empty()) {
      d.message = kEnterUserText;
      return d;
    }
    // The part before the backslash must not be empty: "root" and "\root" are refused,
    // "FAS01\root" passes.
    const size_t slash = d.user.find('\\');
    if (slash == std::string::npos || slash == 0) {
      d.message = kFilerUserFormatText;
      return d;
    }
  } else if (in.followingUser && d.user.empty()) {
    d.message = kEnterUserText;
    return d;
  }
  d.domain = CleanDomain(d.domain);

  const bool isAddress = IsIpAddress(d.server);
  if (!net.ping(d.server, in.filer)) {
    d.message = UnreachableText(d.server, isAddress);
    return d;
  }
  const std::string resolved = net.resolve(d.server);

  if (!in.filer) {
    // Existing connections may stand under either form of the host, so both are cancelled, and the
    // 5 second pause lets that settle before the new logon.
    net.cancelConnections(d.server);
    if (!resolved.empty()) net.cancelConnections(resolved);
    net.pause(kCancelSettle);
  }
  std::string error;
  if (!net.connect(d.server, resolved, d.user, d.password, in.filer, error) && !error.empty()) {
    d.message = error;
    return d;
  }
  if (in.hostType == 0) {
    std::string text;
    int status = 0;
    if (!net.domainMembership(d.server, d.domain, text, status)) {
      // Status 5 gives the fixed access text, another nonzero status such as 53 its own error
      // text, and 0 the not-a-member text.
      d.message = status == kAccessDenied ? kUnavailableText : status != 0 ? text : kNotMemberText;
      return d;
    }
    if (!net.adminShareWrite(d.server, d.user, d.password, error)) {
      d.message = error;
      d.errorIcon = true;
      return d;
    }
  }
  // Going on again with the server accepted last time skips the duplicate check and keeps the
  // operation code. The name alone is compared, ignoring case.
  const bool sameAgain =
      !lastNames.empty() && !lastDomains.empty() && EqualsNoCaseAscii(lastNames.front(), d.server);
  d.sheetListsReplaced = true;
  if (!sameAgain) {
    StringArray names, domains;
    // Without a store the list stays empty and no duplicate is found.
    if (store != nullptr && !store->GetHostNamesAndDomains(names, domains)) {
      // An unreadable list must not let a stored server in twice.
      d.message = store->GetErrorText();
      return d;
    }
    const std::string duplicate = DuplicateText(d.server, resolved, names);
    if (!duplicate.empty()) {
      d.message = duplicate;
      return d;
    }
    if (d.operation == 121) d.operation = 119;
  }
  d.accepted = true;
  return d;
}

}  // namespace addserver
