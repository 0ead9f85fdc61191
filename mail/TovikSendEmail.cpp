/*
 * Checks and delivers an e-mail either as one message to everybody or as a separate message for
 * each recipient. The four public send methods differ only in the mode they pass to Deliver, which
 * validates the input, copies the settings into an SmtpClient and collects failures that become
 * the error text. The set reached_ lasts between calls, so a retry skips those already served,
 * while the setters for message content empty it. Warnings and list failures go to one log sink
 * shared by the whole process and guarded by a mutex.
 */
#include "mail/TovikSendEmail.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "mail/MessageText.h"
#include "mail/SmtpClient.h"
#include "platform/registry/Registry.h"

namespace {

// Function-local statics are created on first use, so logging works even during the start-up of
// other static objects.
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

CTovikSendEmail::LogSink& Sink() {
  static CTovikSendEmail::LogSink sink;
  return sink;
}

// The lock is held while the sink runs, which keeps lines whole. The sink must therefore not send
// mail that logs or call SetLogSink itself, as the mutex is not recursive.
void Log(const std::string& line) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) {
    Sink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// Text as it may appear in one line of the error text or the log: user names,
// paths and server replies come from outside.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\0') out += "\\0";
    else out += c;
  }
  return out;
}

// Makes an empty piece visible, such as the middle one of "a@x,,b@y".
std::string Shown(const std::string& address) { return address.empty() ? "(empty address)" : OneLine(address); }

std::string Joined(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& a : addresses) {
    if (!out.empty()) out += ", ";
    out += Shown(a);
  }
  return out;
}

// Reads the whole file up front: a missing file stops the send before any
// recipient is tried, and every recipient gets the same bytes.
std::string ReadAttachment(const std::string& path, std::string& bytes) {
  // With an error code, a path that cannot be examined gives a status to test instead of an
  // exception.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return "the attachment file \"" + path + "\" does not exist";
  if (std::filesystem::is_directory(status)) return "the attachment \"" + path + "\" is a folder, not a file";
  // Cleared so that a value left by an earlier call is not reported as the cause; if opening sets
  // none, EIO stands in.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return "the attachment file \"" + path + "\" cannot be read (" + std::strerror(errno ? errno : EIO) + ")";
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return "the attachment file \"" + path + "\" cannot be read";
  return {};
}

// An empty who means the send as a whole was refused, not one recipient.
struct Failure {
  std::string who;
  std::string reason;
};

}  // namespace

void CTovikSendEmail::SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}

// SmtpClient asks for the same set-up again; the once flag makes the second request do nothing.
CTovikSendEmail::CTovikSendEmail() { mail::EnsureCurlReady(); }

CTovikSendEmail::~CTovikSendEmail() = default;

// This and the other content setters clear reached_ even when the value is unchanged. To retry
// after a failure, call the send method again without setting the content anew, or everyone gets
// the message again. Server, port and login can be corrected without losing that memory.
void CTovikSendEmail::SetAttachment(const std::string& path) {
  attachment_ = path;
  reached_.clear();
}

void CTovikSendEmail::SetTo(const std::string& recipients) {
  to_ = recipients;
  reached_.clear();
}

void CTovikSendEmail::SetRecipients(const std::vector<std::string>& list) {
  recipientList_ = list;
  reached_.clear();
}

void CTovikSendEmail::SetFrom(const std::string& sender) {
  from_ = sender;
  reached_.clear();
}

void CTovikSendEmail::SetSubject(const std::string& subject) {
  subject_ = subject;
  reached_.clear();
}

void CTovikSendEmail::SetBody(const std::string& body) {
  body_ = body;
  reached_.clear();
}

bool CTovikSendEmail::Send() { return Deliver(Mode::kEach); }
bool CTovikSendEmail::SendByRef() { return Deliver(Mode::kEachNtlm); }
bool CTovikSendEmail::SendOneMessage() { return Deliver(Mode::kOne); }
bool CTovikSendEmail::SendToEach() { return Deliver(Mode::kList); }

// Nothing is sent until sender, server, port and attachment have passed their checks. Each way out
// after that goes through finish, which fills the error text.
bool CTovikSendEmail::Deliver(Mode mode) {
  errorText_.clear();
  std::vector<Failure> failures;
  // Gives one line per failure, for example "The message was not sent to a@x: reason." After full
  // success reached_ is emptied, so the next call sends to everyone again; kOne neither reads nor
  // changes it.
  auto finish = [&]() {
    for (const Failure& f : failures) {
      if (!errorText_.empty()) errorText_ += "\n";
      const std::string line =
          OneLine("The message was not sent" + (f.who.empty() ? "" : " to " + f.who) + ": " + f.reason + ".");
      errorText_ += line;
      if (mode == Mode::kList) Log("Msg Err: " + line);
    }
    if (failures.empty() && mode != Mode::kOne) reached_.clear();
    return failures.empty();
  };
  auto refuse = [&](std::string reason) {
    failures.push_back({{}, std::move(reason)});
    return finish();
  };

  std::vector<std::string> recipients;
  if (mode == Mode::kList) {
    // List entries are trimmed but not split, so a comma inside one does not make two recipients.
    for (const std::string& r : recipientList_) recipients.push_back(mail::TrimBlanks(r));
  } else {
    recipients = mail::SplitRecipients(to_);
  }
  // No recipients counts as success for the modes that send one by one, and the sender and server
  // are then not even checked.
  if (recipients.empty()) {
    if (mode == Mode::kOne) return refuse("no recipient is set");
    return true;
  }

  if (from_.empty()) return refuse("no sender address is set");
  if (std::string p = mail::CheckAddress(from_); !p.empty()) return refuse("the sender address is not valid: " + p);
  if (std::string p = mail::CheckHost(server_); !p.empty()) return refuse(p);
  if (port_ < 1 || port_ > 65535) return refuse("the SMTP port " + std::to_string(port_) + " is not valid");

  mail::OutgoingMessage message;
  message.from = from_;
  message.subject = mail::CleanSubject(subject_);
  message.body = body_;
  // The attachment is left out for kOne and kList even if one is set.
  if ((mode == Mode::kEach || mode == Mode::kEachNtlm) && !attachment_.empty()) {
    if (std::string p = ReadAttachment(attachment_, message.attachmentBytes); !p.empty()) return refuse(p);
    message.hasAttachment = true;
    message.attachmentName = mail::AttachmentName(attachment_);
  }

  mail::SmtpSettings settings;
  settings.host = server_;
  settings.port = port_;
  settings.requireTls = ssl_ == 1;
  // With SSL on, port 465 starts TLS at once by default, while port 587 begins in clear and must
  // upgrade through STARTTLS.
  settings.implicitTls = ssl_ == 1 && port_ == constants_.implicitTlsPort;
  settings.authenticate = authenticate_ == 1;
  if (settings.authenticate) {
    settings.user = user_;
    settings.password = password_;
  }
  settings.allowNtlm = mode == Mode::kEachNtlm;
  // If the registry value cannot be read, verifyPeer keeps its default of true; a stored 0 turns
  // the checks off.
  uint32_t verify = 1;
  if (platform::registry::ReadDword(platform::registry::kProductKey, kVerifyCertificateValue, verify)) {
    settings.verifyPeer = verify != 0;
  }
  platform::registry::ReadString(platform::registry::kProductKey, kCaFileValue, settings.caFile);
  settings.connectSeconds = constants_.connectSeconds;
  settings.responseSeconds = constants_.responseSeconds;
  settings.messageSeconds = constants_.messageSeconds;
  settings.stop = stop_;

  if (settings.authenticate && !settings.requireTls) {
    Log(OneLine("Warning: SSL is off, so the login of user \"" + user_ + "\" to the SMTP server " + server_ +
                " port " + std::to_string(port_) + " travels without encryption."));
  }

  // One client serves the whole loop below, so its connection can be reused from recipient to
  // recipient.
  mail::SmtpClient client(settings);
  mail::SendFailure failure;

  if (mode == Mode::kOne) {
    // One message for all: a bad address stops it before anyone gets it.
    for (const std::string& r : recipients) {
      if (std::string p = mail::CheckAddress(r); !p.empty()) failures.push_back({Shown(r), p});
    }
    if (!failures.empty()) return finish();
    message.envelopeTo = recipients;
    message.toHeader = Joined(recipients);
    if (!client.Send(message, failure)) failures.push_back({Joined(recipients), failure.reason});
    return finish();
  }

  for (size_t i = 0; i < recipients.size(); ++i) {
    const std::string& r = recipients[i];
    // Skips those served by an earlier call and also repeats within this one: "a@x,a@x" sends a
    // single message once the first has succeeded.
    if (reached_.count(r)) continue;
    if (std::string p = mail::CheckAddress(r); !p.empty()) {
      failures.push_back({Shown(r), p});
      continue;
    }
    message.envelopeTo = {r};
    message.toHeader = r;
    if (client.Send(message, failure)) {
      reached_.insert(r);
      continue;
    }
    if (!failure.beforeRecipients) {
      failures.push_back({Shown(r), failure.reason});
      continue;
    }
    // The server failed before it looked at the recipient (connection, TLS,
    // login, sender): every later recipient would meet the same failure.
    std::vector<std::string> group{r};
    // Say the server is down for "a@x,b@y,a@x" plus one invalid address. The group becomes a@x and
    // b@y under one shared reason, and the invalid address gets its own line after it, since its
    // fault would remain once the server is back.
    std::vector<Failure> invalid;
    for (size_t j = i + 1; j < recipients.size(); ++j) {
      const std::string& other = recipients[j];
      if (reached_.count(other)) continue;
      if (std::string p = mail::CheckAddress(other); !p.empty()) {
        invalid.push_back({Shown(other), p});
      } else if (std::find(group.begin(), group.end(), other) == group.end()) {
        group.push_back(other);
      }
    }
    failures.push_back({Joined(group), failure.reason});
    failures.insert(failures.end(), invalid.begin(), invalid.end());
    break;
  }
  return finish();
}
