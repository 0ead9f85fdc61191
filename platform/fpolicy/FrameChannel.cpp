/*
 * Sends and receives length-prefixed frames over the socket. Read and ReadBy differ only in their
 * deadlines and body limit; both end in ReadFrame, which loops over short receives, first for the
 * 4-byte header and then for the body, and hands the complete body to DecodeFrameBody. Partial
 * data lives in locals, so after a stop or error in the middle of a frame the stream position is
 * lost and the connection cannot carry on.
 */
#include "platform/fpolicy/FrameChannel.h"

#include <algorithm>
#include <cerrno>

namespace platform::fpolicy {

namespace {
// Longest single wait, and so roughly how long a set stop flag can go unnoticed.
constexpr std::chrono::milliseconds kSlice{100};
// The body grows by at most this much beyond what has arrived.
constexpr size_t kChunk = 16 * 1024;
}  // namespace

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
                                            std::chrono::milliseconds frameTimeout, const std::atomic<bool>* stop,
                                            std::string* error) {
  const auto now = Clock::now();
  return ReadFrame(frame, now + idleTimeout, idleTimeout.count() < 0, frameTimeout, Clock::time_point::max(),
                   kMaxFrameBody, stop, error);
}

// The frame time-out of -1 leaves frameDeadline at its maximum, so `deadline` alone bounds both
// the wait and the frame.
FrameChannel::ReadResult FrameChannel::ReadBy(Frame* frame, Clock::time_point deadline, size_t maxBody,
                                              const std::atomic<bool>* stop, std::string* error) {
  return ReadFrame(frame, deadline, false, std::chrono::milliseconds(-1), deadline, maxBody, stop, error);
}

FrameChannel::ReadResult FrameChannel::ReadFrame(Frame* frame, Clock::time_point idleDeadline, bool idleForever,
                                                 std::chrono::milliseconds frameTimeout, Clock::time_point deadline,
                                                 size_t maxBody, const std::atomic<bool>* stop, std::string* error) {
  unsigned char header[4];
  size_t have = 0;  // of the header, then of the body
  uint32_t length = 0;
  bool inBody = false;
  std::string body;
  Clock::time_point frameDeadline = Clock::time_point::max();
  for (;;) {
    if (stop != nullptr && stop->load()) return ReadResult::kStopped;
    const auto now = Clock::now();
    // `have` restarts at 0 for the body, so inBody is needed to know that a frame is under way.
    const bool begun = have > 0 || inBody;
    const Clock::time_point until = std::min(begun ? frameDeadline : (idleForever ? Clock::time_point::max() : idleDeadline),
                                             deadline);
    if (now >= until) {
      *error = begun ? "the frame did not arrive within the time-out" : "no frame within the time-out";
      return begun ? ReadResult::kError : ReadResult::kTimeout;
    }
    // The cast rounds down; the extra millisecond keeps a remainder below 1 ms from becoming a
    // zero wait and a busy loop.
    const auto wait = std::min<std::chrono::milliseconds>(
        kSlice, std::chrono::duration_cast<std::chrono::milliseconds>(until - now) + std::chrono::milliseconds(1));
    int got = 0;
    if (!inBody) {
      got = socket_.Recv(header + have, sizeof header - have, wait);
    } else {
      const size_t want = std::min<size_t>(length - have, kChunk);
      body.resize(have + want);
      got = socket_.Recv(body.data() + have, want, wait);
      // Cuts the buffer back to the bytes received, also after a time-out or error, when got is
      // not positive.
      body.resize(have + static_cast<size_t>(std::max(got, 0)));
    }
    if (got == 0) {
      *error = begun ? "truncated frame: connection closed by peer" : "connection closed by peer";
      return begun ? ReadResult::kError : ReadResult::kClosed;
    }
    if (got < 0) {
      // Only the slice ran out; the loop goes back to check the stop flag and the deadlines.
      if (socket_.LastError() == ETIMEDOUT) continue;
      *error = (begun ? "truncated frame: " : "") + socket_.ErrorText();
      return ReadResult::kError;
    }
    // Set once, by the first bytes, so later bytes cannot extend the time.
    if (!begun && frameTimeout.count() >= 0) frameDeadline = now + frameTimeout;
    have += static_cast<size_t>(got);
    if (!inBody) {
      if (have < sizeof header) continue;
      // Little-endian: 10 27 00 00 is 10000. The cast keeps the top byte from being shifted into
      // an int's sign bit.
      length = header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<uint32_t>(header[3]) << 24);
      if (length > maxBody) {
        *error = "frame length " + std::to_string(length) + " is too long";
        return ReadResult::kMalformed;
      }
      inBody = true;
      have = 0;
    }
    // Also ends a frame of length 0 straight after its header, with an empty body.
    if (have == length) break;
  }
  if (!DecodeFrameBody(body, frame, error)) return ReadResult::kMalformed;
  return ReadResult::kFrame;
}

// A zero wait makes this a poll, and only "nothing there yet" counts as idle. A byte that does
// arrive is consumed, so after false the channel should not be read for frames.
bool FrameChannel::LooksIdle() {
  if (!socket_.IsOpen()) return false;
  char byte;
  const int got = socket_.Recv(&byte, 1, std::chrono::milliseconds(0));
  return got < 0 && socket_.LastError() == ETIMEDOUT;
}

}  // namespace platform::fpolicy
