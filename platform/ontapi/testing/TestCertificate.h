#pragma once
// Test support: a throw-away self-signed certificate made with the openssl
// program, for TLS endpoints on 127.0.0.1 (the ONTAPI and SMTP test peers).
// Header-only.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace platform::ontapi::testing {

// Runs a program (looked up in PATH) with its output thrown away; its exit
// code, or -1.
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

struct TestCertificate {
  std::string certFile;
  std::string keyFile;
  bool ok() const { return !certFile.empty(); }
};

// Writes <folder>/<stem>-cert.pem and <stem>-key.pem: subject and IP SAN
// 127.0.0.1, valid for a day. Empty paths when the openssl program failed.
inline TestCertificate MakeTestCertificate(const std::string& folder, const std::string& stem = "peer") {
  TestCertificate c{folder + "/" + stem + "-cert.pem", folder + "/" + stem + "-key.pem"};
  const int rc = RunQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                             "-nodes", "-keyout", c.keyFile, "-out", c.certFile, "-days", "1", "-subj",
                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  if (rc != 0) return {};
  return c;
}

}  // namespace platform::ontapi::testing
