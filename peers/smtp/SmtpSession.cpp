/*
 * Runs the server's half of an SMTP dialogue on one connection, one command line at a time. Run
 * dispatches on the verb and hands AUTH and DATA to their own handlers, which read further lines
 * from the same channel. MAIL opens a transaction, RCPT adds to its envelope, and DATA passes
 * envelope and text to the store and closes it. The login and the TLS state outlast a transaction;
 * haveMail_ and envelope_ do not. Handlers return whether the connection is still usable, not
 * whether the command succeeded.
 */
#include "peers/smtp/SmtpSession.h"

#include <cctype>
#include <cstdint>

namespace smtppeer {

namespace {

std::string Upper(std::string s) {
  // The cast matters: toupper is undefined for negative values, which bytes above 127 become where
  // char is signed.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "FROM:<a@b> SIZE=10" -> "a@b"; false when the form is wrong.
bool PathArgument(const std::string& arguments, const std::string& keyword, std::string& address) {
  if (Upper(arguments.substr(0, keyword.size())) != keyword) return false;
  // Cannot throw: the match above proves that arguments is at least as long as the keyword.
  std::string rest = arguments.substr(keyword.size());
  while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  if (rest.empty() || rest.front() != '<') return false;
  const size_t close = rest.find('>');
  if (close == std::string::npos) return false;
  // For "<a@b>" close is 4, so 3 characters are taken. "<>" gives an empty address and is accepted
  // as the null sender. Whatever follows ">" is ignored.
  address = rest.substr(1, close - 1);
  return true;
}

}  // namespace

bool DecodeBase64(const std::string& text, std::string& out) {
  out.clear();
  // Collects 6 bits per character and emits a byte whenever 8 are there. "cHc=" has the values 28,
  // 7, 28: after two characters 12 bits are held, giving 112 ("p") with 4 left; the third makes
  // 10, giving 119 ("w"). The last 2 bits are dropped at the "=".
  uint32_t accumulator = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') break;
    else return false;
    accumulator = (accumulator << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((accumulator >> bits) & 0xFF);
    }
  }
  return true;
}

bool SmtpSession::Reply(const std::string& text) { return channel_.Write(text + "\r\n"); }

// Decides both what EHLO lists and what HandleAuth accepts, so a client that sends AUTH without
// having been offered it is refused too.
bool SmtpSession::AuthOffered() const {
  // As real servers do, credentials are only asked for under TLS once TLS
  // is on offer.
  return !config_.user.empty() && (config_.tls != TlsMode::kStartTls || channel_.IsTls());
}

// Leaves authUser_ and tlsName_ alone, as they belong to the connection: one login serves several
// messages.
void SmtpSession::ResetTransaction() {
  haveMail_ = false;
  envelope_ = Envelope{};
}

void SmtpSession::Run() {
  if (config_.tls == TlsMode::kImplicit) {
    if (!channel_.StartTls(tls_)) return;
    tlsName_ = "implicit";
  }
  if (!Reply("220 smtp-peer ESMTP ready")) return;
  std::string line;
  while (channel_.ReadLine(line)) {
    const size_t space = line.find(' ');
    // Without a space, space is npos and the whole line is the verb.
    const std::string verb = Upper(line.substr(0, space));
    const std::string arguments = space == std::string::npos ? "" : line.substr(space + 1);
    bool ok = true;
    if (verb == "EHLO") {
      ResetTransaction();
      std::string text = "250-smtp-peer greets " + arguments + "\r\n250-8BITMIME\r\n";
      if (config_.tls == TlsMode::kStartTls && !channel_.IsTls()) text += "250-STARTTLS\r\n";
      if (AuthOffered()) text += "250-AUTH PLAIN LOGIN\r\n";
      text += "250 HELP";
      ok = Reply(text);
    } else if (verb == "HELO") {
      ResetTransaction();
      ok = Reply("250 smtp-peer");
    } else if (verb == "STARTTLS") {
      if (config_.tls != TlsMode::kStartTls || channel_.IsTls()) {
        ok = Reply("454 4.7.0 TLS not available");
      } else {
        // The 220 has to leave in clear text before the handshake begins. If the handshake fails
        // there is no common channel left to report it on, so the session ends.
        if (!Reply("220 2.0.0 Ready to start TLS") || !channel_.StartTls(tls_)) return;
        tlsName_ = "starttls";
        authUser_.clear();
        ResetTransaction();
      }
    } else if (verb == "AUTH") {
      ok = HandleAuth(arguments);
    } else if (verb == "MAIL") {
      std::string address;
      // Checking the login here covers RCPT and DATA as well, since both need the haveMail_ that
      // this branch sets.
      if (!config_.user.empty() && authUser_.empty()) {
        ok = Reply("530 5.7.0 Authentication required");
      } else if (!PathArgument(arguments, "FROM:", address)) {
        ok = Reply("501 5.5.4 Syntax: MAIL FROM:<address>");
      } else {
        // A second MAIL starts afresh and discards the recipients gathered so far.
        ResetTransaction();
        haveMail_ = true;
        envelope_.mailFrom = address;
        ok = Reply("250 2.1.0 Ok");
      }
    } else if (verb == "RCPT") {
      std::string address;
      if (!haveMail_) {
        ok = Reply("503 5.5.1 Error: need MAIL command");
      } else if (!PathArgument(arguments, "TO:", address)) {
        ok = Reply("501 5.5.4 Syntax: RCPT TO:<address>");
      } else if (config_.rejected.count(Lower(address))) {
        ok = Reply("550 5.1.1 <" + address + ">: Recipient address rejected: User unknown");
      } else {
        envelope_.rcptTo.push_back(address);
        ok = Reply("250 2.1.5 Ok");
      }
    } else if (verb == "DATA") {
      // Also reached when every recipient was rejected, because a rejected one is not added to the
      // envelope.
      if (!haveMail_ || envelope_.rcptTo.empty()) {
        ok = Reply("554 5.5.1 Error: no valid recipients");
      } else {
        ok = HandleData();
      }
    } else if (verb == "RSET") {
      ResetTransaction();
      ok = Reply("250 2.0.0 Ok");
    } else if (verb == "NOOP") {
      ok = Reply("250 2.0.0 Ok");
    } else if (verb == "QUIT") {
      Reply("221 2.0.0 Bye");
      return;
    } else {
      ok = Reply("502 5.5.2 Error: command not recognized");
    }
    if (!ok) return;
  }
}

bool SmtpSession::HandleAuth(const std::string& arguments) {
  if (!AuthOffered()) return Reply("503 5.5.1 Error: authentication not enabled");
  if (!authUser_.empty()) return Reply("503 5.5.1 Error: already authenticated");
  const size_t space = arguments.find(' ');
  const std::string mechanism = Upper(arguments.substr(0, space));
  std::string initial = space == std::string::npos ? "" : arguments.substr(space + 1);
  const bool hasInitial = space != std::string::npos;

  // Returns 1 for a decoded answer, 0 when the client cancelled with "*" or sent something
  // undecodable, and -1 when the connection is gone.
  auto ask = [&](const std::string& challenge, std::string& decoded) {
    std::string answer;
    if (!Reply("334 " + challenge) || !channel_.ReadLine(answer)) return -1;
    if (answer == "*") return 0;
    return DecodeBase64(answer, decoded) ? 1 : 0;
  };

  std::string user;
  std::string password;
  if (mechanism == "PLAIN") {
    std::string decoded;
    // A lone "=" stands for an empty initial response. decoded then stays empty and fails the NUL
    // check below.
    if (hasInitial && initial != "=") {
      if (!DecodeBase64(initial, decoded)) return Reply("501 5.5.2 Cannot decode response");
    } else if (!hasInitial) {
      const int r = ask("", decoded);
      if (r < 0) return false;
      if (r == 0) return Reply("501 5.7.0 Authentication aborted");
    }
    // authzid NUL authcid NUL password
    const size_t first = decoded.find('\0');
    // For "\0reporter\0pw" first is 0 and second is 9, so the user is the 8 characters from 1 and
    // the password starts at 10. Text before the first NUL is not looked at.
    const size_t second = first == std::string::npos ? first : decoded.find('\0', first + 1);
    if (second == std::string::npos) return Reply("501 5.5.2 Malformed PLAIN response");
    user = decoded.substr(first + 1, second - first - 1);
    password = decoded.substr(second + 1);
  } else if (mechanism == "LOGIN") {
    if (hasInitial) {
      if (!DecodeBase64(initial, user)) return Reply("501 5.5.2 Cannot decode response");
    } else {
      const int r = ask("VXNlcm5hbWU6", user);  // "Username:"
      if (r < 0) return false;
      if (r == 0) return Reply("501 5.7.0 Authentication aborted");
    }
    const int r = ask("UGFzc3dvcmQ6", password);  // "Password:"
    if (r < 0) return false;
    if (r == 0) return Reply("501 5.7.0 Authentication aborted");
  } else {
    return Reply("504 5.5.4 Unrecognized authentication type");
  }
  if (user != config_.user || password != config_.password) {
    return Reply("535 5.7.8 Authentication credentials invalid");
  }
  authUser_ = user;
  return Reply("235 2.7.0 Authentication successful");
}

bool SmtpSession::HandleData() {
  if (!Reply("354 End data with <CR><LF>.<CR><LF>")) return false;
  std::string data;
  std::string line;
  for (;;) {
    if (!channel_.ReadLine(line)) return false;
    // Must come before the dot is removed, or a stuffed ".." line would pass for the end of the
    // message.
    if (line == ".") break;
    if (!line.empty() && line.front() == '.') line.erase(0, 1);
    data += line;
    data += "\r\n";
  }
  // Filled in this late because MAIL replaces the envelope with an empty one.
  envelope_.authUser = authUser_;
  envelope_.tls = tlsName_;
  const std::string name = store_.Store(envelope_, data);
  // The transaction ends whether or not storing worked; to retry, the client starts again with
  // MAIL.
  ResetTransaction();
  if (name.empty()) return Reply("451 4.3.0 Error: message could not be stored");
  return Reply("250 2.0.0 Ok: queued as " + name);
}

}  // namespace smtppeer
