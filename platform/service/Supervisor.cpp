/*
 * Runs services as child processes and answers start, stop and query requests that arrive on one
 * pipe. Serve gives each accepted connection a worker thread; Start spawns the program and gives
 * it a Watch thread, which alone drops the process from its entry and marks the entry stopped. The
 * stop path only asks or signals, then waits on changed_ for that watcher. mu_ guards entries_,
 * waiters_ and the two ending flags, and is released while a service is asked over its control
 * pipe. Open claims the pipe that Serve accepts on, so it comes first.
 */
#include "platform/service/Supervisor.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/service/Account.h"
#include "platform/service/ServiceControl.h"
#include "platform/service/SupervisorProtocol.h"

namespace platform::service {

namespace {

std::string FolderOf(const std::string& program) {
  const size_t slash = program.rfind('/');
  if (slash == std::string::npos) return std::string();
  // "/opt/a/tool" gives "/opt/a", and "/tool" gives "/" rather than an empty folder.
  return slash == 0 ? "/" : program.substr(0, slash);
}

std::string JoinArgs(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out.push_back('\x1f');
    out += args[i];
  }
  return out;
}

// True until the child has ended; it is not reaped.
bool ChildRunning(pid_t pid) {
  siginfo_t info{};
  int rc;
  do {
    // WNOWAIT leaves an ended child as a zombie for the later WaitForExit. With WNOHANG a child
    // that still runs gives 0 and leaves si_pid at 0, hence the zeroed info; a failing waitid
    // counts as ended.
    rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (rc < 0 && errno == EINTR);
  return rc == 0 && info.si_pid == 0;
}

}  // namespace

Supervisor::Supervisor(SupervisorTimings timings) : timings_(timings) {}

// StopEverything is called here too for a supervisor whose Serve never ran; after Serve it returns
// at once, because ended_ is set.
Supervisor::~Supervisor() {
  Shutdown();
  StopEverything();
}

platform::Result Supervisor::Open() { return server_.Listen(kSupervisorPipe); }

void Supervisor::Shutdown() { server_.Stop(); }

void Supervisor::StartAutomaticServices() {
  for (const ServiceConfig& c : table_.All()) {
    // The result is dropped on purpose of the loop: one service that fails to start does not hold
    // back the rest.
    if (c.startType == StartType::kAutomatic) Start(c.name, {});
  }
}

platform::Result Supervisor::Start(const std::string& name, const std::vector<std::string>& args) {
  ServiceConfig config;
  platform::Result found = table_.Find(name, config);
  if (!found) return found;
  if (config.startType == StartType::kDisabled) return platform::Result::Fail(kErrDisabled);

  SpawnOptions options;
  options.program = config.programPath;
  options.arguments = config.arguments;
  options.workingDirectory = FolderOf(config.programPath);
  options.environment = {std::string(kServiceNameEnv) + "=" + config.name,
                         std::string(kServiceArgsEnv) + "=" + JoinArgs(args)};
  options.newSession = true;
  if (!config.account.empty()) {
    AccountIds ids;
    platform::Result known = LookUpAccount(config.account, ids);
    if (!known) return known;
    // The manager's own account needs no switch. For another one only root can change ids, so
    // other callers fail here, before anything is spawned.
    if (ids.uid != ::geteuid()) {
      if (::geteuid() != 0) return platform::Result::Fail(kErrLogonFailure);
      options.uid = ids.uid;
      options.gid = ids.gid;
      options.groups = ids.groups;
    }
  }

  // From here the phase check and the spawn are one step under mu_, so two starts cannot both find
  // the entry stopped. ending_ is read under the same lock, so no service starts after
  // StopEverything has listed the running ones.
  std::lock_guard<std::mutex> lock(mu_);
  if (ending_) return platform::Result::Fail("The system is shutting down.");
  const std::string key = NormalizedServiceName(config.name);
  // The first start creates the entry, in phase stopped, and a failed spawn leaves it so. Entries
  // are never erased, so references into the map stay valid while mu_ is released.
  Entry& entry = entries_[key];
  if (entry.phase != Phase::kStopped) return platform::Result::Fail(kErrAlreadyRunning);
  auto child = std::make_unique<ChildProcess>();
  platform::Result spawned = ChildProcess::Spawn(options, *child);
  if (!spawned) return spawned;
  entry.name = config.name;
  entry.phase = Phase::kRunning;
  // Both are read before the process moves into the entry; the watcher gets copies and can poll
  // without mu_.
  const pid_t pid = child->Pid();
  const int pidfd = child->PidFd();
  entry.process = std::move(child);
  auto waiter = std::make_unique<Waiter>();
  Waiter* w = waiter.get();
  waiters_.push_back(std::move(waiter));
  // The thread is created with mu_ held. Even if the program ends at once, its watcher waits for
  // the lock until Start has filled the entry and stored the thread handle that is joined later.
  w->thread = std::thread([this, key, pid, pidfd, w] { Watch(key, pid, pidfd, w); });
  changed_.notify_all();
  return platform::Result::Ok();
}

void Supervisor::Watch(const std::string& key, pid_t pid, int pidfd, Waiter* self) {
  // The pidfd stays open until this thread drops the process below. Without
  // one (pidfd_open refused, as some container sandboxes do) the end is
  // looked for in small steps, without reaping, so the group id stays ours.
  bool abandoned = false;
  for (;;) {
    pollfd p[2] = {{pidfd, POLLIN, 0}, {abandon_.fd(), POLLIN, 0}};
    // poll skips a negative descriptor. With a pidfd the wait has no limit; without one it wakes
    // every 100 ms to look at the child, and abandon_ ends it in both cases.
    const int n = ::poll(p, 2, pidfd >= 0 ? -1 : 100);
    if (n < 0 && errno != EINTR) ::usleep(100000);
    // The program's end is tested before abandon_, so one that has ended by then is still reaped
    // instead of given up.
    if (pidfd >= 0 ? (n > 0 && p[0].revents != 0) : !ChildRunning(pid)) break;
    if (n > 0 && (p[1].revents & POLLIN) != 0) {
      abandoned = true;
      break;
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  Entry& entry = entries_[key];
  if (entry.process && abandoned) {
    // Beyond our reach (a program stuck in the kernel): left to the system.
    entry.process->Release();
    entry.process.reset();
  } else if (entry.process) {
    // The leader is a zombie until reaped, so its group id is still ours.
    entry.process->SignalGroup(SIGKILL);
    entry.process->WaitForExit(std::chrono::milliseconds(-1));
    entry.process.reset();
  }
  entry.phase = Phase::kStopped;
  // A service deleted while it ran will not be served again: its control
  // pipe goes, even when its program ended without closing it.
  if (!abandoned) table_.ReleaseControlPipeIfDeleted(entry.name);
  self->done.store(true);
  changed_.notify_all();
}

bool Supervisor::WaitStopped(std::unique_lock<std::mutex>& lock, const std::string& key,
                             std::chrono::steady_clock::time_point until) {
  // The wait releases mu_, which Watch needs to mark the entry stopped. At the time limit the
  // phase is tested once more, so a stop that arrives just then still counts.
  return changed_.wait_until(lock, until, [&] { return entries_[key].phase == Phase::kStopped; });
}

platform::Result Supervisor::Stop(const std::string& name, ServiceState& state) {
  return StopWith(name, kControlStop, false, state);
}

// Marks the entry as stopping, sends the control, then acts on the answer. "Stopped" gets time to
// exit; a refusal under force, or a missing pipe, gets SIGTERM; any other failure gets SIGKILL for
// the group. Success is returned only once the watcher has set the phase to stopped.
platform::Result Supervisor::StopWith(const std::string& name, uint32_t control, bool force, ServiceState& state) {
  const std::string key = NormalizedServiceName(name);
  std::unique_lock<std::mutex> lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.phase == Phase::kStopped) {
    state = ServiceState::kStopped;
    // The entry outlives a removed service (it ran once): the table decides.
    if (!table_.Contains(name)) return platform::Result::Fail(kErrNoSuchService);
    return platform::Result::Fail(kErrNotActive);
  }
  Entry& entry = it->second;
  if (entry.phase == Phase::kStopPending) {
    // Another stop is under way: its outcome is ours.
    const bool stopped = WaitStopped(lock, key, std::chrono::steady_clock::now() + timings_.stopLimit);
    state = stopped ? ServiceState::kStopped : ServiceState::kStopPending;
    return stopped ? platform::Result::Ok() : platform::Result::Fail(kErrTimeout);
  }
  // This phase makes a second stop wait for this one instead of sending another control, and makes
  // Start refuse the service.
  entry.phase = Phase::kStopPending;
  const std::string spelled = entry.name;
  // The control can take up to minutes to be answered; with mu_ held, the watcher and the other
  // requests would be blocked all that time.
  lock.unlock();

  ServiceState reported = ServiceState::kRunning;
  platform::Result sent = SendServiceControl(spelled, control, timings_.stopLimit, reported);

  lock.lock();
  // The time for the exit starts now, after the control's answer, not at the beginning of the
  // call.
  const auto deadline = std::chrono::steady_clock::now() + timings_.stopLimit;
  auto signal = [&](int sig, bool group) {
    // The watcher may have dropped the process while mu_ was released.
    if (!entry.process) return;
    if (group) {
      entry.process->SignalGroup(sig);
    } else {
      entry.process->Signal(sig);
    }
  };
  if (sent.ok() && reported != ServiceState::kStopped) {
    if (!force) {
      // The host refused (the Windows agent host's stop gate).
      if (entry.phase == Phase::kStopPending) entry.phase = Phase::kRunning;
      changed_.notify_all();
      state = entry.phase == Phase::kStopped ? ServiceState::kStopped : reported;
      if (entry.phase == Phase::kStopped) return platform::Result::Ok();
      return platform::Result::Fail(kErrCannotAccept);
    }
    signal(SIGTERM, false);
  } else if (!sent.ok() && sent.error() == kErrNotActive) {
    // A program without a control pipe: ended as systemd ends a unit.
    signal(SIGTERM, false);
  } else if (!sent.ok()) {
    // No answer within the stop limit: the host is stuck.
    signal(SIGKILL, true);
  }
  // A host that reported stopped has had no signal yet; it is only killed if it is still there at
  // the deadline. The 30 seconds after SIGKILL are for the watcher to reap it.
  if (!WaitStopped(lock, key, deadline)) {
    signal(SIGKILL, true);
    WaitStopped(lock, key, std::chrono::steady_clock::now() + std::chrono::seconds(30));
  }
  state = entry.phase == Phase::kStopped ? ServiceState::kStopped : ServiceState::kStopPending;
  return entry.phase == Phase::kStopped ? platform::Result::Ok() : platform::Result::Fail(kErrTimeout);
}

// Stopped and stopping are answered from the entry alone. Only a running service is asked, with
// mu_ released, because only its own answer can tell paused from running.
platform::Result Supervisor::Query(const std::string& name, ServiceState& state) {
  const std::string key = NormalizedServiceName(name);
  std::string spelled;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.phase == Phase::kStopped) {
      if (!table_.Contains(name)) return platform::Result::Fail(kErrNoSuchService);
      state = ServiceState::kStopped;
      return platform::Result::Ok();
    }
    if (it->second.phase == Phase::kStopPending) {
      state = ServiceState::kStopPending;
      return platform::Result::Ok();
    }
    spelled = it->second.name;
  }
  ServiceState reported = ServiceState::kRunning;
  if (!SendServiceControl(spelled, kControlInterrogate, timings_.interrogateLimit, reported)) {
    // A program without a control pipe (or one not yet taken) is running.
    state = ServiceState::kRunning;
    return platform::Result::Ok();
  }
  // A host that reported stopped is still on its way out.
  state = reported == ServiceState::kStopped ? ServiceState::kStopPending : reported;
  return platform::Result::Ok();
}

void Supervisor::HandleRequest(platform::pipe::PipeConnection& conn) {
  std::string message;
  if (conn.ReadMessage(message, 65536, std::chrono::seconds(10)) != platform::pipe::IoStatus::kOk) return;
  const std::vector<std::string> fields = SplitFields(message);
  platform::Result result = platform::Result::Fail("unknown request");
  ServiceState state = ServiceState::kStopped;
  if (fields.size() >= 2 && fields[0] == "start") {
    // The fields after the name are the start arguments: "start", "spool", "-v" passes {"-v"}, and
    // "start", "spool" passes none.
    result = Start(fields[1], std::vector<std::string>(fields.begin() + 2, fields.end()));
    // The query only fills the state for the reply; if it fails, the start still counts and the
    // state stays kStopped.
    if (result) Query(fields[1], state);
  } else if (fields.size() == 2 && fields[0] == "stop") {
    result = Stop(fields[1], state);
  } else if (fields.size() == 2 && fields[0] == "query") {
    result = Query(fields[1], state);
  }
  // A running service gives "ok", "4". A stop of an inactive one gives "fail", the error text,
  // "1", so a failure carries three fields.
  const std::string reply = result ? JoinFields({"ok", std::to_string(static_cast<uint32_t>(state))})
                                   : JoinFields({"fail", result.error(), std::to_string(static_cast<uint32_t>(state))});
  conn.WriteMessage(reply, std::chrono::seconds(10));
}

void Supervisor::JoinFinishedWaiters() {
  std::list<std::unique_ptr<Waiter>> finished;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = waiters_.begin(); it != waiters_.end();) {
      if ((*it)->done.load()) {
        finished.push_back(std::move(*it));
        it = waiters_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined after mu_ is released, so the lock is not held while a thread finishes.
  for (auto& w : finished) w->thread.join();
}

void Supervisor::Serve() {
  std::list<std::unique_ptr<Waiter>> workers;
  auto joinFinishedWorkers = [&workers] {
    for (auto it = workers.begin(); it != workers.end();) {
      if ((*it)->done.load()) {
        (*it)->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
  };
  for (;;) {
    std::optional<platform::pipe::PipeConnection> conn = server_.Accept(platform::pipe::kWaitForever);
    // Ended threads are collected whenever Accept returns. The worker list is local to this thread
    // and needs no lock.
    joinFinishedWorkers();
    JoinFinishedWaiters();
    if (!conn) {
      if (server_.Stopped()) break;
      // No connection and no stop means that accepting failed; the pause keeps a lasting failure
      // from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (!conn->PeerIsRootOrSelf()) continue;
    auto worker = std::make_unique<Waiter>();
    Waiter* w = worker.get();
    // The connection moves into the thread's closure, because conn goes out of scope with this
    // loop pass.
    w->thread = std::thread([this, w, c = std::move(*conn)]() mutable {
      HandleRequest(c);
      w->done.store(true);
    });
    workers.push_back(std::move(worker));
  }

  // Requests under way finish first, so no worker still uses this object after Serve returns.
  for (auto& w : workers) w->thread.join();
  StopEverything();
  server_.Close();
}

void Supervisor::StopEverything() {
  // Every running service gets the shutdown control, all at once.
  std::vector<std::string> running;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (ended_) return;
    // Set under the same lock as the listing below: a start running at the same time is either in
    // the list or refused.
    ending_ = true;
    for (const auto& [key, entry] : entries_) {
      if (entry.phase != Phase::kStopped) running.push_back(entry.name);
    }
  }
  std::vector<std::thread> stops;
  for (const std::string& name : running) {
    stops.emplace_back([this, name] {
      ServiceState ignored;
      StopWith(name, kControlShutdown, true, ignored);
    });
  }
  for (auto& t : stops) t.join();
  std::list<std::unique_ptr<Waiter>> waiters;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The watchers need mu_ to finish, so they are taken out here and joined without it; joining
    // under the lock would deadlock.
    waiters.swap(waiters_);
    ended_ = true;
  }
  // Every program was stopped or killed: what still runs cannot be ended.
  abandon_.Signal();
  for (auto& w : waiters) w->thread.join();
}

}  // namespace platform::service
