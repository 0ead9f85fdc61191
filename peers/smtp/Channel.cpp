/*
 * Moves bytes between a client socket and the session, through OpenSSL once StartTls has succeeded
 * and directly before that. ReadLine cuts lines out of pending_, which ReadSome refills in chunks,
 * so bytes after a line wait there for the next call. The object owns the descriptor and the SSL
 * state and releases both when destroyed.
 */
#include "peers/smtp/Channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace smtppeer {

Channel::Channel(int fd) : fd_(fd) {}

Channel::~Channel() {
  if (ssl_ != nullptr) {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  ::close(fd_);
}

bool Channel::StartTls(SSL_CTX* context) {
  pending_.clear();
  ssl_ = SSL_new(context);
  if (ssl_ == nullptr) return false;
  SSL_set_fd(ssl_, fd_);
  if (SSL_accept(ssl_) != 1) {
    SSL_free(ssl_);
    // Back to null, so that IsTls stays false and the destructor does not free it a second time.
    ssl_ = nullptr;
    return false;
  }
  return true;
}

long Channel::ReadSome(char* buffer, size_t size) {
  if (ssl_ != nullptr) {
    const int n = SSL_read(ssl_, buffer, int(size));
    return n > 0 ? n : -1;
  }
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    // A signal is no reason to give up, but a receive timeout is: it ends up as -1, like the end
    // of the stream.
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? long(n) : -1;
  }
}

bool Channel::ReadLine(std::string& line, size_t maxLength) {
  for (;;) {
    const size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      line.assign(pending_, 0, lf);
      pending_.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (pending_.size() > maxLength) return false;
    char buffer[16384];
    const long n = ReadSome(buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, size_t(n));
  }
}

bool Channel::Write(std::string_view data) {
  while (!data.empty()) {
    long n;
    if (ssl_ != nullptr) {
      const int w = SSL_write(ssl_, data.data(), int(data.size()));
      n = w > 0 ? w : -1;
    } else {
      n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
    }
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace smtppeer
