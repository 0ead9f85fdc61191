// ServerService: the service AuditServer, the central server of its folder.
#include "platform/paths/Paths.h"
#include "servicehost/ServerHost.h"
#include "servicehost/ServiceHostMain.h"

// Describes the service to ServiceHostMain and passes a factory instead of a host, so a ServerHost
// is built only when the process runs as the service. The description and start type matter only
// when a switch installs it.
int main(int argc, char** argv) {
  ServiceHostProgram program;
  program.serviceName = "AuditServer";
  program.switches = ServiceHostCommandLine::Switches::kServer;
  program.displayName = "Varnel Zyr Service";
  program.description =
      "Geting events from agents and store them into central data store and perform messaging operation.";
  program.startType = platform::service::StartType::kAutomatic;
  return ServiceHostMain(
      program,
      [](const ServiceHostTimings& timings) {
        return std::make_unique<ServerHost>(platform::paths::ExecutableFolder(), timings);
      },
      argc, argv);
}
