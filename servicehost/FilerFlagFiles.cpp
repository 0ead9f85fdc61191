/*
 * Lists the flag files of the agent root and turns one such name into the paths of the filer
 * folder it stands for, with an empty list or nullopt when there is nothing to use.
 */
#include "servicehost/FilerFlagFiles.h"

#include <filesystem>

#include "platform/paths/Paths.h"

std::vector<std::string> ListFlagFiles(const std::string& agentRoot) {
  std::vector<std::string> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(agentRoot, ec);
  if (ec) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // Searching from index 1 leaves out an entry named just ".net", while "filer1.net.bak" still
    // counts.
    const size_t at = name.find(".net", 1);
    if (at == std::string::npos) continue;
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    out.push_back(name);
  }
  return out;
}

std::optional<FlagFileTarget> TargetOfFlagFile(const std::string& agentRoot, const std::string& flagName) {
  // Only the file's own name is cut, never the root's path, which may hold
  // ".net" itself.
  std::string folder = flagName;
  // The search starts again from the front after each cut, since a cut can join a new ".net":
  // "a.n.netet" becomes "a.net", then "a".
  for (size_t at = folder.find(".net"); at != std::string::npos; at = folder.find(".net")) folder.erase(at, 4);
  if (folder.empty() || folder == "." || folder == ".." || folder.find('/') != std::string::npos) return std::nullopt;
  FlagFileTarget t;
  t.flagPath = platform::paths::Join(agentRoot, flagName);
  t.folderPath = platform::paths::Join(agentRoot, folder);
  t.folderName = folder;
  t.agentPath = platform::paths::Join(t.folderPath, kFilerAgentProgram);
  t.coordinatorPath = platform::paths::Join(t.folderPath, kFilerCoordinatorProgram);
  t.markerPath = platform::paths::Join(t.folderPath, kDoneMarker);
  return t;
}
