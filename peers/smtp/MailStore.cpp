/*
 * Numbers and writes accepted messages under one lock, so sessions on different threads get
 * distinct names and the files appear in number order.
 */
#include "peers/smtp/MailStore.h"

#include <cstdio>
#include <fstream>

namespace smtppeer {

std::string MailStore::Store(const Envelope& envelope, const std::string& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  char name[32];
  std::snprintf(name, sizeof name, "msg-%06u.eml", next_++);
  const std::string final = folder_ + "/" + name;
  const std::string temporary = folder_ + "/.incoming-" + name;
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << "X-Peer-Mail-From: <" << envelope.mailFrom << ">\r\n";
    for (const std::string& r : envelope.rcptTo) out << "X-Peer-Rcpt-To: <" << r << ">\r\n";
    out << "X-Peer-Auth: " << (envelope.authUser.empty() ? "-" : envelope.authUser) << "\r\n";
    out << "X-Peer-Tls: " << envelope.tls << "\r\n";
    out << data;
    out.flush();
    if (!out) return {};
  }
  // Both names lie in the same folder, so the rename replaces no data copy and shows no
  // half-written file.
  if (std::rename(temporary.c_str(), final.c_str()) != 0) return {};
  return name;
}

}  // namespace smtppeer
