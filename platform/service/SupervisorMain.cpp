// ServiceSupervisor: the service control manager of machines without systemd.
// Runs in the foreground until SIGTERM, SIGINT or SIGHUP, then stops every
// service it started.
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/base/HelpSwitch.h"
#include "platform/service/Supervisor.h"

namespace {

const char* const kUsage =
    "usage: ServiceSupervisor\n"
    "  the service manager of a machine without systemd: starts the automatic services of\n"
    "  <VARNEL_SYSROOT>/services/, serves the service requests of the programs and stops\n"
    "  every service it started on SIGTERM, SIGINT or SIGHUP; takes no arguments\n"
    "exit codes: 0 stopped by a signal; 1 a command line was given (nothing started), or it\n"
    "  could not start (another supervisor runs, or the system root cannot be used; the\n"
    "  reason on standard error)\n";

}  // namespace

int main(int argc, char** argv) {
  if (platform::AsksForHelp({argv + (argc > 0 ? 1 : 0), argv + argc})) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A mistyped line by hand must not start the root's automatic services.
  if (argc > 1) {
    std::fprintf(stderr, "ServiceSupervisor: bad command line\n%s", kUsage);
    return 1;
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
