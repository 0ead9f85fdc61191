#pragma once
// The one table of a file server's agent and auditing status texts and its
// status picture, used by the agent grid, the install results and the
// deployment actions alike.
#include <string>

namespace console {

// HostType 1 marks a NetApp filer audited through a separate agent server.
std::string AgentStatusText(const std::string& installedStatus, int hostType);
// "0" and "3" are stopped; any other code is started, "(No rule applied)"
// when no rule names the server (a failed rule read counts as none).
std::string AuditStatusText(const std::string& auditStatus, bool namedByRule);
// Index in picture strip 435 for the first cell: 1 for agent codes 0, 2, 4,
// 5, 6; otherwise 0 for a foreign agent (agent or audit code 3), 3 when
// auditing is stopped (audit code 0), 2 when it runs.
int AgentStatusImage(const std::string& installedStatus, const std::string& auditStatus);
// Last update as shown: "NULL" for the empty date of the old store ("Jan 1
// 1900 12:00AM", any case, or any text containing "1900").
std::string LastUpdateText(const std::string& lastUpdate);

// Probe result (AgentProbeCode) to the stored codes.
struct HostStatusCodes {
  int installed;
  int audit;
};
HostStatusCodes StatusCodesForProbe(unsigned probeCode);

}  // namespace console
