// WinAgentService: the service AuditAgentSrv, the Windows agent program.
#include "platform/paths/Paths.h"
#include "servicehost/ServiceHostMain.h"
#include "servicehost/WinAgentHost.h"

// The lambda receives the timings from ServiceHostMain and builds the host with them, so the agent
// root is looked up when the host is made.
int main(int argc, char** argv) {
  ServiceHostProgram program;
  program.serviceName = "AuditAgentSrv";
  program.displayName = "AuditAgentSrv";
  return ServiceHostMain(
      program,
      [](const ServiceHostTimings& timings) {
        return std::make_unique<WinAgentHost>(platform::paths::AgentRoot(), timings);
      },
      argc, argv);
}
