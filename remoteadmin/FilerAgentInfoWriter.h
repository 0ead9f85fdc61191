#pragma once
// The console's side of a filer's "AuditAgentInfo.ini" (FilerAgentInfoFile):
// the install write into the console copy
// <system root>/VarnelZyrNettApps/<folder>/AuditAgentInfo.ini, which travels
// to the agent system with the filer folder, and the later changes and reads
// of the agent copy <agent folder>/<folder>/AuditAgentInfo.ini.
//
// The file holds one section named by the filer as entered. Passwords are
// stored scrambled, so the file is created 0600, and a password that would
// not read back (a character at U+0080 or above) is refused before anything
// is written.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/Result.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "remoteadmin/RemoteHost.h"

inline constexpr const char* kFilerOperations = "Create,rename,delete,setattr,write,read,open";

// What the install writes, as the console's engine holds it while it targets
// the filer itself.
struct FilerAgentInfoTarget {
  std::string host;         // the filer as entered (trimmed): the section's name and {SERVERIP}
  std::string pingAddress;  // the filer's IPv4 address, empty when unresolved: {SERVERNAME}
  std::string domain;       // the file server's domain
  std::string user;         // the filer account
  std::string password;     // in clear; stored scrambled
  std::string filerName;    // names the folder (dots removed)
  bool async = false;       // asynchronous screening
  // The filer's ONTAPI port as the console reaches it ({ONTAPIPORT}), so
  // that the agent host's coordinator uses the same; 0 writes none.
  uint16_t ontapiPort = 0;
};

struct FilerAgentInfoTimings {
  std::chrono::milliseconds afterInstallWrite{3000};  // pause after the install write
  std::chrono::milliseconds resultReread{5000};       // before {RESUST} is read a second time
  // How a pause is taken; tests act inside it.
  std::function<void(std::chrono::milliseconds)> pause;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": a new random GUID, upper case.
std::string NewGuidText();
// "VarnelAuditor_" and a new GUID's 36 characters, without braces.
std::string NewPolicyName();

std::string ConsoleFilerAgentInfoPath(const std::string& filerName);
// "<folder>/AuditAgentInfo.ini" in the agent folder.
std::string AgentFilerAgentInfoFile(const std::string& filerName);

// Sets the install keys of the filer's section in the console copy (other
// keys stay), with a new policy name. Fails, writing nothing, when the
// console's folder for the filer does not exist or cannot be written.
platform::Result WriteAgentInfoIni(const FilerAgentInfoTarget& target, const std::string& policyOperation);
// For the install operations: WriteAgentInfoIni("i") and the pause; true
// when the file was written. Other operations write nothing and give false.
bool WriteAgentInfoForOperation(const FilerAgentInfoTarget& target, int operation,
                                const FilerAgentInfoTimings& timings = {}, std::string* error = nullptr);

// Asks the filer coordinator on the agent system to remove the policy: the
// agent copy's section gets the account and {POLICYOPERATION} "u", then the
// flag file becomes 10 (in this order, so the coordinator never runs an old
// "i"). The flag is written also when the copy or its section is missing;
// the result then fails (with an empty text). A password that could not be
// stored changes nothing.
platform::Result RequestFilerPolicyRemoval(IRemoteHost& agentHost, const std::string& filerName,
                                           const std::string& user, const std::string& password);
// {RESUST} of the agent copy's first section is "1"; read a second time
// after the pause when it is empty.
bool ReadFilerPolicyResult(IRemoteHost& agentHost, const std::string& filerName,
                           const FilerAgentInfoTimings& timings = {});

// The account and connection mode of the agent copy after the filer's
// settings changed: {ASYNC} = async ("TRUE"/"FALSE"), {USERNAME},
// {PASSWORD}, and {ONTAPIPORT} = ontapiPort (left as it is for 0). Fails
// when the copy cannot be opened or has no section for the filer (with an
// empty error text then). After it the agent's filer folder holds the
// console's FilerCert.pem of the filer, or none when the console keeps none.
platform::Result WriteRemoteFilerAgentInfo(IRemoteHost& agentHost, const std::string& filer, const std::string& async,
                                           const std::string& user, const std::string& password,
                                           uint16_t ontapiPort);
