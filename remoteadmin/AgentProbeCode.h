#pragma once
// The status the engine's flows and its state probe report for a host, and
// the installed and auditing states the console records for each code
// (HostsList's Installed_Status and Audit_Status with their texts).
#include <string>

enum AgentProbeCode : int {
  kProbeAgentServiceOnly = 111,  // agent service running, driver neither running nor stopped
  kProbeNoAgent = 112,           // for the flows also: logon failure, cancelled, start refused
  kProbeAuditing = 113,
  kProbeStopped = 114,
  kProbeUnavailable = 115,     // silent, unreachable or access denied
  kProbeForeignConsole = 122,  // CommSett.txt names another console
  kProbeLogonFailure = 123,    // the connection was refused with 1326 or 86
  kProbeWrongDomain = 125,
  kProbeAlreadyInstalled = 126,  // this console's agent found (and started)
  kProbeOldVersion = 127,        // old driver version, driver disabled, or service not created
};

struct AgentProbeStatus {
  bool known = false;  // false for 111, 126 and codes outside the table: the console shows nothing
  int installedStatus = 0;
  std::string installedText;
  int auditStatus = 0;
  std::string auditText;
};

// The states for a code. isFiler picks the NetApp filer wording of the
// installed text; noRuleApplied the auditing text of a server without rules.
AgentProbeStatus AgentProbeStatusOf(int code, bool isFiler, bool noRuleApplied = false);
