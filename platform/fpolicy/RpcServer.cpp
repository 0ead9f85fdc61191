/*
 * Accepts TCP connections on one endpoint and runs the calls they carry through registered
 * handlers. AcceptLoop, on its own thread, starts one Serve thread per admitted connection; Serve
 * reads the hello, checks it against the registrations, answers it and then loops over calls.
 * mutex_ guards the state these threads share, and changed_ wakes WaitListening when dispatching
 * ends or a call completes. Handlers, the log sink and thread joins in Shutdown run with mutex_
 * released, since handlers and Log may need it themselves. Connections open only after
 * UseEndpoint, and calls run only between StartListening and StopListening.
 */
#include "platform/fpolicy/RpcServer.h"

#include <algorithm>
#include <exception>
#include <map>

#include "platform/fpolicy/FrameChannel.h"
#include "platform/fpolicy/StatusCodes.h"

namespace platform::fpolicy {

namespace {

// A hello is an interface id and at most a short key.
constexpr size_t kMaxHelloBody = 4096;
// A connection this young is not closed to make room: peers that connect at
// once (a client's burst of calls) each get the time to say their hello.
constexpr std::chrono::seconds kHelloGrace{1};

// Compares keys without stopping at the first difference.
bool SameKey(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // XOR is zero only for equal bytes and OR keeps every set bit, so "abc" against "abd" ends with
  // diff = 0x63 ^ 0x64 = 0x07, whatever bytes follow.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

RpcServer::RpcServer() : RpcServer(Options()) {}

RpcServer::RpcServer(Options options)
    : options_(options), logThrottle_({options.peerLogInterval, options.peerLogAddresses}) {}

// The accept and connection threads use this object, so they must be joined before its members go;
// destroying a joinable std::thread would also end the process.
RpcServer::~RpcServer() { Shutdown(); }

// A Log call that copied the old sink before the swap may still write to it after this returns.
void RpcServer::SetLog(LogSink sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_ = std::move(sink);
}

// Must be called without mutex_ held, because it locks it and the mutex is not recursive. The sink
// is copied under the lock and called outside it, so a slow sink stalls no other thread and may
// call back into the server.
void RpcServer::Log(const std::string& address, const std::string& line) {
  LogSink sink;
  std::optional<std::string> written;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = log_;
    written = logThrottle_.Line(address.empty() ? "the listener" : address, line, PeerLogThrottle::Clock::now());
  }
  if (sink && written) sink(*written);
}

uint32_t RpcServer::RegisterInterface(const InterfaceId& iface, Handler handler, std::optional<std::string> key) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Registration& r : registrations_) {
    // The minor version plays no part here: 1.0 and 1.3 of one UUID collide, while 1.0 and 2.0 can
    // be registered side by side.
    if (r.iface.uuid == iface.uuid && r.iface.major == iface.major) return Status::kAlreadyListening;
  }
  registrations_.push_back(Registration{iface, std::move(handler), std::move(key)});
  return Status::kOk;
}

uint32_t RpcServer::UnregisterInterface(const InterfaceId& iface) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
    if (it->iface.uuid == iface.uuid && it->iface.major == iface.major) {
      registrations_.erase(it);
      return Status::kOk;
    }
  }
  return Status::kUnknownInterface;
}

std::optional<RpcServer::Registration> RpcServer::FindRegistration(const InterfaceId& iface) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Registration& r : registrations_) {
    if (r.iface.uuid == iface.uuid && r.iface.major == iface.major && iface.minor <= r.iface.minor) return r;
  }
  return std::nullopt;
}

uint32_t RpcServer::UseEndpoint(const std::string& bindAddress, uint16_t port, int backlog) {
  std::lock_guard<std::mutex> lock(mutex_);
  // One server binds one endpoint, and none after Shutdown. Testing shutdown_ under the lock that
  // Shutdown sets it with means no accept thread can start behind its back.
  if (shutdown_ || listener_.IsListening()) {
    lastError_ = shutdown_ ? "server shut down" : "endpoint already in use";
    return Status::kCantCreateEndpoint;
  }
  platform::Result r = listener_.Listen(bindAddress, port, backlog);
  if (!r) {
    lastError_ = r.error();
    return Status::kCantCreateEndpoint;
  }
  acceptThread_ = std::thread(&RpcServer::AcceptLoop, this);
  return Status::kOk;
}

uint16_t RpcServer::Port() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listener_.LocalPort();
}

std::string RpcServer::LastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}

// A StopListening that lands between the two steps is not lost, because WaitListening tests the
// state and does not wait for an event.
uint32_t RpcServer::Listen() {
  const uint32_t started = StartListening();
  if (started != Status::kOk) return started;
  return WaitListening();
}

uint32_t RpcServer::WaitListening() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (waitingListen_) return Status::kAlreadyListening;
  waitingListen_ = true;
  // Two waits in this order: first for dispatching to end, then for the running calls to drain.
  // Serve starts no call while listening_ is false, so inFlight_ can then only fall, unless
  // listening is started again.
  changed_.wait(lock, [this] { return !listening_ || shutdown_; });
  changed_.wait(lock, [this] { return inFlight_ == 0; });
  waitingListen_ = false;
  return Status::kOk;
}

uint32_t RpcServer::StartListening() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shutdown is final: after it this refuses, so a later Listen returns at once.
  if (listening_ || shutdown_) return Status::kAlreadyListening;
  listening_ = true;
  return Status::kOk;
}

uint32_t RpcServer::StopListening() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!listening_) return Status::kNotListening;
  listening_ = false;
  // Ends the reads of all open connections, also those still waiting for their hello. It does not
  // wait for them, which is why a handler may call this; the flag is not passed to Send, so that
  // handler's reply can still go out.
  for (auto& c : connections_) c->stop = true;
  changed_.notify_all();
  return Status::kOk;
}

bool RpcServer::IsListening() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listening_;
}

// Needs mutex_ held. Joining under the lock does not deadlock, because Serve sets finished as its
// last step and takes mutex_ no more after it.
void RpcServer::ReapFinished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->finished) {
      if ((*it)->thread.joinable()) (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

// Needs mutex_ held, and runs before the new connection is added. It only marks the victim; the
// victim's own thread sees stop, logs and finishes, and a later ReapFinished removes it. An
// evicted connection is no longer counted as waiting, so its place is free at once.
bool RpcServer::MakeRoomForHello(FrameChannel::Clock::time_point now) {
  std::map<std::string, size_t> waiting;  // by address
  size_t total = 0;
  for (const auto& c : connections_) {
    if (c->finished || c->identified || c->evicted) continue;
    ++waiting[c->address];
    ++total;
  }
  // With a limit of 64, 63 waiting connections let the new one in as the 64th; at 64 one must go.
  // A setting of 0 is treated as 1, or no hello could ever be read.
  if (total < std::max<size_t>(options_.maxUnidentified, 1)) return true;
  // The oldest connection, of the address that holds most, among those that
  // had time for their hello; the list is in the order of acceptance.
  Connection* victim = nullptr;
  for (auto& c : connections_) {
    if (c->finished || c->identified || c->evicted || now - c->accepted < kHelloGrace) continue;
    // Strictly greater keeps the earlier entry on a tie, hence the oldest. With 60 waiting from
    // one address and 4 from another, the first of the 60 past the grace time is chosen. Young
    // connections cannot be chosen but still count for their address.
    if (victim == nullptr || waiting[c->address] > waiting[victim->address]) victim = c.get();
  }
  if (victim == nullptr) return false;
  victim->evicted = true;
  victim->stop = true;
  return true;
}

bool RpcServer::Identify(Connection* self) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t identified = 0;
  for (const auto& c : connections_) identified += c->identified && !c->finished ? 1 : 0;
  // Eviction and identification are decided under the same lock, so just one of them wins: a
  // connection evicted after its hello arrived is turned away here, and one identified here is
  // skipped by MakeRoomForHello.
  if (self->evicted || identified >= options_.maxConnections) return false;
  self->identified = true;
  return true;
}

void RpcServer::AcceptLoop() {
  for (;;) {
    std::optional<platform::net::TcpSocket> socket = listener_.Accept(platform::net::kWaitForever);
    if (!socket) {
      if (listener_.Stopped()) return;
      Log("", "accept failed: " + listener_.LastError());
      // The pause keeps a lasting accept error from turning this loop into a busy spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    const auto accepted = FrameChannel::Clock::now();
    std::string address = socket->PeerAddress();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (shutdown_) return;
      ReapFinished();
      if (MakeRoomForHello(accepted)) {
        auto conn = std::make_unique<Connection>();
        Connection* raw = conn.get();
        raw->address = std::move(address);
        raw->accepted = accepted;
        connections_.push_back(std::move(conn));
        // The address and accept time are set before the thread starts, because Serve reads them
        // without the lock. Holding mutex_ here also means ReapFinished cannot see the entry
        // before its thread member is assigned.
        raw->thread = std::thread(&RpcServer::Serve, this, std::move(*socket), raw);
        continue;
      }
    }
    // Reached only when no room was made, so address has not been moved from. The locked block has
    // ended, as Log takes mutex_.
    Log(address, "connection refused from " + address + ": too many connections waiting for their hello");
  }
}

void RpcServer::Serve(platform::net::TcpSocket socket, Connection* self) {
  // Set before this thread began and never changed.
  const std::string address = self->address;
  FrameChannel channel(std::move(socket));
  std::string error;
  Frame hello;
  // The deadline counts from the accept, not from the start of this thread, and the small body
  // limit applies until the peer has identified itself.
  FrameChannel::ReadResult r =
      channel.ReadBy(&hello, self->accepted + options_.helloTimeout, kMaxHelloBody, &self->stop, &error);
  if (r != FrameChannel::ReadResult::kFrame || hello.type != FrameType::kHello) {
    if (r == FrameChannel::ReadResult::kFrame) error = "the first frame is not a hello";
    bool evicted = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      evicted = self->evicted;
    }
    if (evicted) {
      Log(address, "connection closed from " + address + ": no hello yet, and a newer peer needed the room");
    } else if (r != FrameChannel::ReadResult::kStopped && r != FrameChannel::ReadResult::kClosed) {
      Log(address, "connection refused from " + address + ": " + error);
    }
    self->finished = true;
    return;
  }
  // This copy serves the connection to its end: unregistering the interface stops new hellos, not
  // calls on connections already open.
  std::optional<Registration> reg = FindRegistration(hello.iface);
  uint32_t status = Status::kOk;
  if (!reg) {
    status = Status::kUnknownInterface;
    Log(address, "connection refused from " + address + ": unknown interface " + hello.iface.ToString());
  } else if (reg->key) {
    // A missing key and a null string both fail here, before the text is dereferenced.
    const bool hasKey = hello.fields.size() == 1 && hello.fields[0].text.has_value();
    if (!hasKey || !SameKey(*hello.fields[0].text, *reg->key)) {
      status = Status::kAccessDenied;
      Log(address, "connection refused from " + address + ": wrong key for interface " + hello.iface.ToString());
    }
  }
  if (status == Status::kOk && !IsListening()) status = Status::kNotListening;
  // Identify comes last, so a hello refused for its interface, its key or a stopped server takes
  // none of the maxConnections places.
  if (status == Status::kOk && !Identify(self)) {
    status = Status::kServerTooBusy;
    Log(address, "connection refused from " + address + ": too many connections");
  }
  // Refusals are sent as well, so the client learns the status before the connection ends.
  if (!channel.Send(Frame::HelloAck(status), options_.ioTimeout, &error) || status != Status::kOk) {
    self->finished = true;
    return;
  }

  for (;;) {
    Frame call;
    r = channel.Read(&call, std::chrono::milliseconds(-1), options_.ioTimeout, &self->stop, &error);
    if (r == FrameChannel::ReadResult::kStopped || r == FrameChannel::ReadResult::kClosed) break;
    if (r != FrameChannel::ReadResult::kFrame) {
      Log(address, "connection closed from " + address + ": " + error);
      break;
    }
    if (call.type != FrameType::kCall) {
      Log(address, "connection closed from " + address + ": a frame of type " +
                      std::to_string(static_cast<int>(call.type)) + " where a call belongs");
      break;
    }
    bool run = false;
    CallResult result;
    {
      // The test and the increment share one lock, so two connections cannot both take the last
      // place: with maxCalls 20 and 19 running, one gets it and the other faults. A refused call
      // keeps its connection open.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!listening_) {
        result = CallResult::Faulted(Status::kNotListening);
      } else if (inFlight_ >= options_.maxCalls) {
        result = CallResult::Faulted(Status::kServerTooBusy);
      } else {
        ++inFlight_;
        run = true;
      }
    }
    if (!run && result.code == Status::kServerTooBusy) Log(address, "call refused from " + address + ": too many calls at once");
    if (run) {
      // An exception leaving a thread function would end the process, so it becomes a fault for
      // this one call. Both outcomes go on to the decrement below, without which WaitListening
      // would never return.
      try {
        result = reg->handler(CallInfo{hello.iface, call.opnum}, call.fields);
      } catch (const std::exception& e) {
        Log(address, "call from " + address + " failed: " + e.what());
        result = CallResult::Faulted(Status::kCallFailed);
      } catch (...) {
        result = CallResult::Faulted(Status::kCallFailed);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      --inFlight_;
      changed_.notify_all();
    }
    const Frame reply = result.fault ? Frame::Fault(call.callId, result.code) : Frame::Reply(call.callId, result.out);
    if (!channel.Send(reply, options_.ioTimeout, &error)) {
      Log(address, "reply of call " + std::to_string(call.callId) + " to " + address + " not sent: " + error);
      break;
    }
  }
  self->finished = true;
}

void RpcServer::Shutdown() {
  // A second caller waits here until the first has joined everything, then returns at the test
  // below.
  std::lock_guard<std::mutex> once(shutdownMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutdown_ && !acceptThread_.joinable() && connections_.empty()) return;
    shutdown_ = true;
    listening_ = false;
    changed_.notify_all();
  }
  listener_.Stop();
  // The accept thread must be gone before the connections are collected, or it could add one that
  // nobody stops or joins.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::list<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& c : connections_) c->stop = true;
    // Moving the list out lets the joins run without mutex_, which the connection threads need to
    // finish. The Connection objects stay where they are, so each thread's self pointer remains
    // valid.
    connections.swap(connections_);
  }
  for (auto& c : connections) {
    // A handler runs on one of these threads, so calling Shutdown from it would make the thread
    // wait for itself.
    if (c->thread.joinable()) c->thread.join();
  }
  listener_.Close();
  // What the throttle left out is told once the connections are gone.
  LogSink sink;
  std::vector<std::string> counts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = log_;
    counts = logThrottle_.Flush();
  }
  if (sink) {
    for (const std::string& line : counts) sink(line);
  }
}

}  // namespace platform::fpolicy
