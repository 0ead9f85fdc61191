// FilerAgentService: the service AuditAgent, one filer agent per filer folder.
#include "platform/paths/Paths.h"
#include "servicehost/FilerAgentHost.h"
#include "servicehost/ServiceHostMain.h"

int main(int argc, char** argv) {
  ServiceHostProgram program;
  program.serviceName = "AuditAgent";
  program.displayName = "AuditAgent";
  return ServiceHostMain(
      program,
      [](const ServiceHostTimings& timings) {
        return std::make_unique<FilerAgentHost>(platform::paths::AgentRoot(), timings);
      },
      argc, argv);
}
