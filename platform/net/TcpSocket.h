#pragma once
// A connected TCP socket with a time-out on every wait: connect, send and
// receive. The socket is non-blocking underneath; each call waits with poll().
//
// Time-outs bound each wait for the peer, not a whole transfer: a large
// transfer that keeps moving is never cut off, a stalled one fails after one
// time-out. A negative time-out waits forever.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::net {

inline constexpr std::chrono::milliseconds kWaitForever{-1};

class TcpSocket {
 public:
  TcpSocket() = default;
  explicit TcpSocket(int fd);  // takes over a connected, non-blocking socket
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // host: dotted IPv4, an IPv6 literal, or a name (its first IPv4 address;
  // its first IPv6 address when it has none). On failure the returned
  // socket is closed and LastError()/ErrorText() say why (ETIMEDOUT for a
  // time-out).
  static TcpSocket Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout);

  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // The peer's address as text (dotted IPv4; an IPv4-mapped IPv6 address in
  // dotted form too); empty when the socket is closed or not connected.
  std::string PeerAddress() const;

  // Sends every byte, looping over partial sends. False on error, time-out
  // or a closed peer (never raises SIGPIPE).
  bool SendAll(const void* bytes, size_t len, std::chrono::milliseconds timeout);
  // One receive of up to `max` bytes: the count, 0 when the peer closed,
  // -1 on error or time-out (LastError() == ETIMEDOUT).
  int Recv(void* buf, size_t max, std::chrono::milliseconds timeout);
  // Exactly n bytes; false on error, time-out or a peer that closed first.
  bool RecvExact(void* buf, size_t n, std::chrono::milliseconds timeout);

  // Without waiting, for callers that learn readiness from a poller: the
  // bytes moved, 0 when the peer closed (receive only), kWouldBlock when
  // nothing can move yet, -1 on error.
  static constexpr long kWouldBlock = -2;
  long RecvNow(void* buf, size_t max);
  long SendNow(const void* bytes, size_t len);
  // The descriptor, for registering with a poller; -1 when closed.
  int Descriptor() const { return fd_; }

  // errno of the last failure; 0 when the last failure had none (a closed
  // peer, a name that does not resolve). ErrorText() always has a text.
  int LastError() const { return lastError_; }
  const std::string& ErrorText() const { return errorText_; }

 private:
  void SetError(int err, const std::string& what);

  int fd_ = -1;
  int lastError_ = 0;
  std::string errorText_;
};

}  // namespace platform::net
