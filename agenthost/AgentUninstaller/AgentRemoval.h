#pragma once
// AgentUninstaller: removes the Windows agent from a file server. After the
// user agrees it opens the service host's stop gate, stops and deletes the
// service AuditAgentSrv, deletes the agent's files and folder and deletes the
// driver's service. The questions and messages go to the terminal.
#include <chrono>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "agenthost/common/HostServices.h"

inline constexpr const char* kWinAgentServiceName = "AuditAgentSrv";
inline constexpr const char* kDriverServiceName = "VarnelZyrDriver";
inline constexpr const char* kStopGateFile = "DrvStat.txt";
inline constexpr const char* kUninstallCaption = "Uninstall Agent";

// The agent's files in the agent root, deleted in this order.
const std::vector<std::string>& WindowsAgentFiles();

struct AgentRemovalConstants {
  StopPolicy stop;
  std::chrono::milliseconds beforeServiceDelete{500};
  std::chrono::milliseconds beforeFileDelete{550};
  std::chrono::milliseconds beforeDriverDelete{3000};
};

// Everything after the confirmation, on the agent root of the system root.
// True when the removal completed (the driver's service was deleted), after
// printing the closing line and the completion message.
bool RemoveWindowsAgent(HostServices& services, std::FILE* out, const AgentRemovalConstants& constants);

// The program: asks unless assumeYes (an answer other than y or yes, or the
// end of the input, is No), then removes. Always 0.
int RunAgentUninstaller(bool assumeYes, std::istream& in, std::FILE* out, HostServices& services,
                        const AgentRemovalConstants& constants);
