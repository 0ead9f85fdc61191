#include "servicehost/ServiceHostMain.h"

#include <csignal>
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
  if (command.form() != ServiceHostCommandLine::Form::kRunService) {
    std::unique_ptr<platform::service::ServiceManager> manager = platform::service::OpenServiceManager();
    ExecuteHostCommand(program, command, platform::service::OwnProgramPath(), *manager);
    return 0;
  }
  // Started by hand rather than by a manager: nothing to serve, as the
  // dispatcher would fail to connect.
  if (!platform::service::ServiceDispatcher::StartedAsService(program.serviceName)) return 0;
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
