#pragma once
// Frames over one connected TCP socket. Reading waits for a frame to begin
// in short slices so that another thread can ask the reader to give up; once
// a frame has begun, the rest must arrive within the I/O time-out.
#include <atomic>
#include <chrono>
#include <string>

#include "platform/fpolicy/WireFormat.h"
#include "platform/net/TcpSocket.h"

namespace platform::fpolicy {

class FrameChannel {
 public:
  enum class ReadResult { kFrame, kClosed, kTimeout, kStopped, kError, kMalformed };

  FrameChannel() = default;
  explicit FrameChannel(platform::net::TcpSocket socket) : socket_(std::move(socket)) {}

  bool IsOpen() const { return socket_.IsOpen(); }
  void Close() { socket_.Close(); }

  bool Send(const Frame& frame, std::chrono::milliseconds timeout, std::string* error);

  // idleTimeout bounds the wait for the first byte (negative: none), and is
  // cut short when *stop becomes true; ioTimeout bounds each wait after it.
  ReadResult Read(Frame* frame, std::chrono::milliseconds idleTimeout, std::chrono::milliseconds ioTimeout,
                  const std::atomic<bool>* stop, std::string* error);

  // True when the peer has neither closed the connection nor sent anything
  // unasked: a kept connection may be used again.
  bool LooksIdle();

 private:
  platform::net::TcpSocket socket_;
};

}  // namespace platform::fpolicy
