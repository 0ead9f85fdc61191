/*
 * Runs one SSH connection over libssh: it connects, has the host key judged, logs on, and then
 * serves commands and file operations. Each public operation takes the session's lock first,
 * checks that the connection is up, and starts SFTP on first use. Command output comes back
 * through a channel made for that one call, while SFTP state stays open in the shared handles
 * until the session closes. SFTP errors are read from libssh's last-error state, so a failure has
 * to be built before any clean-up call that talks to the server. Helpers ending in Locked, and the
 * two SFTP helpers, expect the caller to hold the lock already.
 */
#include "platform/ssh/Session.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <array>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/ssh/HostKeys.h"

namespace platform::ssh {

using platform::Result;

// Owns the libssh objects of one session. The destructor's order matters: the channel and the SFTP
// session belong to the SSH session, so both must go before ssh_free, which would otherwise leave
// them pointing at freed memory.
struct Session::Handles {
  ssh_session ssh = nullptr;
  sftp_session sftp = nullptr;
  // A second SFTP channel spoken by hand, for the one request libssh does
  // not offer: OpenSSH's posix-rename, which replaces the target in one step.
  ssh_channel renameChannel = nullptr;
  // Learned from the server's VERSION reply when the rename channel is opened; while false,
  // renames go through libssh's plain rename.
  bool posixRename = false;
  // Number of the last request on the rename channel. It is raised before use, so the first
  // request carries 1, and the reply must repeat it.
  uint32_t renameId = 0;
  ~Handles() {
    if (renameChannel != nullptr) {
      ssh_channel_close(renameChannel);
      ssh_channel_free(renameChannel);
    }
    if (sftp != nullptr) sftp_free(sftp);
    if (ssh != nullptr) {
      if (ssh_is_connected(ssh)) ssh_disconnect(ssh);
      ssh_free(ssh);
    }
  }
};

namespace {

// The once flag lets several threads open their first sessions together while ssh_init runs a
// single time.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { ssh_init(); });
}

// Names and dotted addresses only: nothing libssh would read as "user@host"
// or as an option.
bool ValidHostText(const std::string& host) {
  // A leading '-' could pass for an option. Since ':' is not in the accepted set below,
  // "filer1:22" and IPv6 literals are refused too; the port travels separately.
  if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// An empty path means no key was offered and counts as unreadable, so the logon moves on to the
// password without a log line.
bool Readable(const std::string& path) { return !path.empty() && ::access(path.c_str(), R_OK) == 0; }

// Builds 12 hex digits from the low 48 bits of one random number, lowest digit first: a value
// ending in 0x1A starts the text with "a1". The lock is needed because all sessions share the
// generator. Uniqueness is not promised here; the exclusive create in ReplaceFile catches a clash.
std::string RandomSuffix() {
  static std::mutex mu;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mu);
  const uint64_t value = generator();
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 12; ++i) text += kHex[(value >> (i * 4)) & 0xF];
  return text;
}

// Tries the key file, then the password (both SSH methods that carry one).
// SSH_AUTH_SUCCESS, SSH_AUTH_DENIED or SSH_AUTH_ERROR (the connection broke).
int Authenticate(ssh_session ssh, const Logon& logon) {
  // The "none" request has to come first because the server's answer to it is what fills the
  // method list read below. A server that asks for no credential succeeds right here.
  int rc = ssh_userauth_none(ssh, nullptr);
  if (rc == SSH_AUTH_SUCCESS || rc == SSH_AUTH_ERROR) return rc;
  int methods = ssh_userauth_list(ssh, nullptr);
  if ((methods & SSH_AUTH_METHOD_PUBLICKEY) && Readable(logon.keyFile)) {
    ssh_key key = nullptr;
    // No passphrase and no callback are given, so an encrypted key fails to import; that is logged
    // and the password still gets its turn.
    if (ssh_pki_import_privkey_file(logon.keyFile.c_str(), nullptr, nullptr, nullptr, &key) == SSH_OK) {
      rc = ssh_userauth_publickey(ssh, nullptr, key);
      // Freed before the result is looked at, so that the early return cannot leak the key.
      ssh_key_free(key);
      if (rc == SSH_AUTH_SUCCESS || rc == SSH_AUTH_ERROR) return rc;
      // The server may offer other methods after an attempt, for instance when the key was
      // accepted but a second method is still required, so the list is read again.
      methods = ssh_userauth_list(ssh, nullptr);
    } else {
      Log("The SSH key " + logon.keyFile + " cannot be read.");
    }
  }
  if (logon.password.empty()) return SSH_AUTH_DENIED;
  if (methods & SSH_AUTH_METHOD_PASSWORD) {
    rc = ssh_userauth_password(ssh, nullptr, logon.password.c_str());
    if (rc == SSH_AUTH_SUCCESS || rc == SSH_AUTH_ERROR) return rc;
    methods = ssh_userauth_list(ssh, nullptr);
  }
  if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
    // This first call only starts the conversation. SSH_AUTH_INFO means that prompts are waiting
    // to be answered.
    rc = ssh_userauth_kbdint(ssh, nullptr, nullptr);
    // A PAM conversation asks once for the password; a few rounds allow for
    // an informational prompt before it, never a second guess.
    bool answered = false;
    for (int round = 0; rc == SSH_AUTH_INFO && round < 4; ++round) {
      const int prompts = ssh_userauth_kbdint_getnprompts(ssh);
      for (int i = 0; i < prompts; ++i) {
        char echo = 1;
        ssh_userauth_kbdint_getprompt(ssh, unsigned(i), &echo);
        // Only the first prompt with echo off gets the password. If a round shows "Password:" and
        // then a second hidden prompt, the second is answered with an empty string, as are visible
        // prompts.
        const bool secret = !echo && !answered;
        ssh_userauth_kbdint_setanswer(ssh, unsigned(i), secret ? logon.password.c_str() : "");
        if (secret) answered = true;
      }
      // Sends the answers and fetches the next round. It is needed even after a round with no
      // prompts, as the conversation goes on only when that round is answered.
      rc = ssh_userauth_kbdint(ssh, nullptr, nullptr);
    }
    if (rc == SSH_AUTH_SUCCESS || rc == SSH_AUTH_ERROR) return rc;
  }
  return SSH_AUTH_DENIED;
}

// SFTP numbers are big-endian: 258 is appended as the bytes 00 00 01 02.
void PutUint32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}
// An SFTP string is its byte count followed by the bytes without a terminator: "abc" becomes 00 00
// 00 03 61 62 63.
void PutString(std::string& out, const std::string& text) {
  PutUint32(out, uint32_t(text.size()));
  out += text;
}
// The caller must make sure that at + 4 does not pass the end of `in`; nothing is checked here.
// The cast to uint8_t keeps bytes of 0x80 and above from being sign-extended into the higher bits.
uint32_t GetUint32(const std::string& in, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | uint8_t(in[at + i]);
  return value;
}

// A channel write may take only part of the bytes, so it is repeated from where it stopped. A
// result of 0 counts as failure, which keeps a stalled channel from looping forever.
bool WriteAllChannel(ssh_channel channel, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = ssh_channel_write(channel, bytes.data() + sent, uint32_t(bytes.size() - sent));
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// Asks for no more than is still missing, so the start of a following packet stays in the channel.
// The 30 seconds apply to each read, not to the whole count; a timeout or an early end of file
// both return false.
bool ReadExactChannel(ssh_channel channel, size_t count, std::string& out) {
  out.clear();
  char buffer[4096];
  while (out.size() < count) {
    const int n = ssh_channel_read_timeout(channel, buffer, uint32_t(std::min(sizeof buffer, count - out.size())), 0,
                                           30000);
    if (n <= 0) return false;
    out.append(buffer, size_t(n));
  }
  return true;
}

// One SFTP packet: its type and the bytes after the type.
bool ReadPacket(ssh_channel channel, uint8_t& type, std::string& body) {
  std::string header;
  if (!ReadExactChannel(channel, 4, header)) return false;
  const uint32_t length = GetUint32(header, 0);
  // The length includes the type byte, so 1 is a packet with an empty body and 0 is malformed. The
  // upper bound keeps a bad length from making the read below collect gigabytes.
  if (length < 1 || length > 256 * 1024) return false;
  std::string packet;
  if (!ReadExactChannel(channel, length, packet)) return false;
  type = uint8_t(packet[0]);
  body = packet.substr(1);
  return true;
}

bool WritePacket(ssh_channel channel, uint8_t type, const std::string& body) {
  std::string packet;
  // The extra 1 is the type byte, which the length field covers but `body` does not hold.
  PutUint32(packet, uint32_t(body.size() + 1));
  packet += char(type);
  packet += body;
  return WriteAllChannel(channel, packet);
}

}  // namespace

// Holds the session's lock for one operation and notes afterwards whether
// the connection is still there, so Alive() never waits for a long command.
class Session::Locked {
 public:
  explicit Locked(Session& session) : session_(session), lock_(session.mu_) {}
  // The body runs before the members are destroyed, so the handles are still read under the lock.
  // After Close() there are no handles and the flag becomes false.
  ~Locked() { session_.alive_ = session_.handles_ && ssh_is_connected(session_.handles_->ssh); }

 private:
  Session& session_;
  std::lock_guard<std::mutex> lock_;
};

Session::Session() : handles_(std::make_unique<Handles>()) {}
// Defined here and not in the header because the unique_ptr needs the full Handles type to delete
// it.
Session::~Session() = default;

// Looks up the effective user, not the one that started the process. The result is empty when
// there is no such account or the record does not fit the buffer. pw_name points into that local
// buffer, so it must be copied into the returned string.
std::string CurrentUserName() {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_name;
}

// The order is the protection: the host key is decided before any credential is sent. `out` is set
// only on full success; on an earlier return the local session is destroyed, and its handles
// disconnect and free whatever was reached.
Result Session::Open(const Endpoint& endpoint, const Logon& logon, std::unique_ptr<Session>& out) {
  InitLibrary();
  const std::string name = KnownHostsName(endpoint.host, endpoint.port);
  if (!ValidHostText(endpoint.host)) return Result::Fail(kTextUnreachable, kErrUnreachable);
  if (logon.user.empty()) return Result::Fail(kTextLogonFailure, kErrLogonFailure);

  std::unique_ptr<Session> session(new Session());
  session->endpoint_ = endpoint;
  session->user_ = logon.user;
  ssh_session ssh = ssh_new();
  if (ssh == nullptr) return Result::Fail("Not enough memory resources are available to process this command.", 8);
  session->handles_->ssh = ssh;

  const unsigned port = endpoint.port;
  // libssh takes whole seconds here, so milliseconds are rounded up with a minimum of 1: 1500
  // gives 2, 10000 gives 10, and 0 gives 1 instead of a zero timeout.
  const long timeoutSeconds = std::max<long>(1, long((logon.connectTimeout.count() + 999) / 1000));
  const int verbosity = SSH_LOG_NOLOG;
  // Keeps libssh from reading the SSH configuration files, which could otherwise change the host,
  // port or user set here.
  bool processConfig = false;
  if (ssh_options_set(ssh, SSH_OPTIONS_HOST, endpoint.host.c_str()) != SSH_OK ||
      ssh_options_set(ssh, SSH_OPTIONS_PORT, &port) != SSH_OK ||
      ssh_options_set(ssh, SSH_OPTIONS_USER, logon.user.c_str()) != SSH_OK ||
      ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT, &timeoutSeconds) != SSH_OK ||
      ssh_options_set(ssh, SSH_OPTIONS_LOG_VERBOSITY, &verbosity) != SSH_OK ||
      ssh_options_set(ssh, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) != SSH_OK ||
      ssh_options_set(ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") != SSH_OK ||
      // libssh prefers the key types the file knows for the host.
      ssh_options_set(ssh, SSH_OPTIONS_KNOWNHOSTS,
                      logon.knownHostsFile.empty() ? "/dev/null" : logon.knownHostsFile.c_str()) != SSH_OK) {
    return Result::Fail(kTextUnreachable, kErrUnreachable);
  }
  // The text is the system's own, as callers show and compare it.
  if (ssh_connect(ssh) != SSH_OK) return Result::Fail(kTextUnreachable, kErrUnreachable);

  ssh_key serverKey = nullptr;
  if (ssh_get_server_publickey(ssh, &serverKey) != SSH_OK) {
    return Result::Fail("The host " + name + " showed no host key.", kErrHostKeyRefused);
  }
  char* blob = nullptr;
  const char* typeName = ssh_key_type_to_char(ssh_key_type(serverKey));
  const std::string type = typeName != nullptr ? typeName : "";
  const int exported = ssh_pki_export_pubkey_base64(serverKey, &blob);
  // The key is no longer needed once exported, and freeing it before the check covers the failure
  // return as well.
  ssh_key_free(serverKey);
  if (exported != SSH_OK || blob == nullptr) {
    return Result::Fail("The host key of " + name + " cannot be read.", kErrHostKeyRefused);
  }
  const std::string base64 = blob;
  ssh_string_free_char(blob);
  // This is the only host-key decision made; libssh connects without judging the key itself. The
  // name carries the port when it is not 22, so two servers on one host keep separate entries.
  Result trusted = CheckHostKey(logon.knownHostsFile, name, type, base64);
  if (!trusted) return trusted;

  const int auth = Authenticate(ssh, logon);
  // A connection that broke during logon is reported as unreachable, so that callers do not
  // mistake it for a wrong password.
  if (auth == SSH_AUTH_ERROR) return Result::Fail(kTextUnreachable, kErrUnreachable);
  if (auth != SSH_AUTH_SUCCESS) return Result::Fail(kTextLogonFailure, kErrLogonFailure);
  session->alive_ = true;
  out = std::move(session);
  return Result::Ok();
}

bool Session::Alive() { return alive_; }

// Waits for a running operation to release the lock. Operations started afterwards find no handles
// and fail as unreachable.
void Session::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  handles_.reset();
  alive_ = false;
}

Result Session::Exec(const std::string& command, ExecResult& result, std::chrono::milliseconds limit,
                     std::string_view input) {
  Locked lock(*this);
  // Clears earlier output first, so a failed run leaves exitStatus at -1. After a timeout the
  // output received so far stays in `result`.
  result = ExecResult();
  if (!handles_ || !ssh_is_connected(handles_->ssh)) {
    return Result::Fail(kTextUnreachable, kErrUnreachable);
  }
  ssh_session ssh = handles_->ssh;
  ssh_channel channel = ssh_channel_new(ssh);
  if (channel == nullptr) return Result::Fail(kTextUnreachable, kErrUnreachable);
  // Closes and frees the channel on every return below, including the timeout.
  struct ChannelGuard {
    ssh_channel channel;
    ~ChannelGuard() {
      ssh_channel_close(channel);
      ssh_channel_free(channel);
    }
  } guard{channel};
  auto broken = [&](const std::string& what) {
    // The unreachable code is given only when the connection itself is gone; with code 0 the
    // session can still be used for another command.
    const int code = ssh_is_connected(ssh) ? 0 : kErrUnreachable;
    return Result::Fail(what + " on " + endpoint_.host + ": " + ssh_get_error(ssh), code);
  };
  if (ssh_channel_open_session(channel) != SSH_OK) return broken("Cannot open a channel");
  if (ssh_channel_request_exec(channel, command.c_str()) != SSH_OK) return broken("Cannot run a command");
  size_t sent = 0;
  while (sent < input.size()) {
    const int n = ssh_channel_write(channel, input.data() + sent, uint32_t(std::min<size_t>(input.size() - sent, 32768)));
    if (n < 0) return broken("Cannot send the command's input");
    sent += size_t(n);
  }
  // Sent even when there is no input, since a command that reads its standard input to the end
  // would otherwise keep waiting.
  ssh_channel_send_eof(channel);

  // The limit counts from here, after the input has been sent.
  const auto end = std::chrono::steady_clock::now() + limit;
  std::array<char, 16384> buffer{};
  // Reads what is waiting on one stream; false when the channel failed.
  auto drain = [&](int isStderr, std::string& into) -> bool {
    for (;;) {
      const int n = ssh_channel_read_nonblocking(channel, buffer.data(), buffer.size(), isStderr);
      if (n == SSH_ERROR) return false;
      // Both 0 (nothing waiting) and the end-of-file code, which is negative but not SSH_ERROR,
      // end the loop without a failure.
      if (n <= 0) return true;
      into.append(buffer.data(), size_t(n));
    }
  };
  auto finished = [&] { return ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel); };
  for (;;) {
    // Waits at most 100 ms for standard output, so standard error and the clock are looked at
    // regularly even when the command is silent. Standard error must be drained too: both streams
    // share the channel's flow-control window, and unread bytes could stall the command.
    const int n = ssh_channel_read_timeout(channel, buffer.data(), buffer.size(), 0, 100);
    if (n > 0) result.out.append(buffer.data(), size_t(n));
    const bool streams = drain(0, result.out) && drain(1, result.err);
    // Tested before the errors and the clock, so a command that ends just as the limit passes
    // still counts as finished.
    if (finished()) break;
    if (n == SSH_ERROR || !streams) return broken("The command's output broke off");
    if (std::chrono::steady_clock::now() >= end) {
      return Result::Fail("The command did not end in time on " + endpoint_.host + ".", 1460);
    }
  }
  // Output queued behind the end of file.
  drain(0, result.out);
  drain(1, result.err);
  result.exitStatus = ssh_channel_get_exit_status(channel);
  return Result::Ok();
}

// Starts SFTP on first use and reuses it afterwards. The handle is stored only after sftp_init
// succeeds, so a failed start is tried afresh by the next operation. With the connection still up,
// a failed start is reported as access denied.
Result Session::SftpReady() {
  if (!handles_ || !ssh_is_connected(handles_->ssh)) return Result::Fail(kTextUnreachable, kErrUnreachable);
  if (handles_->sftp != nullptr) return Result::Ok();
  sftp_session sftp = sftp_new(handles_->ssh);
  if (sftp == nullptr) {
    return Result::Fail("SFTP is not available on " + endpoint_.host + ": " + ssh_get_error(handles_->ssh),
                        ssh_is_connected(handles_->ssh) ? kErrAccessDenied : kErrUnreachable);
  }
  if (sftp_init(sftp) != SSH_OK) {
    sftp_free(sftp);
    return Result::Fail("SFTP is not available on " + endpoint_.host + ".",
                        ssh_is_connected(handles_->ssh) ? kErrAccessDenied : kErrUnreachable);
  }
  handles_->sftp = sftp;
  return Result::Ok();
}

// Turns the last SFTP error into a Result, so it must be called directly after the failed call and
// with SFTP already started. A lost connection takes precedence over whatever status was left
// behind.
Result Session::SftpFailure(const std::string& what, const std::string& path) {
  if (!handles_ || !ssh_is_connected(handles_->ssh)) return Result::Fail(kTextUnreachable, kErrUnreachable);
  switch (sftp_get_error(handles_->sftp)) {
    case SSH_FX_NO_SUCH_FILE:
      return Result::Fail("The system cannot find the file specified. (" + path + ")", kErrFileNotFound);
    case SSH_FX_NO_SUCH_PATH:
      return Result::Fail("The system cannot find the path specified. (" + path + ")", kErrPathNotFound);
    case SSH_FX_PERMISSION_DENIED:
    case SSH_FX_WRITE_PROTECT:
      return Result::Fail(std::string(kTextAccessDenied) + " (" + path + ")", kErrAccessDenied);
    case SSH_FX_FILE_ALREADY_EXISTS:
      return Result::Fail("The file exists. (" + path + ")", kErrFileExists);
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST:
      return Result::Fail(kTextUnreachable, kErrUnreachable);
    default:
      return Result::Fail(what + " failed: " + path + " (" + ssh_get_error(handles_->ssh) + ")");
  }
}

Result Session::ReadFile(const std::string& path, std::string& bytes) {
  Locked lock(*this);
  Result ready = SftpReady();
  if (!ready) return ready;
  sftp_file file = sftp_open(handles_->sftp, path.c_str(), O_RDONLY, 0);
  if (file == nullptr) return SftpFailure("Open", path);
  std::string read;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = sftp_read(file, buffer.data(), buffer.size());
    if (n < 0) {
      // Built before the close, whose own server reply could replace the error.
      Result failure = SftpFailure("Read", path);
      sftp_close(file);
      return failure;
    }
    if (n == 0) break;
    read.append(buffer.data(), size_t(n));
  }
  sftp_close(file);
  // Handed over only after the whole file was read, so on failure the caller's `bytes` keep their
  // old content.
  bytes = std::move(read);
  return Result::Ok();
}

Result Session::ReplaceFile(const std::string& path, std::string_view bytes, unsigned mode) {
  Locked lock(*this);
  Result ready = SftpReady();
  if (!ready) return ready;
  const size_t slash = path.rfind('/');
  // The path needs a slash and a name after it: "/etc/" and "notes" are both refused before
  // anything is created.
  if (slash == std::string::npos || slash + 1 >= path.size()) {
    return Result::Fail("The filename, directory name, or volume label syntax is incorrect: " + path, 123);
  }
  // The temporary name holds nothing of the target's, so a listing taken
  // meanwhile never shows a second "<filer>.net" or the like.
  const std::string temp = path.substr(0, slash + 1) + ".vtmp-" + RandomSuffix();
  // O_EXCL makes a name clash fail instead of overwriting another file. Mode 0600 keeps the
  // content private until the final mode is set.
  sftp_file file = sftp_open(handles_->sftp, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (file == nullptr) return SftpFailure("Create", temp);
  // Takes a failure that is already built, because the unlink would change the last SFTP error.
  auto abandon = [&](Result failure) {
    sftp_unlink(handles_->sftp, temp.c_str());
    return failure;
  };
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = sftp_write(file, bytes.data() + written, std::min<size_t>(bytes.size() - written, 32768));
    if (n <= 0) {
      Result failure = SftpFailure("Write", temp);
      sftp_close(file);
      return abandon(failure);
    }
    written += size_t(n);
  }
  // The sync comes before the rename, so that the final name does not point at data the server has
  // yet to write to disk. Servers without the extension skip it.
  if (sftp_extension_supported(handles_->sftp, "fsync@openssh.com", "1") && sftp_fsync(file) != SSH_OK) {
    Result failure = SftpFailure("Sync", temp);
    sftp_close(file);
    return abandon(failure);
  }
  if (sftp_close(file) != SSH_OK) return abandon(SftpFailure("Close", temp));
  // Done under the temporary name, so readers do not meet the target with the wrong mode. The mask
  // drops file type bits: 0100644 becomes 0644.
  if (sftp_chmod(handles_->sftp, temp.c_str(), mode & 07777) != SSH_OK) return abandon(SftpFailure("Chmod", temp));
  Result renamed = RenameLocked(temp, path);
  if (!renamed) return abandon(renamed);
  return Result::Ok();
}

// Shared by Stat, Lstat and MakeFolder. It takes no lock, since the mutex is not recursive and
// MakeFolder calls it while holding it.
Result Session::StatLocked(const std::string& path, bool follow, FileInfo& info) {
  Result ready = SftpReady();
  if (!ready) return ready;
  sftp_attributes attributes =
      follow ? sftp_stat(handles_->sftp, path.c_str()) : sftp_lstat(handles_->sftp, path.c_str());
  if (attributes == nullptr) return SftpFailure("Stat", path);
  info = FileInfo();
  info.isFolder = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
  info.isLink = attributes->type == SSH_FILEXFER_TYPE_SYMLINK;
  info.mode = attributes->permissions & 07777;
  info.size = attributes->size;
  sftp_attributes_free(attributes);
  return Result::Ok();
}

Result Session::Stat(const std::string& path, FileInfo& info) {
  Locked lock(*this);
  return StatLocked(path, true, info);
}

Result Session::Lstat(const std::string& path, FileInfo& info) {
  Locked lock(*this);
  return StatLocked(path, false, info);
}

Result Session::List(const std::string& path, std::vector<FolderEntry>& entries) {
  Locked lock(*this);
  Result ready = SftpReady();
  if (!ready) return ready;
  sftp_dir dir = sftp_opendir(handles_->sftp, path.c_str());
  if (dir == nullptr) return SftpFailure("List", path);
  std::vector<FolderEntry> found;
  while (sftp_attributes attributes = sftp_readdir(handles_->sftp, dir)) {
    const std::string name = attributes->name != nullptr ? attributes->name : "";
    if (!name.empty() && name != "." && name != "..") {
      found.push_back({name, attributes->type == SSH_FILEXFER_TYPE_DIRECTORY,
                       attributes->type == SSH_FILEXFER_TYPE_SYMLINK});
    }
    sftp_attributes_free(attributes);
  }
  // sftp_readdir returns null both at the end and on an error; only the end-of-file flag tells
  // them apart. A listing cut short is reported as a failure, and `entries` stays as it was.
  const bool complete = sftp_dir_eof(dir) != 0;
  Result failure = complete ? Result::Ok() : SftpFailure("List", path);
  sftp_closedir(dir);
  if (!complete) return failure;
  entries = std::move(found);
  return Result::Ok();
}

Result Session::MakeFolder(const std::string& path, unsigned mode) {
  Locked lock(*this);
  Result ready = SftpReady();
  if (!ready) return ready;
  if (sftp_mkdir(handles_->sftp, path.c_str(), mode & 07777) != SSH_OK) {
    Result failure = SftpFailure("Create folder", path);
    // SFTP version 3 reports an existing name as a plain failure.
    FileInfo info;
    // Uses lstat, so a symbolic link with a missing target also counts as an existing name. The
    // original failure was saved above because this lookup changes the last SFTP error.
    if (StatLocked(path, false, info)) return Result::Fail("Cannot create a file when that file already exists. (" + path + ")", 183);
    return failure;
  }
  // The server's umask may have removed bits from the mode given to mkdir. If this step fails, the
  // folder stays in place although a failure is returned.
  if (sftp_chmod(handles_->sftp, path.c_str(), mode & 07777) != SSH_OK) return SftpFailure("Chmod", path);
  return Result::Ok();
}

Result Session::RemoveFolder(const std::string& path) {
  Locked lock(*this);
  Result ready = SftpReady();
  if (!ready) return ready;
  if (sftp_rmdir(handles_->sftp, path.c_str()) != SSH_OK) return SftpFailure("Remove folder", path);
  return Result::Ok();
}

Result Session::Unlink(const std::string& path) {
  Locked lock(*this);
  Result ready = SftpReady();
  if (!ready) return ready;
  if (sftp_unlink(handles_->sftp, path.c_str()) != SSH_OK) return SftpFailure("Delete", path);
  return Result::Ok();
}

// The caller must hold the lock and have SFTP ready, as the fallback uses that session. The
// separate channel is opened and its extensions are read on the first rename, then reused.
Result Session::RenameLocked(const std::string& from, const std::string& to) {
  Handles& h = *handles_;
  if (h.renameChannel == nullptr) {
    h.renameChannel = ssh_channel_new(h.ssh);
    std::string init;
    // Asks for SFTP version 3, the version OpenSSH speaks.
    PutUint32(init, 3);
    uint8_t type = 0;
    std::string body;
    if (h.renameChannel == nullptr || ssh_channel_open_session(h.renameChannel) != SSH_OK ||
        ssh_channel_request_subsystem(h.renameChannel, "sftp") != SSH_OK ||
        !WritePacket(h.renameChannel, 1 /* INIT */, init) || !ReadPacket(h.renameChannel, type, body) ||
        type != 2 /* VERSION */ || body.size() < 4) {
      if (h.renameChannel != nullptr) ssh_channel_free(h.renameChannel);
      // Cleared so that the next rename tries the handshake again and the destructor does not free
      // the channel twice.
      h.renameChannel = nullptr;
      return ssh_is_connected(h.ssh) ? Result::Fail("Rename failed: " + to + " (no SFTP channel)")
                                     : Result::Fail(kTextUnreachable, kErrUnreachable);
    }
    // Extension pairs after the version: name, data.
    for (size_t at = 4; at + 4 <= body.size();) {
      const uint32_t nameLength = GetUint32(body, at);
      if (at + 4 + nameLength + 4 > body.size()) break;
      const std::string name = body.substr(at + 4, nameLength);
      at += 4 + nameLength;
      const uint32_t dataLength = GetUint32(body, at);
      at += 4 + dataLength;
      if (name == "posix-rename@openssh.com") h.posixRename = true;
    }
  }
  if (!h.posixRename) {
    // Plain SFTP rename, which refuses an existing target on most servers.
    if (sftp_rename(h.sftp, from.c_str(), to.c_str()) != SSH_OK) return SftpFailure("Rename", to);
    return Result::Ok();
  }
  const uint32_t id = ++h.renameId;
  std::string request;
  PutUint32(request, id);
  PutString(request, "posix-rename@openssh.com");
  PutString(request, from);
  PutString(request, to);
  uint8_t type = 0;
  std::string body;
  // A STATUS body starts with the request id and the status code, 4 bytes each, hence the minimum
  // of 8.
  if (!WritePacket(h.renameChannel, 200 /* EXTENDED */, request) || !ReadPacket(h.renameChannel, type, body) ||
      type != 101 /* STATUS */ || body.size() < 8 || GetUint32(body, 0) != id) {
    // After a missing or mismatched reply the channel may be out of step, so it is dropped and the
    // next rename opens a new one. The server may still have carried out this rename.
    ssh_channel_close(h.renameChannel);
    ssh_channel_free(h.renameChannel);
    h.renameChannel = nullptr;
    return ssh_is_connected(h.ssh) ? Result::Fail("Rename failed: " + to)
                                   : Result::Fail(kTextUnreachable, kErrUnreachable);
  }
  switch (GetUint32(body, 4)) {
    case SSH_FX_OK:
      return Result::Ok();
    case SSH_FX_NO_SUCH_FILE:
      return Result::Fail("The system cannot find the file specified. (" + from + ")", kErrFileNotFound);
    case SSH_FX_PERMISSION_DENIED:
      return Result::Fail(std::string(kTextAccessDenied) + " (" + to + ")", kErrAccessDenied);
    default:
      return Result::Fail("Rename failed: " + to);
  }
}

Result Session::Rename(const std::string& from, const std::string& to) {
  Locked lock(*this);
  Result ready = SftpReady();
  if (!ready) return ready;
  return RenameLocked(from, to);
}

Result Session::Chmod(const std::string& path, unsigned mode) {
  Locked lock(*this);
  Result ready = SftpReady();
  if (!ready) return ready;
  if (sftp_chmod(handles_->sftp, path.c_str(), mode & 07777) != SSH_OK) return SftpFailure("Chmod", path);
  return Result::Ok();
}

}  // namespace platform::ssh
