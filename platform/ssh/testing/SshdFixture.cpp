/*
 * Runs a private sshd, and on request a ServiceSupervisor, out of two temporary folders: one for
 * the server's configuration, keys and log, one as the far system root. The constructor does all
 * the work through Start, which stops at the first failure and leaves its message in error_; the
 * destructor then undoes whatever was set up. Keys and accounts are prepared before sshd starts
 * because its configuration names them, and the host key is stored as known last because that
 * entry needs the final port.
 */
#include "platform/ssh/testing/SshdFixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libssh/libssh.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/ssh/HostKeys.h"
#include "platform/ssh/Session.h"
#include "platform/ssh/Sessions.h"
#include "platform/paths/TestSysRoot.h"

namespace platform::ssh::testing {

namespace fs = std::filesystem;
using platform::Result;

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls every 20 ms. The condition is tested before the clock, so it runs at least once, and a
// slow condition can make the wait overrun the limit.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string BinDir() {
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  return bin != nullptr ? bin : ".";
}

// mkdtemp replaces the trailing X's of the string in place and makes the folder 0700. It is opened
// to 0755 because other accounts, such as the password user, must be able to pass through it.
// Empty on failure.
std::string MakeTempDir(const std::string& pattern) {
  std::string tmpl = pattern;
  if (::mkdtemp(tmpl.data()) == nullptr) return {};
  ::chmod(tmpl.c_str(), 0755);
  return tmpl;
}

// A new ed25519 key: the private key in OpenSSH's format at `path` (0600),
// the public key's type and base64 blob.
Result NewKey(const std::string& path, std::string& type, std::string& base64) {
  ssh_key key = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) return Result::Fail("cannot make an ed25519 key");
  ::unlink(path.c_str());
  // Creating the empty file with 0600 first means the private key is written into a file already
  // closed to others. O_EXCL fails if something reappeared at the path after the unlink.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  char* blob = nullptr;
  // The chain stops at the first failure, and the base64 export comes last, so a failed result
  // leaves no blob to free.
  const bool ok = fd >= 0 && ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, path.c_str()) == SSH_OK &&
                  ssh_pki_export_pubkey_base64(key, &blob) == SSH_OK;
  ssh_key_free(key);
  if (!ok) return Result::Fail("cannot write the key " + path);
  type = "ssh-ed25519";
  base64 = blob;
  ssh_string_free_char(blob);
  return Result::Ok();
}

// The type and base64 blob of the public half of the private key at `path`.
Result PublicKeyOf(const std::string& path, std::string& type, std::string& base64) {
  ssh_key key = nullptr;
  if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
    return Result::Fail("cannot read the key " + path);
  }
  char* blob = nullptr;
  const bool ok = ssh_pki_export_pubkey_base64(key, &blob) == SSH_OK;
  const char* name = ssh_key_type_to_char(ssh_key_type(key));
  if (ok && name != nullptr) type = name;
  ssh_key_free(key);
  if (!ok || name == nullptr) return Result::Fail("cannot read the public half of " + path);
  base64 = blob;
  ssh_string_free_char(blob);
  return Result::Ok();
}

// Tests for a listener by connecting, since a socket file can exist with nobody behind it. The
// socket type must match the listener's, or connect fails.
bool UnixSocketAnswers(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and one byte is held back, so the path stays NUL-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// Failures are kept rather than thrown, so the destructor runs even after a partial start. ok()
// reads an empty error_ as success, hence the stand-by text for a failure without a message.
SshdFixture::SshdFixture(SshdOptions options) : options_(options) {
  Result started = Start();
  if (!started) error_ = started.error().empty() ? "the sshd fixture did not start" : started.error();
}

// Processes are ended before the things they use are removed: first the pooled session to this
// server, then sshd, then the supervisor, which gets two minutes to stop before it is killed. The
// account and the folders go last.
SshdFixture::~SshdFixture() {
  // The port is still 0 when Start failed before choosing one, and then no session can be pooled
  // for it.
  if (port_ != 0) platform::ssh::CloseHost({options_.address, port_});
  StopSshd();
  if (supervisor_.Valid()) {
    supervisor_.Signal(SIGTERM);
    if (!supervisor_.WaitForExit(std::chrono::seconds(120))) supervisor_.Kill();
  }
  RemovePasswordUser();
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!workDir_.empty()) fs::remove_all(workDir_, ec);
  if (!farRoot_.empty()) fs::remove_all(farRoot_, ec);
}

std::string SshdFixture::passwordSkipReason() const {
  if (!passwordUser_.empty()) return {};
  if (::geteuid() != 0) return "the password account varnel-sshtest can only be made by root";
  return "the fixture was made without the password account";
}

std::string SshdFixture::LogText() const { return workDir_.empty() ? std::string() : Slurp(workDir_ + "/sshd.log"); }

// Returns at the first step that fails and cleans up nothing itself; that is left to the
// destructor.
Result SshdFixture::Start() {
  const bool root = ::geteuid() == 0;
  keyUser_ = root ? "root" : platform::ssh::CurrentUserName();
  programFolder_ = BinDir();
  if (::access(kSshd, X_OK) != 0) return Result::Fail("sshd is not installed (scripts/setup installs openssh-server)");
  workDir_ = MakeTempDir(platform::paths::TestTempTemplate("vssh"));
  farRoot_ = MakeTempDir(platform::paths::TestTempTemplate("vsf"));
  if (workDir_.empty() || farRoot_.empty()) return Result::Fail("cannot make the fixture's folders");
  if (root) {
    // sshd's privilege separation needs this folder.
    if (::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST) return Result::Fail("cannot make /run/sshd");
  }

  Result hostKey = NewKey(workDir_ + "/host_key", hostKeyType_, hostKeyBase64_);
  if (!hostKey) return hostKey;
  fingerprint_ = platform::ssh::FingerprintOf(hostKeyType_, hostKeyBase64_);

  // The console's key, authorized for the key user.
  Result folder = platform::paths::EnsureFolder(platform::ssh::SshFolder(), 0700);
  if (!folder) return folder;
  std::string clientType, clientBase64;
  // An existing key is reused only when the option asks for it and the file is readable. In any
  // other case NewKey replaces the console's key, and servers that authorized the old one no
  // longer accept the console.
  Result clientKey = options_.keepClientKey && ::access(platform::ssh::ClientKeyPath().c_str(), R_OK) == 0
                         ? PublicKeyOf(platform::ssh::ClientKeyPath(), clientType, clientBase64)
                         : NewKey(platform::ssh::ClientKeyPath(), clientType, clientBase64);
  if (!clientKey) return clientKey;
  {
    // The file name ends in the account name because sshd is configured to look for
    // authorized_keys.%u. The password account gets no such file, so the console's key does not
    // let it in.
    std::ofstream keys(workDir_ + "/authorized_keys." + keyUser_);
    keys << clientType << " " << clientBase64 << " varnel-test\n";
    if (!keys) return Result::Fail("cannot write authorized_keys");
  }
  ::chmod((workDir_ + "/authorized_keys." + keyUser_).c_str(), 0644);

  // Not being root is no error here: passwordUser_ stays empty, and a test can skip with
  // passwordSkipReason().
  if (options_.passwordUser && root) {
    Result user = MakePasswordUser();
    if (!user) return user;
  }

  if (options_.supervisor) {
    platform::service::SpawnOptions spawn;
    spawn.program = programFolder_ + "/ServiceSupervisor";
    spawn.environment = {"VARNEL_SYSROOT=" + farRoot_, "VARNEL_SERVICE_MANAGER=supervisor"};
    // Ends with the test, and keeps its (and its services') output off the
    // test runner's pipes.
    spawn.parentDeathSignal = SIGTERM;
    spawn.outputFile = farRoot_ + "/ServiceSupervisor.log";
    Result spawned = platform::service::ChildProcess::Spawn(spawn, supervisor_);
    if (!spawned) return Result::Fail("cannot start the far ServiceSupervisor: " + spawned.error());
    const std::string pipe = farRoot_ + "/run/VarnelServiceSupervisor";
    // Waits for an accepted connection rather than for the socket file, so the supervisor is
    // listening by the time a test uses it.
    if (!WaitUntil([&] { return UnixSocketAnswers(pipe); }, std::chrono::seconds(30))) {
      return Result::Fail("the far ServiceSupervisor did not come up");
    }
  }

  // A free port is taken and given back; another process may grab it before
  // sshd does, so a failed start is tried on a new port.
  Result sshd = Result::Fail("sshd did not start");
  // The result starts out as a failure so that the loop runs at least once; it ends at the first
  // success or after five ports. Listening on port 0 lets the kernel pick a free one, which must
  // be read before the probe is closed.
  for (int attempt = 0; attempt < 5 && !sshd; ++attempt) {
    platform::net::TcpListener probe;
    if (!probe.Listen(options_.address, 0, 1)) return Result::Fail("cannot bind " + options_.address);
    port_ = probe.LocalPort();
    probe.Close();
    sshd = StartSshd();
  }
  if (!sshd) return sshd;

  // The known-hosts name includes the port, so the entry can be written only once a start has
  // succeeded.
  if (options_.trustHostKey) {
    Result stored = platform::ssh::RememberHostKey(platform::ssh::KnownHostsPath(),
                                                   platform::ssh::KnownHostsName(options_.address, port_),
                                                   hostKeyType_, hostKeyBase64_);
    if (!stored) return stored;
  }
  return Result::Ok();
}

// Writes the configuration anew from the current fields and waits until the server accepts
// connections. ChangeHostKey calls it again with port_ unchanged, so the restarted server keeps
// its address.
Result SshdFixture::StartSshd() {
  const bool root = ::geteuid() == 0;
  std::ostringstream config;
  // %u stands for the account logging on and matches the file written by Start. StrictModes is off
  // because the key files lie below a temporary folder, whose ownership and modes sshd could
  // otherwise reject. Root may log on by key but not by password, and the password account is
  // listed only when it was made.
  config << "Port " << port_ << "\n"
         << "ListenAddress " << options_.address << "\n"
         << "HostKey " << workDir_ << "/host_key\n"
         << "PidFile none\n"
         << "AuthorizedKeysFile " << workDir_ << "/authorized_keys.%u\n"
         << "StrictModes no\n"
         << "PubkeyAuthentication yes\n"
         << "PasswordAuthentication yes\n"
         << "KbdInteractiveAuthentication no\n"
         << "UsePAM " << (root ? "yes" : "no") << "\n"
         << "PermitRootLogin prohibit-password\n"
         << "AllowUsers " << keyUser_ << (passwordUser_.empty() ? "" : " " + passwordUser_) << "\n"
         << "Subsystem sftp internal-sftp\n"
         // SHLVL=1 keeps bash from reading the account's .bashrc for every
         // command (it does when run by sshd at the first level), which on a
         // developer's machine can take seconds.
         << "SetEnv VARNEL_SERVICE_MANAGER=supervisor SHLVL=1\n"
         << "LogLevel DEBUG3\n"
         << "UseDNS no\n"
         << "PrintMotd no\n"
         << "PrintLastLog no\n"
         << "X11Forwarding no\n"
         << "AllowTcpForwarding no\n"
         << "AllowAgentForwarding no\n"
         << "PermitTTY no\n"
         << "MaxStartups 100\n"
         << "MaxSessions 100\n";
  const std::string configPath = workDir_ + "/sshd_config";
  {
    std::ofstream out(configPath);
    out << config.str();
    if (!out) return Result::Fail("cannot write " + configPath);
  }
  const std::string logPath = workDir_ + "/sshd.log";
  platform::service::SpawnOptions spawn;
  spawn.program = kSshd;
  // With -D sshd stays in the foreground, so the child handle refers to the server itself and not
  // to a parent that has already exited. LogText reads the file given to -E.
  spawn.arguments = {"-D", "-f", configPath, "-E", logPath};
  // A session of its own gives sshd its own process group, which StopSshd signals as a whole
  // without reaching the test runner.
  spawn.newSession = true;
  spawn.parentDeathSignal = SIGTERM;
  spawn.outputFile = workDir_ + "/sshd.out";
  Result spawned = platform::service::ChildProcess::Spawn(spawn, sshd_);
  if (!spawned) return Result::Fail("cannot run sshd: " + spawned.error());
  // An sshd that has exited also ends the wait, so a port taken by another process costs no 30
  // seconds. A connection alone does not show whose server answered, which is why IsRunning is
  // asked again afterwards.
  const bool up = WaitUntil(
      [&] {
        if (!sshd_.IsRunning()) return true;
        return platform::net::TcpSocket::Connect(options_.address, port_, std::chrono::milliseconds(500)).IsOpen();
      },
      std::chrono::seconds(30));
  if (!up || !sshd_.IsRunning()) {
    // The start of the log goes into the error message, as it usually names the cause. The child
    // is then cleared away so that Start can try another port.
    const std::string log = LogText();
    StopSshd();
    return Result::Fail("sshd did not start on port " + std::to_string(port_) + ": " + log.substr(0, 2000));
  }
  return Result::Ok();
}

void SshdFixture::StopSshd() {
  if (!sshd_.Valid()) return;
  // The whole group: the listener and the sessions it forked.
  sshd_.SignalGroup(SIGTERM);
  // This waits for the listener alone. Sessions it forked may outlast it, so the group gets
  // SIGKILL afterwards in either case.
  if (!sshd_.WaitForExit(std::chrono::seconds(30))) sshd_.Kill();
  sshd_.SignalGroup(SIGKILL);
  sshd_.Release();
}

// The known_hosts file is left as it was, so the console still holds the old key and meets a
// different one at the same address and port.
Result SshdFixture::ChangeHostKey() {
  if (port_ != 0) platform::ssh::CloseHost({options_.address, port_});
  StopSshd();
  Result key = NewKey(workDir_ + "/host_key", hostKeyType_, hostKeyBase64_);
  if (!key) return key;
  fingerprint_ = platform::ssh::FingerprintOf(hostKeyType_, hostKeyBase64_);
  return StartSshd();
}

Result SshdFixture::RegisterRemoteHost(const std::string& host) const {
  const std::string key = std::string(platform::registry::kProductKey) + "\\RemoteHosts\\" + host;
  // Each later write runs only if the one before succeeded, so the result is that of the first
  // failure.
  Result r = platform::registry::WriteDword(key, "SshPort", port_);
  if (r) r = platform::registry::WriteString(key, "SystemRoot", farRoot_);
  if (r) r = platform::registry::WriteString(key, "ProgramFolder", programFolder_);
  return r;
}

Result SshdFixture::MakePasswordUser() {
  Result made = account_.Create(kPasswordUser, "Varnel SSH tests");
  if (!made) return made;
  // Set only after the account exists, since an empty name is what tells tests and the sshd
  // configuration that there is none.
  passwordUser_ = account_.name();
  password_ = account_.password();
  return Result::Ok();
}

void SshdFixture::RemovePasswordUser() { account_.Remove(); }

}  // namespace platform::ssh::testing
