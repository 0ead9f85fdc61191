// ServiceSupervisor: the service control manager of machines without systemd.
// Runs in the foreground until SIGTERM, SIGINT or SIGHUP, then stops every
// service it started.
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/base/HelpSwitch.h"
#include "platform/service/Supervisor.h"

int main(int argc, char** argv) {
  if (platform::AsksForHelp({argv + (argc > 0 ? 1 : 0), argv + argc})) {
    std::fputs(
        "usage: ServiceSupervisor\n"
        "  the service manager of a machine without systemd: starts the automatic services of\n"
        "  <VARNEL_SYSROOT>/services/, serves the service requests of the programs and stops\n"
        "  every service it started on SIGTERM, SIGINT or SIGHUP\n"
        "exit codes: 0 stopped by a signal; 1 it could not start (another supervisor runs,\n"
        "  or the system root cannot be used; the reason on standard error)\n",
        stdout);
    return 0;
  }
  // Signals are taken by sigwait below, never by a handler on some thread;
  // children get an empty mask again when they start.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  platform::service::Supervisor supervisor;
  platform::Result opened = supervisor.Open();
  if (!opened) {
    std::fprintf(stderr, "ServiceSupervisor: %s\n", opened.error().c_str());
    return 1;
  }
  supervisor.StartAutomaticServices();
  std::thread serving([&supervisor] { supervisor.Serve(); });
  int sig = 0;
  sigwait(&stopSignals, &sig);
  supervisor.Shutdown();
  serving.join();
  return 0;
}
