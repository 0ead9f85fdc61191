/*
 * Does the console's checks on a remote host and its account, through the remote-host layer and a
 * directory connection. The functions report by a bool and put the reason in an error text, apart
 * from ending sessions and testing a file's age. ValidateAgentServer runs in two stages: the
 * deployment engine must reach the host before CheckDirectoryLogon tries the account against the
 * directory. No state is shared between calls, but host sessions outlive a function unless it
 * cancels them.
 */
#include "settingsconsole/shell/HostAccess.h"

#include <sys/stat.h>

#include <chrono>
#include <memory>

#include "platform/directory/DirectoryConnection.h"
#include "platform/text/ByteReader.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/RemoteHost.h"
#include "remoteadmin/WinServiceControl.h"

namespace {

constexpr int kErrLogonFailure = 1326;
constexpr int kErrWriteFault = 29;

// Strips leading backslashes only: "\\srv" gives "srv", and a text of nothing but backslashes
// gives an empty name.
std::string WithoutBackslashes(const std::string& host) {
  const size_t first = host.find_first_not_of('\\');
  return first == std::string::npos ? std::string() : host.substr(first);
}

std::string ErrorText(const platform::Result& r) {
  const int code = r.code() != 0 ? r.code() : kErrWriteFault;
  const std::string known = SystemErrorText(static_cast<uint32_t>(code));
  return "Error: " + std::to_string(code) + " " + (known != "???" ? known : r.error());
}

}  // namespace

void CancelHostConnections(const std::string& host) {
  const std::string bare = WithoutBackslashes(host);
  if (bare.empty()) return;
  OpenRemoteHost(bare)->CancelConnections();
}

bool TestAdminShareWrite(const std::string& host, const std::string& user, const std::string& password,
                         std::string& error) {
  const std::string bare = WithoutBackslashes(host);
  std::unique_ptr<IRemoteHost> remote = OpenRemoteHost(bare);
  if (!user.empty()) {
    // Existing sessions are ended first, so that the logon is made with the given account and not
    // answered by an earlier connection.
    remote->CancelConnections();
    const platform::Result logon = remote->Connect(user, password);
    if (!logon && logon.code() == kErrLogonFailure) {
      error = kLogonFailureText;
      return false;
    }
  }
  std::string zero;
  platform::text::AppendInt32(zero, 0);
  const platform::Result written = remote->WriteAgentFile(kAdminShareTestFile, zero);
  if (!written) {
    error = ErrorText(written);
    remote->CancelConnections();
    return false;
  }
  remote->DeleteAgentFile(kAdminShareTestFile);
  return true;
}

bool CheckDirectoryLogon(const std::string& server, const std::string& domain, const std::string& user,
                         const std::string& password, std::string& error) {
  const size_t slash = user.find('\\');
  const std::string bare = slash == std::string::npos ? user : user.substr(slash + 1);
  if (bare.empty() || password.empty()) {
    error = kInvalidCredentialText;
    return false;
  }
  platform::directory::DirectoryLogin login;
  // "DOM\ann" gives domain "DOM" and "ann" for the empty check, while the login keeps the full
  // user text. Without a backslash the caller's domain is used.
  login.domain = slash == std::string::npos ? domain : user.substr(0, slash);
  login.server = server;
  login.user = user;
  login.password = password;
  // Open binds with the account and reads the root entry's naming context,
  // the base it then searches: both binds of the check.
  std::unique_ptr<platform::directory::DirectoryConnection> connection;
  const platform::Result opened = platform::directory::DirectoryConnection::Open(login, connection);
  if (opened) return true;
  error = opened.code() == kErrLogonFailure ? kInvalidCredentialText : opened.error();
  return false;
}

bool ValidateAgentServer(std::string& error, IAgentProgressOwner* owner, const std::string& host,
                         const std::string& domain, const std::string& user, const std::string& password,
                         const RemoteHostOpener& opener) {
  CAgentManagement manager(AgentManagementTimings{}, opener);
  manager.m_targetKind = 4;
  manager.SetTarget(owner, host, domain, user, password);
  int status = 0;
  if (!manager.CheckHostAccess(status)) {
    error = manager.m_resultText;
    return false;
  }
  std::string directoryError;
  const bool logon = CheckDirectoryLogon(host, domain, user, password, directoryError);
  if (!logon) {
    // The comparison relies on CheckDirectoryLogon returning exactly this constant for a refused
    // account; any other text is taken to mean that the server is no directory.
    error = directoryError == kInvalidCredentialText ? kAgentServerLogonFailureText : kAgentServerNotDirectoryText;
  }
  manager.CancelConnections();
  return logon;
}

bool IsModifiedWithinMinute(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const auto modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  // A modification time in the future gives a negative age, which is below 60 seconds and so
  // counts as recent. An age of exactly 60 seconds does not.
  return std::chrono::system_clock::now() - modified < std::chrono::seconds(60);
}
