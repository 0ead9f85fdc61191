#include "settingsconsole/shell/FileServerRemoval.h"

#include <sys/stat.h>

#include <filesystem>

#include "auditdb/AuditDbInfoFile.h"
#include "common/IniFile.h"
#include "platform/paths/Paths.h"
#include "remoteadmin/AgentFiles.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {
namespace {

// Removes the server's section of AuditDbInfoFile when the file and the section exist.
bool RemoveAuditDbSection(const std::string& server, std::string& warning) {
  const std::string path = AuditDbInfoFile::Path();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  CIniFile ini(path, false, 0600);
  if (!ini.IsOpen()) {
    warning = "The audit database settings could not be opened: " + ini.GetErrorText();
    return false;
  }
  if (ini.FindSection(server) == nullptr) return true;
  ini.RemoveSection(server);
  if (const platform::Result saved = ini.Save(); !saved) {
    warning = "The audit database settings could not be saved: " + saved.error();
    return false;
  }
  return true;
}

}  // namespace

std::string FilerFolderToRemove(const std::string& server, const std::vector<std::string>& otherServers) {
  const std::string name = ::FilerFolderName(server);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return {};
  // "a.b" and "ab" share one folder: it stays while either is configured.
  for (const std::string& other : otherServers) {
    if (::FilerFolderName(other) == name) return {};
  }
  const std::string root = platform::paths::NetAppsFolder();
  const std::string folder = platform::paths::Join(root, name);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};  // missing, a link, or no folder
  std::error_code ec;
  const auto canonicalRoot = std::filesystem::canonical(root, ec);
  if (ec) return {};
  const auto canonicalFolder = std::filesystem::canonical(folder, ec);
  if (ec || canonicalFolder.parent_path() != canonicalRoot) return {};
  return folder;
}

FileServerRemoval RemoveFileServer(CSettingDBManagement& store, const std::string& server,
                                   const RuleChangeSignals& notify) {
  FileServerRemoval result;
  if (server.empty()) {
    result.errorText = "No file server given.";
    return result;
  }

  // The rules, the HostsList row and the AgentHostsInfo row go together or
  // not at all: a half-removed server would stay in rules or keep sending.
  const bool removed = CommitRuleChange(store, RuleChangeReach::kAlerts, [&] {
    StringArray rules;
    if (store.GetRuleNames(rules)) {
      for (const std::string& rule : rules) store.RemoveHostFromRule(rule, server);
    }
    // Without the AgentHostsInfo row the central server no longer takes the server's batches.
    return store.DeleteHost(server) && store.DeleteAgentHostInfo(server);
  }, notify);
  if (!removed) {
    result.errorText = store.GetErrorText();
    return result;
  }
  result.ok = true;

  StringArray others, domains;
  store.GetHostNamesAndDomains(others, domains);
  if (const std::string folder = FilerFolderToRemove(server, others); !folder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);  // links inside are removed, never followed
    if (ec) {
      result.warnings.push_back("The folder " + folder + " could not be removed: " + ec.message());
    } else {
      result.folderRemoved = true;
    }
  }

  WriteActivityLog("File server removed", server);

  if (std::string warning; !RemoveAuditDbSection(server, warning)) result.warnings.push_back(warning);
  return result;
}

bool AddFileServersAndLog(CSettingDBManagement& store, const std::vector<std::string>& names,
                          const std::vector<std::string>& domains, const std::function<void()>& refillAgentGrid) {
  if (!CommitRuleChange(store, RuleChangeReach::kAlerts, [&] { return store.AddHosts(names, domains); })) return false;
  if (refillAgentGrid) refillAgentGrid();
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  WriteActivityLog("File server added", joined);
  return true;
}

}  // namespace console
