#include "platform/fpolicy/FrameChannel.h"

#include <cerrno>

namespace platform::fpolicy {

namespace {
constexpr std::chrono::milliseconds kSlice{100};
}

bool FrameChannel::Send(const Frame& frame, std::chrono::milliseconds timeout, std::string* error) {
  std::string bytes;
  if (!EncodeFrame(frame, &bytes, error)) return false;
  if (!socket_.SendAll(bytes.data(), bytes.size(), timeout)) {
    *error = socket_.ErrorText();
    return false;
  }
  return true;
}

FrameChannel::ReadResult FrameChannel::Read(Frame* frame, std::chrono::milliseconds idleTimeout,
                                            std::chrono::milliseconds ioTimeout, const std::atomic<bool>* stop,
                                            std::string* error) {
  unsigned char header[4];
  const auto start = std::chrono::steady_clock::now();
  int got = 0;
  for (;;) {
    if (stop != nullptr && stop->load()) return ReadResult::kStopped;
    std::chrono::milliseconds wait = kSlice;
    if (idleTimeout.count() >= 0) {
      const auto left =
          idleTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (left.count() <= 0) {
        *error = "no frame within the time-out";
        return ReadResult::kTimeout;
      }
      if (left < wait) wait = left;
    }
    got = socket_.Recv(header, sizeof header, wait);
    if (got > 0) break;
    if (got == 0) {
      *error = "connection closed by peer";
      return ReadResult::kClosed;
    }
    if (socket_.LastError() != ETIMEDOUT) {
      *error = socket_.ErrorText();
      return ReadResult::kError;
    }
  }
  if (got < 4 && !socket_.RecvExact(header + got, 4 - static_cast<size_t>(got), ioTimeout)) {
    *error = "truncated frame header: " + socket_.ErrorText();
    return ReadResult::kError;
  }
  const uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<uint32_t>(header[3]) << 24);
  if (length > kMaxFrameBody) {
    *error = "frame length " + std::to_string(length) + " is too long";
    return ReadResult::kMalformed;
  }
  std::string body(length, '\0');
  if (length > 0 && !socket_.RecvExact(body.data(), length, ioTimeout)) {
    *error = "truncated frame: " + socket_.ErrorText();
    return ReadResult::kError;
  }
  if (!DecodeFrameBody(body, frame, error)) return ReadResult::kMalformed;
  return ReadResult::kFrame;
}

bool FrameChannel::LooksIdle() {
  if (!socket_.IsOpen()) return false;
  char byte;
  const int got = socket_.Recv(&byte, 1, std::chrono::milliseconds(0));
  return got < 0 && socket_.LastError() == ETIMEDOUT;
}

}  // namespace platform::fpolicy
