#pragma once
// ServiceHostCommandLine: the switches of the three service hosts. The
// number of arguments selects the form; switches compare without case.
//
//   (none)            run as the service
//   -i                install the own service            (full set)
//   -i user domain [password]   install under that account   (server; the
//                     password is not needed on Linux and is dropped here)
//   -u                remove the own service (server: stop it first)
//   -b                stop the own service, then start it
//   -b n              user control n + 128 for n in 0..127 (full set)
//   -k any            stop the own service                (full set)
//   -r service [arg ...]  start that service with the arguments (full set)
//   --help, -h, /?    the usage and exit codes; nothing started
// Anything else (full set) runs as the service when the service manager
// started the process, and is a bad command line when a person did; in the
// server it is a bad command line (so is -b with a number out of range).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/service/ServiceManager.h"

class ServiceHostCommandLine {
 public:
  enum class Switches { kFull, kServer };
  enum class Form {
    kRunService,
    kOther,  // matches no form: run as the service if the manager started us
    kInstall,
    kInstallWithAccount,
    kUninstall,
    kBounce,
    kUserControl,
    kStopOwn,
    kStartService,
    kHelp,
    kNothing,  // a bad command line
  };

  static ServiceHostCommandLine Parse(Switches switches, const std::vector<std::string>& args);

  Form form() const { return form_; }
  uint32_t control() const { return control_; }            // kUserControl
  const std::string& user() const { return user_; }        // kInstallWithAccount
  const std::string& domain() const { return domain_; }    // kInstallWithAccount
  const std::string& service() const { return service_; }  // kStartService
  const std::vector<std::string>& startArgs() const { return startArgs_; }

 private:
  Form form_ = Form::kOther;
  uint32_t control_ = 0;
  std::string user_;
  std::string domain_;
  std::string service_;
  std::vector<std::string> startArgs_;
};

// A host program's fixed data.
struct ServiceHostProgram {
  std::string serviceName;
  ServiceHostCommandLine::Switches switches = ServiceHostCommandLine::Switches::kFull;
  // Installation values (the program path is the host's own).
  std::string displayName;
  std::string description;
  platform::service::StartType startType = platform::service::StartType::kDemand;
};

// Carries out a form other than kRunService, kHelp and kNothing through
// `manager`: the failure of the request that decides (an install, an
// uninstall, a start) is returned, as a failure must not read as success.
platform::Result ExecuteHostCommand(const ServiceHostProgram& program, const ServiceHostCommandLine& command,
                                    const std::string& ownPath, platform::service::ServiceManager& manager);

// The program's usage and exit codes, for --help and a bad command line.
std::string HostUsage(const std::string& programName, const ServiceHostProgram& program);

// The reading of -b's number: optional blanks and sign, then digits; text
// that is no number reads as 0.
long long ReadDecimal(const std::string& text);
