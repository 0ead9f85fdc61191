// HostControl: the console's hands on an agent host, run through SSH (see
// HostControlWire.h for the verbs and the output).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/service/ServiceTypes.h"
#include "remoteadmin/HostControl/HostControlWire.h"
#include "remoteadmin/HostControl/HostOps.h"

namespace {

using platform::Result;
namespace svc = platform::service;

// Lines gather here until Run returns and main writes them out at once. Output a verb has already
// put therefore comes before the code and error lines that main adds on failure.
std::string output;

void Put(const std::string& key, const std::string& value) { output += hostcontrol::Line(key, value); }

void PutConfig(const svc::ServiceConfig& config) {
  for (const std::string& word : hostcontrol::ConfigWords(config)) {
    // The split is at the first '=', so a value may contain more of them: "a=b=c" gives key "a"
    // and value "b=c". It relies on each word holding an '='.
    const size_t eq = word.find('=');
    Put(word.substr(0, eq), word.substr(eq + 1));
  }
}

Result Usage(const std::string& why) { return Result::Fail("The parameter is incorrect: " + why, hostcontrol::kErrInvalidParameter); }

// count includes the verb, so "query name" is 2 and "stop name wait" is 3. The size is checked
// before args[1] is read, and args[0] exists because Run has already turned away an empty list.
Result ServiceName(const std::vector<std::string>& args, size_t count) {
  if (args.size() != count) return Usage("wrong number of words for " + args[0]);
  return hostcontrol::WithServiceCode(svc::ValidateServiceName(args[1]));
}

Result Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("no verb");
  const std::string& verb = args[0];
  if (verb == "query" || verb == "start" || verb == "delete") {
    Result name = ServiceName(args, 2);
    if (!name) return name;
    hostcontrol::HostServices services;
    if (verb == "start") return services.Start(args[1]);
    if (verb == "delete") return services.Delete(args[1]);
    // The configuration answers whether the service exists; its state may
    // still be unknown (no service manager running).
    svc::ServiceConfig config;
    Result configured = services.QueryConfig(args[1], config);
    if (!configured) return configured;
    PutConfig(config);
    svc::ServiceState state = svc::ServiceState::kStopped;
    Result queried = services.QueryState(args[1], state);
    if (queried) {
      Put("state", std::to_string(static_cast<unsigned>(state)));
    } else {
      // A failed state query does not fail the verb. Its code and text go out under their own keys
      // next to the configuration, and the program still exits with 0.
      Put("statecode", std::to_string(queried.code()));
      Put("stateerror", queried.error());
    }
    return Result::Ok();
  }
  if (verb == "stop") {
    Result name = ServiceName(args, 3);
    if (!name) return name;
    // Digits only, because strtoul would also take spaces and a sign. Eight digits allow at most
    // 99999999 ms, about 27 hours, which fits even a 32-bit unsigned long.
    if (args[2].empty() || args[2].size() > 8 || args[2].find_first_not_of("0123456789") != std::string::npos) {
      return Usage("bad stop wait");
    }
    svc::ManagerTimings timings;
    timings.stopLimit = std::chrono::milliseconds(std::strtoul(args[2].c_str(), nullptr, 10));
    hostcontrol::HostServices services(timings);
    svc::ServiceState state = svc::ServiceState::kStopped;
    Result stopped = services.Stop(args[1], state);
    // A refused or failed stop leaves the state unknown here: report what
    // the manager says now, or none, never a stop that did not happen.
    if (!stopped && !services.QueryState(args[1], state)) return stopped;
    Put("state", std::to_string(static_cast<unsigned>(state)));
    // After a failed stop with a known state, the state line is followed by main's code and error
    // lines, and the exit status reports the failure.
    return stopped;
  }
  if (verb == "create" || verb == "config") {
    svc::ServiceConfig config;
    std::string error;
    // Only the words after the verb are parsed. Both verbs need a complete parse before the
    // service manager is set up, so a bad word changes nothing.
    if (!hostcontrol::ParseConfigWords({args.begin() + 1, args.end()}, config, error)) {
      return Result::Fail(error, hostcontrol::kErrInvalidParameter);
    }
    hostcontrol::HostServices services;
    return verb == "create" ? services.Create(config) : services.ChangeConfig(config);
  }
  // The remaining verbs take no words. An unknown verb with extra words is thus reported for its
  // word count and does not reach the last line.
  if (args.size() != 1) return Usage("wrong number of words for " + verb);
  if (verb == "workgroup") {
    std::string workgroup;
    Result r = hostcontrol::QueryWorkgroup(workgroup);
    if (r) Put("workgroup", workgroup);
    return r;
  }
  if (verb == "users" || verb == "disks") {
    std::vector<std::string> names;
    Result r = verb == "users" ? hostcontrol::EnumUsers(names) : hostcontrol::EnumDisks(names);
    // The loop does not look at r: names filled in before a failure are still put out, ahead of
    // the error.
    for (const std::string& name : names) Put(verb == "users" ? "user" : "disk", name);
    return r;
  }
  if (verb == "shares") {
    std::vector<HostShare> shares;
    Result r = hostcontrol::EnumShares(shares);
    for (const HostShare& share : shares) {
      // A share takes two lines, name then path, so a reader pairs them by their order.
      Put("share", share.name);
      Put("path", share.path);
    }
    return r;
  }
  return Usage("unknown verb " + verb);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Result result = Run(args);
  if (!result) {
    Put("code", std::to_string(result.code()));
    Put("error", result.error());
  }
  std::fwrite(output.data(), 1, output.size(), stdout);
  std::fflush(stdout);
  return result ? 0 : hostcontrol::kExitFailure;
}
