#pragma once
// Adding and removing file servers: one removal routine for every place that
// removes one (the File Server view's selection pane now, the removal of
// settings later), so nothing the server leaves behind keeps it alive.
#include <functional>
#include <string>
#include <vector>

#include "settingsconsole/shell/RuleChangeCommit.h"

class CSettingDBManagement;

namespace console {

struct FileServerRemoval {
  bool ok = false;           // the HostsList row went (the server is gone)
  std::string errorText;     // the store's text when it failed
  std::vector<std::string> warnings;  // parts left behind (folder, INI), for a log line
  bool folderRemoved = false;
};

// Removes, in this order and in one store transaction: the server from every
// rule (its rule rows), its HostsList row, its AgentHostsInfo row (else the
// central server still takes the removed server's batches); then its section
// of AuditDbInfoFile, its filer
// folder under VarnelZyrNettApps (see FilerFolderToRemove) and writes the
// activity row "File server removed". Values are bound; nothing is logged
// with a password. The rules' servers change: the alert-change marker goes
// out once the removal is committed.
FileServerRemoval RemoveFileServer(CSettingDBManagement& store, const std::string& server,
                                   const RuleChangeSignals& notify = {});

// The folder the console keeps for a filer: <root>/VarnelZyrNettApps/<name
// without dots>. Empty (remove nothing) when that name is empty, ".", "..",
// contains "/" or NUL, when another server of `otherServers` maps to the same
// dot-less name ("a.b" and "ab", FilerFolderName of
// remoteadmin/AgentFiles.h), or when the path is a link or not a folder
// inside VarnelZyrNettApps.
std::string FilerFolderToRemove(const std::string& server, const std::vector<std::string>& otherServers);

// What the add-file-server wizard calls once it installed new servers: adds
// them to HostsList (statuses 0, no credentials), writes the alert-change
// marker (a rule for every server covers them now); on success runs
// `refillAgentGrid` (may be empty) and logs "File server added" with the
// names joined by ", ". False, with nothing refilled or logged, when the
// insert failed.
bool AddFileServersAndLog(CSettingDBManagement& store, const std::vector<std::string>& names,
                          const std::vector<std::string>& domains, const std::function<void()>& refillAgentGrid);

}  // namespace console
