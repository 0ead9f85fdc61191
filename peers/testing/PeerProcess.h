#pragma once
// Test support shared by the peers' launchers: runs a peer program from
// $VARNEL_BIN_DIR as a child process with its standard input and output on
// pipes, reads the first line it reports ("PORT <n>", "READY …") and ends it
// again. The peers run with --exit-on-stdin-eof, so a test that dies still
// takes its peer with it. Header-only, so tests of any folder can use it
// without linking the peers.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace peers::testing {

// <$VARNEL_BIN_DIR or .>/<name>
inline std::string PeerProgramPath(const std::string& name) {
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  return std::string(bin ? bin : ".") + "/" + name;
}

// A password handed to a peer in a new file of mode 0600 in $TMPDIR (or
// /tmp), never on its command line; the file goes with this object.
class PasswordFile {
 public:
  explicit PasswordFile(const std::string& password) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/peer-password-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return;
    const std::string line = password + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (written) {
      path_ = path;
    } else {
      ::unlink(path.c_str());
    }
  }
  ~PasswordFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PasswordFile(const PasswordFile&) = delete;
  PasswordFile& operator=(const PasswordFile&) = delete;
  // Empty when the file could not be written.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess() { Terminate(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Starts the peer program `name` with `arguments` and reads its standard
  // output up to the first line end (firstLine()). False (and error()) when
  // the program is missing or cannot start.
  bool Start(const std::string& name, const std::vector<std::string>& arguments) {
    const std::string program = PeerProgramPath(name);
    if (::access(program.c_str(), X_OK) != 0) {
      error_ = program + " is missing: build the peers folder too";
      return false;
    }
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
      error_ = "cannot start " + program + ": no pipe";
      return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      error_ = "cannot start " + program + ": no pipe";
      return false;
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
      return false;
    }
    // The poll limit only guards against a peer that hangs.
    pollfd p{out[0], POLLIN, 0};
    while (firstLine_.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
      char buffer[128];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      firstLine_.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    return true;
  }

  // Start for a peer that reports "PORT <n>" first: the port, or 0 (and
  // error()) when it did not start or report one. The caller ends it then.
  int StartOnPort(const std::string& name, const std::vector<std::string>& arguments) {
    if (!Start(name, arguments)) return 0;
    const int port = ReportedPort();
    if (port <= 0) error_ = name + " did not report its port (stdout: \"" + firstLine_ + "\")";
    return port;
  }

  // What the peer wrote up to its first line end (the end included).
  const std::string& firstLine() const { return firstLine_; }
  // The port of a first line "PORT <n>", or 0.
  int ReportedPort() const { return firstLine_.rfind("PORT ", 0) == 0 ? std::atoi(firstLine_.c_str() + 5) : 0; }
  const std::string& error() const { return error_; }

  // Ends the peer with SIGTERM and waits for it.
  void Terminate() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    CloseInput();
  }

  // Closes the peer's standard input, which ends it, and waits: without a
  // limit when `grace` is negative, else killing it once `grace` passed. The
  // exit code, or -1.
  int CloseInputAndWait(std::chrono::milliseconds grace = std::chrono::milliseconds(-1)) {
    CloseInput();
    if (pid_ <= 0) return -1;
    int status = 0;
    if (grace.count() < 0) {
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    } else {
      const auto end = std::chrono::steady_clock::now() + grace;
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  void CloseInput() {
    if (stdinWrite_ >= 0) ::close(stdinWrite_);
    stdinWrite_ = -1;
  }

  pid_t pid_ = -1;
  int stdinWrite_ = -1;
  std::string firstLine_;
  std::string error_;
};

}  // namespace peers::testing
