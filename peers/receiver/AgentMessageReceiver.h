#pragma once
// The central server's agent port, as tests and the demo need it: accepts one
// connection per message and reads it by the server's rules.
//
//   int32 LE length N (0, negative or a closed connection: close, no reply)
//   -> "ACKNOW" in 12 bytes
//   three 260-byte header fields (text up to the first zero byte), N bytes
//   -> "ACKNOW" in 12 bytes, close
//
// It can also refuse ("DENIED"), drop the connection before the final
// "ACKNOW", or close without any reply, and it keeps every message (header
// fields, payload and the parsed event records) for assertions.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/Result.h"
#include "platform/net/TcpListener.h"

namespace peers::receiver {

inline constexpr size_t kRecordMaxUnits = 32767;  // a longer count ends a batch
inline constexpr char16_t kEscapedBar = u'\uFF5C';

// What the receiver does with one connection.
enum class ReceiverAction {
  kAcknowledge,         // read it all, answer "ACKNOW" twice
  kDeny,                // answer the length with "DENIED" and close
  kDropBeforeFinalAck,  // read it all, then close without the final "ACKNOW"
  kCloseWithoutReply,   // close right after the length
};

enum class PayloadKind { kStartNotice, kStopNotice, kFilerStatus, kEventBatch };

// One event record as the server reads it: fields 1 to 8 split at "|" (with
// U+FF5C turned back into "|"), field 9 up to the closing "##".
struct EventRecord {
  std::vector<std::string> fields;  // UTF-8; nine when well formed
  bool wellFormed = false;          // eight "|" and the closing "##"
  size_t units = 0;                 // the record's count
};

struct ParsedBatch {
  std::vector<EventRecord> records;
  // Reading stopped before the end: a count below 0 or above 32,767, or a
  // record that runs past the payload.
  bool cutShort = false;
};

ParsedBatch ParseEventBatch(std::string_view payload);
PayloadKind ClassifyPayload(std::string_view payload);

struct ReceivedMessage {
  ReceiverAction action = ReceiverAction::kAcknowledge;
  int32_t announcedLength = 0;
  bool complete = false;      // header fields and all N payload bytes arrived
  bool acknowledged = false;  // the final "ACKNOW" went out
  std::string field1;         // filer address
  std::string field2;         // filer name
  std::string field3;         // "N/A" or "N/A(" computer "~" address
  std::string payload;
  PayloadKind kind = PayloadKind::kEventBatch;
  std::string filerStatus;  // kFilerStatus: the text after "FILER_INFO//"
  ParsedBatch batch;        // kEventBatch
};

class AgentMessageReceiver {
 public:
  AgentMessageReceiver();
  ~AgentMessageReceiver();  // Stop()
  AgentMessageReceiver(const AgentMessageReceiver&) = delete;
  AgentMessageReceiver& operator=(const AgentMessageReceiver&) = delete;

  // Listens (port 0: any free port) and serves connections on a thread of
  // its own, one at a time.
  platform::Result Start(const std::string& bindAddress = "127.0.0.1", uint16_t port = 0);
  uint16_t Port() const { return port_; }
  // Stops listening; the port is refused afterwards.
  void Stop();

  // The action for connections without a queued one (kAcknowledge at first).
  void SetDefaultAction(ReceiverAction action);
  // Actions for the next connections, in order.
  void QueueActions(std::initializer_list<ReceiverAction> actions);
  // Per-wait time-out while reading a message (10 s at first).
  void SetReadTimeout(std::chrono::milliseconds timeout);
  // Called on the receiver's thread after each message.
  void SetOnMessage(std::function<void(const ReceivedMessage&)> callback);

  // Every connection that announced a length, in arrival order.
  std::vector<ReceivedMessage> Messages() const;
  // Only those whose final "ACKNOW" went out.
  std::vector<ReceivedMessage> AcknowledgedMessages() const;
  // All acknowledged event records, in order.
  std::vector<EventRecord> AcknowledgedRecords() const;
  bool WaitForMessages(size_t count, std::chrono::milliseconds timeout) const;
  void Clear();

 private:
  void Serve();
  void Handle(platform::net::TcpSocket& socket);
  ReceiverAction NextAction();

  platform::net::TcpListener listener_;
  uint16_t port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  ReceiverAction defaultAction_ = ReceiverAction::kAcknowledge;
  std::deque<ReceiverAction> queued_;
  std::chrono::milliseconds readTimeout_{10000};
  std::function<void(const ReceivedMessage&)> onMessage_;
  std::vector<ReceivedMessage> messages_;
};

}  // namespace peers::receiver
