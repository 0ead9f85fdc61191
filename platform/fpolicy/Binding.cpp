/*
 * Carries calls to a remote interface over framed TCP connections that are kept between calls. A
 * call takes a kept connection or opens one with a hello exchange, sends its frame, waits for the
 * matching reply and hands the connection back. One mutex guards the kept connections and the last
 * error text; it is not held during network traffic, so calls on several threads do not wait for
 * each other's replies. A connection goes back only after a matching reply, since any other
 * outcome leaves its stream in an unknown state.
 */
#include "platform/fpolicy/Binding.h"

#include "platform/fpolicy/StatusCodes.h"

namespace platform::fpolicy {

namespace {
// Connections kept for reuse; more concurrent calls open more and close the
// surplus afterwards.
constexpr size_t kMaxIdle = 8;
}  // namespace

std::optional<int32_t> CallResult::ReturnValue() const {
  if (fault || out.empty() || out[0].kind != Field::Kind::kInt32) return std::nullopt;
  return static_cast<int32_t>(out[0].number);
}

Binding::Binding(std::string host, uint16_t port, InterfaceId iface, std::optional<std::string> key,
                 Timeouts timeouts)
    : host_(std::move(host)), port_(port), iface_(iface), key_(std::move(key)), timeouts_(timeouts) {}

Binding::~Binding() = default;

// Connections in use have been moved out of idle_, so they are not touched. Their calls may put
// them back afterwards, and the list can fill again.
void Binding::CloseIdle() {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.clear();
}

std::string Binding::LastTransportError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}

// Takes mutex_ itself, so the caller must not hold it: std::mutex cannot be locked twice by one
// thread.
CallResult Binding::Fail(uint32_t code, const std::string& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastError_ = why;
  return CallResult::Faulted(code);
}

std::unique_ptr<FrameChannel> Binding::TakeConnection(uint32_t* failCode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The most recently returned connection is tried first. Stale ones are destroyed on the way
    // until one passes or the list is empty.
    while (!idle_.empty()) {
      std::unique_ptr<FrameChannel> kept = std::move(idle_.back());
      idle_.pop_back();
      // A kept connection the callee closed meanwhile is dropped, not used.
      if (kept->LooksIdle()) return kept;
    }
  }
  *failCode = Status::kServerUnavailable;
  if (host_.empty() || port_ == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_ = "no endpoint";
    return nullptr;
  }
  platform::net::TcpSocket socket = platform::net::TcpSocket::Connect(host_, port_, timeouts_.connect);
  if (!socket.IsOpen()) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_ = socket.ErrorText();
    return nullptr;
  }
  auto channel = std::make_unique<FrameChannel>(std::move(socket));
  std::string error;
  Frame ack;
  // The hello has to be answered before the channel is handed out, so Call can take the next frame
  // it reads as the reply to its own.
  if (!channel->Send(Frame::Hello(iface_, key_), timeouts_.call, &error) ||
      channel->Read(&ack, timeouts_.call, timeouts_.call, nullptr, &error) != FrameChannel::ReadResult::kFrame) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_ = "hello failed: " + error;
    return nullptr;
  }
  if (ack.type != FrameType::kHelloAck) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_ = "hello was not acknowledged";
    return nullptr;
  }
  // Here the callee did answer, so its own status replaces the server-unavailable code and becomes
  // the fault code of the call.
  if (ack.status != Status::kOk) {
    *failCode = ack.status;
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_ = "hello refused with " + std::to_string(ack.status);
    return nullptr;
  }
  return channel;
}

CallResult Binding::Call(uint16_t opnum, const FieldList& in) {
  uint32_t failCode = Status::kServerUnavailable;
  std::unique_ptr<FrameChannel> channel = TakeConnection(&failCode);
  if (!channel) return Fail(failCode, LastTransportError());

  const uint32_t callId = nextCallId_++;
  std::string error;
  // Returning here destroys the channel instead of keeping it. The same holds for the failures
  // below: a late reply left in the stream would otherwise be read by the next call.
  if (!channel->Send(Frame::Call(callId, opnum, in), timeouts_.call, &error)) {
    return Fail(Status::kCallFailed, "send failed: " + error);
  }
  Frame reply;
  const FrameChannel::ReadResult r = channel->Read(&reply, timeouts_.call, timeouts_.call, nullptr, &error);
  if (r != FrameChannel::ReadResult::kFrame) return Fail(Status::kCallFailed, "no reply: " + error);
  if (reply.type != FrameType::kReply || reply.callId != callId) {
    return Fail(Status::kCallFailed, "reply does not match the call");
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // With eight already kept, the channel stays in the local pointer and closes when the function
    // returns. A fault reply also gets here, as it is a complete exchange.
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(channel));
  }
  if (reply.fault) return CallResult::Faulted(reply.faultCode);
  return CallResult::Returned(std::move(reply.fields));
}

}  // namespace platform::fpolicy
