/*
 * Keeps two process-wide callbacks, the certificate question and the log sink, and builds the
 * texts shown about a certificate. One mutex guards both callbacks. They are replaced under the
 * lock, while the asking and logging functions copy them under the lock and call the copy after
 * releasing it. The text builders use none of this state; they pass the certificate's subject
 * through ShownCertificateText first.
 */
#include "platform/ontapi/CertificateTrust.h"

#include <cstdio>
#include <mutex>

#include "platform/text/Text.h"

namespace platform::ontapi {

namespace {

// The mutex and both callbacks are function-local statics, so they are constructed on first use
// and also work when called from another file's static initialisation.
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
CertificateQuestion& Question() {
  static CertificateQuestion question;
  return question;
}
CertificateLogSink& Sink() {
  static CertificateLogSink sink;
  return sink;
}

// Characters that would break a shown text into lines or reorder it: the C0
// and C1 controls, the line and paragraph separators and the bidirectional
// marks, embeddings, overrides and isolates.
bool BreaksShownText(char16_t c) {
  // None of these ranges touches the surrogates (0xD800 to 0xDFFF), so testing single UTF-16 units
  // never splits a pair.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string ShownCertificateText(const std::string& text) {
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string out;
  for (const char16_t c : platform::text::Utf8ToUtf16(text)) {
    if (!BreaksShownText(c)) {
      out += c;
      continue;
    }
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
  }
  return platform::text::Utf16ToUtf8(out);
}

void SetCertificateQuestion(CertificateQuestion question) {
  std::lock_guard<std::mutex> guard(Lock());
  Question() = std::move(question);
}

bool HasCertificateQuestion() {
  std::lock_guard<std::mutex> guard(Lock());
  return static_cast<bool>(Question());
}

bool AskCertificateQuestion(const CertificatePrompt& prompt) {
  CertificateQuestion question;
  {
    std::lock_guard<std::mutex> guard(Lock());
    // The copy runs without the lock, so a slow question blocks nobody and may itself call the
    // functions here; the mutex is not recursive. A question just replaced can therefore still be
    // running.
    question = Question();
  }
  return question ? question(prompt) : false;
}

void SetCertificateLogSink(CertificateLogSink sink) {
  std::lock_guard<std::mutex> guard(Lock());
  Sink() = std::move(sink);
}

void LogCertificate(const std::string& line) {
  CertificateLogSink sink;
  {
    std::lock_guard<std::mutex> guard(Lock());
    // Copied for the same reason: a sink may log again without a deadlock.
    sink = Sink();
  }
  if (sink) {
    sink(line);
  } else {
    // The line is an argument, not the format, so a percent sign in it is printed as it is.
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::string UntrustedCertificateText(const CertificatePrompt& prompt) {
  return "The certificate of the filer " + prompt.host + " is not trusted.\n\nSHA-256 fingerprint: " +
         prompt.presented.fingerprint + "\nSubject: " + ShownCertificateText(prompt.presented.subject);
}

std::string ChangedCertificateText(const CertificatePrompt& prompt, const std::string& keptFile) {
  return "The certificate of the filer " + prompt.host + " is not the one kept for it.\n\nSHA-256 fingerprint now: " +
         prompt.presented.fingerprint + "\nSHA-256 fingerprint kept: " + prompt.storedFingerprint +
         "\nSubject now: " + ShownCertificateText(prompt.presented.subject) +
         "\n\nThe connection is refused. Only when the filer really got a new certificate, remove " + keptFile +
         " and connect again.";
}

}  // namespace platform::ontapi
