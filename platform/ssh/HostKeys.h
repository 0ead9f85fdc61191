#pragma once
// Which host keys this system trusts, and who decides about a new one.
//
// The known hosts file (OpenSSH's format: "<host> <key type> <base64>", the
// host written "[host]:port" for ports other than 22) lives at
// <system root>/ssh/known_hosts. A key seen for the first time is shown by
// its SHA256 fingerprint to the process-wide host-key question; only a Yes
// stores it. Without a question (the unattended programs) the key is refused
// and a log line tells that the console must connect once. A host whose key
// differs from the stored one is always refused, naming both fingerprints;
// the stored key is never overwritten.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/Result.h"

namespace platform::ssh {

// What a host presented. host: as the caller named it, port included when
// not 22 ("filer1", "[10.0.0.5]:2222"); fingerprints "SHA256:<base64>".
struct HostKeyPrompt {
  std::string host;
  std::string keyType;            // "ssh-ed25519", "ecdsa-sha2-nistp256", ...
  std::string fingerprint;        // of the key presented now
  std::string storedFingerprint;  // of the key known for the host; set only when it changed
  bool Changed() const { return !storedFingerprint.empty(); }
};
// For an unknown key: true keeps it. For a changed key the question only
// tells; the key is refused whatever it returns.
using HostKeyQuestion = std::function<bool(const HostKeyPrompt& prompt)>;
void SetHostKeyQuestion(HostKeyQuestion question);  // empty: unattended
bool HasHostKeyQuestion();

// Where this module's log lines go; empty restores stderr.
using LogSink = std::function<void(const std::string& line)>;
void SetLogSink(LogSink sink);
void Log(const std::string& line);

// <system root>/ssh and the files in it.
std::string SshFolder();
std::string KnownHostsPath();
std::string ClientKeyPath();  // <system root>/ssh/id_ed25519

// The known-hosts name of a host: "host" for port 22, else "[host]:port".
std::string KnownHostsName(const std::string& host, uint16_t port);

enum class KeyStatus { kKnown, kUnknown, kChanged };

// Looks the key (type name and base64 blob, as OpenSSH writes them) up in the
// file. kChanged when the host has entries and none of them is this key;
// `storedFingerprint` is then the first stored key's fingerprint.
KeyStatus LookUpHostKey(const std::string& file, const std::string& name, const std::string& type,
                        const std::string& base64, std::string& storedFingerprint);
// Appends the entry (under a lock; the folder is created 0700).
platform::Result RememberHostKey(const std::string& file, const std::string& name, const std::string& type,
                                 const std::string& base64);

// "SHA256:<base64 without padding>" of a key given as its base64 blob; empty
// when the blob does not decode.
std::string FingerprintOf(const std::string& type, const std::string& base64);

// The whole decision for a key a host presented: known keys pass; a changed
// key fails; an unknown key goes to the question. Failures carry
// kErrHostKeyRefused.
platform::Result CheckHostKey(const std::string& file, const std::string& name, const std::string& type,
                              const std::string& base64);

}  // namespace platform::ssh
