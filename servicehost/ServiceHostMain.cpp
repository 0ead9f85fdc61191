#include "servicehost/ServiceHostMain.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/service/ProcessTable.h"
#include "platform/service/ServiceDispatcher.h"

void HandleHostControl(platform::service::ServiceDispatcher& dispatcher, HostChildren& host, uint32_t control,
                       platform::service::ControlSource source) {
  using platform::service::ServiceState;
  switch (control) {
    case platform::service::kControlStop:
    case platform::service::kControlShutdown:
      if (!host.MayStop(source)) {
        dispatcher.SetState(ServiceState::kRunning);
        return;
      }
      dispatcher.SetState(ServiceState::kStopped);
      host.StopService();
      return;
    case platform::service::kControlPause:
      dispatcher.SetState(ServiceState::kPaused);  // the children keep running
      return;
    case platform::service::kControlContinue:
      dispatcher.SetState(ServiceState::kRunning);
      return;
    case 128:
    case 255:
      host.RestartChildren();
      return;
    default:
      return;  // interrogate and the other user controls: report only
  }
}

int ServiceHostMain(const ServiceHostProgram& program, const HostFactory& makeHost, int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ServiceHostCommandLine command = ServiceHostCommandLine::Parse(program.switches, args);
  const std::string programName = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : program.serviceName;
  using Form = ServiceHostCommandLine::Form;
  if (command.form() == Form::kHelp) {
    std::fputs(HostUsage(programName, program).c_str(), stdout);
    return 0;
  }
  // A line that matches no form is the service's own only when the service
  // manager started the process (a service installed with arguments), so a
  // mistyped switch by hand is not taken for a quiet success.
  const bool startedAsService = platform::service::ServiceDispatcher::StartedAsService(program.serviceName);
  if (command.form() == Form::kNothing || (command.form() == Form::kOther && !startedAsService)) {
    std::fprintf(stderr, "%s: bad command line\n%s", programName.c_str(), HostUsage(programName, program).c_str());
    return 1;
  }
  if (command.form() != Form::kRunService && command.form() != Form::kOther) {
    std::unique_ptr<platform::service::ServiceManager> manager = platform::service::OpenServiceManager();
    const platform::Result done = ExecuteHostCommand(program, command, platform::service::OwnProgramPath(), *manager);
    if (!done) {
      std::fprintf(stderr, "%s: %s\n", programName.c_str(), done.error().c_str());
      return 1;
    }
    return 0;
  }
  // Started by hand rather than by a manager: nothing to serve, as the
  // dispatcher would fail to connect.
  if (!startedAsService) return 0;
  std::unique_ptr<HostChildren> host = makeHost(TimingsFromEnvironment());
  host->StartThreads();
  platform::service::ServiceDispatcher dispatcher;
  dispatcher.Run(
      program.serviceName,
      [&](uint32_t control, platform::service::ControlSource source) {
        HandleHostControl(dispatcher, *host, control, source);
      },
      [&] { host->ServiceStart(); });
  host.reset();
  return 0;
}
