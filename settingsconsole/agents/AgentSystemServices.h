#pragma once
// The service operations the filer agent page runs on an agent system: start,
// stop, and stop-and-delete a service, create and start the local-settings
// service "VarnelZyrLocalSett" that runs GpoSettings there, the local path
// behind a share, and the copy of a folder tree into the agent folder. The
// host is reached through IRemoteHost (this machine through platform/service,
// others over SSH); nothing here shows anything except the log-on right
// question, which the caller answers.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "remoteadmin/RemoteHost.h"

inline constexpr const char* kLocalSettingsService = "VarnelZyrLocalSett";
inline constexpr const char* kLocalSettingsDisplayName = "Varnel Zyr Local Settings Change";
inline constexpr const char* kLocalSettingsDescription = "Local Security Settings Read and Change.";
inline constexpr const char* kLogonRightQuestion =
    "The service could not be startet because the  account does not have Service LogOn As right. Do you want to "
    "assign the right to this user?";

struct AgentSystemServiceTimings {
  // Between two stop requests while the service reports stop-pending, and
  // the longest the stop may take before it is given up with a time-out.
  std::chrono::milliseconds stopPollPause{1000};
  std::chrono::milliseconds stopLimit{120000};
  std::chrono::milliseconds afterStop{500};  // before the service is deleted
  RemoteHostTimings host;
};

class CAgentSystemServices {
 public:
  using HostOpener = std::function<std::unique_ptr<IRemoteHost>(const std::string& host, const RemoteHostTimings&)>;
  // Linux has no log-on-as-a-service right: an account the host's PAM
  // accepts holds it.
  using LogonRightCheck =
      std::function<bool(const std::string& machine, const std::string& account, const std::string& password)>;

  explicit CAgentSystemServices(AgentSystemServiceTimings timings = {}, HostOpener opener = nullptr,
                                LogonRightCheck hasLogonRight = nullptr);

  bool StartRemoteService(const std::string& service);
  bool StopRemoteService(const std::string& service);
  // With deleteIt false it only stops.
  bool DeleteRemoteService(const std::string& service, bool deleteIt);
  // The account as entered; retried as the bare user when the host refuses
  // it. An existing service counts as created and keeps its account.
  bool CreateLocalSettingsService(const std::string& user, const std::string& password);
  // Creates and starts the local-settings service. `ask` puts the log-on
  // right question (caption given by the caller); *declined = 1 when it was
  // answered No.
  bool RunLocalSettingsService(const std::string& machineUnc, const std::string& user, const std::string& password,
                               int* declined, const std::string& caption,
                               const std::function<bool(const std::string& text, const std::string& caption)>& ask);
  // ADMIN$ is the host's system root; other names are its disk shares.
  // Empty on failure.
  std::string GetSharePath(const std::string& share);

  std::string m_strAgentServerUnc;  // "\\" + the agent system
  std::string m_strLastError;

 private:
  IRemoteHost& Host();
  void SetError(const platform::Result& r);
  // Stop requests until the service leaves stop-pending or the limit passes.
  platform::Result StopLoop(const std::string& service, platform::service::ServiceState& state);
  platform::Result StartLocalSettings();

  AgentSystemServiceTimings timings_;
  HostOpener opener_;
  LogonRightCheck hasLogonRight_;
  std::unique_ptr<IRemoteHost> host_;
  std::string hostFor_;
  int lastError_ = 0;
};

// "Error: <code> <reason>", or the reason alone for a failure without a
// system code.
std::string AgentSystemFailureText(const platform::Result& r);

// Copies a local folder tree into `targetFolder` of the host's agent folder;
// the total size copied (low 32 bits), 0 when the source cannot be listed,
// holds only empty files, or any file or folder could not be copied.
uint32_t CopyFolderTree(IRemoteHost& host, const std::string& sourceFolder, const std::string& targetFolder);
