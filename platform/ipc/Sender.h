#pragma once
// The sending side: finding an endpoint by caption (FindWindow) and posting,
// sending or copying data to it. Every wait is bounded by the timings'
// send wait; a receiver that does not answer in time fails the send.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/base/Result.h"
#include "platform/ipc/IpcMessage.h"

namespace platform::ipc {

// A found endpoint, as a window handle was: it may go away at any time.
struct EndpointRef {
  std::string caption;
  std::string path;
  pid_t pid = 0;
};

// The endpoint serving exactly this caption: when several do, the one of the
// calling process's parent (the newest of those), else the newest. Endpoints
// of processes that are gone are removed on the way. nullopt when none.
std::optional<EndpointRef> FindEndpoint(const std::string& caption);
// Every live endpoint of the caption, newest first.
std::vector<EndpointRef> ListEndpoints(const std::string& caption);

platform::Result PostIpcMessage(const EndpointRef& target, uint32_t message, uint64_t wParam, int64_t lParam,
                                const IpcTimings& timings = {});
platform::Result SendIpcMessage(const EndpointRef& target, uint32_t message, uint64_t wParam, int64_t lParam,
                                int64_t* result = nullptr, const IpcTimings& timings = {});
// WM_COPYDATA: dwData and the block (at most kMaxCopyData bytes).
platform::Result SendCopyData(const EndpointRef& target, uint64_t dwData, std::string_view data,
                              int64_t* result = nullptr, const IpcTimings& timings = {});
// Asks the endpoint's program to bring its window to the front.
platform::Result ActivateEndpoint(const EndpointRef& target, const IpcTimings& timings = {});

}  // namespace platform::ipc
