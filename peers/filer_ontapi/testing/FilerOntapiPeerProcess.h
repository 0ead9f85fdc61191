#pragma once
// Test support: runs filer-ontapi-peer (from $VARNEL_BIN_DIR) as a child
// process on a free port of 127.0.0.1 and stops it again. Header-only, so
// tests of any folder can use it without linking the peer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace filerpeer::testing {

class FilerOntapiPeerProcess {
 public:
  // extraArgs: the program's options after --cert/--key, e.g.
  // {"--password", "pw", "--enabled-policy", "p1"}.
  FilerOntapiPeerProcess(const std::string& certFile, const std::string& keyFile,
                         const std::vector<std::string>& extraArgs) {
    Start(certFile, keyFile, extraArgs);
  }
  ~FilerOntapiPeerProcess() { Stop(); }
  FilerOntapiPeerProcess(const FilerOntapiPeerProcess&) = delete;
  FilerOntapiPeerProcess& operator=(const FilerOntapiPeerProcess&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& error() const { return error_; }

  void Stop() {
    if (stdinWrite_ >= 0) ::close(stdinWrite_);  // the peer ends at EOF
    stdinWrite_ = -1;
    if (pid_ > 0) {
      int status;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    port_ = 0;
  }

 private:
  void Start(const std::string& certFile, const std::string& keyFile, const std::vector<std::string>& extraArgs) {
    const char* bin = std::getenv("VARNEL_BIN_DIR");
    const std::string program = std::string(bin ? bin : ".") + "/filer-ontapi-peer";
    if (::access(program.c_str(), X_OK) != 0) {
      error_ = program + " is missing: build the peers folder too";
      return;
    }
    std::vector<std::string> args{program,  "--cert", certFile, "--key", keyFile, "--listen", "127.0.0.1",
                                  "--port", "0",      "--exit-on-stdin-eof"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdinWrite_ = in[1];
    if (rc != 0) {
      pid_ = -1;
      ::close(out[0]);
      error_ = "cannot start " + program;
      return;
    }
    // "PORT <n>\n"; the poll limit only guards against a peer that hangs.
    std::string text;
    pollfd p{out[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
      char buffer[64];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
    ::close(out[0]);
    if (text.rfind("PORT ", 0) == 0) port_ = std::atoi(text.c_str() + 5);
    if (port_ <= 0) {
      error_ = "filer-ontapi-peer did not report its port (stdout: \"" + text + "\")";
      Stop();
    }
  }

  pid_t pid_ = -1;
  int stdinWrite_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace filerpeer::testing
