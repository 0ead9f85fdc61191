#pragma once
// The layer's wire and file names (internal). One request per connection on
// a SOCK_SEQPACKET socket; a send or copy-data request gets one reply.
//
// Socket files: <root>/run/ipc/<caption hash>-<start ns>-<pid>.sock. The hash
// keeps names short and free of the caption's characters; the request repeats
// the caption, so a hash shared by two captions is told apart. The start time
// (CLOCK_MONOTONIC, one clock for every process) orders endpoints of one
// caption, newest first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/base/Result.h"
#include "platform/ipc/IpcMessage.h"

namespace platform::ipc::detail {

// <root>/run/ipc, made 0700 when missing. Refused when it is not a folder of
// this user; a looser mode of our own folder is tightened.
platform::Result EnsureIpcFolder(std::string& folder);
std::string IpcFolder();

std::string CaptionHash(std::string_view caption);  // 16 hex digits

struct EndpointName {
  std::string hash;
  uint64_t startNs = 0;
  pid_t pid = 0;
};
std::string FormatEndpointName(const EndpointName& name);
std::optional<EndpointName> ParseEndpointName(std::string_view fileName);

uint64_t MonotonicNs();

std::string EncodeRequest(const std::string& caption, const IpcMessage& message);
// Fails on a malformed request.
platform::Result DecodeRequest(std::string_view bytes, std::string& caption, IpcMessage& message);

enum class ReplyStatus : uint8_t { kHandled = 0, kWrongCaption = 1 };
std::string EncodeReply(ReplyStatus status, int64_t result);
platform::Result DecodeReply(std::string_view bytes, ReplyStatus& status, int64_t& result);

// Largest request on the wire.
inline constexpr size_t kMaxRequest = 64 + kMaxCaption + kMaxCopyData;

// Endpoints of this process, so a send from an endpoint's own thread is
// handled directly instead of waiting on itself.
void RegisterLocalEndpoint(const std::string& path, const std::string& caption, const IpcHandler& handler);
void UnregisterLocalEndpoint(const std::string& path);
// The handler's result when `path` is served by this process on the calling
// thread; nullopt otherwise (the message then goes over the socket).
std::optional<int64_t> DispatchLocal(const std::string& path, const IpcMessage& message);

}  // namespace platform::ipc::detail
