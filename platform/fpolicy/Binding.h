#pragma once
// The client side of an interface: what an RPC binding handle was. A call
// either returns (the callee's fields: its return value, then its out
// parameters) or faults with a code, as an RPC call raised an exception.
// Transport failures are faults with the RPC runtime's codes: no connection
// 1722 (server unavailable), a connection lost or a reply that does not come
// in time or does not decode 1726 (call failed).
//
// Calls may run on many threads at once: each takes a kept connection or
// opens a new one, so one slow call does not hold the others.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fpolicy/FrameChannel.h"
#include "platform/fpolicy/InterfaceId.h"
#include "platform/fpolicy/WireFormat.h"

namespace platform::fpolicy {

struct CallResult {
  bool fault = false;
  uint32_t code = 0;  // the fault code
  FieldList out;      // when returned

  static CallResult Returned(FieldList out) { return CallResult{false, 0, std::move(out)}; }
  static CallResult Faulted(uint32_t code) { return CallResult{true, code, {}}; }
  // The int32 return value, the first returned field; nullopt for a fault or
  // a reply without one.
  std::optional<int32_t> ReturnValue() const;
};

struct BindingTimeouts {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds call{30000};  // the callee's answer
};

class Binding {
 public:
  using Timeouts = BindingTimeouts;

  // key: sent in the hello when the callee asked for one (the agent's
  // callback endpoint does).
  Binding(std::string host, uint16_t port, InterfaceId iface, std::optional<std::string> key = std::nullopt,
          Timeouts timeouts = Timeouts());
  ~Binding();
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  CallResult Call(uint16_t opnum, const FieldList& in);

  // Drops the kept connections; calls in progress finish on theirs.
  void CloseIdle();

  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }
  const InterfaceId& iface() const { return iface_; }
  // The text of the last transport failure, for logs.
  std::string LastTransportError() const;

 private:
  CallResult Fail(uint32_t code, const std::string& why);
  std::unique_ptr<FrameChannel> TakeConnection(uint32_t* failCode);

  const std::string host_;
  const uint16_t port_;
  const InterfaceId iface_;
  const std::optional<std::string> key_;
  const Timeouts timeouts_;
  std::atomic<uint32_t> nextCallId_{1};
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<FrameChannel>> idle_;
  std::string lastError_;
};

}  // namespace platform::fpolicy
