#pragma once
// The server side of one or more interfaces on one TCP endpoint: what the RPC
// runtime did for an endpoint and its registered interfaces.
//
// Binding the endpoint (UseEndpoint) and dispatching (Listen) are separate,
// as they were: the endpoint stays bound for the server's life, while
// Listen dispatches calls only until StopListening. When not listening, new
// connections are refused in their hello and open ones are closed.
//
// Each connection is served by its own thread, which runs its calls one at a
// time in order; at most maxCalls calls run at once over all connections,
// and a call beyond that faults with 1723 (server too busy). Malformed
// frames, unknown interfaces and wrong keys close the connection with a log
// line; nothing a peer sends can end the server.
//
// Peers that connect and do not say hello cannot keep others out: the hello
// (a short frame) must arrive within helloTimeout of the accept, and at most
// maxUnidentified connections wait for theirs. A connection beyond that
// makes room by closing the oldest waiting one, of the address that holds
// most of them, that has had a second for its hello (when none has, the new
// connection is refused). So peers that hold connections without a hello
// never keep a new one from saying its hello. Only connections whose hello
// was accepted count against maxConnections.
//
// Lines about peers name the peer's address and are kept to one per address
// per peerLogInterval (PeerLogThrottle.h), so that a flood of connections
// cannot grow a log without end; what was left out is counted in the next
// line and, at Shutdown, in lines of their own.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fpolicy/Binding.h"
#include "platform/fpolicy/InterfaceId.h"
#include "platform/fpolicy/PeerLogThrottle.h"
#include "platform/fpolicy/WireFormat.h"
#include "platform/net/TcpListener.h"

namespace platform::fpolicy {

class RpcServer {
 public:
  struct CallInfo {
    InterfaceId iface;  // as the caller's hello named it
    uint16_t opnum = 0;
  };
  using Handler = std::function<CallResult(const CallInfo&, const FieldList& in)>;
  using LogSink = std::function<void(const std::string&)>;

  struct Options {
    size_t maxCalls = 20;
    size_t maxConnections = 64;
    std::chrono::milliseconds ioTimeout{30000};  // a started frame, a reply
    std::chrono::milliseconds helloTimeout{10000};  // from the accept to the whole hello
    size_t maxUnidentified = 64;
    std::chrono::milliseconds peerLogInterval{60000};  // zero: every line
    size_t peerLogAddresses = 16;
  };

  RpcServer();
  explicit RpcServer(Options options);
  ~RpcServer();  // Shutdown()
  RpcServer(const RpcServer&) = delete;
  RpcServer& operator=(const RpcServer&) = delete;

  // Lines about refused peers and broken connections, without line ends.
  void SetLog(LogSink sink);

  // Calls whose hello names this UUID and major version (with a minor
  // version not above iface.minor) go to handler. With a key, a hello must
  // carry the same key. 0, or kAlreadyListening when the interface is
  // registered already.
  uint32_t RegisterInterface(const InterfaceId& iface, Handler handler, std::optional<std::string> key = std::nullopt);
  // 0, or kUnknownInterface.
  uint32_t UnregisterInterface(const InterfaceId& iface);

  // Binds the endpoint (empty address: every IPv4 address; port 0: any free
  // port) and starts accepting. 0, or kCantCreateEndpoint with the reason in
  // LastError().
  uint32_t UseEndpoint(const std::string& bindAddress, uint16_t port, int backlog = 64);
  uint16_t Port() const;
  std::string LastError() const;

  // Dispatches until StopListening, then waits for the calls in progress and
  // returns 0; kAlreadyListening when listening already.
  uint32_t Listen();
  // Begins dispatching without waiting; 0 or kAlreadyListening.
  uint32_t StartListening();
  // Waits until the dispatching begun by StartListening ends and the calls in
  // progress are done; 0 (at once when not listening), or kAlreadyListening
  // when another thread waits.
  uint32_t WaitListening();
  // Any thread, also a handler: ends the dispatching. 0, or kNotListening.
  uint32_t StopListening();
  bool IsListening() const;

  // Stops accepting, closes every connection and waits for their threads;
  // a Listen running or begun later returns. Not from a handler.
  void Shutdown();

 private:
  struct Registration {
    InterfaceId iface;
    Handler handler;
    std::optional<std::string> key;
  };
  struct Connection {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::chrono::steady_clock::time_point accepted;
    // Under mutex_.
    std::string address;
    bool identified = false;  // its hello was accepted
    bool evicted = false;     // closed before its hello to make room
  };

  void AcceptLoop();
  void Serve(platform::net::TcpSocket socket, Connection* self);
  std::optional<Registration> FindRegistration(const InterfaceId& iface) const;
  // A line about the peer at `address` (or about accepting, for ""), through
  // the throttle.
  void Log(const std::string& address, const std::string& line);
  void ReapFinished();
  // Closes a waiting connection when maxUnidentified wait; false when none
  // may be closed yet.
  bool MakeRoomForHello(std::chrono::steady_clock::time_point now);
  // Counts the connection as identified; false when maxConnections are.
  bool Identify(Connection* self);

  const Options options_;
  std::mutex shutdownMutex_;  // one Shutdown at a time
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  LogSink log_;
  PeerLogThrottle logThrottle_;  // under mutex_
  std::vector<Registration> registrations_;
  platform::net::TcpListener listener_;
  std::thread acceptThread_;
  std::list<std::unique_ptr<Connection>> connections_;
  bool listening_ = false;
  bool waitingListen_ = false;
  bool shutdown_ = false;
  size_t inFlight_ = 0;
  std::string lastError_;
};

}  // namespace platform::fpolicy
