/*
 * Opens a TCP port in the firewall that is active on this machine by running its command-line
 * tool: firewalld is asked first, then ufw, and with neither active the port is left alone and the
 * call succeeds. OpenFirewallPort goes through one process-wide IFirewall, a SystemFirewall unless
 * SetFirewall put another there. SystemFirewall checks the name and port before any command runs,
 * then uses the CommandRunner it was given or else RunCommand, which starts the program without a
 * shell. A failed command comes back as a Result that carries the tool's own output.
 */
#include "platform/firewall/Firewall.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>

extern char** environ;

namespace platform::firewall {
namespace {

std::mutex g_mutex;
std::shared_ptr<IFirewall> g_firewall;

void PrintLine(const std::string& line) {
  // Text and newline go out in one call, so lines from different threads do not mix.
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string PortSpec(long port) { return std::to_string(port) + "/tcp"; }

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// A negative exit code means there is no exit status to report. Otherwise the text reads like "ufw
// allow 443/tcp (web) failed (exit 1)", followed by what the tool said.
std::string Failure(const std::string& what, const CommandOutput& out) {
  std::string text = what + " failed";
  text += out.exitCode < 0 ? std::string(" (not run)") : " (exit " + std::to_string(out.exitCode) + ")";
  const std::string said = Trimmed(out.output);
  if (!said.empty()) text += ": " + said;
  return text;
}

}  // namespace

// exitCode is set only when the program exits by itself within timeoutMs; a failed start, a
// timeout or a signal leaves its initial value. Output read before a timeout is kept.
CommandOutput RunCommand(const std::vector<std::string>& argv, int timeoutMs) {
  CommandOutput result;
  if (argv.empty()) return result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A tool that asks a question reads end of file instead of waiting for a terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would never see end of file and each run would
  // last until the deadline.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // After a poll that timed out, the deadline check at the top ends the loop.
    if (ready <= 0) continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading goes on past the limit so that the program does not block on a full pipe. The size
    // is checked before the append, so output can reach 65535 + 4096 bytes.
    if (result.output.size() < 65536) result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  // Reaps the child, the killed one too, or it would stay a zombie.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

bool IsValidRuleName(const std::string& name) {
  // A leading "-" would read as an option.
  if (name.empty() || name.size() > 64 || !std::isalnum(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

bool IsValidPort(long port) { return port >= 1 && port <= 65535; }

SystemFirewall::SystemFirewall(CommandRunner runner, TraceSink trace)
    : runner_(std::move(runner)), trace_(std::move(trace)) {}

CommandOutput SystemFirewall::Run(const std::vector<std::string>& argv) {
  return runner_ ? runner_(argv) : RunCommand(argv);
}

void SystemFirewall::Trace(const std::string& line) { trace_ ? trace_(line) : PrintLine(line); }

platform::Result SystemFirewall::OpenPort(const std::string& name, long port) {
  // Both go into program arguments (ufw keeps the name as a comment).
  if (!IsValidRuleName(name)) return platform::Result::Fail("invalid firewall rule name \"" + name + "\"");
  if (!IsValidPort(port)) return platform::Result::Fail("invalid port " + std::to_string(port));

  // A tool that is not installed gives no exit code 0, so the next one is tried.
  const CommandOutput firewalld = Run({"firewall-cmd", "--state"});
  if (firewalld.exitCode == 0 && Trimmed(firewalld.output) == "running") return OpenWithFirewalld(name, port);
  const CommandOutput ufw = Run({"ufw", "status"});
  // ufw also exits with 0 when it is off, but then prints "Status: inactive", which does not
  // contain this text.
  if (ufw.exitCode == 0 && ufw.output.find("Status: active") != std::string::npos) return OpenWithUfw(name, port);
  Trace("No active firewall (firewalld, ufw): port " + PortSpec(port) + " (" + name + ") is not opened");
  return platform::Result::Ok();
}

platform::Result SystemFirewall::OpenWithFirewalld(const std::string& name, long port) {
  const std::string portArg = PortSpec(port);
  // The running set and the permanent one (read at the next start) each get
  // the port when they lack it.
  for (const bool permanent : {false, true}) {
    std::vector<std::string> query{"firewall-cmd"};
    if (permanent) query.push_back("--permanent");
    query.push_back("--query-port=" + portArg);
    // A query that fails for another reason also leads to the add, whose error is then the one
    // reported.
    if (Run(query).exitCode == 0) continue;  // open already
    std::vector<std::string> add{"firewall-cmd"};
    if (permanent) add.push_back("--permanent");
    add.push_back("--add-port=" + portArg);
    const CommandOutput out = Run(add);
    // Stops at the first failure; a port already opened in the running set stays open.
    if (out.exitCode != 0) {
      return platform::Result::Fail(Failure("firewall-cmd " + std::string(permanent ? "--permanent " : "") +
                                                "--add-port=" + portArg + " (" + name + ")",
                                            out));
    }
  }
  return platform::Result::Ok();
}

platform::Result SystemFirewall::OpenWithUfw(const std::string& name, long port) {
  const std::string portArg = PortSpec(port);
  // ufw keeps its rules across restarts and skips a rule it has.
  const CommandOutput out = Run({"ufw", "allow", portArg, "comment", name});
  if (out.exitCode != 0) return platform::Result::Fail(Failure("ufw allow " + portArg + " (" + name + ")", out));
  return platform::Result::Ok();
}

// An empty pointer brings the default back: the next CurrentFirewall makes a new SystemFirewall.
void SetFirewall(std::shared_ptr<IFirewall> firewall) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_firewall = std::move(firewall);
}

std::shared_ptr<IFirewall> CurrentFirewall() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_firewall) g_firewall = std::make_shared<SystemFirewall>();
  // The returned copy keeps the firewall alive for its caller if SetFirewall replaces it
  // meanwhile.
  return g_firewall;
}

platform::Result OpenFirewallPort(const std::string& name, long port, const TraceSink& trace) {
  // The lock is already released when OpenPort runs, so slow commands do not hold up other
  // callers.
  const platform::Result r = CurrentFirewall()->OpenPort(name, port);
  if (!r) {
    const std::string line = "OpenFirewallPort failed: " + r.error();
    trace ? trace(line) : PrintLine(line);
  }
  return r;
}

}  // namespace platform::firewall
