#pragma once
// Test support: runs modem-peer (from $VARNEL_BIN_DIR) as a child process with
// its terminal linked at a given path, and reads what it received.
// Header-only, so tests of any folder can use it without linking the peer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace modempeer::testing {

class ModemPeerProcess {
 public:
  struct Options {
    std::string link;         // where the terminal is linked (e.g. <root>/dev/COM3)
    std::string storeFolder;  // must exist
    std::vector<std::string> reject;
    bool refuseAll = false;
  };

  explicit ModemPeerProcess(const Options& options) { Start(options); }
  ~ModemPeerProcess() { Stop(); }
  ModemPeerProcess(const ModemPeerProcess&) = delete;
  ModemPeerProcess& operator=(const ModemPeerProcess&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }

  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    if (stdinWrite_ >= 0) ::close(stdinWrite_);
    stdinWrite_ = -1;
  }

  // The command lines received, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    std::ifstream in(store_ + "/commands.log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  struct Message {
    std::string number;
    std::string text;
  };
  // The messages sent, oldest first.
  std::vector<Message> Messages() const {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(store_, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("sms-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt") {
        files.push_back(entry.path().string());
      }
    }
    std::sort(files.begin(), files.end());
    std::vector<Message> out;
    for (const std::string& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      const std::string content = s.str();
      const size_t blank = content.find("\n\n");
      if (content.rfind("To: ", 0) != 0 || blank == std::string::npos) continue;
      out.push_back({content.substr(4, blank - 4), content.substr(blank + 2)});
    }
    return out;
  }

 private:
  void Start(const Options& options) {
    store_ = options.storeFolder;
    const char* bin = std::getenv("VARNEL_BIN_DIR");
    const std::string program = std::string(bin ? bin : ".") + "/modem-peer";
    if (::access(program.c_str(), X_OK) != 0) {
      error_ = program + " is missing: build the peers folder too";
      return;
    }
    std::vector<std::string> args{program, "--link", options.link, "--store", options.storeFolder,
                                  "--exit-on-stdin-eof"};
    for (const std::string& r : options.reject) args.insert(args.end(), {"--reject", r});
    if (options.refuseAll) args.push_back("--refuse-all");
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
    // Read "READY <terminal>\n". The wait only guards against a peer that hangs.
    std::string text;
    pollfd p{out[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
      char buffer[128];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
    ::close(out[0]);
    if (text.rfind("READY ", 0) != 0) {
      error_ = "modem-peer did not get ready (stdout: \"" + text + "\")";
      Stop();
    }
  }

  std::string store_;
  pid_t pid_ = -1;
  int stdinWrite_ = -1;
  std::string error_;
};

}  // namespace modempeer::testing
