// AuditServer: the central server. Receives the agents' messages on the agent
// port, stores their events in the audit database and hands them to
// alerting. It has no window; what goes wrong is written to ZyrErrLog.txt in
// the program folder (the system root).
//
// SIGTERM or SIGINT ends it: the agent port closes at once and the batches
// in flight get the stop grace to be stored; what is not stored by then
// stays saved and is stored after the next start.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "server/AlertWiring.h"
#include "server/MainFrame.h"
#include "server/ServerTimingOverrides.h"

#ifdef VARNEL_SERVER_FAULT_POINTS
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

// The test build only: VARNEL_SERVER_FAULT_POINT=after-commit kills the
// process right after a batch's commit, before its saved file is removed.
// VARNEL_SERVER_FAULT_POINT=hold-after-save holds a batch's serving thread
// right after the batch is saved, while the file VARNEL_SERVER_HOLD_FILE
// exists; "<that file>.reached" tells the test it got there.
static void InstallFaultPoints(CMainFrame& frame) {
  const char* point = std::getenv("VARNEL_SERVER_FAULT_POINT");
  if (point != nullptr && std::string(point) == "after-commit") {
    frame.Intake().SetAfterCommitHook([] { ::kill(::getpid(), SIGKILL); });
  }
  const char* hold = std::getenv("VARNEL_SERVER_HOLD_FILE");
  if (point != nullptr && std::string(point) == "hold-after-save" && hold != nullptr) {
    const std::string file = hold;
    frame.SetBatchSavedHook([file] {
      if (::access(file.c_str(), F_OK) != 0) return;
      std::ofstream(file + ".reached").put('1');
      while (::access(file.c_str(), F_OK) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  }
}
#endif

int main() {
  // A peer that goes away mid-write must not end the server.
  std::signal(SIGPIPE, SIG_IGN);
  // Every agent connection holds a descriptor while it is read, idle ones
  // too: the soft limit (often 1024) goes up to what the system allows.
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // Every thread started from here on leaves the stop signals to sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // The product's periods; tests shorten them through VARNEL_SERVER_TIMINGS.
  const ServerTimings timings = ServerTimingsFromEnvironment();
  auto frame = std::make_unique<CMainFrame>(timings);
  CAlertCenter& alerts = AttachAlertCenter(*frame);
#ifdef VARNEL_SERVER_FAULT_POINTS
  InstallFaultPoints(*frame);
#endif
  frame->SocketServer().SetOnListening([](uint16_t port) {
    std::printf("AuditServer listening on port %u\n", static_cast<unsigned>(port));
    std::fflush(stdout);
  });
  frame->OnCreate();
  alerts.Start(frame->Loop());

  CMainFrame* raw = frame.get();
  std::thread([raw, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    raw->Quit(0);
  }).detach();

  const int exitCode = raw->Run();
  if (!frame->Shutdown()) {
    // Batches still in flight stay saved; their threads must not see the
    // frame go away.
    frame->WriteErrorLog("Stopped with batches in flight; they are stored after the next start");
    std::fflush(stdout);
    std::_Exit(exitCode);
  }
  frame.reset();
  return exitCode;
}
