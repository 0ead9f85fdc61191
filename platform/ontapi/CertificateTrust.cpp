#include "platform/ontapi/CertificateTrust.h"

#include <cstdio>
#include <mutex>

namespace platform::ontapi {

namespace {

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

}  // namespace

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
    sink = Sink();
  }
  if (sink) {
    sink(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::string UntrustedCertificateText(const CertificatePrompt& prompt) {
  return "The certificate of the filer " + prompt.host + " is not trusted.\n\nSHA-256 fingerprint: " +
         prompt.presented.fingerprint + "\nSubject: " + prompt.presented.subject;
}

std::string ChangedCertificateText(const CertificatePrompt& prompt, const std::string& keptFile) {
  return "The certificate of the filer " + prompt.host + " is not the one kept for it.\n\nSHA-256 fingerprint now: " +
         prompt.presented.fingerprint + "\nSHA-256 fingerprint kept: " + prompt.storedFingerprint +
         "\nSubject now: " + prompt.presented.subject +
         "\n\nThe connection is refused. Only when the filer really got a new certificate, remove " + keptFile +
         " and connect again.";
}

}  // namespace platform::ontapi
