#pragma once
// The system's e-mail sender: a plain-text message, optionally with one
// attached file, through an SMTP server. One class serves every program:
//   Send / SendByRef  one message per address of the recipient text, each with
//                     the attachment (the report console);
//   SendOneMessage    one message to the whole recipient text, no attachment
//                     (the settings console's test mail);
//   SendToEach        one message per entry of the recipient list, failures
//                     logged as "Msg Err: " lines (the central server).
//
// SSL flag 1 means TLS or nothing: implicit TLS on the SMTPS port, STARTTLS
// on any other. Any other SSL value sends in clear text; with authentication
// on, one warning (never the password) is logged. Certificates are verified
// unless the registry says otherwise (VerifyCertificateValue, CaFileValue).
//
// A failure for one recipient does not stop the others. The object remembers
// whom it reached, so a second Send or SendByRef after a failure only goes to
// those still missing and nobody gets the message twice; the memory is cleared
// when a send reaches everyone or when the message itself (sender, recipients,
// subject, body, attachment) changes.
#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

class CTovikSendEmail {
 public:
  // Registry values under platform::registry::kProductKey.
  static constexpr const char* kVerifyCertificateValue = "SmtpVerifyCertificate";  // DWORD, default 1
  static constexpr const char* kCaFileValue = "SmtpCaFile";                        // string, default: system CAs

  // Time-outs and the port that means implicit TLS; tests aim the latter at
  // a peer bound to a free port.
  struct Constants {
    long connectSeconds = 30;
    long responseSeconds = 60;
    long messageSeconds = 600;
    int implicitTlsPort = 465;
  };

  // Where warnings and "Msg Err: " lines go (one line each, no line end).
  // The program installs its own log; the default writes to stderr.
  using LogSink = std::function<void(const std::string& line)>;
  static void SetLogSink(LogSink sink);  // an empty sink restores stderr

  CTovikSendEmail();
  virtual ~CTovikSendEmail();

  void SetAttachment(const std::string& path);
  const std::string& GetAttachment() const { return attachment_; }
  void SetErrorText(const std::string& text) { errorText_ = text; }
  const std::string& GetErrorText() const { return errorText_; }
  void SetTo(const std::string& recipients);  // addresses separated by ","
  const std::string& GetTo() const { return to_; }
  void SetRecipients(const std::vector<std::string>& list);  // for SendToEach
  void GetRecipients(std::vector<std::string>& list) const { list = recipientList_; }
  void SetServer(const std::string& server) { server_ = server; }
  const std::string& GetServer() const { return server_; }
  void SetFrom(const std::string& sender);
  const std::string& GetFrom() const { return from_; }
  void SetUserName(const std::string& user) { user_ = user; }
  const std::string& GetUserName() const { return user_; }
  void SetPassword(const std::string& password) { password_ = password; }
  const std::string& GetPassword() const { return password_; }
  void SetSubject(const std::string& subject);
  const std::string& GetSubject() const { return subject_; }
  void SetBody(const std::string& body);
  const std::string& GetBody() const { return body_; }
  void SetPort(int port) { port_ = port; }
  int GetPort() const { return port_; }
  void SetSSL(int flag) { ssl_ = flag; }  // 1 = TLS required
  int GetSSL() const { return ssl_; }
  void SetAuthenticate(int flag) { authenticate_ = flag; }  // 1 = log on with user and password
  int GetAuthenticate() const { return authenticate_; }
  // A stop request on this token ends a send under way with a failure.
  void SetStopToken(std::stop_token stop) { stop_ = std::move(stop); }
  void SetConstants(const Constants& constants) { constants_ = constants; }
  const Constants& GetConstants() const { return constants_; }

  // Each returns TRUE when every recipient got the message; FALSE leaves the
  // reasons, one line per failed recipient (or group sharing one reason), in
  // the error text.
  bool Send();            // basic authentication (LOGIN, PLAIN)
  bool SendByRef();       // NTLM where libcurl and the server offer it, else basic
  bool SendOneMessage();  // one message, To = the whole recipient text
  bool SendToEach();      // one message per list entry

 private:
  enum class Mode { kEach, kEachNtlm, kOne, kList };
  bool Deliver(Mode mode);

  std::string attachment_;
  std::string errorText_;
  std::string to_;
  std::vector<std::string> recipientList_;
  std::string server_;
  std::string from_;
  std::string user_;
  std::string password_;
  std::string subject_;
  std::string body_;
  int port_ = 25;
  int ssl_ = 0;
  int authenticate_ = 0;
  Constants constants_;
  std::stop_token stop_;
  std::set<std::string> reached_;  // recipients that already have this message
};
