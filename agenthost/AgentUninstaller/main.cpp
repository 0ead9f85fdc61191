// AgentUninstaller [--yes]: removes the Windows agent of this machine after
// asking on the terminal; --yes answers the question in advance.
#include <cstdio>
#include <cstring>
#include <iostream>

#include "agenthost/AgentUninstaller/AgentRemoval.h"

int main(int argc, char** argv) {
  bool assumeYes = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--yes") == 0) {
      assumeYes = true;
    } else {
      std::fprintf(stderr, "usage: AgentUninstaller [--yes]\n");
      return 0;
    }
  }
  std::unique_ptr<HostServices> services = MakeHostServices();
  return RunAgentUninstaller(assumeYes, std::cin, stdout, *services, AgentRemovalConstants{});
}
