#pragma once
// One SMTP connection setting on libcurl, sending one message at a time. The
// handle is kept between messages so several recipients share one connection
// while the server keeps it open.
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace mail {

struct SmtpSettings {
  std::string host;  // name or address; checked with CheckHost first
  int port = 25;
  bool requireTls = false;   // TLS or nothing: never falls back to clear text
  bool implicitTls = false;  // TLS from the first byte (SMTPS) instead of STARTTLS
  bool authenticate = false;
  std::string user;
  std::string password;
  bool allowNtlm = false;     // NTLM when libcurl and the server both offer it, else basic
  bool verifyPeer = true;     // certificate and host name checks
  std::string caFile;         // empty: the system's CA store
  long connectSeconds = 30;   // reaching the server
  long responseSeconds = 60;  // each server reply
  long messageSeconds = 600;  // one whole message, attachment included
  std::stop_token stop;       // a stop request ends a send under way (a person gave up waiting)
};

struct OutgoingMessage {
  std::string from;
  std::vector<std::string> envelopeTo;  // RCPT TO, one each
  std::string toHeader;
  std::string subject;  // already without CR/LF
  std::string body;     // UTF-8
  bool hasAttachment = false;
  std::string attachmentName;
  std::string attachmentBytes;
};

// Why a message did not go. `beforeRecipients` is set when the failure came
// before the server looked at any recipient (connection, TLS, login, sender):
// the next recipient would meet the same wall.
struct SendFailure {
  std::string reason;
  bool beforeRecipients = false;
};

// Empty when the text can name the SMTP server in a URL; else why not.
std::string CheckHost(const std::string& host);

// libcurl's global set-up, once per process.
void EnsureCurlReady();

struct SmtpClientState;  // the libcurl handle and what its callbacks saw

class SmtpClient {
 public:
  explicit SmtpClient(SmtpSettings settings);
  ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  bool Send(const OutgoingMessage& message, SendFailure& failure);

 private:
  SmtpSettings settings_;
  std::unique_ptr<SmtpClientState> state_;
};

}  // namespace mail
