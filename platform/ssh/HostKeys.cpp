/*
 * Decides whether the key an SSH server presents is accepted, using a text file of known hosts.
 * CheckHostKey looks the key up: a known key passes, a changed one is refused whatever the user
 * says, and an unknown one is put to the question hook and stored by RememberHostKey if accepted.
 * Without a hook an unknown key is refused. The hook and the log sink are shared by the whole
 * process under one mutex; they are copied under it and called after it is released.
 */
#include "platform/ssh/HostKeys.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libssh/libssh.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/paths/Paths.h"
#include "platform/ssh/Session.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"

namespace platform::ssh {

namespace {

// Made on first use, which the language keeps thread-safe, so the hooks can be set even while
// other static objects are being built.
std::mutex& HookMutex() {
  static std::mutex mu;
  return mu;
}
// Returns a reference to shared state: hold HookMutex for as long as it is used.
HostKeyQuestion& Question() {
  static HostKeyQuestion question;
  return question;
}
LogSink& Sink() {
  static LogSink sink;
  return sink;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    // Only A to Z change. Other bytes stay as they are, whatever the locale.
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

// "a,b,[c]:2222" holds the name (compared without ASCII case).
bool HostFieldNames(const std::string& field, const std::string& name) {
  size_t start = 0;
  // The bound includes the size: for "a," the last start is 2, where substr is still valid and
  // gives an empty piece.
  while (start <= field.size()) {
    const size_t comma = field.find(',', start);
    const std::string piece = field.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (platform::text::EqualsNoCaseAscii(piece, name)) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

}  // namespace

// An empty function removes the hook, and unknown hosts are refused from then on.
void SetHostKeyQuestion(HostKeyQuestion question) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Question() = std::move(question);
}

bool HasHostKeyQuestion() {
  std::lock_guard<std::mutex> lock(HookMutex());
  return static_cast<bool>(Question());
}

void SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Sink() = std::move(sink);
}

void Log(const std::string& line) {
  LogSink sink;
  {
    // The sink runs outside the lock. One that itself called Log or SetLogSink would otherwise
    // lock the same mutex twice and hang.
    std::lock_guard<std::mutex> lock(HookMutex());
    sink = Sink();
  }
  if (sink) {
    sink(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::string SshFolder() { return platform::paths::Join(platform::paths::SystemRoot(), "ssh"); }
std::string KnownHostsPath() { return platform::paths::Join(SshFolder(), "known_hosts"); }
std::string ClientKeyPath() { return platform::paths::Join(SshFolder(), "id_ed25519"); }

// Gives the form used in known_hosts: "Example.org" with port 22 becomes "example.org", with port
// 2222 "[example.org]:2222". Lookup and storing must both use this name.
std::string KnownHostsName(const std::string& host, uint16_t port) {
  const std::string lower = LowerAscii(host);
  if (port == 22) return lower;
  return "[" + lower + "]:" + std::to_string(port);
}

KeyStatus LookUpHostKey(const std::string& file, const std::string& name, const std::string& type,
                        const std::string& base64, std::string& storedFingerprint) {
  storedFingerprint.clear();
  std::optional<std::string> text = platform::text::ReadWholeFile(file);
  // A file that cannot be read counts as one that knows no hosts.
  if (!text) return KeyStatus::kUnknown;
  bool seen = false;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string hosts, keyType, blob;
    // Skips lines with fewer than three fields, comments and lines with an @ marker. Text after
    // the third field is ignored.
    if (!(fields >> hosts >> keyType >> blob) || hosts.empty() || hosts[0] == '#' || hosts[0] == '@') continue;
    if (!HostFieldNames(hosts, name)) continue;
    // A match on any line wins, even after differing ones, so a host may have several keys. If
    // only other keys are listed, a different key type also counts as changed.
    if (keyType == type && blob == base64) return KeyStatus::kKnown;
    // Only the first differing key is reported. The text is empty when libssh cannot read that
    // key.
    if (!seen) storedFingerprint = FingerprintOf(keyType, blob);
    seen = true;
  }
  return seen ? KeyStatus::kChanged : KeyStatus::kUnknown;
}

platform::Result RememberHostKey(const std::string& file, const std::string& name, const std::string& type,
                                 const std::string& base64) {
  const size_t slash = file.rfind('/');
  // A bare file name, or a file directly under "/", has no folder to create.
  if (slash != std::string::npos && slash > 0) {
    platform::Result folder = platform::paths::EnsureFolder(file.substr(0, slash), 0700);
    if (!folder) return folder;
  }
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return platform::Result::Fail(platform::text::FormatErrno(errno) + ": " + file);
  ::flock(fd, LOCK_EX);
  // Another process may have stored this host meanwhile; its key wins.
  std::string stored;
  platform::Result result;
  if (LookUpHostKey(file, name, type, base64, stored) == KeyStatus::kUnknown) {
    std::string line = name + " " + type + " " + base64 + "\n";
    // A file edited by hand may end without a line end: the new line must
    // not join the last one.
    const std::optional<std::string> text = platform::text::ReadWholeFile(file);
    if (text && !text->empty() && text->back() != '\n') line.insert(0, "\n");
    // The line goes out in one write and counts as stored only once fsync succeeds. The lock is
    // held until the file is closed.
    if (::write(fd, line.data(), line.size()) != ssize_t(line.size()) || ::fsync(fd) != 0) {
      result = platform::Result::Fail(platform::text::FormatErrno(errno) + ": " + file);
    }
  }
  ::close(fd);
  return result;
}

// Returns an empty text when libssh cannot read the key. The hash, its text and the key each have
// their own release function, and a failure midway still frees what was obtained before it.
std::string FingerprintOf(const std::string& type, const std::string& base64) {
  ssh_key key = nullptr;
  if (ssh_pki_import_pubkey_base64(base64.c_str(), ssh_key_type_from_name(type.c_str()), &key) != SSH_OK) return {};
  unsigned char* hash = nullptr;
  size_t length = 0;
  std::string result;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    if (text != nullptr) {
      result = text;
      ssh_string_free_char(text);
    }
    ssh_clean_pubkey_hash(&hash);
  }
  ssh_key_free(key);
  return result;
}

platform::Result CheckHostKey(const std::string& file, const std::string& name, const std::string& type,
                              const std::string& base64) {
  std::string stored;
  const KeyStatus status = LookUpHostKey(file, name, type, base64, stored);
  if (status == KeyStatus::kKnown) return platform::Result::Ok();
  const std::string fingerprint = FingerprintOf(type, base64);
  HostKeyQuestion question;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    // Copied so that the lock is not held while the hook waits for an answer.
    question = Question();
  }
  if (status == KeyStatus::kChanged) {
    const std::string text = "The host key of " + name + " has changed: it is now " + fingerprint +
                             ", the key known for it is " + stored +
                             ". The connection is refused; remove the old key from " + file +
                             " only when the host's key was really replaced.";
    Log(text);
    // The answer is ignored; the prompt only informs. A stored fingerprint that is not empty tells
    // the hook that the key changed, so a substitute is passed when none could be computed.
    if (question) question(HostKeyPrompt{name, type, fingerprint, stored.empty() ? "SHA256:?" : stored});
    return platform::Result::Fail(text, kErrHostKeyRefused);
  }
  if (!question) {
    const std::string text = "The host key of " + name + " (" + fingerprint +
                             ") is not known. Connect to the host once from the settings console to accept it.";
    Log(text);
    return platform::Result::Fail(text, kErrHostKeyRefused);
  }
  // The empty last field marks the host as unknown rather than changed.
  if (!question(HostKeyPrompt{name, type, fingerprint, std::string()})) {
    return platform::Result::Fail("The host key of " + name + " (" + fingerprint + ") was not accepted.",
                                  kErrHostKeyRefused);
  }
  platform::Result storedNow = RememberHostKey(file, name, type, base64);
  // A key that was accepted but not stored does not stop the connection. The host stays unknown,
  // so the question comes again next time.
  if (!storedNow) Log("The host key of " + name + " could not be stored: " + storedNow.error());
  return platform::Result::Ok();
}

}  // namespace platform::ssh
