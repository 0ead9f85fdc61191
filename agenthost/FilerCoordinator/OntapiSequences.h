#pragma once
// The four FPolicy policy operations on a filer as ONTAPI request sequences:
// install, uninstall, start and stop. Each opens its own connection (the
// system-get-info check), sends its requests in a fixed order and reports
// success; failures go to the coordinator's log and the console with the
// texts the settings console and the operators know.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "agenthost/FilerCoordinator/CoordinatorLog.h"
#include "platform/ontapi/OntapiConnection.h"

// One policy operation on one filer.
struct FilerJob {
  std::string filer;
  std::string user;  // without domain
  std::string password;
  std::string policyName;
  std::string version;  // the filer's version text, filled by Install
  int resultFlag = 1;   // 0 after a failed install step
};

class OntapiSequences {
 public:
  // connection: host, port, user and password are taken from the job; the
  // rest (port, time-outs, pinned certificate) from here.
  OntapiSequences(platform::ontapi::OntapiConnectionOptions connection, CoordinatorLog& log, std::FILE* console);

  bool Install(FilerJob& job);
  bool Uninstall(const FilerJob& job);
  bool Start(const FilerJob& job);
  bool Stop(const FilerJob& job);

 private:
  using Reply = std::optional<platform::ontapi::OntapiReply>;

  std::unique_ptr<platform::ontapi::OntapiConnection> Connect(const FilerJob& job);
  bool GetVersion(platform::ontapi::OntapiConnection& c, FilerJob& job);
  bool EnableFpolicy(platform::ontapi::OntapiConnection& c);
  bool CreatePolicy(platform::ontapi::OntapiConnection& c, const std::string& policy);
  bool SetPolicyOptions(platform::ontapi::OntapiConnection& c, const std::string& policy);
  bool EnablePolicy(platform::ontapi::OntapiConnection& c, const std::string& policy);
  bool DisablePolicy(platform::ontapi::OntapiConnection& c, const std::string& policy);
  bool DestroyPolicy(platform::ontapi::OntapiConnection& c, const std::string& policy);

  void Print(const std::string& text);

  platform::ontapi::OntapiConnectionOptions connection_;
  CoordinatorLog& log_;
  std::FILE* console_;
};

// True when a failed enable of the policy only says it is enabled already.
bool ReasonSaysAlreadyEnabled(const std::string& reason);
// True when the reason says the policy does not exist on the filer.
bool ReasonSaysPolicyNotFound(const std::string& reason, const std::string& policy);
