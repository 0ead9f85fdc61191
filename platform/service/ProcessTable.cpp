/*
 * Finds the processes that run a given program by scanning the numeric folders of /proc, and ends
 * them with SIGKILL. The wanted path is resolved with realpath first, because the kernel's exe
 * links hold resolved paths and the match is a plain string comparison. Ending builds on finding:
 * each id found is turned into a pidfd, matched a second time, signalled, then waited for through
 * that same descriptor.
 */
#include "platform/service/ProcessTable.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <limits.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::service {

namespace {

std::string Canonical(const std::string& program) {
  char buf[PATH_MAX];
  if (::realpath(program.c_str(), buf) != nullptr) return buf;
  return program;
}

// False when the link cannot be read, as for a process that has just ended, a kernel thread or one
// the caller may not inspect. readlink adds no terminating zero, so the string is built from the
// returned length.
bool ExecutableIs(pid_t pid, const std::string& canonical) {
  char buf[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return false;
  return std::string(buf, static_cast<size_t>(n)) == canonical;
}

}  // namespace

std::vector<pid_t> FindProcessesByExecutable(const std::string& program) {
  std::vector<pid_t> out;
  const std::string canonical = Canonical(program);
  const pid_t self = ::getpid();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only all-digit names are processes: "1234" goes on, "self" and "meminfo" are skipped.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
    if (pid <= 0 || pid == self) continue;
    if (ExecutableIs(pid, canonical)) out.push_back(pid);
  }
  return out;
}

int EndProcessesByExecutable(const std::string& program, std::chrono::milliseconds wait) {
  const std::string canonical = Canonical(program);
  std::vector<int> signalled;
  for (pid_t pid : FindProcessesByExecutable(program)) {
    // A failure here mostly means the process ended since the scan, so there is nothing left to
    // signal.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) continue;
    // The pidfd pins the process: checked through it, the id cannot have
    // passed to another program in between.
    if (ExecutableIs(pid, canonical) && ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0) {
      signalled.push_back(pidfd);
    } else {
      ::close(pidfd);
    }
  }
  // A pidfd turns readable once its process has ended.
  const auto end = std::chrono::steady_clock::now() + wait;
  // All waits share one deadline: with 10 s in total, a first process that takes 4 s leaves 6 s
  // for the next. Past the deadline poll gets 0 and the loop merely closes the remaining
  // descriptors.
  for (int pidfd : signalled) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{pidfd, POLLIN, 0};
      const int n = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    ::close(pidfd);
  }
  // Counts the signals sent, including processes that had not ended by the deadline.
  return static_cast<int>(signalled.size());
}

std::string OwnProgramPath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace platform::service
