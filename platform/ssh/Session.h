#pragma once
// One SSH connection to a host, as one account: command execution with its
// output and exit status, and the host's files through SFTP. Every call holds
// the session's lock, so threads may share one session; they take turns.
//
// Failures carry the codes the remote-administration callers tell apart:
// kErrUnreachable (no connection, or it broke), kErrLogonFailure (every
// offered credential refused), kErrHostKeyRefused (HostKeys.h) and
// kErrAccessDenied (the host refused a file operation). No password ever
// reaches a text, a log line or a command.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

namespace platform::ssh {

inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrFileExists = 80;
inline constexpr int kErrUnreachable = 53;
inline constexpr int kErrLogonFailure = 1326;
inline constexpr int kErrHostKeyRefused = 1396;

inline constexpr const char* kTextUnreachable = "The network path was not found.";
inline constexpr const char* kTextLogonFailure = "Logon failure: unknown user name or bad password.";
inline constexpr const char* kTextAccessDenied = "Access is denied.";

struct Endpoint {
  std::string host;  // name or dotted address, as the caller knows the host
  uint16_t port = 22;
};

struct Logon {
  std::string user;
  // Tried first when the file exists and can be read (an OpenSSH private key
  // without a passphrase).
  std::string keyFile;
  // Tried after the key when not empty: "password", then
  // "keyboard-interactive" answering every hidden prompt with it.
  std::string password;
  // Where the host's key must be known (HostKeys.h).
  std::string knownHostsFile;
  std::chrono::milliseconds connectTimeout{10000};
};

struct ExecResult {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

struct FileInfo {
  bool isFolder = false;
  bool isLink = false;  // only from Lstat
  unsigned mode = 0;    // permission bits
  uint64_t size = 0;
};

struct FolderEntry {
  std::string name;
  bool isFolder = false;  // as lstat sees it: a link is never a folder
  bool isLink = false;
};

class Session {
 public:
  // Connects, checks the host key and logs on.
  static platform::Result Open(const Endpoint& endpoint, const Logon& logon, std::unique_ptr<Session>& out);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const Endpoint& endpoint() const { return endpoint_; }
  const std::string& user() const { return user_; }
  // False once the connection broke (as the last operation found it) or
  // Close() ran; never waits for a running operation.
  bool Alive();
  void Close();

  // Runs `command` through the account's shell; `input` is sent on its
  // standard input, then end of file. Fails only when the command could not
  // be run or did not end within `limit`; its own failure is in exitStatus.
  platform::Result Exec(const std::string& command, ExecResult& result, std::chrono::milliseconds limit,
                        std::string_view input = {});

  // SFTP. Paths are absolute paths of the host.
  platform::Result ReadFile(const std::string& path, std::string& bytes);
  // Writes a new file "<folder>/.vtmp-<random>" with `mode`, syncs it when
  // the server can, and renames it over `path`: a reader sees the old or the
  // new bytes. The mode is set explicitly, whatever the server's umask.
  platform::Result ReplaceFile(const std::string& path, std::string_view bytes, unsigned mode);
  platform::Result Stat(const std::string& path, FileInfo& info);
  platform::Result Lstat(const std::string& path, FileInfo& info);
  platform::Result List(const std::string& path, std::vector<FolderEntry>& entries);
  platform::Result MakeFolder(const std::string& path, unsigned mode);
  platform::Result RemoveFolder(const std::string& path);
  // Removes a file or a symbolic link itself (never what it names).
  platform::Result Unlink(const std::string& path);
  // Replaces `to` when it exists.
  platform::Result Rename(const std::string& from, const std::string& to);
  platform::Result Chmod(const std::string& path, unsigned mode);

 private:
  struct Handles;
  class Locked;
  Session();
  platform::Result SftpReady();
  platform::Result SftpFailure(const std::string& what, const std::string& path);
  platform::Result StatLocked(const std::string& path, bool follow, FileInfo& info);
  platform::Result RenameLocked(const std::string& from, const std::string& to);

  std::mutex mu_;
  std::unique_ptr<Handles> handles_;
  std::atomic<bool> alive_{false};
  Endpoint endpoint_;
  std::string user_;
};

// The account this process runs as.
std::string CurrentUserName();

}  // namespace platform::ssh
