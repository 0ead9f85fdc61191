/*
 * Starts a program with fork and execve, optionally under another account, in its own session and
 * with prepared input and output, and then waits for it or signals it. SpawnWith does the starting
 * for both ChildProcess::Spawn and RunAndCapture; a status pipe tells it whether the child reached
 * the new program or at which stage it failed. A ChildProcess holds the pid and pidfd, and once
 * the child is reaped exitCode_ marks that the pid must no longer be used. RunAndCapture needs no
 * such object: it reads the output, reaps the child and returns the exit code.
 */
#include "platform/service/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::service {

namespace {

// What the child reports through the status pipe when it cannot exec.
struct SpawnFailure {
  int stage;
  int err;
};
// Numbering starts at 1, so a zeroed SpawnFailure names no stage.
enum Stage { kStageSession = 1, kStageAccount, kStageFolder, kStageParent, kStageExec };

const char* StageText(int stage) {
  switch (stage) {
    case kStageSession: return "cannot start a new session";
    case kStageAccount: return "cannot take on the service account";
    case kStageFolder: return "cannot enter the working folder";
    case kStageParent: return "cannot bind its life to its parent's";
    default: return "cannot run the program";
  }
}

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int PidfdSendSignal(int pidfd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

std::string EnvName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Descriptors the child should use for its standard output and error; -1
// keeps what the caller has.
struct Redirects {
  int stdoutFd = -1;
  int stderrFd = -1;
};

// A descriptor of ours at 0-2 is moved above them: the child's dup2 onto
// its standard stream would collide with it (onto itself it would even keep
// close-on-exec). Close-on-exec stays set on the moved descriptor.
int AboveStandardStreams(int fd) {
  // A negative descriptor passes through unchanged, so the result of a failed open can be handed
  // in directly and its errno survives.
  if (fd < 0 || fd >= 3) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // close may change errno, and callers report the reason why fcntl failed.
  const int err = errno;
  ::close(fd);
  errno = err;
  return moved;
}

struct CloseFd {
  int fd = -1;
  ~CloseFd() {
    if (fd >= 0) ::close(fd);
  }
};

// The read end of a pipe that already holds `text` and whose write end is
// closed, so the child reads the text and then the end of its input; -1 with
// `error` set on failure. Filled before the child exists: no child that ends
// early or never reads can block the caller.
int StandardInputPipe(const std::string& text, std::string& error) {
  // Nobody reads while the pipe is being filled, so the whole text has to fit into its buffer.
  if (text.size() > kMaxStandardInput) {
    error = "the standard input text is longer than a pipe holds";
    return -1;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("pipe2 failed: ") + std::strerror(errno);
    return -1;
  }
  // The guard closes the write end on each way out. On success too this is needed: the child sees
  // the end of its input only when no write end is left open.
  CloseFd writeEnd{AboveStandardStreams(fds[1])};
  const int readEnd = AboveStandardStreams(fds[0]);
  if (readEnd < 0 || writeEnd.fd < 0) {
    error = std::string("cannot make the standard input pipe: ") + std::strerror(errno);
    if (readEnd >= 0) ::close(readEnd);
    return -1;
  }
  // A pipe may start smaller than the limit when the account's pipe pages
  // are used up; a text that still does not fit fails below.
  if (static_cast<long>(text.size()) > ::fcntl(writeEnd.fd, F_GETPIPE_SZ)) {
    ::fcntl(writeEnd.fd, F_SETPIPE_SZ, static_cast<int>(kMaxStandardInput));
  }
  ::fcntl(writeEnd.fd, F_SETFL, O_NONBLOCK);
  // The write end is non-blocking, so a full pipe gives an error here instead of a wait without
  // end. The flag belongs to the write end alone; the child's reads still block as usual.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(writeEnd.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "the standard input text does not fit into a pipe";
      ::close(readEnd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return readEnd;
}

// Runs in the child after fork and does not return. errno is saved first, before write can change
// it, and _exit skips the exit handlers and stream buffers copied from the parent.
void WriteFailure(int fd, int stage) {
  SpawnFailure f{stage, errno};
  ssize_t ignored = ::write(fd, &f, sizeof f);
  (void)ignored;
  ::_exit(127);
}

// Returns once the child has either reached the new program or reported a failure, so an Ok result
// means that execve worked. pidOut and pidfdOut are set only on success, and the caller then has
// to reap the child and close the pidfd.
platform::Result SpawnWith(const SpawnOptions& o, Redirects redirects, pid_t& pidOut, int& pidfdOut) {
  if (o.program.empty()) return platform::Result::Fail("no program to start");
  CloseFd output;
  if (!o.outputFile.empty()) {
    output.fd = AboveStandardStreams(::open(o.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (output.fd < 0) return platform::Result::Fail("cannot open " + o.outputFile + ": " + std::strerror(errno));
    // A descriptor given by the caller wins over the output file, so with stderrFd set only
    // standard output goes to the file.
    if (redirects.stdoutFd < 0) redirects.stdoutFd = output.fd;
    if (redirects.stderrFd < 0) redirects.stderrFd = output.fd;
  }
  CloseFd input;
  if (o.standardInput) {
    std::string error;
    input.fd = StandardInputPipe(*o.standardInput, error);
    if (input.fd < 0) return platform::Result::Fail(error);
  }
  // Taken before fork, so the child can tell whether its parent is still the process that started
  // it.
  const pid_t parent = ::getpid();
  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<std::string> argStore;
  argStore.push_back(o.program);
  argStore.insert(argStore.end(), o.arguments.begin(), o.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    bool replaced = false;
    // An inherited variable is dropped if the caller gives one of the same name: PATH=/bin in our
    // environment and PATH=/opt in o.environment leave just PATH=/opt.
    for (const std::string& extra : o.environment) {
      if (EnvName(extra) == EnvName(entry)) replaced = true;
    }
    if (!replaced) envStore.push_back(std::move(entry));
  }
  envStore.insert(envStore.end(), o.environment.begin(), o.environment.end());
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  const char* folder = o.workingDirectory.empty() ? nullptr : o.workingDirectory.c_str();
  const std::vector<gid_t> groups = o.groups;

  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return platform::Result::Fail(std::string("pipe2 failed: ") + std::strerror(errno));

  // Signals stay blocked across fork so that no handler of ours runs in the
  // child before it has reset them.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int statusFd = status[1];
    // The status pipe must stay clear of 0-2, which the dup2 calls below overwrite.
    if (statusFd < 3) statusFd = ::fcntl(statusFd, F_DUPFD_CLOEXEC, 3);
    // Ignored signals stay ignored across execve, so without this the program would inherit our
    // choices. SIGKILL and SIGSTOP cannot be changed.
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig == SIGKILL || sig == SIGSTOP) continue;
      struct sigaction sa;
      std::memset(&sa, 0, sizeof sa);
      sa.sa_handler = SIG_DFL;
      ::sigaction(sig, &sa, nullptr);
    }
    if (o.newSession && ::setsid() < 0) WriteFailure(statusFd, kStageSession);
    // Groups are set only together with a gid; without one the child keeps ours and o.groups has
    // no effect.
    if (o.gid) {
      if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(*o.gid) != 0) WriteFailure(statusFd, kStageAccount);
    }
    // The user id goes last, because a process that has given up root may no longer change its
    // groups. The folder is entered after that, with the rights of the new account.
    if (o.uid && ::setuid(*o.uid) != 0) WriteFailure(statusFd, kStageAccount);
    if (folder != nullptr && ::chdir(folder) != 0) WriteFailure(statusFd, kStageFolder);
    // After the account change, which would clear it; a parent that ended
    // before it was set is caught by the parent check.
    if (o.parentDeathSignal != 0) {
      if (::prctl(PR_SET_PDEATHSIG, o.parentDeathSignal) != 0) WriteFailure(statusFd, kStageParent);
      // The parent ended before prctl took effect, so no signal would come; nobody is left to read
      // a report either.
      if (::getppid() != parent) ::_exit(127);
    }
    if (input.fd >= 0) ::dup2(input.fd, 0);
    if (redirects.stdoutFd >= 0) ::dup2(redirects.stdoutFd, 1);
    if (redirects.stderrFd >= 0) ::dup2(redirects.stderrFd, 2);
    // A daemon may run with 0-2 closed; the child must not find its files
    // there.
    for (int fd = 0; fd < 3; ++fd) {
      // open takes the lowest free number, and since the loop goes upwards that is fd itself.
      if (::fcntl(fd, F_GETFD) == -1) ::open("/dev/null", O_RDWR);
    }
    // Everything above 2 is closed except the status pipe, which has to survive until execve
    // closes it. With statusFd at 3 the lower range would be empty, hence the test.
    if (statusFd > 3) ::syscall(SYS_close_range, 3, statusFd - 1, 0);
    ::syscall(SYS_close_range, statusFd + 1, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    // Reached only if execve failed, since on success it does not return.
    WriteFailure(statusFd, kStageExec);
  }
  // Saved at once, because the calls that follow may overwrite the errno of fork.
  const int forkErr = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(status[1]);
  if (pid < 0) {
    ::close(status[0]);
    return platform::Result::Fail(std::string("fork failed: ") + std::strerror(forkErr));
  }
  // A read of 0 bytes means success: execve closed the child's write end without a report. This
  // works only because our own copy of that end is closed above; otherwise the read would wait
  // forever.
  SpawnFailure failure{};
  ssize_t n;
  do {
    n = ::read(status[0], &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  ::close(status[0]);
  if (n > 0) {
    int ignored;
    // A child that reported a failure is about to exit, so this wait is short and leaves no zombie
    // behind.
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return platform::Result::Fail(std::string(StageText(failure.stage)) + " " + o.program + ": " +
                                  std::strerror(failure.err));
  }
  // The child is ours and not reaped, so its id cannot have been reused.
  pidOut = pid;
  // This may be -1 where the kernel has no pidfds; the methods below then work with the pid.
  pidfdOut = PidfdOpen(pid);
  return platform::Result::Ok();
}

}  // namespace

ChildProcess::~ChildProcess() { Close(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), group_(other.group_), exitCode_(other.exitCode_) {
  // The source is emptied so that its destructor neither reaps the child nor closes the pidfd now
  // held here.
  other.pid_ = -1;
  other.pidfd_ = -1;
  other.group_ = -1;
  other.exitCode_.reset();
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Close();
    pid_ = other.pid_;
    pidfd_ = other.pidfd_;
    group_ = other.group_;
    exitCode_ = other.exitCode_;
    other.pid_ = -1;
    other.pidfd_ = -1;
    other.group_ = -1;
    other.exitCode_.reset();
  }
  return *this;
}

// out changes only on success; a process it held before is then let go through Close, not killed.
platform::Result ChildProcess::Spawn(const SpawnOptions& options, ChildProcess& out) {
  pid_t pid = -1;
  int pidfd = -1;
  platform::Result r = SpawnWith(options, Redirects{-1, options.stderrFd}, pid, pidfd);
  if (!r) return r;
  ChildProcess child;
  child.pid_ = pid;
  child.pidfd_ = pidfd;
  // setsid makes the child the leader of a new group whose id equals its pid. Without a session it
  // shares our group, which must not be signalled, so -1 is kept.
  child.group_ = options.newSession ? pid : -1;
  out = std::move(child);
  return platform::Result::Ok();
}

// Returns true when there is nothing left to wait for: no process, one already reaped, or one
// reaped now. The result is stored because waitpid delivers it just once, and the pid may be given
// to another process afterwards.
bool ChildProcess::Reap(bool block) {
  if (pid_ <= 0) return true;
  if (exitCode_) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  if (r < 0) {
    // Reaped elsewhere (or not ours): it is gone all the same.
    exitCode_ = -1;
    return true;
  }
  // Death by a signal is given as 128 plus its number, as shells do: SIGKILL, 9, becomes 137,
  // while a plain exit with 3 stays 3.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool ChildProcess::IsRunning() {
  if (pid_ <= 0) return false;
  return !Reap(false);
}

// A negative timeout waits without limit, and 0 only looks. True means that the process has ended
// and its exit code is stored.
bool ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0 || exitCode_) return true;
  if (pidfd_ >= 0) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int ms = -1;
      if (timeout.count() >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Time that has run out must become 0, because poll takes a negative value as no limit.
        ms = left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
      }
      pollfd p{pidfd_, POLLIN, 0};
      int n = ::poll(&p, 1, ms);
      if (n < 0 && errno == EINTR) continue;
      // One last look, so that an exit just at the deadline still counts.
      if (n <= 0) return Reap(false);
      // A pidfd becomes readable when its process ends, so the blocking wait returns at once.
      return Reap(true);
    }
  }
  // Without a pidfd: poll the exit in small steps.
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Reap comes before the check of the clock, so even a timeout of 0 notices a process that has
  // ended.
  while (!Reap(false)) {
    if (timeout.count() >= 0 && std::chrono::steady_clock::now() >= end) return false;
    ::usleep(10000);
  }
  return true;
}

// A process that is already gone counts as success, both here and through ESRCH. The exitCode_
// test keeps a signal from going to a pid that was reaped and may have been given out again.
platform::Result ChildProcess::Signal(int signal) {
  if (pid_ <= 0 || exitCode_) return platform::Result::Ok();
  int rc = pidfd_ >= 0 ? PidfdSendSignal(pidfd_, signal) : ::kill(pid_, signal);
  if (rc != 0 && errno != ESRCH) return platform::Result::Fail(std::string("cannot signal the process: ") + std::strerror(errno));
  return platform::Result::Ok();
}

platform::Result ChildProcess::SignalGroup(int signal) {
  if (group_ <= 0) return Signal(signal);
  // exitCode_ is not consulted, because other members of the group can outlive its leader and
  // should still get the signal.
  if (::kill(-group_, signal) != 0 && errno != ESRCH) {
    return platform::Result::Fail(std::string("cannot signal the process group: ") + std::strerror(errno));
  }
  return platform::Result::Ok();
}

// Ends the process itself, not its group. WaitForExit also reaps it, and on a process that has
// already been reaped both steps succeed at once.
platform::Result ChildProcess::Kill() {
  if (pid_ <= 0) return platform::Result::Ok();
  platform::Result r = Signal(SIGKILL);
  if (!r) return r;
  if (!WaitForExit(std::chrono::seconds(30))) return platform::Result::Fail("the process did not end after SIGKILL");
  return platform::Result::Ok();
}

// Lets go of the process without signalling or waiting, so it may run on after this object is
// gone.
void ChildProcess::Release() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pid_ = -1;
  pidfd_ = -1;
  group_ = -1;
  exitCode_.reset();
}

void ChildProcess::Close() {
  // Collects a child that has already ended, so that it does not stay a zombie; one still running
  // is not waited for.
  if (pid_ > 0 && !exitCode_) Reap(false);
  Release();
}

// Captures standard output and sends standard error to /dev/null. An exit code other than 0 is
// still Ok; on a timeout the call fails, exitCode stays -1 and output keeps what had arrived.
platform::Result RunAndCapture(const SpawnOptions& options, std::chrono::milliseconds timeout, std::string& output,
                               int& exitCode) {
  output.clear();
  exitCode = -1;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return platform::Result::Fail(std::string("pipe2 failed: ") + std::strerror(errno));
  int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  Redirects redirects{out[1], devNull};
  pid_t pid = -1;
  int pidfd = -1;
  // Our copy of the write end is closed right after this, or the loop below would never see the
  // end of the output.
  platform::Result started = SpawnWith(options, redirects, pid, pidfd);
  ::close(out[1]);
  if (devNull >= 0) ::close(devNull);
  if (!started) {
    ::close(out[0]);
    return started;
  }
  const auto end = std::chrono::steady_clock::now() + timeout;
  bool timedOut = false;
  for (;;) {
    // The time left is worked out anew on each round, so a child that keeps writing cannot extend
    // the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      timedOut = true;
      break;
    }
    char buffer[4096];
    ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The output ends when the last holder of the write end closes it, which includes processes
    // the child started with the same standard output.
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  ::close(out[0]);
  if (timedOut) {
    if (pidfd >= 0) {
      PidfdSendSignal(pidfd, SIGKILL);
    } else {
      ::kill(pid, SIGKILL);
    }
  }
  int status = 0;
  // The child is reaped after a kill as well, so no zombie is left and the pid stays reserved up
  // to this point.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (pidfd >= 0) ::close(pidfd);
  if (timedOut) return platform::Result::Fail(options.program + " did not end in time");
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return platform::Result::Ok();
}

}  // namespace platform::service
