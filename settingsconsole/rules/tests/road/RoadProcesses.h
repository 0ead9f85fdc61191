#pragma once
// The AuditServer program as a child process of a road test: it shares the
// test's system root (environment), reports its port on standard output and
// is ended with SIGTERM, also when the test process dies.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace roadtest {

class AuditServerChild {
 public:
  explicit AuditServerChild(const std::vector<std::string>& extraEnv) {
    const char* bin = std::getenv("VARNEL_BIN_DIR");
    const std::string program = std::string(bin ? bin : ".") + "/AuditServer";
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& entry : envText) env.push_back(entry.data());
    env.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // A test that dies takes its server with it.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
      ::dup2(out[1], 1);
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      ::execve(program.c_str(), argv, env.data());
      ::_exit(127);
    }
    ::close(out[1]);
    stdout_ = out[0];
  }
  ~AuditServerChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (stdout_ >= 0) ::close(stdout_);
  }
  AuditServerChild(const AuditServerChild&) = delete;
  AuditServerChild& operator=(const AuditServerChild&) = delete;

  // The port of its "listening" line; 0 when it did not report one.
  uint16_t WaitForPort() {
    const std::string marker = "AuditServer listening on port ";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
      if (n <= 0) return 0;
      output_.append(buffer, static_cast<size_t>(n));
      const size_t at = output_.find(marker);
      if (at != std::string::npos && output_.find('\n', at) != std::string::npos)
        return static_cast<uint16_t>(std::atoi(output_.c_str() + at + marker.size()));
    }
    return 0;
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  std::string output_;
};

}  // namespace roadtest
