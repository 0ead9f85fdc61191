#pragma once
// Frames over one connected TCP socket. Reading waits for a frame to begin
// in short slices so that another thread can ask the reader to give up; once
// a frame has begun, the whole of it must arrive within the frame time-out,
// however the peer spreads its bytes. The body is kept as it arrives, so a
// peer that declares a long frame and sends little costs little.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "platform/fpolicy/WireFormat.h"
#include "platform/net/TcpSocket.h"

namespace platform::fpolicy {

class FrameChannel {
 public:
  enum class ReadResult { kFrame, kClosed, kTimeout, kStopped, kError, kMalformed };
  using Clock = std::chrono::steady_clock;

  FrameChannel() = default;
  explicit FrameChannel(platform::net::TcpSocket socket) : socket_(std::move(socket)) {}

  bool IsOpen() const { return socket_.IsOpen(); }
  void Close() { socket_.Close(); }

  bool Send(const Frame& frame, std::chrono::milliseconds timeout, std::string* error);

  // idleTimeout bounds the wait for the first byte (negative: none);
  // frameTimeout bounds the frame from its first byte to its last. Both are
  // cut short when *stop becomes true.
  ReadResult Read(Frame* frame, std::chrono::milliseconds idleTimeout, std::chrono::milliseconds frameTimeout,
                  const std::atomic<bool>* stop, std::string* error);

  // One frame, begun and ended by `deadline`, with a body of at most
  // maxBody bytes: a peer's first frame.
  ReadResult ReadBy(Frame* frame, Clock::time_point deadline, size_t maxBody, const std::atomic<bool>* stop,
                    std::string* error);

  // True when the peer has neither closed the connection nor sent anything
  // unasked: a kept connection may be used again.
  bool LooksIdle();

 private:
  ReadResult ReadFrame(Frame* frame, Clock::time_point idleDeadline, bool idleForever,
                       std::chrono::milliseconds frameTimeout, Clock::time_point deadline, size_t maxBody,
                       const std::atomic<bool>* stop, std::string* error);

  platform::net::TcpSocket socket_;
};

}  // namespace platform::fpolicy
