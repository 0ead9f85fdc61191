#pragma once
// Test support: an OpenSSH server on 127.0.0.2 (or another loopback address
// of the caller's choice) for one test, with a
// throw-away configuration and host key (internal-sftp, DEBUG3 log,
// VARNEL_SERVICE_MANAGER=supervisor for every session), and a far system root
// of its own served by its own ServiceSupervisor.
//
// Construct it after the test's own system root (TestSysRoot): that root is
// the console's. The fixture writes the console's client key
// (<root>/ssh/id_ed25519) and authorizes it for the key user, and, unless told
// not to, stores the server's host key in the console's known_hosts.
//
// As root, root logs on by key, and on request the account "varnel-sshtest"
// is made with a random password for the password and PAM cases (one fixture
// at a time across processes holds it; it is removed afterwards). Not as
// root, the caller logs on by key and there is no password account.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/testing/ThrowawayAccount.h"

namespace platform::ssh::testing {

inline constexpr const char* kSshdAddress = "127.0.0.2";
inline constexpr const char* kPasswordUser = "varnel-sshtest";

struct SshdOptions {
  bool trustHostKey = true;     // store the host key in the console's known_hosts
  bool passwordUser = false;    // make varnel-sshtest (root only)
  bool supervisor = true;       // a ServiceSupervisor for the far root
  // Where sshd listens: a second fixture for the same console takes another
  // loopback address (127.0.0.3), so that each host name is one system.
  std::string address = kSshdAddress;
  // Authorize the console's client key when it has one already instead of
  // writing a new one (which would lock out an earlier fixture's server).
  bool keepClientKey = false;
};

class SshdFixture {
 public:
  explicit SshdFixture(SshdOptions options = {});
  ~SshdFixture();
  SshdFixture(const SshdFixture&) = delete;
  SshdFixture& operator=(const SshdFixture&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  const std::string& address() const { return options_.address; }
  uint16_t port() const { return port_; }
  // The far side's system root and program folder ($VARNEL_BIN_DIR).
  const std::string& farRoot() const { return farRoot_; }
  const std::string& programFolder() const { return programFolder_; }
  // The account that logs on by the console's key (root, or the caller).
  const std::string& keyUser() const { return keyUser_; }

  // The password account; empty with the reason in passwordSkipReason()
  // when there is none.
  const std::string& passwordUser() const { return passwordUser_; }
  const std::string& password() const { return password_; }
  std::string passwordSkipReason() const;

  // Everything sshd logged so far (DEBUG3).
  std::string LogText() const;
  // The server's host key as "SHA256:..." and its known-hosts line parts.
  const std::string& hostKeyFingerprint() const { return fingerprint_; }
  const std::string& hostKeyType() const { return hostKeyType_; }
  const std::string& hostKeyBase64() const { return hostKeyBase64_; }

  // Registry entry SOFTWARE\Varnel\Meltrix\RemoteHosts\<host> of the
  // console (SshPort, SystemRoot = farRoot(), ProgramFolder = programFolder()),
  // so that OpenRemoteHost(host) reaches this server.
  platform::Result RegisterRemoteHost(const std::string& host) const;

  // Replaces the server's host key by a new one and restarts sshd on the same
  // port (the "changed key" case).
  platform::Result ChangeHostKey();

 private:
  platform::Result Start();
  platform::Result StartSshd();
  void StopSshd();
  platform::Result MakePasswordUser();
  void RemovePasswordUser();

  SshdOptions options_;
  std::string error_;
  std::string workDir_;
  std::string farRoot_;
  std::string programFolder_;
  std::string keyUser_;
  std::string passwordUser_;
  std::string password_;
  std::string fingerprint_;
  std::string hostKeyType_;
  std::string hostKeyBase64_;
  uint16_t port_ = 0;
  platform::service::testsupport::ThrowawayAccount account_;
  platform::service::ChildProcess sshd_;
  platform::service::ChildProcess supervisor_;
};

}  // namespace platform::ssh::testing
