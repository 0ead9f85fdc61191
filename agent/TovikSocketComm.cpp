/*
 * Delivers payloads to the central server, one TCP connection for each exchange. Exchange sends
 * the payload length, reads a first reply, sends three fixed-width header fields and the payload,
 * then waits for the final "ACKNOW". After success the socket stays open until FinishClose, called
 * by the next exchange or the destructor; a failure closes it at once through Fail.
 * CTovikSocketManager adds the choice of server, and its sends use the addresses that
 * ReadServerSettings loaded before.
 */
#include "agent/TovikSocketComm.h"

#include <climits>
#include <cstring>
#include <thread>
#include <utility>

#include "agent/AgentLog.h"
#include "agent/AgentSettingsFiles.h"
#include "agent/RuleSetFile.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/text/ByteReader.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"

namespace {

constexpr char kAcknow[] = "ACKNOW";
constexpr char kDenied[] = "DENIED";
constexpr size_t kReplyWordBytes = 6;

bool StartsWith(const std::string& bytes, const char* word) {
  return bytes.size() >= kReplyWordBytes && std::memcmp(bytes.data(), word, kReplyWordBytes) == 0;
}

}  // namespace

// The field has a fixed width and ends in at least one zero byte: longer text is cut to
// kHeaderFieldBytes - 1 bytes, shorter text is padded with zeros.
std::string BuildHeaderField(std::string_view utf8) {
  std::string field = platform::text::NarrowLowByte(utf8);
  if (field.size() > kHeaderFieldBytes - 1) field.resize(kHeaderFieldBytes - 1);
  field.resize(kHeaderFieldBytes, '\0');
  return field;
}

std::string BuildBatchDomainField(const std::string& computerName, const std::string& reportedAddress) {
  return "N/A(" + computerName + "~" + reportedAddress;
}

std::string ChooseReportedAddress(const std::string& connectText, const std::vector<std::string>& addresses) {
  if (addresses.empty()) return std::string();
  // The console names the host as "\\" + name or address. An exact match
  // comes first so that 10.0.0.5 is not taken for "\\10.0.0.55".
  for (const std::string& address : addresses) {
    if (connectText == "\\\\" + address) return address;
  }
  for (const std::string& address : addresses) {
    if (!address.empty() && connectText.size() > 1 && connectText.find(address, 1) != std::string::npos) {
      return address;
    }
  }
  return addresses.front();
}

// Returns 0 for a port that cannot be used, which Exchange reports as a failed connect. Digits are
// read up to the first other character, so "8080x" gives 8080. The range test inside the loop
// returns 0 for "70000" and stops a long number before it can overflow. Text that starts with no
// digit is looked up as a service name.
uint16_t ParseServerPort(const std::string& portText) {
  if (portText.empty()) return 0;
  if (portText[0] >= '0' && portText[0] <= '9') {
    unsigned long value = 0;
    for (char c : portText) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<unsigned long>(c - '0');
      if (value > 65535) return 0;
    }
    return static_cast<uint16_t>(value);
  }
  return platform::net::ServicePort(portText);
}

CTovikSocketComm::CTovikSocketComm(AgentExchangeContext context) : context_(std::move(context)) {
  computerName_ = platform::net::ShortHostName();
  reportedAddress_ =
      ChooseReportedAddress(ReadAgentConnectSettings(context_.agentFolder), platform::net::LocalIPv4Addresses());
}

CTovikSocketComm::~CTovikSocketComm() { FinishClose(); }

// Blocks until closeDelay has passed since the final "ACKNOW"; if that time is already over, it
// closes without waiting. Clearing acknowledgedAt_ makes a second call do nothing.
void CTovikSocketComm::FinishClose() {
  if (!acknowledgedAt_) return;
  const auto due = *acknowledgedAt_ + context_.timings.closeDelay;
  acknowledgedAt_.reset();
  std::this_thread::sleep_until(due);
  socket_.Close();
}

void CTovikSocketComm::SetHostFacts(std::string computerName, std::string reportedAddress) {
  computerName_ = std::move(computerName);
  reportedAddress_ = std::move(reportedAddress);
}

bool CTovikSocketComm::SendControlMessage(std::string_view payload, const std::string& address,
                                          const std::string& port, std::string& error) {
  return Exchange(payload, address, port, "N/A", error);
}

bool CTovikSocketComm::SendEventBatch(std::string_view payload, const std::string& address,
                                      const std::string& port) {
  std::string error;
  return Exchange(payload, address, port, BuildBatchDomainField(computerName_, reportedAddress_), error);
}

// Returns the full length or 0, never a partial count, so the caller need only compare it with the
// payload size.
int CTovikSocketComm::SendAll(const char* bytes, size_t length) {
  if (length > static_cast<size_t>(INT_MAX)) return 0;
  size_t sent = 0;
  while (sent < length) {
    const size_t piece = std::min(kSendPieceBytes, length - sent);
    // The socket retries a full buffer (ENOBUFS) itself; anything else ends.
    if (!socket_.SendAll(bytes + sent, piece, context_.timings.sendTimeout)) return 0;
    sent += piece;
  }
  return static_cast<int>(sent);
}

bool CTovikSocketComm::Fail(std::string& error, std::string text) {
  socket_.Close();
  error = std::move(text);
  lastError_ = error;
  return false;
}

// A failed replacement is only logged, as the exchange ends with an error either way.
void CTovikSocketComm::EmptyRuleSetFile() {
  if (context_.agentFolder.empty()) return;
  const std::string path = platform::paths::Join(context_.agentFolder, kAgentRuleSetFileName);
  if (auto r = platform::text::ReplaceFileContents(path, std::string_view()); !r) {
    WriteAgentLog("The server refused the agent; the rule set could not be emptied: " + r.error());
  } else {
    WriteAgentLog("The server refused the agent; the rule set was emptied");
  }
}

bool CTovikSocketComm::Exchange(std::string_view payload, const std::string& address, const std::string& port,
                                const std::string& domainField, std::string& error) {
  // The previous connection must finish its close delay before socket_ is assigned again, so a
  // send soon after a delivered one waits here first.
  FinishClose();
  error.clear();
  lastError_.clear();
  const AgentTimings& t = context_.timings;
  // The length goes out as a signed 32-bit number, so a larger payload could not be announced.
  if (payload.size() > static_cast<size_t>(INT32_MAX)) return Fail(error, "send failed");

  const uint16_t portNumber = ParseServerPort(port);
  if (address.empty() || portNumber == 0) return Fail(error, "connect failed");
  socket_ = platform::net::TcpSocket::Connect(address, portNumber, t.connectTimeout);
  if (!socket_.IsOpen()) return Fail(error, "connect failed");

  std::string length;
  platform::text::AppendInt32(length, static_cast<int32_t>(payload.size()));
  if (!socket_.SendAll(length.data(), length.size(), t.sendTimeout)) return Fail(error, "send failed");

  // The first reply: a server that sends nothing or closes is not a refusal;
  // whether it took the message shows at the final reply.
  std::string reply(kReplyBytes, '\0');
  size_t got = 0;
  // TCP may deliver the reply in pieces, so reading goes on until it is full, closed, failed or
  // timed out. A refusal cut short of six bytes does not count as "DENIED".
  while (got < kReplyBytes) {
    const int n = socket_.Recv(reply.data() + got, kReplyBytes - got, t.receiveTimeout);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  reply.resize(got);
  if (StartsWith(reply, kDenied)) {
    EmptyRuleSetFile();
    return Fail(error, "going in DENIED case");
  }

  if (context_.filerAddress.empty()) return Fail(error, "strHostName IsEmpty");
  const std::string field1 = BuildHeaderField(context_.filerAddress);
  if (!socket_.SendAll(field1.data(), field1.size(), t.sendTimeout)) return Fail(error, "Send Local Host Name failed");
  const std::string field2 = BuildHeaderField(context_.filerName);
  if (!socket_.SendAll(field2.data(), field2.size(), t.sendTimeout)) return Fail(error, "send IP Address failed");
  const std::string field3 = BuildHeaderField(domainField);
  if (!socket_.SendAll(field3.data(), field3.size(), t.sendTimeout)) return Fail(error, "send domain name failed");

  // An empty payload needs its own test, because SendAll returns 0 for it and that equals its
  // size.
  if (static_cast<size_t>(SendAll(payload.data(), payload.size())) != payload.size() || payload.empty()) {
    return Fail(error, "send payload failed");
  }

  // Only the final "ACKNOW" proves that the server holds the whole payload.
  std::string final(kReplyBytes, '\0');
  if (!socket_.RecvExact(final.data(), kReplyBytes, t.receiveTimeout) || !StartsWith(final, kAcknow)) {
    return Fail(error, "final ACKNOW not received");
  }

  // Delivered. The close comes after the close delay (FinishClose).
  acknowledgedAt_ = std::chrono::steady_clock::now();
  return true;
}

bool CTovikSocketManager::ReadServerSettings() {
  // Reset first, so that a failed read leaves default settings and not the addresses of an earlier
  // read.
  servers_ = AgentServerSettings{};
  auto settings = ReadAgentCommSettings(Context().agentFolder);
  if (!settings) return false;
  servers_.firstAddress = settings->firstAddress;
  servers_.secondAddress = settings->secondAddress;
  servers_.port = settings->port;
  return true;
}

// The second address is tried first, and the first one only after a failure. Each attempt is a
// whole exchange that clears the error, so the caller sees the last attempt's text.
bool CTovikSocketManager::SendControlToServers(std::string_view payload, std::string& error) {
  if (SendControlMessage(payload, servers_.secondAddress, servers_.port, error)) return true;
  return SendControlMessage(payload, servers_.firstAddress, servers_.port, error);
}

bool CTovikSocketManager::SendEventBatchToServers(std::string_view payload) {
  // A missing final "ACKNOW" also counts as failure, so the same batch can reach both servers.
  if (SendEventBatch(payload, servers_.secondAddress, servers_.port)) return true;
  return SendEventBatch(payload, servers_.firstAddress, servers_.port);
}
