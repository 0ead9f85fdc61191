#pragma once
// A listening TCP socket whose Accept waits with a time-out and can be woken
// from another thread by Stop().
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Result.h"
#include "platform/net/FdWait.h"
#include "platform/net/TcpSocket.h"

namespace platform::net {

class TcpListener {
 public:
  TcpListener();
  ~TcpListener();  // Close()
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // bindAddress: dotted IPv4 or IPv6 literal; empty means every IPv4 address.
  // port 0 takes any free port (see LocalPort()).
  platform::Result Listen(const std::string& bindAddress, uint16_t port, int backlog);
  uint16_t LocalPort() const;

  // Waits up to `timeout` (negative: forever) for a client. nullopt on
  // time-out, after Stop(), or on failure (see Stopped() and LastError()).
  std::optional<TcpSocket> Accept(std::chrono::milliseconds timeout);

  // One pending client without waiting, for callers that learn readiness
  // from a poller. nullopt when none is pending (AcceptError() 0) or on
  // failure (AcceptError() holds the errno, e.g. EMFILE when this process
  // has no descriptor left).
  std::optional<TcpSocket> AcceptNow();
  int AcceptError() const { return acceptError_; }
  // The listening descriptor, for registering with a poller; -1 when closed.
  int Descriptor() const { return fd_; }

  // Any thread: wakes a waiting Accept; later Accepts return nullopt at once
  // until Close().
  void Stop();
  bool Stopped() const;
  void Close();

  bool IsListening() const { return fd_ >= 0; }
  const std::string& LastError() const { return lastError_; }

 private:
  int fd_ = -1;
  int acceptError_ = 0;
  std::string lastError_;
  detail::StopSignal stop_;
};

}  // namespace platform::net
