// ServiceSupervisor: the service control manager of machines without systemd.
// Runs in the foreground until SIGTERM, SIGINT or SIGHUP, then stops every
// service it started.
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/service/Supervisor.h"

int main() {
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
