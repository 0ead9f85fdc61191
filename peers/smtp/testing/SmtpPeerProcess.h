#pragma once
// Test support: runs smtp-peer (from $VARNEL_BIN_DIR) as a child process on a
// free port of 127.0.0.1 and stops it again; makes a throw-away certificate
// for 127.0.0.1 with the openssl program. Header-only, so tests of any folder
// can use it without linking the peer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace smtppeer::testing {

// Runs a program with its output thrown away; its exit code, or -1.
inline int RunQuietly(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Certificate {
  std::string certFile;
  std::string keyFile;
};

// A self-signed certificate for 127.0.0.1 (subject and IP SAN), valid for a
// day. Empty paths when the openssl program failed.
inline Certificate MakeCertificate(const std::string& folder) {
  Certificate c{folder + "/peer-cert.pem", folder + "/peer-key.pem"};
  const int rc = RunQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                             "-nodes", "-keyout", c.keyFile, "-out", c.certFile, "-days", "1", "-subj",
                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  if (rc != 0) return {};
  return c;
}

class SmtpPeerProcess {
 public:
  struct Options {
    std::string storeFolder;
    std::string tls = "none";  // none | starttls | implicit
    Certificate certificate;
    std::string user;
    std::string password;
    std::vector<std::string> reject;
  };

  explicit SmtpPeerProcess(const Options& options) { Start(options); }
  ~SmtpPeerProcess() { Stop(); }
  SmtpPeerProcess(const SmtpPeerProcess&) = delete;
  SmtpPeerProcess& operator=(const SmtpPeerProcess&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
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
    port_ = 0;
  }

  // The stored messages' paths, oldest first.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(store_, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("msg-", 0) == 0) out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  void Start(const Options& options) {
    store_ = options.storeFolder;
    const char* bin = std::getenv("VARNEL_BIN_DIR");
    const std::string program = std::string(bin ? bin : ".") + "/smtp-peer";
    if (::access(program.c_str(), X_OK) != 0) {
      error_ = program + " is missing: build the peers folder too";
      return;
    }
    std::vector<std::string> args{program, "--store", options.storeFolder, "--listen", "127.0.0.1",
                                  "--port", "0", "--tls", options.tls, "--exit-on-stdin-eof"};
    if (!options.certificate.certFile.empty()) {
      args.insert(args.end(), {"--cert", options.certificate.certFile, "--key", options.certificate.keyFile});
    }
    if (!options.user.empty()) args.insert(args.end(), {"--user", options.user, "--password", options.password});
    for (const std::string& r : options.reject) args.insert(args.end(), {"--reject", r});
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
    // Read "PORT <n>\n". The wait only guards against a peer that hangs.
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
      error_ = "smtp-peer did not report its port (stdout: \"" + text + "\")";
      Stop();
    }
  }

  std::string store_;
  pid_t pid_ = -1;
  int stdinWrite_ = -1;
  int port_ = 0;
  std::string error_;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace smtppeer::testing
