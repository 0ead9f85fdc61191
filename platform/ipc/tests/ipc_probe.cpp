// A second process for the ipc tests.
//   serve <caption>       serves the caption, answers every send with its pid,
//                         ends on WM_CLOSE (0x10) or after 60 s
//   send <caption> <msg>  finds the caption, sends msg, prints the answer
//   lock <name>           takes the single-instance lock and prints "held",
//                         or "exists" when another process holds it
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/ipc/Endpoint.h"
#include "platform/ipc/Sender.h"
#include "platform/ipc/SingleInstance.h"

using namespace platform::ipc;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  if (mode == "serve") {
    Endpoint endpoint;
    bool done = false;
    platform::Result opened = endpoint.Open(argv[2], [&](const IpcMessage& m) -> int64_t {
      if (m.message == 0x10) done = true;
      return ::getpid();
    });
    if (!opened) {
      std::fprintf(stderr, "%s\n", opened.error().c_str());
      return 1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < end) endpoint.WaitAndHandle(std::chrono::milliseconds(100));
    return 0;
  }
  if (mode == "send" && argc >= 4) {
    std::optional<EndpointRef> target = FindEndpoint(argv[2]);
    if (!target) return 3;
    int64_t result = 0;
    platform::Result sent = SendIpcMessage(*target, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)), 0, 0, &result);
    if (!sent) {
      std::fprintf(stderr, "%s\n", sent.error().c_str());
      return 4;
    }
    std::printf("%lld\n", static_cast<long long>(result));
    return 0;
  }
  if (mode == "lock") {
    SingleInstance lock;
    if (!lock.Acquire(argv[2])) return 5;
    std::printf("%s\n", lock.AlreadyExists() ? "exists" : "held");
    return 0;
  }
  return 2;
}
