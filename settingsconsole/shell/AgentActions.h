#pragma once
// The main frame's actions on the agents of the file servers, without
// widgets: which agent wizard runs for which servers (after the status
// checks), the properties of a file server, the agent state probes of one
// or of all file servers with what they store in HostsList, and the
// decisions of the agent update. The frame supplies the wizards and the
// message boxes (IAgentActionsFrame); the probes run the deployment engine
// (CAgentManagement) on the server or, for a NetApp filer, on its agent
// system.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "settingsconsole/shell/ConsoleRegistry.h"
#include "settingsconsole/shell/ViewCommandHub.h"

class CAgentManagement;
class CSettingDBManagement;

namespace console {

inline constexpr const char* kSelectFileServerFromList = "Please select file server from the list.";
inline constexpr const char* kAgentNotInstalledOnSelected = "Agent is not installed on selected file server.";
inline constexpr const char* kAgentNotInstalledAnywhere = "Agent is not installed on any file server.";
// The communication-port dialog of the agent configuration.
inline constexpr int kAgentPortDialog = 453;

// One run of the agent wizard (CProSheetAgentInstall) as the frame sets it up.
struct AgentWizardRequest {
  std::string title;
  int operation = 0;       // AgentWizardOperation
  int serverKind = -1;     // 1 NetApp filer, 0 Windows file server, 5 all servers; -1 the wizard's default
  StringArray hostRow;     // one-row operations: the row's five texts
  int thirdSelection = 0;  // -1 for the all-servers operations (the wizard's status page tests it)
};

class IAgentActionsFrame {
 public:
  virtual ~IAgentActionsFrame() = default;
  // Message box; an empty caption means the application title.
  virtual void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  // Runs the wizard modally, then tells the active view to refresh (WM_USER+115).
  virtual void RunAgentWizard(const AgentWizardRequest& request) = 0;
};

// Whom a state probe asks: the file server with its own logon, or for a
// NetApp filer (HostType 1) its agent system with that system's logon.
struct AgentProbeTarget {
  std::string host, domain, user, password;
  int hostType = -1;
  std::string agentSystem, agentDomain, agentUser, agentPassword;
};
AgentProbeTarget ProbeTargetFor(CSettingDBManagement& store, const std::string& host, const std::string& domain,
                                const std::string& user, const std::string& password);

struct AgentProbeOutcome {
  bool completed = false;  // QueryAgentState returned TRUE
  unsigned code = 0;       // AgentProbeCode
  std::string resolved;    // the other form of the server's name
};
// The probe; tests hand in their own. Unset: ProbeAgentWithEngine.
using AgentProber = std::function<AgentProbeOutcome(const AgentProbeTarget&)>;
// The deployment engine the default probe uses; tests set short timings.
using AgentEngineFactory = std::function<std::unique_ptr<CAgentManagement>()>;
AgentProbeOutcome ProbeAgentWithEngine(const AgentProbeTarget& target, const AgentEngineFactory& factory = nullptr);

// The new texts of a refreshed row: server, domain, agent status text,
// auditing status text (the last-update cell keeps its text), and the
// pictures (status picture, then -1 three times).
struct FileServerRowUpdate {
  bool probeOk = false;
  std::string host;
  StringArray texts;
  std::vector<int> images;
};

// CMainFrame::UpdateFileServerRows on plain rows: the rows to rewrite, each
// with the texts it gets (texts[0] as the row spells the server).
std::vector<std::pair<std::size_t, StringArray>> FileServerRowRewrites(const std::vector<StringArray>& gridRows,
                                                                       const StringArray& texts,
                                                                       const std::string& alsoHost, bool probeOk);

class CAgentActions {
 public:
  CAgentActions(CSettingDBManagement& store, IAgentActionsFrame& frame, AgentProber prober = nullptr);

  // The one-row actions; row: the row to act on (five texts), null when the
  // grid has none ("Please select file server from the list.").
  void InstallAgentOnSelected(const StringArray* row);
  void UninstallAgentOnSelected(const StringArray* row);
  void StartAuditingOnSelected(const StringArray* row);
  void StopAuditingOnSelected(const StringArray* row);
  // The all-servers actions: a failed HostsList read shows the store's text.
  void InstallAgentOnAll();
  void UninstallAgentOnAll();
  void StartAuditingOnAll();
  void StopAuditingOnAll();

  // The values of the "File Server Properties" dialog (442) for the row;
  // false (after the selection message) without a row.
  bool FileServerProperties(const StringArray* row, HostPropertyDialogValues& values);

  // Probes the row's server, stores its statuses and gives the row's new
  // texts; false (after the selection message) without a row.
  bool RefreshFileServerStatus(const StringArray* row, FileServerRowUpdate& update);

  // The agent state refresh of every file server, in HostsList order, until
  // `stop` is set (looked at after each server). `probed` (may be empty) is
  // called after each server's statuses were stored. False when the read of
  // the file servers failed.
  bool RefreshAgentStates(const std::atomic<bool>& stop,
                          const std::function<void(const std::string& host)>& probed = nullptr);

 private:
  bool RowOrMessage(const StringArray* row);
  void RunOneRowWizard(const char* title, int operation, const StringArray& row, bool setServerKind);
  // The hosts of an all-servers query; false (after the store's text) when the read failed.
  bool HostsOrError(bool ok, const StringArray& hosts);
  AgentProbeOutcome Probe(const AgentProbeTarget& target);

  CSettingDBManagement& store_;
  IAgentActionsFrame& frame_;
  AgentProber prober_;
};

// WM_USER+110. origin: 1 the Agent Configuration view's command, 2 the
// Configure Database view's, 0 the update notice.
enum class AgentUpdateStep {
  Nothing,         // the request came from a grid with nothing to update
  NoAgentMessage,  // "Agent is not installed on any file server." ("Update Agent"), notice hidden
  RunWizard,       // the "Update Agent" wizard, modally
};
AgentUpdateStep DecideAgentUpdate(CSettingDBManagement& store, long origin, bool agentGridHasSelection,
                                  bool overviewGridHasSelectionOrRows);

}  // namespace console
