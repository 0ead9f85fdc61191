// varnel-demo-config: configures the installation of VARNEL_SYSROOT for the
// demo and the end-to-end tests as an administrator would with the consoles,
// through the consoles' own classes. See DemoOptions.cpp for the options.
//
//   varnel-demo-config settings ...      settings, rule, alerting, audit database,
//                                        the report console's database settings
//   varnel-demo-config deploy-agent ...  the filer agent on this machine
//
// Exit code 0 on success, 1 on failure (with the reason on stderr), 2 on bad
// options.
//
// The start-up order of scripts/demo, with VARNEL_SYSROOT set and
// VARNEL_SERVICE_MANAGER=supervisor, every port a free one:
//   1. scripts/pg-local start; smtp-peer (STARTTLS), modem-peer (linked as
//      <root>/dev/COM<n>), filer-ontapi-peer: the outside systems;
//   2. varnel-demo-config settings (needs the cluster and the mail port);
//   3. ServerService -i <user> . ; ServiceSupervisor, which starts the
//      automatic service AuditServer; wait for "AuditServer listening on port"
//      on the supervisor's output (the server binds 5 s after its start);
//   4. filer-peer with its script (which begins with wait-register);
//   5. varnel-demo-config deploy-agent (needs the supervisor, the FPolicy and
//      ONTAPI ports): returns once the agent has reached the filer;
//   6. stop: FilerAgentService -k AuditAgent (the agent writes its spool and
//      tells the server), then SIGTERM to the supervisor, then the peers and
//      scripts/pg-local stop.
#include <cstdio>
#include <string>
#include <vector>

#include "demo/DemoAgentDeployment.h"
#include "demo/DemoOptions.h"
#include "demo/DemoReportConsole.h"
#include "demo/DemoSettings.h"
#include "platform/paths/Paths.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  DemoCommand command = DemoCommand::kHelp;
  DemoOptions options;
  std::string error;
  if (!ParseDemoOptions(args, command, options, error)) {
    std::fprintf(stderr, "varnel-demo-config: %s\n%s", error.c_str(), DemoUsage().c_str());
    return 2;
  }
  if (command == DemoCommand::kHelp) {
    std::fputs(DemoUsage().c_str(), stdout);
    return 0;
  }
  std::printf("Configuring the installation under %s\n", platform::paths::SystemRoot().c_str());
  std::fflush(stdout);
  const bool ok = command == DemoCommand::kSettings
                      ? ConfigureDemoSettings(options, error, stdout) && ConfigureDemoReportConsole(options, error, stdout)
                      : DeployDemoAgent(options, error, stdout);
  std::fflush(stdout);
  if (!ok) {
    std::fprintf(stderr, "varnel-demo-config: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
