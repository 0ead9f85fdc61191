#pragma once
// One end of a pipe connection: a SOCK_SEQPACKET Unix socket, so every write
// arrives as one whole message, as on a message-mode named pipe.
//
// A zero-length read means the peer closed; empty messages therefore cannot
// be written. A message must fit the socket's send buffer (about 200 KiB).
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/base/Result.h"

namespace platform::pipe {

inline constexpr std::chrono::milliseconds kWaitForever{-1};
inline constexpr size_t kDefaultMaxMessage = 65536;

enum class IoStatus {
  kOk,
  kTimeout,
  kClosed,    // the peer closed the connection
  kTooLarge,  // read: the message exceeded maxSize and was discarded; write: too big to send
  kError,
};

class PipeConnection {
 public:
  PipeConnection() = default;
  explicit PipeConnection(int fd);  // takes over a connected, non-blocking socket
  ~PipeConnection();
  PipeConnection(PipeConnection&& other) noexcept;
  PipeConnection& operator=(PipeConnection&& other) noexcept;
  PipeConnection(const PipeConnection&) = delete;
  PipeConnection& operator=(const PipeConnection&) = delete;

  // Client side. Waits up to `timeout` while the server's queue is full; a
  // pipe nobody serves fails at once.
  static platform::Result Connect(const std::string& name, std::chrono::milliseconds timeout, PipeConnection& out);

  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Reads one whole message into `out`. A negative time-out waits forever.
  IoStatus ReadMessage(std::string& out, size_t maxSize, std::chrono::milliseconds timeout);
  // Writes `bytes` as one message (not empty).
  IoStatus WriteMessage(std::string_view bytes, std::chrono::milliseconds timeout);

  // The peer's user id from the kernel (SO_PEERCRED); nullopt when unknown.
  std::optional<uid_t> PeerUid() const;
  // True when the peer is root or runs as this process's effective user:
  // the only callers a server should take commands from.
  bool PeerIsRootOrSelf() const;

  // Text of the last failure.
  const std::string& LastError() const { return lastError_; }

 private:
  IoStatus Fail(IoStatus status, const std::string& what, int err);

  int fd_ = -1;
  std::string lastError_;
};

// One request and one reply on a fresh connection, then close (the form of
// CallNamedPipe). An empty request sends nothing: the connection alone is the
// request. `timeout` bounds each step (connect, write, read).
platform::Result CallPipe(const std::string& name, std::string_view request, std::string& response,
                          std::chrono::milliseconds timeout, size_t maxResponse = kDefaultMaxMessage);

}  // namespace platform::pipe
