#pragma once
// The filer agent page without widgets: the checks of its Next, the agent
// system's UNC form, the per-filer working folders, and the local-settings
// run on the agent system (copy the agent folder, run GpoSettings once as
// the service "VarnelZyrLocalSett" to report the four anonymous-access
// settings, offer to apply the ones that are wrong, remove the service).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/RemoteHost.h"

class CAgentSystemServices;

inline constexpr const char* kEnterAgentServer = "Please enter Agent Computer Name/IP and click Next to continue.";
inline constexpr const char* kEnterAgentUser = "Please enter the user name and click Next to continue.";
inline constexpr const char* kAgentUserFormat = "Please enter user name in Domain\\UserName format.";
inline constexpr const char* kAgentServerCheckFailed = "The agent server or its account could not be checked.";
inline constexpr const char* kNoLocalSecurityReport =
    "The agent system did not report its local security settings.";
inline constexpr const char* kLocalSettingsReportFile = "SerRegistryupt.ini";
inline constexpr const char* kLocalSettingsFlagFile = kNullSessionFlagFile;

// Steps 3-5 of Next on the trimmed texts: the message to show, empty when
// they pass.
std::string CheckAgentPageInput(const std::string& agentServer, const std::string& user);
// "\\" + the name unless it starts with a backslash already.
std::string AgentServerUnc(const std::string& agentServer);
// <console folder>/VarnelZyrNettApps/<name without dots>.
std::string FilerWorkingFolder(const std::string& filer);
// <console folder>/VarnelZyrNettApps/Agent: its QvrAgent folder is copied.
std::string FilerAgentTemplateFolder();

// The change lines the report's first four lines ask for (each ending in a
// line break), in order; empty when every setting is as needed.
std::string NeededLocalSettingChanges(const std::vector<std::string>& reportLines);
std::string LocalSettingsQuestion(const std::string& changes);
// The first four lines of a report (missing ones empty, CR removed).
std::vector<std::string> ReportLines(const std::string& bytes);

struct LocalSettingsTimings {
  std::chrono::milliseconds reportPoll{1000};     // between two looks for the report
  std::chrono::milliseconds reportLimit{120000};  // the longest wait for it
  std::chrono::milliseconds afterReport{5000};    // before it is read
  std::function<void(std::chrono::milliseconds)> sleep;  // unset: the thread sleeps
};

struct LocalSettingsUi {
  // Shows a failure (error icon).
  std::function<void(const std::string& text)> error;
  // Yes/No question (question icon); true for Yes.
  std::function<bool(const std::string& text)> ask;
  // The log-on right question with its caption.
  std::function<bool(const std::string& text, const std::string& caption)> askLogonRight;
};

// Step 10 of Next on the agent system `services.m_strAgentServerUnc`
// addresses (host: the same machine, reached for its files). False when the
// page must stay (the failure was shown, or the log-on right was declined).
bool RunLocalSettingsSequence(CAgentSystemServices& services, IRemoteHost& host, const std::string& user,
                              const std::string& password, const std::string& caption, const LocalSettingsUi& ui,
                              const LocalSettingsTimings& timings = {});

// The run without the copy, on an agent folder that is in place: the flag
// file set to report (1) and any earlier report deleted before the first
// start, so GpoSettings changes nothing unasked and an old report is not
// read as this run's.
bool RunLocalSettingsReport(CAgentSystemServices& services, IRemoteHost& host, const std::string& user,
                            const std::string& password, const std::string& caption, const LocalSettingsUi& ui,
                            const LocalSettingsTimings& timings = {});
