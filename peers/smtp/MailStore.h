#pragma once
// Accepted messages, one file per message and delivery in the store folder:
// "msg-000001.eml", ... Each file starts with the envelope as header lines
//   X-Peer-Mail-From: <sender>
//   X-Peer-Rcpt-To: <recipient>        (one per recipient)
//   X-Peer-Auth: <user name or ->
//   X-Peer-Tls: none | starttls | implicit
// followed by the message exactly as received (dot-stuffing undone). The file
// appears whole (written aside, then renamed) before the client hears 250.
#include <mutex>
#include <string>
#include <vector>

namespace smtppeer {

struct Envelope {
  std::string mailFrom;
  std::vector<std::string> rcptTo;
  std::string authUser;
  std::string tls;
};

class MailStore {
 public:
  explicit MailStore(std::string folder) : folder_(std::move(folder)) {}
  // The file's name, or empty when it could not be written.
  std::string Store(const Envelope& envelope, const std::string& data);

 private:
  std::string folder_;
  std::mutex mutex_;
  unsigned next_ = 1;
};

}  // namespace smtppeer
