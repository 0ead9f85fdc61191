/*
 * The listener thread binds the port and then runs a poll loop that takes a connection through
 * length, first reply, header and payload. A whole message leaves that loop through Enqueue, and a
 * serving thread acknowledges and dispatches it, so a connection belongs to one thread at a time
 * and needs no lock of its own. The queue, the counters and the stop flag are shared under mutex_.
 * active_ rises once when a connection is accepted and falls once when it ends, whether in the
 * loop, after serving or in Stop.
 */
#include "server/TovikSocketCommServer.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>  // SOMAXCONN

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/net/HostInfo.h"
#include "platform/text/Text.h"

using platform::net::ReadinessPoller;
using platform::net::TcpSocket;
using Clock = std::chrono::steady_clock;

// Without a zero byte, find gives npos and the whole payload is compared. The notices need
// equality, so "STOP//AGNT" followed by a zero and other bytes is a stop notice, while
// "STOP//AGNT2" is an event batch.
AgentPayloadKind ClassifyAgentPayload(std::string_view payload) {
  const size_t zero = payload.find('\0');
  const std::string_view text = payload.substr(0, zero);
  if (text == "STAT//AGNT") return AgentPayloadKind::kStartNotice;
  if (text == "STOP//AGNT") return AgentPayloadKind::kStopNotice;
  if (text.rfind("FILER_INFO//", 0) == 0) return AgentPayloadKind::kFilerStatus;
  return AgentPayloadKind::kEventBatch;
}

// The step through unsigned char matters where char is signed: byte 0xE9 would otherwise widen to
// 0xFFE9 instead of 0x00E9, which comes out as the two UTF-8 bytes C3 A9.
std::string SingleByteText(std::string_view bytes) {
  const size_t zero = bytes.find('\0');
  std::u16string wide;
  for (char c : bytes.substr(0, zero)) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  return platform::text::Utf16ToUtf8(wide);
}

// "8080x" gives 8080, as reading ends at the first character that is no digit; "70000" gives 0.
uint16_t CTovikSocketCommServer::ResolvePort(const std::string& text) {
  if (text.empty()) return 0;
  if (text[0] >= '0' && text[0] <= '9') {
    unsigned long value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<unsigned long>(c - '0');
      // Tested after each digit, so value stays below 655360 and a long run of digits cannot
      // overflow it.
      if (value > 65535) return 0;
    }
    return static_cast<uint16_t>(value);
  }
  return platform::net::ServicePort(platform::text::NarrowLowByte(text));
}

// What has to survive between two wake-ups, since a read or write may stop at any byte. The stages
// are passed in the order of the enum, and got starts again at 0 with each new one; the payload's
// progress is the size of message.payload.
struct CTovikSocketCommServer::Connection {
  enum class Stage { kLength, kFirstReply, kHeader, kPayload, kWhole };

  uint64_t key = 0;
  TcpSocket socket;
  Stage stage = Stage::kLength;
  size_t got = 0;  // bytes of the current stage done
  unsigned char length[4] = {0, 0, 0, 0};
  char header[3 * kAgentHeaderFieldBytes] = {};
  size_t payloadLength = 0;
  bool watchingWrite = false;
  // Also half of this connection's entry in deadlines_. Change it only through SetDeadline, or the
  // old entry can no longer be found and erased.
  Clock::time_point deadline;
  AgentMessage message;
};

namespace {

const char kAcknowRecord[kAgentReplyBytes] = {'A', 'C', 'K', 'N', 'O', 'W', 0, 0, 0, 0, 0, 0};
// Connection keys count up from 1, so none equals the listener's.
constexpr uint64_t kListenerKey = 0;
// A connection gets at most this much read per wake-up, so one fast sender
// cannot hold up the others.
constexpr size_t kReadPerWake = 4 * kAgentPieceBytes;
// Buffers of the payload grow with the bytes that came, up to this much at
// once: a length field alone reserves no memory.
constexpr size_t kPayloadReserve = 1u << 20;
// How long accepting pauses when the process has no descriptor left and no
// idle connection can give one back.
constexpr std::chrono::milliseconds kAcceptPause{100};

// The agent closed its end (it gave up waiting): a final "ACKNOW" now would
// count a message it sends again.
bool PeerHasClosed(const TcpSocket& socket) {
  // The zero time-out makes this a look and not a wait. POLLRDHUP has to be asked for; POLLHUP and
  // POLLERR are reported unasked.
  pollfd p{socket.Descriptor(), POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool OutOfDescriptors(int err) { return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM; }

// Connections open at once: the descriptor limit less what the serving
// threads need for their work (database connections, saved batches, logs).
size_t ConnectionLimit() {
  constexpr size_t kReserved = 256;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  const size_t limit = static_cast<size_t>(files.rlim_cur);
  // A limit of 1024 leaves 768 for connections. At 512 both forms give 256; below that half is
  // taken, since subtracting would leave too few and, under 256, wrap round to a huge number.
  return limit > 2 * kReserved ? limit - kReserved : limit / 2;
}

}  // namespace

// The intake loop: runs on the listener thread once the port is bound and
// owns every connection until its message is whole.
class CTovikSocketCommServer::Intake {
 public:
  explicit Intake(CTovikSocketCommServer& server)
      : server_(server), timings_(server.timings_), connectionLimit_(ConnectionLimit()) {}
  // Close erases the entry it is given, so begin() moves on until the map is empty, and active_ is
  // lowered for each connection.
  ~Intake() {
    while (!open_.empty()) Close(open_.begin()->first);
  }

  void Run() {
    ReadinessPoller& poller = server_.poller_;
    if (!poller.Valid() || !poller.Add(server_.listener_.Descriptor(), ReadinessPoller::kRead, kListenerKey)) {
      server_.Log("Agent port: no readiness poller; connections cannot be read");
      return;
    }
    std::vector<ReadinessPoller::Ready> ready;
    while (!server_.Stopping()) {
      if (!poller.Wait(ready, NextWait(), 512)) {
        // A failing Wait may return at once; the short sleep keeps the loop from using a whole
        // processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      for (const ReadinessPoller::Ready& r : ready) {
        if (r.key == kListenerKey) {
          AcceptPending();
          continue;
        }
        // Accepting may close an idle connection whose own event still lies further on in ready.
        // Events carry keys, which are not used twice, so such an event finds nothing instead of a
        // newer connection.
        auto it = open_.find(r.key);
        if (it == open_.end()) continue;  // closed earlier in this round
        if (!Advance(*it->second)) Close(r.key);
      }
      ExpireDeadlines();
      if (acceptPaused_ && Clock::now() >= resumeAccept_) {
        acceptPaused_ = false;
        poller.Change(server_.listener_.Descriptor(), ReadinessPoller::kRead, kListenerKey);
      }
    }
    poller.Remove(server_.listener_.Descriptor());
  }

 private:
  // The wait ends at the nearest deadline, at the end of an accept pause or after a second. It is
  // rounded up: 0.4 ms cut down to 0 would make the loop spin until the deadline had passed.
  std::chrono::milliseconds NextWait() const {
    Clock::time_point until = Clock::now() + std::chrono::seconds(1);
    if (!deadlines_.empty()) until = std::min(until, deadlines_.begin()->first);
    if (acceptPaused_) until = std::min(until, resumeAccept_);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
  }

  // The limit is compared with active_, which also counts messages queued or being served, because
  // those hold descriptors too.
  void AcceptPending() {
    platform::net::TcpListener& listener = server_.listener_;
    // A bounded number per round: reading the ones already open goes on.
    for (int i = 0; i < 256; ++i) {
      // At the limit, or out of descriptors: the connection idle the
      // longest gives its place to the new one; with none idle, accepting
      // pauses (level-triggered readiness would otherwise spin).
      if (server_.ActiveConnections() >= connectionLimit_ && !CloseMostIdle()) return PauseAccepting();
      std::optional<TcpSocket> accepted = listener.AcceptNow();
      if (!accepted) {
        const int err = listener.AcceptError();
        if (err == 0) return;
        // The closed connection gave back a descriptor, so the accept is tried again; the new try
        // counts towards the 256.
        if (OutOfDescriptors(err) && CloseMostIdle()) continue;
        return PauseAccepting();
      }
      auto connection = std::make_unique<Connection>();
      connection->key = nextKey_++;
      connection->socket = std::move(*accepted);
      connection->message.peer = connection->socket.PeerAddress();
      // On failure the socket closes with the unique_ptr. The connection is not yet in active_ or
      // open_, so there is nothing to undo.
      if (!server_.poller_.Add(connection->socket.Descriptor(), ReadinessPoller::kRead, connection->key)) continue;
      {
        std::lock_guard<std::mutex> lock(server_.mutex_);
        ++server_.active_;
      }
      // The reference stays good after the move below, which passes on the pointer and leaves the
      // object where it is.
      Connection& c = *connection;
      open_.emplace(c.key, std::move(connection));
      // Comes after the entry in open_, because CloseMostIdle looks up every key of deadlines_
      // there and open_.at throws for an unknown one.
      SetDeadline(c, timings_.receiveTimeout);
    }
  }

  // Interest 0 keeps the listener registered but silent. New connections wait in the system's
  // backlog until Run restores the interest.
  void PauseAccepting() {
    acceptPaused_ = true;
    resumeAccept_ = Clock::now() + kAcceptPause;
    server_.poller_.Change(server_.listener_.Descriptor(), 0, kListenerKey);
  }

  // The open connection that has waited longest without sending its whole
  // header: it has given nothing worth keeping yet.
  bool CloseMostIdle() {
    // Both stages looked for run on receiveTimeout, renewed whenever bytes come, so the first
    // match in deadline order is the one silent the longest. Connections being answered or sending
    // their payload are passed over.
    for (const auto& [when, key] : deadlines_) {
      const Connection& c = *open_.at(key);
      if (c.stage == Connection::Stage::kLength || c.stage == Connection::Stage::kHeader) {
        // key refers into the set element that Close erases, so the loop must be left right after
        // it.
        Close(key);
        return true;
      }
    }
    return false;
  }

  void SetDeadline(Connection& c, std::chrono::milliseconds wait) {
    // Erased under the old time, before that is overwritten. On the first call there is no such
    // entry and nothing happens.
    deadlines_.erase({c.deadline, c.key});
    c.deadline = Clock::now() + wait;
    deadlines_.insert({c.deadline, c.key});
  }

  void ExpireDeadlines() {
    // One reading of the clock serves the whole pass, and each Close takes the front entry away.
    const Clock::time_point now = Clock::now();
    while (!deadlines_.empty() && deadlines_.begin()->first <= now) Close(deadlines_.begin()->second);
  }

  void Close(uint64_t key) {
    auto it = open_.find(key);
    if (it == open_.end()) return;
    Connection& c = *it->second;
    deadlines_.erase({c.deadline, c.key});
    // The descriptor leaves the poller while it is still open; once closed, its number may be
    // given to another socket.
    server_.poller_.Remove(c.socket.Descriptor());
    open_.erase(it);  // closes the socket
    server_.ConnectionEnded();
  }

  void Watch(Connection& c, bool write) {
    if (c.watchingWrite == write) return;
    c.watchingWrite = write;
    server_.poller_.Change(c.socket.Descriptor(), write ? ReadinessPoller::kWrite : ReadinessPoller::kRead, c.key);
  }

  // Reads (or writes) what the connection has ready; false: close it. A
  // whole message leaves the loop for a serving thread.
  bool Advance(Connection& c) {
    using Stage = Connection::Stage;
    // The stages are separate ifs and not an else chain, so one wake-up can carry a connection
    // through several of them. Returning true with a stage unfinished means to go on at the next
    // event.
    if (c.stage == Stage::kLength) {
      const long n = c.socket.RecvNow(c.length + c.got, sizeof c.length - c.got);
      if (n == TcpSocket::kWouldBlock) return true;
      if (n <= 0) return false;
      c.got += static_cast<size_t>(n);
      SetDeadline(c, timings_.receiveTimeout);
      if (c.got < sizeof c.length) return true;
      // Only the length: the agent sends nothing more before the first
      // "ACKNOW", and what a sender that does not wait sent stays queued.
      const int32_t value =
          static_cast<int32_t>(static_cast<uint32_t>(c.length[0]) | static_cast<uint32_t>(c.length[1]) << 8 |
                               static_cast<uint32_t>(c.length[2]) << 16 | static_cast<uint32_t>(c.length[3]) << 24);
      // The bytes 2C 01 00 00 give 300. A top bit set in the last byte gives a negative value,
      // which must end here: cast to size_t below it would become huge.
      if (value <= 0) return false;
      if (static_cast<size_t>(value) > timings_.maxPayloadBytes) {
        server_.Log("Message of " + std::to_string(value) + " bytes from " + c.message.peer +
                    " refused: more than " + std::to_string(timings_.maxPayloadBytes) + " bytes");
        return false;
      }
      c.payloadLength = static_cast<size_t>(value);
      c.stage = Stage::kFirstReply;
      c.got = 0;
    }
    if (c.stage == Stage::kFirstReply) {
      // got counts the bytes sent, so a send that stopped after 5 of the 12 goes on with the
      // sixth.
      while (c.got < kAgentReplyBytes) {
        const long n = c.socket.SendNow(kAcknowRecord + c.got, kAgentReplyBytes - c.got);
        if (n == TcpSocket::kWouldBlock) {
          Watch(c, true);
          SetDeadline(c, timings_.sendTimeout);
          return true;
        }
        if (n < 0) return false;
        c.got += static_cast<size_t>(n);
      }
      // Back to reading before the header is tried; otherwise a header that is not there yet would
      // raise no event.
      Watch(c, false);
      c.stage = Stage::kHeader;
      c.got = 0;
      SetDeadline(c, timings_.receiveTimeout);
    }
    if (c.stage == Stage::kHeader) {
      const long n = c.socket.RecvNow(c.header + c.got, sizeof c.header - c.got);
      if (n == TcpSocket::kWouldBlock) return true;
      if (n <= 0) return false;
      c.got += static_cast<size_t>(n);
      SetDeadline(c, timings_.receiveTimeout);
      if (c.got < sizeof c.header) return true;
      std::string* fields[3] = {&c.message.host, &c.message.address, &c.message.domain};
      for (size_t i = 0; i < 3; ++i) {
        *fields[i] = SingleByteText(std::string_view(c.header + i * kAgentHeaderFieldBytes, kAgentHeaderFieldBytes));
      }
      c.stage = Stage::kPayload;
      c.got = 0;
      c.message.payload.reserve(std::min(c.payloadLength, kPayloadReserve));
    }
    if (c.stage == Stage::kPayload) {
      std::string& payload = c.message.payload;
      size_t taken = 0;
      // The budget is tested before each piece, so a wake-up can go over it by less than one
      // piece. What is left in the socket makes the connection ready again in the next round.
      while (payload.size() < c.payloadLength && taken < kReadPerWake) {
        // Capped by what is missing, so bytes beyond the announced length are not read.
        const size_t piece = std::min(c.payloadLength - payload.size(), kAgentPieceBytes);
        const long n = c.socket.RecvNow(scratch_, piece);
        if (n == TcpSocket::kWouldBlock) break;
        if (n <= 0) return false;
        payload.append(scratch_, static_cast<size_t>(n));
        taken += static_cast<size_t>(n);
      }
      // Only progress renews the deadline; a wake-up without data leaves the old one running.
      if (taken > 0) SetDeadline(c, timings_.receiveTimeout);
      if (payload.size() < c.payloadLength) return true;
      c.message.kind = ClassifyAgentPayload(payload);
      c.stage = Stage::kWhole;
      // From here c may already be served and freed by another thread, so nothing after this call
      // may touch it.
      HandOver(c.key);
    }
    return true;
  }

  // Unlike Close, this leaves active_ alone, as the connection still counts until it is served. It
  // must be out of the poller before Enqueue, after which a serving thread may close the socket.
  void HandOver(uint64_t key) {
    auto it = open_.find(key);
    std::unique_ptr<Connection> connection = std::move(it->second);
    open_.erase(it);
    deadlines_.erase({connection->deadline, key});
    server_.poller_.Remove(connection->socket.Descriptor());
    server_.Enqueue(std::move(connection));
  }

  CTovikSocketCommServer& server_;
  const ServerTimings& timings_;
  const size_t connectionLimit_;
  std::unordered_map<uint64_t, std::unique_ptr<Connection>> open_;
  // One entry for each connection in open_, soonest first; the key keeps equal times apart.
  std::set<std::pair<Clock::time_point, uint64_t>> deadlines_;
  uint64_t nextKey_ = kListenerKey + 1;
  bool acceptPaused_ = false;
  Clock::time_point resumeAccept_;
  // One buffer does for all connections, since only the intake thread reads into it and each piece
  // is appended at once.
  char scratch_[kAgentPieceBytes];
};

CTovikSocketCommServer::CTovikSocketCommServer(const ServerTimings& timings) : timings_(timings) {}

// The long grace waits for messages in service: their threads use this object, and destroying a
// std::thread that is still joinable ends the process.
CTovikSocketCommServer::~CTovikSocketCommServer() { Stop(std::chrono::hours(24)); }

void CTovikSocketCommServer::Log(const std::string& text) const {
  if (log_) log_(text);
}

bool CTovikSocketCommServer::Start(const std::string& port) {
  std::lock_guard<std::mutex> lock(mutex_);
  // stopping_ is not reset, so an object that was stopped cannot be started again. After a failed
  // thread start both flags are still false and another try is possible.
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

bool CTovikSocketCommServer::Stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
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

size_t CTovikSocketCommServer::ServingThreads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return servingThreads_.size();
}

size_t CTovikSocketCommServer::WaitingMessages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void CTovikSocketCommServer::ListenerThread(std::string port) {
  const uint16_t number = ResolvePort(port);
  bool reported = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Delay and stop check in one: true means the stop, false that bindDelay has passed and the
      // port may be tried.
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
  // Called without mutex_, so the callback may itself ask for BoundPort or the counters.
  if (onListening_) onListening_(bound);

  {
    Intake intake(*this);
    intake.Run();
  }  // closes what was still being read
  listener_.Close();
}

void CTovikSocketCommServer::ConnectionEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  --active_;
  changed_.notify_all();
}

void CTovikSocketCommServer::Enqueue(std::unique_ptr<Connection> connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(connection));
  // At least one thread, or with maxConnections at 0 the queue would not be served.
  const size_t limit = std::max<size_t>(timings_.maxConnections, 1);
  // A woken thread counts as idle until it gets the lock, so idle threads are compared with the
  // whole queue: two quick messages and one idle thread give 2 > 1, and a second thread starts.
  if (queue_.size() > idleThreads_ && servingThreads_.size() < limit) {
    try {
      servingThreads_.emplace_back(&CTovikSocketCommServer::ServingThread, this);
    } catch (const std::system_error&) {
      // The threads there are serve it.
    }
  }
  // A thread just started may not be waiting yet and miss this; it still finds the message,
  // because its wait tests the queue first.
  work_.notify_one();
}

void CTovikSocketCommServer::ServingThread() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idleThreads_;
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idleThreads_;
    if (stopping_) return;  // Stop closes what is still queued
    std::unique_ptr<Connection> connection = std::move(queue_.front());
    queue_.pop_front();
    ++busyThreads_;
    // The owner's work and the final reply can take long, so they run without the lock.
    lock.unlock();
    ServeMessage(*connection);
    // The socket is gone before active_ falls, so the accept limit does not count a descriptor as
    // free too early.
    connection.reset();
    lock.lock();
    --busyThreads_;
    --active_;
    changed_.notify_all();
  }
}

// After false running_ stays true, and Stop may be called again to wait longer.
bool CTovikSocketCommServer::Stop(std::chrono::milliseconds grace) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return true;
    stopping_ = true;
  }
  changed_.notify_all();
  work_.notify_all();
  // The flag is set before these wake-ups, so the listener thread sees it when it comes out of its
  // wait.
  listener_.Stop();
  poller_.Wake();
  // Joined first: after this nothing calls Enqueue, so neither the queue nor the set of serving
  // threads can grow.
  if (listenerThread_.joinable()) listenerThread_.join();
  std::unique_lock<std::mutex> lock(mutex_);
  // Whole messages not yet taken: closed without the final "ACKNOW".
  active_ -= queue_.size();
  queue_.clear();
  const bool ended = changed_.wait_for(lock, grace, [this] { return busyThreads_ == 0; });
  if (!ended) return false;
  std::vector<std::thread> threads = std::move(servingThreads_);
  servingThreads_.clear();
  // A serving thread needs mutex_ to see the stop and return, so joining with the lock held would
  // block for good.
  lock.unlock();
  for (std::thread& t : threads) t.join();
  lock.lock();
  running_ = false;
  return true;
}

bool CTovikSocketCommServer::SendReply(TcpSocket& socket, std::string_view text) {
  // Text shorter than 12 bytes is filled up with zeros, longer text is cut.
  char record[kAgentReplyBytes] = {0};
  std::memcpy(record, text.data(), std::min(text.size(), sizeof record));
  return socket.SendAll(record, sizeof record, timings_.sendTimeout);
}

void CTovikSocketCommServer::ServeMessage(Connection& connection) {
  TcpSocket& socket = connection.socket;
  AgentMessage& message = connection.message;
  // Looked at before the owner prepares anything, so a message the agent will send again is not
  // saved here first.
  if (PeerHasClosed(socket)) return;
  if (owner_ == nullptr || !owner_->PrepareAcknowledge(message)) return;
  if (!SendReply(socket, "ACKNOW")) {
    // Reached only after PrepareAcknowledge returned true, so the owner can take back what it did
    // there.
    owner_->AbandonMessage(message);
    return;
  }
  // Closed before the dispatch, which may be slow; the agent and the descriptor need not wait for
  // it.
  socket.Close();
  // Messages marked refused or resent come here too; the owner has to look at those flags.
  owner_->Dispatch(message);
}
