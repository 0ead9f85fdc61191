#pragma once
// Test support: runs filer-peer (from $VARNEL_BIN_DIR) as a child process on
// a free port of 127.0.0.1 with a script, reads its journal, and stops it.
// Header-only, so the tests of any folder can use it without linking the peer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace filerpeer::testing {

class FilerPeerProcess {
 public:
  struct Options {
    std::string scriptPath;   // may be empty
    std::string journalPath;  // required
    std::string name = "FAS01";
    long rate = 0;
    long count = 0;
  };

  explicit FilerPeerProcess(const Options& options) : journal_(options.journalPath) { Start(options); }
  ~FilerPeerProcess() { Stop(); }
  FilerPeerProcess(const FilerPeerProcess&) = delete;
  FilerPeerProcess& operator=(const FilerPeerProcess&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& error() const { return error_; }

  // Closes the peer's standard input, which ends it, and waits. The exit
  // code, or -1.
  int Stop() {
    if (stdinWrite_ >= 0) ::close(stdinWrite_);
    stdinWrite_ = -1;
    int code = -1;
    if (pid_ > 0) {
      int status = 0;
      // A peer that ran its script to "exit" has ended by itself already.
      for (int i = 0; i < 500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (i == 499) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
        }
      }
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    port_ = 0;
    return code;
  }

  std::vector<std::string> JournalLines() const {
    std::ifstream in(journal_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Lines that start with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : JournalLines()) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }

  // Waits until at least `count` journal lines start with `prefix`.
  bool WaitFor(const std::string& prefix, size_t count = 1,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Lines(prefix).size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  void Start(const Options& options) {
    const char* bin = std::getenv("VARNEL_BIN_DIR");
    const std::string program = std::string(bin ? bin : ".") + "/filer-peer";
    if (::access(program.c_str(), X_OK) != 0) {
      error_ = program + " is missing: build the peers folder too";
      return;
    }
    std::vector<std::string> args{program, "--name", options.name, "--listen", "127.0.0.1", "--port", "0",
                                  "--journal", options.journalPath, "--exit-on-stdin-eof"};
    if (!options.scriptPath.empty()) args.insert(args.end(), {"--script", options.scriptPath});
    if (options.rate > 0) {
      args.insert(args.end(), {"--rate", std::to_string(options.rate), "--count", std::to_string(options.count)});
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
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
    std::string text;
    pollfd p{out[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
      char buffer[64];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (text.rfind("PORT ", 0) == 0) port_ = std::atoi(text.c_str() + 5);
    if (port_ <= 0) {
      error_ = "filer-peer did not report its port (stdout: \"" + text + "\")";
      Stop();
    }
  }

  std::string journal_;
  pid_t pid_ = -1;
  int stdinWrite_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace filerpeer::testing
