#pragma once
// The move of a NetApp filer's agent from one agent system to another, or
// the change of the account recorded for the same agent system, without
// widgets: the Agent Properties dialog reads its edits on the UI thread,
// runs CAgentSystemMove::MoveAgentSystem on a worker and shows what the
// callbacks ask for. Agent systems are reached through IRemoteHost; the
// engine (CAgentManagement) installs and uninstalls, the agent page's
// service operations run GpoSettings. No text handed to the callbacks
// carries a password.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "remoteadmin/AgentManagement.h"
#include "settingsconsole/agents/AgentSystemServices.h"
#include "settingsconsole/agents/FilerAgentSetup.h"

inline constexpr const char* kMoveCaption = "VarnelAuditor for File Server - Settings Console";
inline constexpr const char* kMoveUserFormat = "Please enter user name in DomainName\\UserName format.";
inline constexpr const char* kMoveEnterComputer = "Please enter agent computer name or ip.";
inline constexpr const char* kMoveConnecting = "Connecting with agent system...";
inline constexpr const char* kMoveCompleted = "Operation completed successfully.";
inline constexpr const char* kMoveLogonFailure = "Logon failure: unknown user name or bad password.";
inline constexpr const char* kMoveFilerAccountMissing =
    "The file server username or password are not save.Please check File Server properties.";
inline constexpr const char* kMoveNewUnavailable = "The new agent server is unavailable or access denied.";
inline constexpr const char* kMoveOldUnavailable = "The old agent server is unavailable or access denied.";
inline constexpr const char* kMoveAlreadyInstalled = "Agent already install on new agent system.";
inline constexpr const char* kMoveRecordOnly = "AGENTPROPERTYCHANGE";
inline constexpr const char* kMoveFilerUnavailable = "The file server is unavailable or access denied.";
inline constexpr const char* kMoveInfoFileFailed = "fpolicy file not created succssfully.";
inline constexpr const char* kMoveUninstallManually =
    "\n Uninstallation failed from old agent system.Please uninstall manually.";
inline constexpr const char* kMoveOldUnavailableQuestion =
    "The old agent system is unavailable or access denied. Do you want to install agent on new system anyway ?";

// The checks of OK on the trimmed texts: the message to show, empty when
// they pass.
std::string CheckAgentMoveInput(const std::string& computer, const std::string& user);
// The filer's agent folder and its flag file, relative to the agent folder.
std::string FilerAgentFolderName(const std::string& filer);

// What the console and its settings store give the move.
struct AgentMoveConsole {
  // ValidateAgentServer: false with the text to show (may be empty).
  std::function<bool(const std::string& host, const std::string& domain, const std::string& user,
                     const std::string& password, std::string& error)>
      validateAgentServer;
  std::function<std::string(const std::string& nameOrAddress)> resolveHostName;
  std::function<int(const std::string& filer)> connectionType;
  std::function<void()> showAgentUpdateNotice;
  // The filer's HostsList record, its password unscrambled.
  std::function<void(const std::string& filer, std::string& domain, std::string& logonName, std::string& password)>
      hostCredentials;
  std::function<void(const std::string& filer, const std::string& agentName, const std::string& user,
                     const std::string& password)>
      setAgentCredentials;
  // Stages the filer's rule set and the console's settings for the install
  // to copy. Unset: copied as they stand.
  std::shared_ptr<IAgentSettingsBuilder> settingsBuilder;
};

class CSettingDBManagement;
// The console's binding: the settings store's records and resolution, the
// shell's ValidateAgentServer, and the frame's update notice.
AgentMoveConsole MoveConsoleFor(CSettingDBManagement& store, std::function<void()> showAgentUpdateNotice);

// What the move shows; called on the worker.
struct AgentMoveUi {
  std::function<void(const std::string& text)> status;  // the progress dialog's text
  std::function<void(const std::string& text)> info;    // information icon
  std::function<void(const std::string& text)> error;   // error icon
  std::function<bool(const std::string& text)> ask;     // Yes/No question; true for Yes
  // The local-settings run's questions and failures (this dialog's caption).
  LocalSettingsUi localSettings;
};

struct AgentMoveTimings {
  std::chrono::milliseconds afterStopAuditing{7000};
  std::chrono::milliseconds beforeCleanup{7000};
  AgentManagementTimings engine;
  AgentSystemServiceTimings services;
  LocalSettingsTimings localSettings;
  // Unset: the thread sleeps.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Unset: OpenRemoteHost.
  RemoteHostOpener opener;
};

class CAgentSystemMove {
 public:
  CAgentSystemMove(AgentMoveConsole console, AgentMoveUi ui, AgentMoveTimings timings = {});

  // The worker's body on the texts read from the edits.
  void MoveAgentSystem(const std::string& computer, const std::string& user, const std::string& password);

  bool TestAdminShareWrite(const std::string& host, const std::string& user, const std::string& password,
                           std::string& error);
  bool CheckNewAgentSystem(const std::string& host, const std::string& user, const std::string& password,
                           std::string& error);
  bool CheckOldAgentSystem(std::string& error);
  bool InstallOnNewAgentSystem(const std::string& host, const std::string& domain, const std::string& user,
                               const std::string& password, std::string& error);
  bool UninstallFromOldAgentSystem(std::string& error);
  void ApplyAnonymousAccessSettings(const std::string& host, const std::string& user, const std::string& password,
                                    const std::string& caption);

  // Set by the opener: the agent system serving the filer now and its account.
  std::string m_oldAgentSystem;
  std::string m_oldUser;
  std::string m_oldPassword;
  std::string m_filerName;
  // From the filer's record during a move.
  std::string m_filerDomain;
  std::string m_filerLogonName;
  std::string m_filerPassword;
  bool m_moved = false;
  bool m_failed = false;

 private:
  std::unique_ptr<IRemoteHost> Open(const std::string& host) const;
  // 0 when the account may reach the host, else the host's code.
  int ConnectAgentSystem(IRemoteHost& host, const std::string& user, const std::string& password) const;
  bool FilerAgentPresent(IRemoteHost& host) const;
  void Sleep(std::chrono::milliseconds span) const;
  void Status(const std::string& text) const;
  void Info(const std::string& text) const;
  void Error(const std::string& text) const;

  AgentMoveConsole console_;
  AgentMoveUi ui_;
  AgentMoveTimings timings_;
};
