#pragma once
// Window messages between programs. A program serves an endpoint named by
// the caption its window would have had; other programs find it by that
// caption and post or send it messages with the Windows numbers, or send it
// a block of bytes (WM_COPYDATA).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::ipc {

inline constexpr uint32_t kWmUser = 0x400;
inline constexpr uint32_t kWmCopyData = 0x4A;

// Largest WM_COPYDATA block and caption the wire carries.
inline constexpr size_t kMaxCopyData = 65536;
inline constexpr size_t kMaxCaption = 1024;

enum class IpcKind : uint8_t {
  kPost = 0,      // PostMessage: queued, no answer
  kSend = 1,      // SendMessage: the sender waits for the result
  kCopyData = 2,  // SendMessage(WM_COPYDATA): message is 0x4A, data the block
  kActivate = 3,  // "bring your window to the front" (SetForegroundWindow)
};

struct IpcMessage {
  IpcKind kind = IpcKind::kPost;
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  uint64_t dwData = 0;  // COPYDATASTRUCT.dwData
  std::string data;     // COPYDATASTRUCT.lpData, cbData bytes
  int senderPid = 0;    // from the kernel, not from the sender's word
};

// Answers a message on the endpoint's thread; the result goes back to a
// waiting sender (ignored for posts).
using IpcHandler = std::function<int64_t(const IpcMessage&)>;

// Waits of the layer; tests shorten them.
struct IpcTimings {
  // How long a sender waits for the receiver's answer.
  std::chrono::milliseconds sendWait{60000};
  // How long a receiver waits for the request of a connection that was
  // accepted (a connecting sender writes it at once).
  std::chrono::milliseconds requestWait{2000};
};

}  // namespace platform::ipc
