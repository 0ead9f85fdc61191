#include "server/TovikSocketCommServer.h"

#include <sys/socket.h>  // SOMAXCONN

#include <algorithm>
#include <cstring>

#include "platform/net/HostInfo.h"
#include "platform/text/Text.h"

using platform::net::TcpSocket;

AgentPayloadKind ClassifyAgentPayload(std::string_view payload) {
  const size_t zero = payload.find('\0');
  const std::string_view text = payload.substr(0, zero);
  if (text == "STAT//AGNT") return AgentPayloadKind::kStartNotice;
  if (text == "STOP//AGNT") return AgentPayloadKind::kStopNotice;
  if (text.rfind("FILER_INFO//", 0) == 0) return AgentPayloadKind::kFilerStatus;
  return AgentPayloadKind::kEventBatch;
}

std::string SingleByteText(std::string_view bytes) {
  const size_t zero = bytes.find('\0');
  std::u16string wide;
  for (char c : bytes.substr(0, zero)) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  return platform::text::Utf16ToUtf8(wide);
}

uint16_t CTovikSocketCommServer::ResolvePort(const std::string& text) {
  if (text.empty()) return 0;
  if (text[0] >= '0' && text[0] <= '9') {
    unsigned long value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<unsigned long>(c - '0');
      if (value > 65535) return 0;
    }
    return static_cast<uint16_t>(value);
  }
  return platform::net::ServicePort(platform::text::NarrowLowByte(text));
}

CTovikSocketCommServer::CTovikSocketCommServer(const ServerTimings& timings) : timings_(timings) {}

CTovikSocketCommServer::~CTovikSocketCommServer() { Stop(std::chrono::hours(24)); }

void CTovikSocketCommServer::Log(const std::string& text) const {
  if (log_) log_(text);
}

bool CTovikSocketCommServer::Start(const std::string& port) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_ || stopping_) return false;
  try {
    listenerThread_ = std::thread(&CTovikSocketCommServer::ListenerThread, this, port);
  } catch (const std::system_error&) {
    return false;
  }
  running_ = true;
  return true;
}

bool CTovikSocketCommServer::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

uint16_t CTovikSocketCommServer::BoundPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boundPort_;
}

bool CTovikSocketCommServer::WaitUntilListening(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return boundPort_ != 0; });
}

size_t CTovikSocketCommServer::ActiveConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

void CTovikSocketCommServer::ReapFinished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->finished) {
      if (it->thread.joinable()) it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void CTovikSocketCommServer::ListenerThread(std::string port) {
  const uint16_t number = ResolvePort(port);
  bool reported = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (changed_.wait_for(lock, timings_.bindDelay, [this] { return stopping_; })) return;
    }
    platform::Result listening = listener_.Listen("", number, SOMAXCONN);
    if (listening) break;
    if (!reported) {
      Log("Agent port " + port + " cannot be bound, trying again: " + listening.error());
      reported = true;
    }
  }
  uint16_t bound = listener_.LocalPort();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    boundPort_ = bound;
  }
  changed_.notify_all();
  if (onListening_) onListening_(bound);

  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || active_ < timings_.maxConnections; });
      ReapFinished();
      if (stopping_) break;
    }
    std::optional<TcpSocket> accepted = listener_.Accept(std::chrono::seconds(1));
    if (!accepted) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) break;
    connections_.emplace_back();
    Connection* connection = &connections_.back();
    ++active_;
    try {
      connection->thread =
          std::thread(&CTovikSocketCommServer::ConnectionThread, this, connection, std::move(*accepted));
    } catch (const std::system_error&) {
      // No thread for it: the socket is closed unserved.
      connections_.pop_back();
      --active_;
    }
  }
  listener_.Close();
}

void CTovikSocketCommServer::ConnectionThread(Connection* connection, TcpSocket socket) {
  ServeConnection(socket);
  std::lock_guard<std::mutex> lock(mutex_);
  connection->finished = true;
  --active_;
  changed_.notify_all();
}

bool CTovikSocketCommServer::Stop(std::chrono::milliseconds grace) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return true;
    stopping_ = true;
  }
  changed_.notify_all();
  listener_.Stop();
  if (listenerThread_.joinable()) listenerThread_.join();
  std::unique_lock<std::mutex> lock(mutex_);
  const bool ended = changed_.wait_for(lock, grace, [this] { return active_ == 0; });
  ReapFinished();
  if (ended) running_ = false;
  return ended;
}

bool CTovikSocketCommServer::SendReply(TcpSocket& socket, std::string_view text) {
  char record[kAgentReplyBytes] = {0};
  std::memcpy(record, text.data(), std::min(text.size(), sizeof record));
  return socket.SendAll(record, sizeof record, timings_.sendTimeout);
}

bool CTovikSocketCommServer::ReceiveAll(TcpSocket& socket, char* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    const size_t piece = std::min(length - done, kAgentPieceBytes);
    if (!socket.RecvExact(buffer + done, piece, timings_.receiveTimeout)) return false;
    done += piece;
  }
  return true;
}

void CTovikSocketCommServer::ServeConnection(TcpSocket& socket) {
  AgentMessage message;
  message.peer = socket.PeerAddress();
  // The agent sends nothing more before the first "ACKNOW".
  unsigned char length[4];
  if (!ReceiveAll(socket, reinterpret_cast<char*>(length), sizeof length)) return;
  const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(length[0]) | static_cast<uint32_t>(length[1]) << 8 |
                                         static_cast<uint32_t>(length[2]) << 16 |
                                         static_cast<uint32_t>(length[3]) << 24);
  if (n <= 0) return;
  if (static_cast<size_t>(n) > timings_.maxPayloadBytes) {
    Log("Message of " + std::to_string(n) + " bytes from " + message.peer + " refused: more than " +
        std::to_string(timings_.maxPayloadBytes) + " bytes");
    return;
  }
  if (!SendReply(socket, "ACKNOW")) return;

  std::string* fields[3] = {&message.host, &message.address, &message.domain};
  for (std::string* field : fields) {
    char buffer[kAgentHeaderFieldBytes];
    if (!ReceiveAll(socket, buffer, sizeof buffer)) return;
    *field = SingleByteText(std::string_view(buffer, sizeof buffer));
  }
  message.payload.resize(static_cast<size_t>(n));
  if (!ReceiveAll(socket, message.payload.data(), message.payload.size())) return;
  message.kind = ClassifyAgentPayload(message.payload);

  if (owner_ == nullptr || !owner_->PrepareAcknowledge(message)) return;
  if (!SendReply(socket, "ACKNOW")) {
    owner_->AbandonMessage(message);
    return;
  }
  socket.Close();
  owner_->Dispatch(message);
}
