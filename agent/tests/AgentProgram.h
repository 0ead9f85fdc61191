#pragma once
// The AuditAgent program from the build, run from a fixture's agent folder as
// its service host runs it: a link (or copy) of the program in the folder, a
// child process with the environment and umask a test asks for, and its end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "agent/tests/AgentRunFixture.h"

namespace agent_testing {

class AgentProgram {
 public:
  struct Options {
    std::vector<std::pair<std::string, std::string>> environment;
    mode_t umask = 022;
  };

  // Starts the program in `f`'s folder; running() says whether it did.
  AgentProgram(const AgentFolderFixture& f, Options options) {
    const char* binDir = std::getenv("VARNEL_BIN_DIR");
    if (binDir == nullptr) return;
    const std::string linked = f.File("AuditAgent");
    std::error_code ec;
    if (!std::filesystem::exists(linked)) {
      std::filesystem::create_hard_link(std::string(binDir) + "/AuditAgent", linked, ec);
      if (ec) {
        std::filesystem::copy_file(std::string(binDir) + "/AuditAgent", linked, ec);
        std::filesystem::permissions(linked, std::filesystem::perms::owner_all, ec);
      }
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
      ::umask(options.umask);
      ::execl(linked.c_str(), "AuditAgent", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~AgentProgram() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  AgentProgram(const AgentProgram&) = delete;
  AgentProgram& operator=(const AgentProgram&) = delete;

  bool running() const { return pid_ > 0 && !ended_; }

  // The exit status once it ended, -1 when it did not end in time (it is
  // killed then) or was ended by a signal.
  int Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      ended_ = true;
      return -1;
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace agent_testing
