#pragma once
// The agent's client of the agent-to-server exchange: one TCP connection per
// message.
//
//   agent  -> server  int32 LE payload length N
//   server -> agent   "ACKNOW" zero-filled to 12 bytes ("DENIED" refuses)
//   agent  -> server  three 260-byte narrow header fields, then N bytes
//   server -> agent   "ACKNOW" zero-filled to 12 bytes
//
// A message counts as delivered only when the final "ACKNOW" arrived: the
// spool upload deletes what it sent on that alone. Every wait has a time-out.
//
// After the final "ACKNOW" the agent leaves the closing to the server: its
// own close follows the close delay, at the start of its next exchange or
// when the sender goes. The exchange reports the delivery at once, so the
// spool drops what the server holds before that pause, and an agent that
// dies in it does not send those events a second time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/AgentTimings.h"
#include "platform/net/TcpSocket.h"

inline constexpr size_t kHeaderFieldBytes = 260;
inline constexpr size_t kReplyBytes = 12;
inline constexpr size_t kSendPieceBytes = 65536;

// What every exchange of one agent needs besides the payload.
struct AgentExchangeContext {
  std::string agentFolder;   // CommSett.txt, ConSett.txt, Sett.ndr (emptied on a refusal)
  std::string filerAddress;  // "{SERVERIP} ": header field 1
  std::string filerName;     // "{SERVERNAME} ": header field 2
  AgentTimings timings;
};

// The three server texts of "CommSett.txt".
struct AgentServerSettings {
  std::string firstAddress;
  std::string secondAddress;
  std::string port;
};

// A header field: each UTF-16 unit of the text cut to its low byte, at most
// 259 of them, zero-filled to 260 bytes.
std::string BuildHeaderField(std::string_view utf8);

// Field 3 of an event batch: "N/A(" computer "~" address, no closing bracket.
std::string BuildBatchDomainField(const std::string& computerName, const std::string& reportedAddress);

// The reported address: the first of `addresses` that the connect-settings
// text ("\\" host) names exactly, else the first whose text occurs in it after
// its first character, else the first address; empty when there are none.
std::string ChooseReportedAddress(const std::string& connectText, const std::vector<std::string>& addresses);

// A port text that begins with a digit is decimal; any other is a service
// name. 0 when neither gives a port.
uint16_t ParseServerPort(const std::string& portText);

class CTovikSocketComm {
 public:
  // Gathers the host facts: the short host name, and the reported address
  // from the host's non-loopback IPv4 addresses and "ConSett.txt".
  explicit CTovikSocketComm(AgentExchangeContext context);
  virtual ~CTovikSocketComm();
  CTovikSocketComm(const CTovikSocketComm&) = delete;
  CTovikSocketComm& operator=(const CTovikSocketComm&) = delete;

  // One exchange for a notice or filer status; header field 3 "N/A". True
  // when the server acknowledged the payload; otherwise `error` holds the
  // step that failed.
  bool SendControlMessage(std::string_view payload, const std::string& address, const std::string& port,
                          std::string& error);
  // The same for an event batch; header field 3 names this computer. The
  // failure text is LastError().
  bool SendEventBatch(std::string_view payload, const std::string& address, const std::string& port);

  // Sends on the open connection in pieces of at most 64 KiB; the number of
  // bytes sent, 0 on failure.
  int SendAll(const char* bytes, size_t length);

  const std::string& ComputerName() const { return computerName_; }
  const std::string& ReportedAddress() const { return reportedAddress_; }
  const std::string& LastError() const { return lastError_; }
  const AgentExchangeContext& Context() const { return context_; }

  // Host facts for tests and hosts where the lookups say nothing useful.
  void SetHostFacts(std::string computerName, std::string reportedAddress);

 private:
  bool Exchange(std::string_view payload, const std::string& address, const std::string& port,
                const std::string& domainField, std::string& error);
  bool Fail(std::string& error, std::string text);
  void EmptyRuleSetFile();
  // Closes the connection of an acknowledged exchange once the close delay
  // since its "ACKNOW" has passed.
  void FinishClose();

  AgentExchangeContext context_;
  std::string computerName_;
  std::string reportedAddress_;
  std::string lastError_;
  platform::net::TcpSocket socket_;
  // Set while an acknowledged connection waits for its close.
  std::optional<std::chrono::steady_clock::time_point> acknowledgedAt_;
};

// The agent's sender: adds the server settings and the server choice (the
// second configured address first, then the first).
class CTovikSocketManager : public CTovikSocketComm {
 public:
  using CTovikSocketComm::CTovikSocketComm;

  // Reads the three texts of "CommSett.txt"; false (settings left empty)
  // when the file cannot be opened.
  bool ReadServerSettings();
  void SetServerSettings(AgentServerSettings settings) { servers_ = std::move(settings); }
  const AgentServerSettings& ServerSettings() const { return servers_; }

  // Second address, and the first when that fails. `error` is the text of
  // the last exchange tried.
  bool SendControlToServers(std::string_view payload, std::string& error);
  bool SendEventBatchToServers(std::string_view payload);

 private:
  AgentServerSettings servers_;
};
