#include "e2e/testing/PgLocalCluster.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/paths/TestSysRoot.h"

extern char** environ;

namespace e2e {

namespace {

constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin";

std::string SourceDir() {
  const char* dir = std::getenv("VARNEL_SOURCE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : VARNEL_E2E_SOURCE_DIR;
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, std::string* output, int limitSeconds) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    if (output != nullptr) *output = "cannot run " + args[0];
    return -1;
  }
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;  // every writer closed: the program (and what it left running) let go
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (output != nullptr) *output = text;
  if (timedOut) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string EnvFileValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

PgLocalCluster::~PgLocalCluster() {
  if (stateDir_.empty()) return;
  RunProgram({SourceDir() + "/scripts/pg-local", "stop", stateDir_}, nullptr);
  std::error_code ec;
  std::filesystem::remove_all(stateDir_, ec);
  // Done: the warden's own stop finds nothing left.
  if (wardenInput_ >= 0) ::close(wardenInput_);
}

void PgLocalCluster::StartWarden() {
  // pg_ctl leaves the server running on its own, so a test that crashes or is
  // killed by its time-out would leave it behind. A shell that waits for the
  // end of its input, whose write end only this process holds (closed on
  // exec), stops it then, however this process ended. It runs in the
  // background of a shell that ends at once, so that it is no child of this
  // process: a test runner that kills the test with its children leaves it.
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return;
  // The pipe is descriptor 3: sh gives a background list /dev/null as its
  // standard input.
  const std::string script =
      "{ read -r _ <&3; exec 3<&-; \"$0\" stop \"$1\"; rm -rf -- \"$1\"; } </dev/null >/dev/null 2>&1 &";
  std::vector<std::string> args{"/bin/sh", "-c", script, SourceDir() + "/scripts/pg-local", stateDir_};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 3);
  pid_t shell = -1;
  const int rc = ::posix_spawn(&shell, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  if (rc != 0) {
    ::close(input[1]);
    return;
  }
  int status = 0;
  while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {
  }
  wardenInput_ = input[1];
}

bool PgLocalCluster::Create() {
  std::string tmpl = platform::paths::TestTempTemplate("e2epg");
  if (::mkdtemp(tmpl.data()) == nullptr) {
    error_ = "mkdtemp failed";
    return false;
  }
  stateDir_ = tmpl;
  const std::string& stateDir = stateDir_;
  StartWarden();
  std::string output;
  if (RunProgram({SourceDir() + "/scripts/pg-local", "start", stateDir}, &output) != 0) {
    error_ = "scripts/pg-local start failed: " + output;
    return false;
  }
  envFile_ = stateDir + "/env";
  clusterDir_ = EnvFileValue(envFile_, "VARNEL_PG_CLUSTER_DIR");
  socketDir_ = EnvFileValue(envFile_, "VARNEL_PG_SOCKET_DIR");
  port_ = EnvFileValue(envFile_, "VARNEL_PG_PORT");
  if (clusterDir_.empty() || socketDir_.empty() || port_.empty()) {
    error_ = "the env file " + envFile_ + " lacks the cluster's facts";
    return false;
  }
  return true;
}

bool PgLocalCluster::PgCtl(const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (::geteuid() == 0) argv = {"runuser", "-u", "postgres", "--"};
  argv.push_back(std::string(kPgBin) + "/pg_ctl");
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  if (RunProgram(argv, &output) != 0) {
    error_ = "pg_ctl " + args.front() + " failed: " + output;
    return false;
  }
  return true;
}

bool PgLocalCluster::Stop() { return PgCtl({"stop", "-D", clusterDir_ + "/data", "-m", "fast", "-w", "-t", "60"}); }

bool PgLocalCluster::Start() {
  return PgCtl(
      {"start", "-D", clusterDir_ + "/data", "-o", "-p " + port_, "-l", clusterDir_ + "/server.log", "-w", "-t", "60"});
}

}  // namespace e2e
