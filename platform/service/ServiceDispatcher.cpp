/*
 * Runs a service's control loop: Run accepts pipe connections on the calling thread and hands each
 * permitted one to a worker thread, while separate threads run the service entry and turn signals
 * into stops. Pipe controls and signals meet in `deliver`, which holds controlMu_ around the
 * handler. Once the state is stopped after a control, `deliver` stops the pipe server, the accept
 * loop ends, and Run joins its threads before it releases what they use.
 */
#include "platform/service/ServiceDispatcher.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <list>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/pipe/PipeServer.h"
#include "platform/service/ServiceControl.h"
#include "platform/service/ServiceTable.h"
#include "platform/text/Text.h"

namespace platform::service {

namespace {

// Write end of the self-pipe that turns SIGTERM/SIGINT into a stop.
std::atomic<int> gSignalFd{-1};

// Runs in signal context, where only async-signal-safe calls are allowed, so it just writes a byte
// and leaves the work to the signal thread. errno is restored because the interrupted code may be
// about to read it.
void OnStopSignal(int) {
  const int saved = errno;
  const int fd = gSignalFd.load();
  if (fd >= 0) {
    const char byte = 's';
    ssize_t ignored = ::write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

// Kept on the heap so its address stays valid for the thread that sets `done`; a set flag means a
// join returns almost at once.
struct Worker {
  std::thread thread;
  std::atomic<bool> done{false};
};

}  // namespace

bool ServiceDispatcher::StartedAsService(const std::string& serviceName) {
  const char* env = std::getenv(kServiceNameEnv);
  return env != nullptr && platform::text::EqualsNoCaseAscii(env, serviceName);
}

platform::Result ServiceDispatcher::Run(const std::string& serviceName, ControlHandler handler, ServiceEntry entry) {
  if (!StartedAsService(serviceName)) {
    return platform::Result::Fail("The service process could not connect to the service controller.");
  }
  // Taking the pipe name comes before any state change or signal handler, so a second instance
  // fails here without side effects.
  platform::pipe::PipeServer server;
  platform::Result listening = server.Listen(ControlPipeName(serviceName));
  if (!listening) return listening;
  SetState(ServiceState::kStartPending);

  int selfPipe[2];
  // Non-blocking, so a full pipe cannot hang the signal handler.
  if (::pipe2(selfPipe, O_CLOEXEC | O_NONBLOCK) != 0) return platform::Result::Fail("cannot create the signal pipe");
  gSignalFd.store(selfPipe[1]);
  struct sigaction sa = {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  struct sigaction oldTerm = {};
  struct sigaction oldInt = {};
  ::sigaction(SIGTERM, &sa, &oldTerm);
  ::sigaction(SIGINT, &sa, &oldInt);

  auto deliver = [&](uint32_t control, ControlSource source) {
    std::lock_guard<std::mutex> lock(controlMu_);
    if (State() != ServiceState::kStopped) handler(control, source);
    if (State() == ServiceState::kStopped) server.Stop();
    return State();
  };

  // Set before the entry thread starts, so a state the entry reports itself is not overwritten.
  SetState(ServiceState::kRunning);
  std::thread entryThread([&entry] {
    if (entry) entry();
  });

  std::thread signalThread([&] {
    for (;;) {
      pollfd p{selfPipe[0], POLLIN, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
      char byte = 0;
      ssize_t n = ::read(selfPipe[0], &byte, 1);
      // The read does not block, so an interrupted poll ends up here with nothing read and waits
      // again.
      if (n <= 0) continue;
      if (byte == 'q') return;
      deliver(kControlStop, ControlSource::kSystem);
    }
  });

  std::list<std::unique_ptr<Worker>> workers;
  for (;;) {
    std::optional<platform::pipe::PipeConnection> conn = server.Accept(platform::pipe::kWaitForever);
    for (auto it = workers.begin(); it != workers.end();) {
      if ((*it)->done.load()) {
        (*it)->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
    if (!conn) {
      if (server.Stopped()) break;
      // A failed accept (out of descriptors, say) must not end the service.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    // Other accounts get no reply; the connection is simply dropped.
    if (!conn->PeerIsRootOrSelf()) continue;
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    // A worker per connection keeps the loop accepting while a handler runs for minutes. `deliver`
    // may be captured by reference because Run joins every worker before it returns.
    w->thread = std::thread([this, w, &deliver, c = std::move(*conn)]() mutable {
      std::string request;
      uint32_t code = 0;
      if (c.ReadMessage(request, 64, std::chrono::seconds(10)) == platform::pipe::IoStatus::kOk &&
          DecodeUint32(request, code)) {
        // Interrogate goes around controlMu_, otherwise it would wait for the handler in progress.
        const ServiceState state = code == kControlInterrogate ? State() : deliver(code, ControlSource::kManager);
        c.WriteMessage(EncodeUint32(static_cast<uint32_t>(state)), std::chrono::seconds(10));
      }
      w->done.store(true);
    });
    workers.push_back(std::move(worker));
  }

  // Joined first, so the client whose control stopped the service still gets its reply before Run
  // returns.
  for (auto& w : workers) w->thread.join();
  const char quit = 'q';
  ssize_t ignored = ::write(selfPipe[1], &quit, 1);
  (void)ignored;
  signalThread.join();
  // Run cannot return until the entry function does.
  entryThread.join();
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  ::sigaction(SIGINT, &oldInt, nullptr);
  // Cleared before the descriptors are closed, so the handler does not pick up a number that may
  // since belong to another file.
  gSignalFd.store(-1);
  ::close(selfPipe[0]);
  ::close(selfPipe[1]);
  server.Close();
  // Deleted while it ran: the name will not be served again.
  ServiceTable().ReleaseControlPipeIfDeleted(serviceName);
  return platform::Result::Ok();
}

}  // namespace platform::service
