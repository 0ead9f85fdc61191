#pragma once
// The settings files the console writes for the agents: into its staging
// folder <system root>/Agent/QvrAgent, from which new agents are installed,
// and into the agent folder of an agent host, directly for a Windows file
// server and in the filer folder (the filer's name without dots) for a
// NetApp filer's agent system.
//
//   CommSett.txt  the console computer's name, its address, the agent port
//                 text, int32 "Duplicate Entry", int32 "Rename-Delete"
//                 (texts: int32 count of UTF-16 units, then the units)
//   ConSett.txt   "\\" + the host as the console reached it, counted UTF-16
//   Sett.ndr      the host's rule set (settings store)
//   DrvVer.ver    int32 8614
//   update.txt    empty; present only while a filer's settings are updated
//   <folder>.net  a filer's upload flag, rewritten around an update
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/Result.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/RemoteHost.h"

class CSettingDBManagement;

// Registry values of the product key read for CommSett.txt.
inline constexpr const char* kAgentPortValue = "Agent Communication Port";
inline constexpr const char* kDuplicateEntryValue = "Duplicate Entry";
inline constexpr const char* kRenameDeleteValue = "Rename-Delete";
inline constexpr const char* kDefaultAgentPort = "3000";

std::string AgentStagingFolder();

struct ConsoleCommSettings {
  std::string computerName;
  std::string address;
  std::string port;
  int32_t duplicateEntry = 10;
  int32_t renameDelete = 0;
};

// This computer's name and address (LocalHostAddress.h) and the registry's
// values: port "3000" when missing or empty, "Duplicate Entry" 10 when it
// reads as 0, "Rename-Delete" as it reads (text that is no number is 0).
ConsoleCommSettings CurrentConsoleCommSettings();

// The bytes of CommSett.txt and ConSett.txt.
std::string FormatAgentCommSettings(const ConsoleCommSettings& settings);
std::string FormatAgentConnectSettings(const std::string& uncHost);

// Staging CommSett.txt (the staging folder is created when missing).
platform::Result WriteConsoleCommSettings();
// CommSett.txt and ConSett.txt (holding uncHost) in the agent folder of
// `host`; WriteFilerCommSettings puts them into the filer folder of the
// agent system. A file that cannot be written is skipped; the first failure
// is returned.
platform::Result WriteHostCommSettings(IRemoteHost& host, const std::string& uncHost);
platform::Result WriteFilerCommSettings(IRemoteHost& agentHost, const std::string& uncAgentHost,
                                        const std::string& filerFolder);

// Fills the staging folder for one file server: DrvVer.ver, CommSett.txt and
// Sett.ndr from the store's rule set for (host, address, domain). When the
// rule set cannot be read, the staged Sett.ndr is removed (so no other
// server's rules can be copied in its place) and the store's error returned.
platform::Result BuildAgentSettingsFiles(CSettingDBManagement& store, const std::string& host,
                                         const std::string& address, const std::string& domain);
std::string StagedRuleSetPath();

// BuildAgentSettingsFiles on a store, as the deployment engine's builder:
// an install copies the staged files with the agent's template.
class CStoreSettingsBuilder : public IAgentSettingsBuilder {
 public:
  explicit CStoreSettingsBuilder(CSettingDBManagement& store) : store_(store) {}
  platform::Result BuildAgentSettingsFiles(const std::string& host, const std::string& resolved,
                                           const std::string& domain) override {
    return ::BuildAgentSettingsFiles(store_, host, resolved, domain);
  }

 private:
  CSettingDBManagement& store_;
};

struct AgentUpdateTimings {
  // Each of the two pauses around a filer's account change while its agent
  // uploads (the agent notices the flag on its own schedule).
  std::chrono::milliseconds flagPause{6000};
  // How a pause is taken; tests act inside it.
  std::function<void(std::chrono::milliseconds)> pause;
};

// Pushes new settings to one installed agent. host, domain, user, password:
// the file server and its logon (for a NetApp filer, the filer's), which for
// a filer are replaced by its agent system and that system's logon from the
// store. address: in and out, resolved from the file server when empty.
// stagedRuleSetPath: the Sett.ndr to copy (the staging one once
// BuildAgentSettingsFiles ran). lastError receives the error text, empty on
// success (also on some failures, for which the caller shows its own text).
bool UpdateAgentSettingsOnHost(std::string& address, CSettingDBManagement& store, const std::string& host,
                               const std::string& domain, const std::string& user, const std::string& password,
                               const std::string& stagedRuleSetPath, std::string& lastError,
                               const AgentUpdateTimings& timings = {});
