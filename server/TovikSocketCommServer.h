#pragma once
// CTovikSocketCommServer: the agents' TCP endpoint. One message per
// connection:
//
//   agent  -> server  int32 LE payload length N (read as exactly 4 bytes)
//   server -> agent   "ACKNOW" zero-filled to 12 bytes
//   agent  -> server  three 260-byte header fields (host, address, domain)
//   agent  -> server  N payload bytes
//   server -> agent   "ACKNOW" zero-filled to 12 bytes, then close
//
// One intake thread accepts every connection and reads all of them as their
// bytes arrive (readiness from a poller), so idle, slow or broken
// connections cost a descriptor and never a thread. Only a whole message
// goes to a serving thread (at most maxConnections of them), which runs the
// owner's PrepareAcknowledge, sends the final "ACKNOW", closes and
// dispatches, so a batch is also stored on it. Before the final "ACKNOW" the
// owner may keep the message (an event batch is saved first) or refuse to
// acknowledge it, which leaves the message with the agent.
//
// Every wait for the agent has a time-out (receiveTimeout, sendTimeout per
// wait); a length of 0 or less, or one above maxPayloadBytes, closes the
// connection without a reply. The server answers nothing but "ACKNOW".
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/ReadinessPoller.h"
#include "platform/net/TcpListener.h"
#include "server/ServerTimings.h"

inline constexpr size_t kAgentHeaderFieldBytes = 260;
inline constexpr size_t kAgentReplyBytes = 12;
inline constexpr size_t kAgentPieceBytes = 65536;

enum class AgentPayloadKind { kStartNotice, kStopNotice, kFilerStatus, kEventBatch };

// The payload up to its first zero byte: exactly "STAT//AGNT" or
// "STOP//AGNT" is a notice, one that begins with "FILER_INFO//" a filer
// status; anything else is an event batch.
AgentPayloadKind ClassifyAgentPayload(std::string_view payload);
// Bytes up to the first zero byte, each byte one character (header fields
// and payload texts are narrowed UTF-16).
std::string SingleByteText(std::string_view bytes);

struct AgentMessage {
  std::string host;     // header field 1
  std::string address;  // header field 2
  std::string domain;   // header field 3
  std::string peer;     // the connection's peer address
  std::string payload;
  AgentPayloadKind kind = AgentPayloadKind::kEventBatch;
  // Set by the owner before the final "ACKNOW".
  bool refused = false;    // acknowledged, but not to be dispatched
  bool resent = false;     // the sender's last batch again: acknowledged, not stored again
  std::string savedPath;   // the batch's SavedBatchFile
  std::shared_ptr<void> turn;  // the owner's hold on its sender's batches
};

// What the server does with the messages it reads.
class AgentMessageOwner {
 public:
  virtual ~AgentMessageOwner() = default;
  // The whole message arrived; false: close without the final "ACKNOW".
  virtual bool PrepareAcknowledge(AgentMessage& message) = 0;
  // The final "ACKNOW" could not be sent: the agent sends the message again.
  virtual void AbandonMessage(AgentMessage& message) = 0;
  // After the connection closed.
  virtual void Dispatch(AgentMessage& message) = 0;
};

class CTovikSocketCommServer {
 public:
  explicit CTovikSocketCommServer(const ServerTimings& timings);
  virtual ~CTovikSocketCommServer();
  CTovikSocketCommServer(const CTovikSocketCommServer&) = delete;
  CTovikSocketCommServer& operator=(const CTovikSocketCommServer&) = delete;

  void SetOwner(AgentMessageOwner* owner) { owner_ = owner; }
  AgentMessageOwner* GetOwner() const { return owner_; }
  // Called on the listener thread once the port is bound (with the port).
  void SetOnListening(std::function<void(uint16_t)> callback) { onListening_ = std::move(callback); }
  // Failures of the endpoint itself (a port that cannot be bound).
  void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

  // Starts the intake thread; it binds after bindDelay and tries a busy
  // port again every bindDelay. False when already started.
  bool Start(const std::string& port);
  // Stops accepting at once and closes the connections whose message is not
  // yet on a serving thread (their agents keep them: no final "ACKNOW" was
  // sent); waits up to `grace` for the messages being served. True when
  // every thread ended (the object may then be destroyed); false when some
  // still run.
  bool Stop(std::chrono::milliseconds grace);

  bool IsRunning() const;
  // The bound port, 0 before the bind.
  uint16_t BoundPort() const;
  bool WaitUntilListening(std::chrono::milliseconds timeout) const;
  // Connections accepted and not yet ended: being read, waiting for a
  // serving thread or being served.
  size_t ActiveConnections() const;
  // Serving threads started so far (they stay until Stop); never more than
  // maxConnections.
  size_t ServingThreads() const;
  // Whole messages waiting for a serving thread.
  size_t WaitingMessages() const;

  // A port text that begins with a digit is decimal (its leading digits);
  // any other is a service name. 0 when neither gives a port.
  static uint16_t ResolvePort(const std::string& text);

 private:
  struct Connection;
  class Intake;

  void ListenerThread(std::string port);
  // From the intake thread: a whole message for a serving thread.
  void Enqueue(std::unique_ptr<Connection> connection);
  // From the intake thread: a connection closed before it was whole.
  void ConnectionEnded();
  void ServingThread();
  void ServeMessage(Connection& connection);
  bool SendReply(platform::net::TcpSocket& socket, std::string_view text);
  bool Stopping() const;
  void Log(const std::string& text) const;

  const ServerTimings timings_;
  AgentMessageOwner* owner_ = nullptr;
  std::function<void(uint16_t)> onListening_;
  std::function<void(const std::string&)> log_;

  platform::net::TcpListener listener_;
  platform::net::ReadinessPoller poller_;
  std::thread listenerThread_;

  mutable std::mutex mutex_;  // everything below
  mutable std::condition_variable changed_;
  std::condition_variable work_;  // the queue gained a message, or the stop
  bool running_ = false;
  bool stopping_ = false;
  uint16_t boundPort_ = 0;
  size_t active_ = 0;
  std::deque<std::unique_ptr<Connection>> queue_;  // whole messages for the serving threads
  std::vector<std::thread> servingThreads_;
  size_t idleThreads_ = 0;  // serving threads waiting for a message
  size_t busyThreads_ = 0;  // serving threads with a message
};
