/*
 * Installs the agent for one filer from start to end, doing the console's part and the remote
 * installation in a single call. DeployDemoAgent prepares the local files first, then checks the
 * agent system, copies the files there, starts the service and waits for the agent's answer. The
 * helpers share one error string: the first failing step fills it and returns false, and the steps
 * already done are not rolled back. The settings database marks the filer as installed and audited
 * only after the policy result has been read.
 */
#include "demo/DemoAgentDeployment.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "agent/AgentSettingsFiles.h"
#include "agent/FilerSettings.h"
#include "agent/FpolicyServer.h"
#include "agenthost/FilerCoordinator/CoordinatorLog.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "common/IniFile.h"
#include "demo/DemoSettings.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/service/ServiceManager.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "remoteadmin/RemoteHost.h"
#include "settingsconsole/shell/AgentSettingsFiles.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

namespace fs = std::filesystem;
using platform::paths::Join;

// Returns false so that a caller can set the text and leave in one statement.
bool Fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

// The filer's agent info file in the console's folder of the filer, with the
// filer's FPolicy port and its pinned certificate beside it: they travel to
// the agent system with the folder.
bool WriteFilerAgentInfo(const DemoOptions& o, std::string& error) {
  FilerAgentInfoTarget target;
  target.host = o.filer;
  target.pingAddress = platform::net::ResolveIPv4(o.filer);
  target.domain = o.filerDomain;
  target.user = o.filerUser;
  target.password = o.filerPassword;
  target.filerName = o.filer;
  target.async = false;
  target.ontapiPort = o.ontapiPort;
  std::string why;
  // Has to run before the file is opened below, because the FPolicy port is added to the file
  // written here.
  if (!WriteAgentInfoForOperation(target, kOpInstallSelected, {}, &why)) {
    return Fail(error, "the filer agent info file: " + why);
  }
  // Mode 0600 keeps the file to its owner.
  CIniFile ini(ConsoleFilerAgentInfoPath(o.filer), /*readOnly=*/false, 0600);
  if (!ini.IsOpen()) return Fail(error, "the filer agent info file: " + ini.GetErrorText());
  ini.SetKeyValue(o.filer, kFpolicyPortKey, std::to_string(o.fpolicyPort));
  const platform::Result saved = ini.Save();
  if (!saved) return Fail(error, "the filer agent info file: " + saved.error());

  const std::string pin = Join(fs::path(ConsoleFilerAgentInfoPath(o.filer)).parent_path().string(), kFilerCertFile);
  // The certificate the agent trusts for the filer: only this account may
  // change it, whatever mode the file it came from had.
  const std::optional<std::string> pem = platform::text::ReadWholeFile(o.filerCertFile);
  if (!pem) return Fail(error, "the filer's certificate " + o.filerCertFile + ": " + std::strerror(errno));
  platform::text::ReplaceOptions mode;
  mode.newFileMode = 0644;
  mode.exactMode = true;
  const platform::Result kept = platform::text::ReplaceFileContents(pin, *pem, mode);
  if (!kept) return Fail(error, "the filer's certificate " + o.filerCertFile + ": " + kept.error());
  return true;
}

bool CreateAgentService(IRemoteHost& host, std::string& error) {
  // A service that already exists is left as it is, including its program path. The lookup goes
  // through host, while the install uses the service manager opened here.
  if (host.ServiceExists(kFilerAgentServiceName)) return true;
  platform::service::ServiceConfig config;
  config.name = kFilerAgentServiceName;
  config.displayName = kFilerAgentServiceName;
  config.programPath = Join(platform::paths::AgentRoot(), "FilerAgentService");
  // A demand-start service does not come up with the system; StartAgentService has to start it.
  config.startType = platform::service::StartType::kDemand;
  const platform::Result installed = platform::service::OpenServiceManager()->Install(config);
  if (!installed) return Fail(error, "creating the service AuditAgent: " + installed.error());
  return true;
}

bool StartAgentService(IRemoteHost& host, std::string& error) {
  // If the state cannot be queried, the code goes on to try a start. A service that is already
  // running is left alone and not restarted.
  platform::service::ServiceState state = platform::service::ServiceState::kStopped;
  if (host.QueryServiceState(kFilerAgentServiceName, state) && state == platform::service::ServiceState::kRunning) {
    return true;
  }
  const platform::Result started = host.StartService(kFilerAgentServiceName);
  if (!started) return Fail(error, "starting the service AuditAgent: " + started.error());
  return true;
}

// The first line of the coordinator's log, line ends removed.
std::string CoordinatorMessage(IRemoteHost& host, const std::string& folder) {
  std::string bytes;
  if (!host.ReadAgentFile(folder + "/" + kCoordinatorLogFile, bytes)) return std::string();
  // Cuts at the first CR or LF, so "denied\r\nmore" gives "denied". A file that cannot be read
  // gives the same empty string as an empty first line, and the caller then leaves the reason out.
  const size_t end = bytes.find_first_of("\r\n");
  return end == std::string::npos ? bytes : bytes.substr(0, end);
}

}  // namespace

// Runs the steps in a fixed order and stops at the first failure with its text in error. Progress
// lines go to out.
bool DeployDemoAgent(const DemoOptions& o, std::string& error, std::FILE* out) {
  const std::string programs = o.programFolder.empty() ? platform::paths::ExecutableFolder() : o.programFolder;
  const std::string agentSystem = DemoAgentSystem(o);
  // The same folder name is used on both sides: below the console's NetAppsFolder as the source,
  // and below the agent root as the destination.
  const std::string folder = FilerFolderName(o.filer);

  CSettingDBManagement store;
  const std::string dbPath = Join(platform::paths::DbSettingFolder(), "FSDB.db");
  // The existence test comes first, so a missing database is reported instead of being passed to
  // OpenDatabase.
  if (!fs::exists(dbPath) || !store.OpenDatabase(dbPath)) {
    return Fail(error, "no settings database at " + dbPath + ": run the settings step first");
  }

  // Where the console reaches the filer's ONTAPI endpoint (this machine is
  // the console too); the install carries it to the agent system.
  const platform::Result port = platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, o.ontapiPort);
  if (!port) return Fail(error, "the ONTAPI port: " + port.error());

  // What the console's installation ships in its agent-system templates.
  if (const platform::Result shipped = ShipAgentSystemTemplates(programs); !shipped) return Fail(error, shipped.error());
  // Must precede the copy of the filer's folder further down, which carries the info file and the
  // certificate. The helper has already filled error.
  if (!WriteFilerAgentInfo(o, error)) return false;

  std::unique_ptr<IRemoteHost> host = OpenRemoteHost(agentSystem);
  if (!host->Ping()) return Fail(error, "The agent server is unavailable or access denied.");
  if (const platform::Result c = host->Connect("", ""); !c) return Fail(error, "Agent server: " + c.error());

  if (host->ServiceExists(kFilerAgentServiceName)) {
    const std::string version = ReadRemoteDriverVersion(*host);
    // A recorded version that differs from this build's stops the install, while "NotFound" lets
    // it continue. The check applies only if the service exists.
    if (version != "NotFound" && version != std::to_string(kAgentDriverVersion)) {
      return Fail(error, "Old version of agent already installed on selected file server. Please uninstall agent "
                         "and reinstall");
    }
  }
  // Written only after the comparison above, which would otherwise read back this build's own
  // number and always match.
  WriteRemoteDriverVersion(*host);
  CTovikADManagement resolver;
  int which = 0;
  std::string otherFolder;
  // Only a flag file found with which equal to 1 stops the install; with another value it goes on.
  if (FindFilerFlagFile(*host, resolver, o.filer, which, otherFolder) && which == 1) {
    return Fail(error, "Agent is already installed on selected file server. Please uninstall agent and reinstall.");
  }

  const std::string resolved = store.ResolveHostName(o.filer);
  if (const platform::Result built = BuildAgentSettingsFiles(store, o.filer, resolved, o.filerDomain); !built) {
    return Fail(error, "the agent settings files: " + built.error());
  }
  const std::string apps = platform::paths::NetAppsFolder();
  // An empty destination means the agent root itself. The filer's folder is made next, before
  // three sources are copied into it one after the other.
  CopyFolderToAgentHost(*host, AgentFolderTemplate(), "");
  if (const platform::Result made = host->MakeAgentFolder(folder); !made) {
    return Fail(error, "the filer folder: " + made.error());
  }
  CopyFolderToAgentHost(*host, AgentStagingFolder(), folder);
  CopyFolderToAgentHost(*host, FilerFolderTemplate(), folder);
  // Only this copy is checked: it brings the filer's own files, and a count of 0 means that none
  // arrived.
  if (CopyFolderToAgentHost(*host, Join(apps, folder), folder) == 0) {
    return Fail(error, "Agent file not copy. Please remove this file server from list and again install.");
  }
  std::fprintf(out, "  agent files in %s/%s\n", platform::paths::AgentRoot().c_str(), folder.c_str());

  const std::string flag = folder + kAgentUploadFlagSuffix;
  // The flag is 0 before the service can start and becomes 1 only once it is running. If creating
  // or starting the service fails, it stays 0. Its name is the folder name plus a suffix, so it
  // lies beside the folder, not in it.
  host->WriteAgentInt32(flag, 0);
  if (!CreateAgentService(*host, error) || !StartAgentService(*host, error)) return false;
  host->WriteAgentInt32(flag, 1);
  std::fprintf(out, "  service AuditAgent started, upload flag set; waiting for the agent to reach the filer\n");

  const std::string marker = folder + "/" + kTestAccessFileName;
  // The steady clock keeps the limit right when the system time is changed. The marker is looked
  // for before the time is compared, so even a wait of 0 seconds looks at least once, then every
  // 200 ms.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.waitSeconds);
  while (!host->AgentPathExists(marker)) {
    if (std::chrono::steady_clock::now() > end) return Fail(error, "Access is denied.");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // A marker left behind would end the wait of a later deployment at once.
  host->DeleteAgentFile(marker);
  // The marker alone does not prove success; the policy has its own result. If that is negative,
  // the first line of the coordinator's log is added as the reason when there is one.
  if (!ReadFilerPolicyResult(*host, o.filer)) {
    const std::string message = CoordinatorMessage(*host, folder);
    return Fail(error, "the filer policy was not installed" + (message.empty() ? "" : ": " + message));
  }
  std::fprintf(out, "  filer policy installed by the coordinator: The operation completed successfully.\n");

  // Set last, so a deployment that failed earlier leaves both statuses as they were.
  store.SetInstalledStatus(o.filer, o.filerDomain, 1);
  store.SetAuditStatus(o.filer, o.filerDomain, 1);
  return true;
}
