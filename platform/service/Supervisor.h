#pragma once
// The supervisor: a service control manager of our own for machines without
// systemd. It runs as the daemon ServiceSupervisor, one per system root,
// serving the pipe kSupervisorPipe. It starts the automatic services of the
// service table when it starts, starts and stops services on request, watches
// their programs and reports their states; when it is told to end it stops
// every service it runs (the shutdown control) before it ends.
//
// A service's program runs in its own session and process group, in its own
// folder, with kServiceNameEnv set and under the configured account. When the
// program ends, what is left of its process group is ended too, as systemd
// clears a unit's control group. Running services are known only to the
// supervisor that started them: they are not taken over by another one.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Result.h"
#include "platform/net/FdWait.h"
#include "platform/pipe/PipeServer.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/ServiceTable.h"
#include "platform/service/ServiceTypes.h"

namespace platform::service {

struct SupervisorTimings {
  // How long a stopping service may take before its process group is killed.
  std::chrono::milliseconds stopLimit{420000};
  std::chrono::milliseconds interrogateLimit{5000};
};

class Supervisor {
 public:
  explicit Supervisor(SupervisorTimings timings = {});
  ~Supervisor();  // Shutdown(), then waits for its threads
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  // Takes the supervisor pipe; fails when another supervisor serves this
  // system root.
  platform::Result Open();
  // Starts every automatic service of the table.
  void StartAutomaticServices();
  // Serves requests until Shutdown(); then stops every running service and
  // returns once all have ended.
  void Serve();
  // Any thread.
  void Shutdown();

  // The operations behind the requests (also for tests in-process).
  platform::Result Start(const std::string& name, const std::vector<std::string>& args);
  platform::Result Stop(const std::string& name, ServiceState& state);
  platform::Result Query(const std::string& name, ServiceState& state);

 private:
  enum class Phase { kStopped, kRunning, kStopPending };
  struct Entry {
    std::string name;  // as the table spells it
    Phase phase = Phase::kStopped;
    std::unique_ptr<ChildProcess> process;
  };
  struct Waiter {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  // Stops one service with `control` (stop or shutdown). With `force`, a host
  // that refuses is ended like a program without a control pipe.
  platform::Result StopWith(const std::string& name, uint32_t control, bool force, ServiceState& state);
  // Waits (mu_ held through `lock`) until the entry is stopped or `until`.
  bool WaitStopped(std::unique_lock<std::mutex>& lock, const std::string& key,
                   std::chrono::steady_clock::time_point until);
  void Watch(const std::string& key, pid_t pid, int pidfd, Waiter* self);
  void HandleRequest(platform::pipe::PipeConnection& conn);
  void JoinFinishedWaiters();
  // Stops every running service (shutdown control) and joins the watchers;
  // later starts are refused.
  void StopEverything();

  SupervisorTimings timings_;
  ServiceTable table_;
  platform::pipe::PipeServer server_;
  std::mutex mu_;
  std::condition_variable changed_;
  bool ending_ = false;  // no more starts
  bool ended_ = false;
  std::map<std::string, Entry> entries_;  // by normalized name
  std::list<std::unique_ptr<Waiter>> waiters_;  // one per started program, under mu_
  // Signalled once every stop has been tried: a watcher whose program
  // outlived even SIGKILL gives up on it, so the supervisor still ends.
  platform::net::detail::StopSignal abandon_;
};

}  // namespace platform::service
