#pragma once
// One client connection of the peer: a socket, optionally wrapped in TLS
// (from the start or after STARTTLS), read line by line.
#include <openssl/ssl.h>

#include <string>
#include <string_view>

namespace smtppeer {

class Channel {
 public:
  explicit Channel(int fd);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // TLS handshake as the server. Anything the client sent in clear text
  // before it is dropped, so it cannot pass for commands sent under TLS.
  bool StartTls(SSL_CTX* context);
  bool IsTls() const { return ssl_ != nullptr; }

  // A line without its CRLF (a lone LF ends a line too). False at the end of
  // the stream, on an error, or when the line is longer than maxLength.
  bool ReadLine(std::string& line, size_t maxLength = 1 << 20);
  bool Write(std::string_view data);

 private:
  long ReadSome(char* buffer, size_t size);

  int fd_;
  SSL* ssl_ = nullptr;
  std::string pending_;
};

}  // namespace smtppeer
