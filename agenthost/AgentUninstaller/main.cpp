// AgentUninstaller [--yes]: removes the Windows agent of this machine after
// asking on the terminal; --yes answers the question in advance. --help, or
// a line it does not know, prints the usage and removes nothing.
#include <cstdio>
#include <cstring>
#include <iostream>

#include "agenthost/AgentUninstaller/AgentRemoval.h"
#include "platform/base/HelpSwitch.h"

namespace {

const char* const kUsage =
    "usage: AgentUninstaller [--yes]\n"
    "  removes the Windows agent of this machine: the service AuditAgentSrv, the agent's files and\n"
    "  folder and the driver's service VarnelZyrDriver, after asking on the terminal; --yes answers\n"
    "  the question in advance\n"
    "exit codes: 0 a run (its lines say whether the removal completed); 1 a bad command line\n"
    "  (nothing removed); --help removes nothing either\n";

}  // namespace

int main(int argc, char** argv) {
  bool assumeYes = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--yes") == 0) {
      assumeYes = true;
    } else {
      const bool help = argc == 2 && platform::IsHelpSwitch(argv[i]);
      std::fputs(kUsage, help ? stdout : stderr);
      return help ? 0 : 1;
    }
  }
  std::unique_ptr<HostServices> services = MakeHostServices();
  return RunAgentUninstaller(assumeYes, std::cin, stdout, *services, AgentRemovalConstants{});
}
