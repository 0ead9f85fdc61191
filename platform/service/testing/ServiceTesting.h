#pragma once
// Test support for programs run as services: waiting for a condition, copying
// programs into a test's own folders, and a ServiceSupervisor daemon of the
// test's system root. Header-only, for the tests of any folder.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/SupervisorManager.h"

namespace platform::service::testsupport {

// Polls `condition` every 20 ms until it holds or `limit` passed; the limit
// only guards against a hang, it measures nothing.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline std::string BinDir() {
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  return bin != nullptr ? bin : ".";
}

// The whole file, empty when it cannot be read. Never throws: a file of
// /proc/<pid> fails its reads with ESRCH once the process has gone, which a
// stream buffer turns into an exception (that ended a whole test process when
// it came from a watcher thread).
inline std::string ReadText(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// Copies an executable (never a link: the programs find their folder from
// their own path) and makes it executable.
inline bool CopyProgram(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ec);
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return false;
  return ::chmod(to.c_str(), 0755) == 0;
}

// True while the process exists and is not a zombie.
inline bool ProcessAlive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Every live process but this one whose system root is `root` (a
// supervisor, its services and what they started all inherit it), as
// "pid command".
inline std::vector<std::string> ProcessesOfRoot(const std::string& root) {
  const std::string marker = std::string(platform::paths::kSysRootEnv) + "=" + root + std::string(1, '\0');
  std::vector<std::string> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
    if (pid == ::getpid() || !ProcessAlive(pid)) continue;
    if (ReadText("/proc/" + name + "/environ").find(marker) == std::string::npos) continue;
    std::string command = ReadText("/proc/" + name + "/cmdline");
    for (char& c : command) {
      if (c == '\0') c = ' ';
    }
    found.push_back(name + " " + command);
  }
  ::closedir(proc);
  return found;
}

// Options for a daemon a test starts: it ends when the test's thread ends
// (also when the test crashes or is killed by its time-out), with SIGTERM so
// that it can end what it started itself, and its output (and that of what it
// starts) goes to `logFile`, never to the test runner's pipes, which would
// keep the runner waiting for as long as the daemon lives.
inline SpawnOptions DaemonOfTest(const std::string& program, const std::string& logFile) {
  SpawnOptions options;
  options.program = program;
  options.parentDeathSignal = SIGTERM;
  options.outputFile = logFile;
  return options;
}

// The ServiceSupervisor of the current system root, from $VARNEL_BIN_DIR. Its
// output and that of its services go to <root>/ServiceSupervisor.log.
class SupervisorProcess {
 public:
  SupervisorProcess() : root_(platform::paths::SystemRoot()) {
    SpawnOptions options = DaemonOfTest(BinDir() + "/ServiceSupervisor",
                                        platform::paths::Join(platform::paths::SystemRoot(), "ServiceSupervisor.log"));
    error_ = ChildProcess::Spawn(options, process_).error();
    if (!error_.empty()) return;
    SupervisorManager manager;
    ServiceState state;
    const bool up = WaitUntil([&] {
      platform::Result r = manager.QueryState("probe-of-the-tests", state);
      return r.ok() || r.error() != std::string(kErrManagerDown);
    });
    if (!up) error_ = "ServiceSupervisor did not come up";
  }
  ~SupervisorProcess() { Stop(); }
  SupervisorProcess(const SupervisorProcess&) = delete;
  SupervisorProcess& operator=(const SupervisorProcess&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  ChildProcess& process() { return process_; }

  // Ends the supervisor as the system would (SIGTERM), which stops its
  // services first. A supervisor still waiting for a service after
  // `patience` is killed, and with it whatever still runs under this root:
  // its services live in sessions of their own and would outlive it.
  void Stop(std::chrono::milliseconds patience = std::chrono::seconds(120)) {
    if (!process_.Valid()) return;
    process_.Signal(SIGTERM);
    if (!process_.WaitForExit(patience)) {
      process_.Kill();
      for (const std::string& left : ProcessesOfRoot(root_)) ::kill(static_cast<pid_t>(std::atoi(left.c_str())), SIGKILL);
    }
    process_.Release();
  }

 private:
  std::string root_;
  ChildProcess process_;
  std::string error_;
};

}  // namespace platform::service::testsupport
