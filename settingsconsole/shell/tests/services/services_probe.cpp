// A second process for the shell's service tests: another console starting,
// the database wizard or a service tool sending the console a message, or a
// console start-up creating the central server's service.
//   claim              start-up's single-instance step; exit 0 first, 5
//                      another console ran and was raised, 3 another
//                      console ran and did not answer
//   send <msg> <wparam> sends a message to the console's endpoint; exit 0
//                      when it answered 1, 6 another answer, 2 when no
//                      console serves it
//   create-service     CreateServerService; prints the error, exit 0 / 4
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ipc/Sender.h"
#include "settingsconsole/shell/ConsoleInstance.h"
#include "settingsconsole/shell/ServerService.h"

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "claim") {
    CConsoleSingleInstance instance;
    if (instance.Claim()) return 0;
    return instance.RaisedRunning() ? 5 : 3;
  }
  if (verb == "send" && argc == 4) {
    const auto console = platform::ipc::FindEndpoint(kSettingsConsoleCaption);
    if (!console) return 2;
    int64_t answer = 0;
    const platform::Result sent = platform::ipc::SendIpcMessage(
        *console, static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)), std::strtoull(argv[3], nullptr, 10), 0,
        &answer);
    if (!sent) {
      std::printf("%s\n", sent.error().c_str());
      return 1;
    }
    return answer == 1 ? 0 : 6;
  }
  if (verb == "create-service") {
    std::string error;
    const bool ok = CreateServerService(error);
    std::printf("%s\n", error.c_str());
    return ok ? 0 : 4;
  }
  return 1;
}
