#pragma once
// The server side of one SMTP connection: EHLO/HELO, STARTTLS, AUTH PLAIN and
// LOGIN, MAIL, RCPT, DATA, RSET, NOOP, QUIT.
#include <openssl/ssl.h>

#include "peers/smtp/Channel.h"
#include "peers/smtp/MailStore.h"
#include "peers/smtp/PeerConfig.h"

namespace smtppeer {

class SmtpSession {
 public:
  SmtpSession(const PeerConfig& config, SSL_CTX* tls, MailStore& store, int fd)
      : config_(config), tls_(tls), store_(store), channel_(fd) {}
  void Run();

 private:
  bool Reply(const std::string& text);
  bool AuthOffered() const;
  bool HandleAuth(const std::string& arguments);
  bool HandleData();
  void ResetTransaction();

  const PeerConfig& config_;
  SSL_CTX* tls_;
  MailStore& store_;
  Channel channel_;
  std::string tlsName_ = "none";
  std::string authUser_;
  bool haveMail_ = false;
  Envelope envelope_;
};

// Decodes standard base64; false on a character outside the alphabet.
bool DecodeBase64(const std::string& text, std::string& out);

}  // namespace smtppeer
