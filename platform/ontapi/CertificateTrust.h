#pragma once
// Who decides about a filer's certificate that the system does not trust.
//
// A certificate that chains to the system's authorities and names the filer
// needs nobody. Another one is shown (SHA-256 fingerprint and subject) to the
// process-wide certificate question, and only a Yes keeps it as the filer's
// FilerCert.pem, which from then on replaces chain checking and must match.
// Without a question (the unattended programs) it is refused and a log line
// says that the console must connect first. A certificate other than the
// kept one is always refused, naming both fingerprints; the kept file is
// never overwritten.
#include <functional>
#include <string>

#include "platform/ontapi/TlsChannel.h"

namespace platform::ontapi {

struct CertificatePrompt {
  std::string host;             // the filer as the caller named it
  PeerCertificate presented;    // what it showed now
  std::string storedFingerprint;  // of the kept certificate; set only when it differs
  bool Changed() const { return !storedFingerprint.empty(); }
};
// For an untrusted certificate: true keeps it. A changed one is refused
// without a question; the caller shows or logs ChangedCertificateText.
using CertificateQuestion = std::function<bool(const CertificatePrompt& prompt)>;
void SetCertificateQuestion(CertificateQuestion question);  // empty: unattended
bool HasCertificateQuestion();
// Asks the installed question; false without one.
bool AskCertificateQuestion(const CertificatePrompt& prompt);

// Where this module's log lines go; empty restores stderr.
using CertificateLogSink = std::function<void(const std::string& line)>;
void SetCertificateLogSink(CertificateLogSink sink);
void LogCertificate(const std::string& line);

// The texts the console shows and the programs log. A certificate's own
// text goes in through ShownCertificateText: line breaks, separators and
// bidirectional controls appear escaped ("\u2028"), so a subject cannot add
// lines of its own (a fake fingerprint) or reorder the text around it.
std::string ShownCertificateText(const std::string& text);
std::string UntrustedCertificateText(const CertificatePrompt& prompt);
std::string ChangedCertificateText(const CertificatePrompt& prompt, const std::string& keptFile);

}  // namespace platform::ontapi
