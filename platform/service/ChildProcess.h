#pragma once
// A started program and the handle to it, in place of a process handle: the
// child is held through a pidfd, so waiting, signalling and ending it can
// never reach another process that reused its id.
//
// The handle does not end the child when it goes; a child that ended is
// reaped by IsRunning, WaitForExit or the destructor.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/base/Result.h"

namespace platform::service {

struct SpawnOptions {
  std::string program;  // path of the program; also argv[0]
  std::vector<std::string> arguments;  // argv[1..]
  // Current directory of the child; empty keeps the caller's.
  std::string workingDirectory;
  // "NAME=value" entries set in the child's environment (replacing the
  // caller's value of the same name); the rest is inherited.
  std::vector<std::string> environment;
  // Own session and process group, so the whole group can be ended.
  bool newSession = false;
  // Run under this account (needs root unless it is the caller's own).
  std::optional<uid_t> uid;
  std::optional<gid_t> gid;
  std::vector<gid_t> groups;  // supplementary groups, with uid
  // Signal the child gets when the thread that started it ends (the
  // caller's process for a single-threaded caller); 0: none. For programs a
  // test starts, so that they cannot outlive a test that crashed; the
  // supervisor's services never get it (their starting threads come and go).
  int parentDeathSignal = 0;
  // Standard output and error appended to this file (made when missing)
  // instead of the caller's; empty keeps the caller's.
  std::string outputFile;
  // The child's standard error; -1 keeps the caller's.
  int stderrFd = -1;
  // The child's standard input: a pipe that holds this text and then ends,
  // for secrets that must not show in the process list. Written in full
  // before the child starts, so it can be no longer than a pipe holds
  // (kMaxStandardInput); a longer text fails the start. Unset: the caller's.
  std::optional<std::string> standardInput;
};

inline constexpr std::size_t kMaxStandardInput = 65536;

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Fails when the program cannot be run (missing, not executable, bad
  // folder or account): the error names the reason, nothing is left behind.
  // The child gets no descriptors beyond 0, 1 and 2, an empty signal mask and
  // default signal handling.
  static platform::Result Spawn(const SpawnOptions& options, ChildProcess& out);

  bool Valid() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // The pidfd (for poll: readable once the child has ended), -1 when none.
  int PidFd() const { return pidfd_; }

  // A zero-time wait: false once the child has ended (and is reaped).
  bool IsRunning();
  // True when the child has ended within `timeout` (negative: no limit).
  bool WaitForExit(std::chrono::milliseconds timeout);
  // Exit code, or 128 + signal number, once the child has ended and been
  // reaped.
  std::optional<int> ExitCode() const { return exitCode_; }

  // Sends `signal` to the child (no-op once it has ended).
  platform::Result Signal(int signal);
  // Sends `signal` to the child's process group (children started with
  // newSession); works also after the leader has ended, for what remains.
  platform::Result SignalGroup(int signal);
  // Ends the child at once (SIGKILL) and reaps it; success also when it had
  // already ended.
  platform::Result Kill();

  // Forgets the child without reaping it.
  void Release();

 private:
  bool Reap(bool block);
  void Close();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  pid_t group_ = -1;
  std::optional<int> exitCode_;
};

// Runs a program to its end with its standard output captured (standard
// error goes to /dev/null); false when it could not run or did not end within
// `timeout` (it is then killed).
platform::Result RunAndCapture(const SpawnOptions& options, std::chrono::milliseconds timeout, std::string& output,
                               int& exitCode);

}  // namespace platform::service
