/*
 * Turns a probe code into the installed and auditing states with their texts, using a fixed table
 * that keeps no state between calls.
 */
#include "remoteadmin/AgentProbeCode.h"

AgentProbeStatus AgentProbeStatusOf(int code, bool isFiler, bool noRuleApplied) {
  AgentProbeStatus s;
  s.known = true;
  const char* stopped = "Auditing Stopped";
  switch (code) {
    case kProbeNoAgent:
      s = {true, 0, "Not Installed", 0, stopped};
      break;
    case kProbeAuditing:
      // noRuleApplied changes only this text; the auditing status stays 1 either way.
      s = {true, 1, "Installed", 1, noRuleApplied ? "Auditing Started (No rule applied)" : "Auditing Started"};
      break;
    case kProbeStopped:
      s = {true, 1, "Installed", 0, stopped};
      break;
    case kProbeUnavailable:
      s = {true, 2,
           isFiler ? "File or Agent Server are Unavailable or Access Denied"
                   : "File Server Unavailable or Access Denied",
           0, stopped};
      break;
    case kProbeForeignConsole:
      // The auditing status is 3 here although the text is the stopped one, so a nonzero status
      // alone does not mean that auditing runs.
      s = {true, 3, "Installed Via Foreign Server", 3, stopped};
      break;
    case kProbeLogonFailure:
      s = {true, 4, isFiler ? "File\\Agent Server: Logon Failure" : "File Server Logon Failure", 0, stopped};
      break;
    case kProbeWrongDomain:
      s = {true, 5, "Invalid Domain/Workgroup", 0, stopped};
      break;
    case kProbeOldVersion:
      s = {true, 7,
           "Installed (Old version of agent already installed on selected file server. Please uninstall and "
           "reinstall.)",
           1, "Auditing Started"};
      break;
    default:
      // Resets known to false, which was set above; 111 and 126 end here.
      s = AgentProbeStatus{};
      break;
  }
  return s;
}
