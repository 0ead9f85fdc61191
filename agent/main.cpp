// AuditAgent: the filer agent, one process per filer folder under the agent
// root. Its folder is the folder of its own executable (a copy or hard link
// of the program lies in each filer folder); the last component of that
// folder names the agent: its stop pipe, its files under the agent root and
// its upload flag.
#include <csignal>
#include <cstdio>

#include "agent/AgentLog.h"
#include "agent/AgentTimingOverrides.h"
#include "agent/FilerServices.h"
#include "agent/MainFrame.h"
#include "agent/TovikZyrAgentApp.h"
#include "platform/paths/Paths.h"

int main() {
  // A peer that goes away mid-write must not end the agent.
  std::signal(SIGPIPE, SIG_IGN);

  CTovikZyrAgentApp app;
  if (!app.InitInstance(platform::paths::ExecutableFolder())) {
    std::fprintf(stderr, "AuditAgent: the program's folder cannot be determined\n");
    return 1;
  }
  SetAgentLogFolder(app.ProgramFolder());

  // The product's periods; tests shorten them through VARNEL_AGENT_TIMINGS.
  const AgentTimings timings = AgentTimingsFromEnvironment();
  CFilerServices filer;  // pointed at the filer once its settings are read
  CMainFrame frame(app, timings, filer.SecurityServices(), &filer);
  if (platform::Result created = frame.Create(); !created) {
    WriteAgentLog("Agent cannot start: " + created.error());
    return 1;
  }
  return frame.Run();
}
