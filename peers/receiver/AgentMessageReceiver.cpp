/*
 * Plays the receiving end of the agent protocol on one background thread. Serve() accepts
 * connections one after another and hands them to Handle(), which reads the length, takes the
 * scripted action, reads header fields and payload, and has the payload classified and, if it is a
 * batch, parsed. Results go into messages_ under mutex_, which also guards the settings that test
 * threads change while the receiver runs. Waiters are woken through changed_, and the callback
 * runs afterwards without the lock.
 */
#include "peers/receiver/AgentMessageReceiver.h"

#include <cstring>

#include "platform/text/Text.h"

namespace peers::receiver {

namespace {

constexpr size_t kHeaderFieldBytes = 260;
constexpr size_t kReplyBytes = 12;
// A test peer keeps payloads in memory; refuse absurd announcements.
constexpr int32_t kMaxPayloadBytes = 256 * 1024 * 1024;

// Pads the word with zero bytes to the fixed reply size: "ACKNOW" is six letters followed by six
// zeros.
std::string Reply(const char* word) {
  std::string reply(word);
  reply.resize(kReplyBytes, '\0');
  return reply;
}

std::string FieldText(const std::string& field) {
  const size_t zero = field.find('\0');
  return zero == std::string::npos ? field : field.substr(0, zero);
}

// Runs on a field after the split, so a bar restored here can no longer be taken for a separator.
std::string Unescaped(std::u16string text) {
  for (char16_t& u : text) {
    if (u == kEscapedBar) u = u'|';
  }
  return platform::text::Utf16ToUtf8(text);
}

// Splits at the first eight bars only; whatever follows is the ninth field, so
// "1|2|3|4|5|6|7|8|x|y##" ends with the field "x|y". With fewer bars the rest becomes the last
// field and wellFormed stays false; an empty text gives one empty field.
EventRecord ParseRecord(const std::u16string& text) {
  EventRecord record;
  record.units = text.size();
  size_t pos = 0;
  for (int i = 0; i < 8; ++i) {
    const size_t bar = text.find(u'|', pos);
    if (bar == std::u16string::npos) {
      record.fields.push_back(Unescaped(text.substr(pos)));
      return record;
    }
    record.fields.push_back(Unescaped(text.substr(pos, bar - pos)));
    pos = bar + 1;
  }
  std::u16string last = text.substr(pos);
  if (last.size() >= 2 && last.compare(last.size() - 2, 2, u"##") == 0) {
    last.resize(last.size() - 2);
    record.wellFormed = true;
  }
  // The ninth field is converted without Unescaped(), so a U+FF5C in it stays as it came.
  record.fields.push_back(platform::text::Utf16ToUtf8(last));
  return record;
}

}  // namespace

// Walks over records made of a four-byte little-endian count of UTF-16 units and the units
// themselves. The bytes 03 00 00 00 announce 3 units, so 6 bytes follow and pos moves on by 10.
// Records read before a bad count are kept.
ParsedBatch ParseEventBatch(std::string_view payload) {
  ParsedBatch batch;
  size_t pos = 0;
  while (pos < payload.size()) {
    if (payload.size() - pos < 4) {
      batch.cutShort = true;
      break;
    }
    uint32_t raw = 0;
    for (int i = 3; i >= 0; --i) raw = (raw << 8) | static_cast<unsigned char>(payload[pos + static_cast<size_t>(i)]);
    const auto count = static_cast<int32_t>(raw);
    // The sign is tested first because a negative count would turn huge as size_t. Halving the
    // remaining bytes rounds down: 5 bytes left hold 2 units, so a count of 3 is cut short.
    if (count < 0 || static_cast<size_t>(count) > kRecordMaxUnits ||
        (payload.size() - pos - 4) / 2 < static_cast<size_t>(count)) {
      batch.cutShort = true;
      break;
    }
    const std::string_view units = payload.substr(pos + 4, static_cast<size_t>(count) * 2);
    batch.records.push_back(ParseRecord(platform::text::DecodeUtf16Le(units)));
    pos += 4 + units.size();
  }
  return batch;
}

// The text prefixes cannot be mistaken for a valid batch: "STAT" read as a little-endian count is
// 1,413,567,571, far above kRecordMaxUnits. Everything without a known prefix counts as a batch,
// even if no record can be read from it.
PayloadKind ClassifyPayload(std::string_view payload) {
  if (payload.starts_with("STAT//AGNT")) return PayloadKind::kStartNotice;
  if (payload.starts_with("STOP//AGNT")) return PayloadKind::kStopNotice;
  if (payload.starts_with("FILER_INFO//")) return PayloadKind::kFilerStatus;
  return PayloadKind::kEventBatch;
}

AgentMessageReceiver::AgentMessageReceiver() = default;

AgentMessageReceiver::~AgentMessageReceiver() { Stop(); }

// Stops an earlier run first, so a receiver can be started again. The port is stored before the
// thread starts, and if listening fails there is no thread.
platform::Result AgentMessageReceiver::Start(const std::string& bindAddress, uint16_t port) {
  Stop();
  platform::Result r = listener_.Listen(bindAddress, port, 16);
  if (!r) return r;
  port_ = listener_.LocalPort();
  thread_ = std::thread([this] { Serve(); });
  return r;
}

// The order matters: the accept loop is told to end, the thread is joined, and only then is the
// listener closed, so Serve() never uses a closed one. A message in progress is finished first.
// Must not be called from the message callback, since the thread would join itself.
void AgentMessageReceiver::Stop() {
  if (thread_.joinable()) {
    listener_.Stop();
    thread_.join();
  }
  listener_.Close();
}

void AgentMessageReceiver::SetDefaultAction(ReceiverAction action) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaultAction_ = action;
}

void AgentMessageReceiver::QueueActions(std::initializer_list<ReceiverAction> actions) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.insert(queued_.end(), actions.begin(), actions.end());
}

void AgentMessageReceiver::SetReadTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard<std::mutex> lock(mutex_);
  readTimeout_ = timeout;
}

void AgentMessageReceiver::SetOnMessage(std::function<void(const ReceivedMessage&)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  onMessage_ = std::move(callback);
}

std::vector<ReceivedMessage> AgentMessageReceiver::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<ReceivedMessage> AgentMessageReceiver::AcknowledgedMessages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ReceivedMessage> out;
  for (const ReceivedMessage& m : messages_) {
    if (m.acknowledged) out.push_back(m);
  }
  return out;
}

std::vector<EventRecord> AgentMessageReceiver::AcknowledgedRecords() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<EventRecord> out;
  for (const ReceivedMessage& m : messages_) {
    if (m.acknowledged && m.kind == PayloadKind::kEventBatch) {
      out.insert(out.end(), m.batch.records.begin(), m.batch.records.end());
    }
  }
  return out;
}

// Counts the messages held since the last Clear(), denied and dropped ones included, and returns
// false if the time runs out first.
bool AgentMessageReceiver::WaitForMessages(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
}

void AgentMessageReceiver::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.clear();
}

// Uses up one queued action per call and falls back to the default once the queue is empty.
ReceiverAction AgentMessageReceiver::NextAction() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queued_.empty()) return defaultAction_;
  ReceiverAction action = queued_.front();
  queued_.pop_front();
  return action;
}

void AgentMessageReceiver::Serve() {
  for (;;) {
    auto socket = listener_.Accept(std::chrono::milliseconds(-1));
    if (!socket) {
      // A failed accept ends the thread only after Stop(); other failures are retried.
      if (listener_.Stopped()) return;
      continue;
    }
    Handle(*socket);
  }
}

void AgentMessageReceiver::Handle(platform::net::TcpSocket& socket) {
  // Copied once, so a changed time-out applies from the next connection on.
  std::chrono::milliseconds timeout;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timeout = readTimeout_;
  }
  char lengthBytes[4];
  if (!socket.RecvExact(lengthBytes, sizeof lengthBytes, timeout)) return;
  uint32_t raw = 0;
  for (int i = 3; i >= 0; --i) raw = (raw << 8) | static_cast<unsigned char>(lengthBytes[i]);
  const auto length = static_cast<int32_t>(raw);
  // Leaves before NextAction(), so a connection with an unusable length neither uses up a queued
  // action nor shows up in the messages.
  if (length <= 0 || length > kMaxPayloadBytes) return;

  ReceivedMessage message;
  message.action = NextAction();
  message.announcedLength = length;
  // Stores a copy, then wakes waiters, then calls the callback. The callback is copied out and
  // called with the mutex released, so it can call Messages() or SetDefaultAction() without a
  // deadlock.
  auto record = [&] {
    std::function<void(const ReceivedMessage&)> callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(message);
      callback = onMessage_;
    }
    changed_.notify_all();
    if (callback) callback(message);
  };

  if (message.action == ReceiverAction::kCloseWithoutReply) {
    socket.Close();
    record();
    return;
  }
  if (message.action == ReceiverAction::kDeny) {
    const std::string denied = Reply("DENIED");
    socket.SendAll(denied.data(), denied.size(), timeout);
    socket.Close();
    record();
    return;
  }
  const std::string acknow = Reply("ACKNOW");
  if (!socket.SendAll(acknow.data(), acknow.size(), timeout)) return;

  std::string fields[3];
  for (std::string& field : fields) {
    field.assign(kHeaderFieldBytes, '\0');
    if (!socket.RecvExact(field.data(), field.size(), timeout)) return;
    field = FieldText(field);
  }
  message.field1 = fields[0];
  message.field2 = fields[1];
  message.field3 = fields[2];
  message.payload.assign(static_cast<size_t>(length), '\0');
  if (!socket.RecvExact(message.payload.data(), message.payload.size(), timeout)) return;
  message.complete = true;
  message.kind = ClassifyPayload(message.payload);
  if (message.kind == PayloadKind::kFilerStatus) {
    message.filerStatus = FieldText(message.payload.substr(std::strlen("FILER_INFO//")));
  } else if (message.kind == PayloadKind::kEventBatch) {
    message.batch = ParseEventBatch(message.payload);
  }

  // Only kDropBeforeFinalAck gets here: the message is complete, but stays unacknowledged.
  if (message.action != ReceiverAction::kAcknowledge) {
    socket.Close();
    record();
    return;
  }
  // Kept before the answer goes out, so that a sender that returns on the
  // answer finds the message here already.
  message.acknowledged = true;
  // Only this thread appends, so the current size is the position record() will fill.
  size_t index = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    index = messages_.size();
  }
  record();
  if (!socket.SendAll(acknow.data(), acknow.size(), timeout)) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The answer failed, so the stored mark is taken back. The bound is checked because Clear()
    // may have emptied the list meanwhile.
    if (index < messages_.size()) messages_[index].acknowledged = false;
  }
  socket.Close();
}

}  // namespace peers::receiver
