#pragma once
// Opening a TCP port in the host's firewall for the agents' connections to
// the central server. firewalld is used when it runs, else ufw when it is
// active; with neither, nothing is opened and a trace line says so. Ports
// are opened for good (firewalld's permanent set as well as the running
// one, ufw's rules), so they stay open across restarts. Failures are only
// traced: callers go on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace platform::firewall {

// What a program run gave: its exit status (-1 when it could not run or was
// ended) and its standard output and error together.
struct CommandOutput {
  int exitCode = -1;
  std::string output;
};
// Runs argv[0] (looked up in PATH) with the arguments, no shell, stdin from
// /dev/null, ended after `timeoutMs`.
CommandOutput RunCommand(const std::vector<std::string>& argv, int timeoutMs = 30000);
using CommandRunner = std::function<CommandOutput(const std::vector<std::string>& argv)>;
// Where trace lines go; unset: standard output.
using TraceSink = std::function<void(const std::string& line)>;

// Rule names end up in firewall comments: letters, digits, "_" and "-"
// (not first), at most 64; ports 1-65535.
bool IsValidRuleName(const std::string& name);
bool IsValidPort(long port);

class IFirewall {
 public:
  virtual ~IFirewall() = default;
  // Opens TCP `port` under `name` when it is not open yet.
  virtual platform::Result OpenPort(const std::string& name, long port) = 0;
};

// firewalld or ufw through their command-line programs.
class SystemFirewall : public IFirewall {
 public:
  explicit SystemFirewall(CommandRunner runner = nullptr, TraceSink trace = nullptr);
  platform::Result OpenPort(const std::string& name, long port) override;

 private:
  platform::Result OpenWithFirewalld(const std::string& name, long port);
  platform::Result OpenWithUfw(const std::string& name, long port);
  CommandOutput Run(const std::vector<std::string>& argv);
  void Trace(const std::string& line);

  CommandRunner runner_;
  TraceSink trace_;
};

// The process's firewall; tests install a recording one. Null restores the
// system's.
void SetFirewall(std::shared_ptr<IFirewall> firewall);
std::shared_ptr<IFirewall> CurrentFirewall();

// Opens the port through the process's firewall; a failure is traced
// ("OpenFirewallPort failed: <text>") and returned.
platform::Result OpenFirewallPort(const std::string& name, long port, const TraceSink& trace = nullptr);

}  // namespace platform::firewall
