#pragma once
// Test support: runs a program of the build as a real process, with an
// argument vector (no shell), text on its standard input, changes to its
// environment and optionally another account, and collects its standard
// output and error together with its exit code. Header-only.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/paths/TestSysRoot.h"

namespace tooltest {

struct ProgramOptions {
  std::vector<std::string> argv;       // argv[0] is the program's path
  std::string input;                   // written to standard input, which is then closed
  std::vector<std::string> setEnv;     // "NAME=value"
  std::vector<std::string> unsetEnv;   // names
  std::optional<uid_t> uid;            // run as this account (the caller must be root)
  std::optional<gid_t> gid;
  // A program still running after this long is killed (SIGKILL) and counts
  // as not exited; zero waits for as long as it runs. A mistaken command
  // line that starts a daemon then fails its test instead of hanging it.
  std::chrono::milliseconds timeLimit{0};
};

struct ProgramRun {
  int exitCode = -1;   // -1: did not run or did not exit
  std::string output;  // standard output and error
};

// Everything the child needs is made before the fork: the test process may
// have threads, so the child only calls async-signal-safe functions.
inline std::vector<std::string> ChildEnvironment(const ProgramOptions& options) {
  std::vector<std::string> env;
  auto dropped = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    for (const std::string& u : options.unsetEnv) {
      if (u == name) return true;
    }
    for (const std::string& s : options.setEnv) {
      if (s.substr(0, s.find('=')) == name) return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!dropped(*e)) env.emplace_back(*e);
  }
  env.insert(env.end(), options.setEnv.begin(), options.setEnv.end());
  return env;
}

inline ProgramRun RunProgram(const ProgramOptions& options) {
  ProgramRun run;
  // A program that ends before it reads its input must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> envText = ChildEnvironment(options);
  std::vector<char*> env;
  for (std::string& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> argText = options.argv;
  std::vector<char*> args;
  for (std::string& a : argText) args.push_back(a.data());
  args.push_back(nullptr);
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return run;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return run;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (options.gid && (::setgroups(0, nullptr) != 0 || ::setgid(*options.gid) != 0)) ::_exit(126);
    if (options.uid && ::setuid(*options.uid) != 0) ::_exit(126);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  if (child < 0) {
    ::close(in[1]);
    ::close(out[0]);
    return run;
  }
  size_t sent = 0;
  while (sent < options.input.size()) {
    const ssize_t n = ::write(in[1], options.input.data() + sent, options.input.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::close(in[1]);
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
  for (;;) {
    if (options.timeLimit.count() > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd ready{out[0], POLLIN, 0};
      const int polled = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) {
        ::kill(child, SIGKILL);
        break;
      }
    }
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buffer, size_t(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// A copy of a program that every account may run, in a folder of its own
// under /tmp: the build folder may lie where other accounts cannot reach
// (root's home). Removed with the object.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::string& program) {
    std::string folder = platform::paths::TestTempTemplate("vtp");
    if (::mkdtemp(folder.data()) == nullptr || ::chmod(folder.c_str(), 0755) != 0) throw std::runtime_error("ProgramCopy: no folder");
    folder_ = folder;
    path_ = folder_ + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, path_);
    ::chmod(path_.c_str(), 0755);
  }
  ~ProgramCopy() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace tooltest
