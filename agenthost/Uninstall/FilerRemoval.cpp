/*
 * Derives the agent root and the filer name from one folder path, and every later step builds its
 * paths from those. The calls are meant to run in order: the settings are read, the remover is run
 * with them, its exit code goes through Judge, and RemoveFiler follows only when the caller
 * accepts that verdict. RemoveFiler picks one of three routes by the number of flag files, so the
 * count has to be taken before it deletes any. Results of single deletes are ignored, which lets
 * the same deletes be repeated.
 */
#include "agenthost/Uninstall/FilerRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "agent/FilerSettings.h"
#include "agenthost/common/ChildProcess.h"
#include "agenthost/common/FilerAgentInfoKeys.h"
#include "agenthost/common/FolderTree.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"

namespace {

std::string TrimSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void DeleteFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace

FilerRemoval::FilerRemoval(std::string ownFolder, HostServices& services, FilerRemovalConstants constants)
    : ownFolder_(TrimSlashes(std::move(ownFolder))), services_(services), constants_(constants) {
  // With "/srv/agent/filer1/" the slash at the end is already gone, so the root is "/srv/agent"
  // and the name "filer1". "/filer1" keeps "/" as its root, and a bare "filer1" gets ".".
  const size_t slash = ownFolder_.rfind('/');
  agentRoot_ = slash == std::string::npos ? "." : ownFolder_.substr(0, slash == 0 ? 1 : slash);
  filerName_ = slash == std::string::npos ? ownFolder_ : ownFolder_.substr(slash + 1);
}

std::string FilerRemoval::InRoot(const std::string& name) const { return platform::paths::Join(agentRoot_, name); }

bool FilerRemoval::ReadInfo(UninstallInfo& info) const {
  CIniFile ini(platform::paths::Join(ownFolder_, kFilerAgentInfoFileName), /*readOnly=*/true);
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  // On failure info keeps whatever the caller had in it, since no field is written before this
  // check.
  if (!ini.IsOpen() || sections.empty()) return false;
  const CIniFile::CIniSection& first = *sections.front();
  info.filer = first.GetKeyValue(kInfoKeyServerName);
  info.user = first.GetKeyValue(kInfoKeyUserName);
  info.password = UnscrambleStoredPassword(first.GetKeyValue(kInfoKeyPassword));
  info.policyName = first.GetKeyValue(kInfoKeyPolicyName);
  return true;
}

int FilerRemoval::RunPolicyRemover(const std::string& filer, const std::string& user, const std::string& password,
                                   const std::string& policy) const {
  // The line break marks the end of the password for the reader, so "first\nsecond" would arrive
  // as "first". The -1 lands in the negative range that Judge turns into a question.
  if (password.find_first_of("\r\n") != std::string::npos) return -1;
  return RunProgramAndWait(platform::paths::Join(ownFolder_, kPolicyRemoverProgram),
                           {filer, user, kRemoverPasswordOnStandardInput, policy}, ownFolder_, password + "\n");
}

RemoverVerdict FilerRemoval::Judge(int removerExitCode, const std::string& policyName) const {
  // Yes removes the agent while the filer keeps its policy: the user must
  // know that it is then for them to remove there.
  const std::string leavesPolicy =
      "\nYes leaves the policy " + (policyName.empty() ? std::string() : policyName + " ") + "on the filer.";
  // The verdict starts as kClose. Exit codes such as 0 or 1, and a failure whose log is absent or
  // has a blank first line, set nothing below and so end without removal.
  RemoverVerdict verdict;
  if (removerExitCode == kRemoverRemoved) {
    verdict.kind = RemoverVerdict::kRemove;
  } else if (removerExitCode < 0) {
    verdict.kind = RemoverVerdict::kAsk;
    verdict.question =
        "An exe found unexpected error on destroy policy. Do you want to uninstall anyway ?" + leavesPolicy;
  } else if (removerExitCode == kRemoverFailed) {
    std::ifstream log(platform::paths::Join(ownFolder_, kPolicyRemoverLog), std::ios::binary);
    std::string line;
    if (log && std::getline(log, line)) {
      // A log line ending in CR LF keeps its CR after getline; without this step a blank first
      // line would count as a reason.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) {
        verdict.kind = RemoverVerdict::kAsk;
        verdict.question =
            "Error found in destroy fpolicy Error:- " + line + "\nDo you want to uninstall anyway ?" + leavesPolicy;
      }
    }
  }
  return verdict;
}

int FilerRemoval::CountFilers() const {
  DIR* dir = ::opendir(agentRoot_.c_str());
  // A root that cannot be opened counts as no filers, which sends RemoveFiler to its last branch,
  // where the service is not deleted.
  if (dir == nullptr) return 0;
  int count = 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const size_t at = name.find(".net");
    // "x.y.net" has its first ".net" at 3 and 3 + 4 is its length of 7, so it counts. "d.net.net"
    // has it at 1, and 5 is not 9, so it is skipped.
    if (at == std::string::npos || at == 0 || at + 4 != name.size()) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) ++count;
  }
  ::closedir(dir);
  return count;
}

void FilerRemoval::DeleteOwnTree() {
  // Refused unless the folder is a filer folder of the configured agent root.
  DeleteFilerFolderTree(platform::paths::AgentRoot(), ownFolder_);
}

void FilerRemoval::RemoveFiler() {
  const std::string flagFile = InRoot(filerName_ + ".net");
  const std::string remover = platform::paths::Join(ownFolder_, kPolicyRemoverProgram);
  // This filer's own flag file must still be there: with two filers, counting after its deletion
  // would give 1 and remove the service the other one needs.
  const int filers = CountFilers();

  StopServiceWhilePending(services_, kFilerAgentServiceName, constants_.stop);
  if (filers >= 2) {
    // The other filers keep their agent: restart the service for them.
    for (int pass = 0; pass < 2; ++pass) {
      DeleteOwnTree();
      DeleteFile(flagFile);
      DeleteFile(remover);
      DeleteFile(InRoot(kGpoSettingsProgram));
      DeleteFile(InRoot(kGpoSettingsFlag));
    }
    StartServiceUnlessRunning(services_, kFilerAgentServiceName);
  } else if (filers == 1) {
    // The last filer: the service and its host program go too.
    DeleteOwnTree();
    // The second call picks up what the first may have left; here the folder goes before the
    // service is deleted, and the flag file after.
    DeleteOwnTree();
    StopServiceWhilePending(services_, kFilerAgentServiceName, constants_.stop);
    std::this_thread::sleep_for(constants_.beforeServiceDelete);
    services_.Delete(kFilerAgentServiceName);
    for (int pass = 0; pass < 2; ++pass) {
      DeleteFile(flagFile);
      DeleteFile(InRoot(kFilerAgentServiceProgram));
      DeleteFile(InRoot(kGpoSettingsProgram));
      DeleteFile(InRoot(kGpoSettingsFlag));
    }
    DeleteFile(remover);
  } else {
    // Without a flag file the service is neither restarted nor deleted, and its program stays in
    // the root.
    for (int pass = 0; pass < 2; ++pass) {
      DeleteOwnTree();
      DeleteFile(InRoot(kGpoSettingsProgram));
      DeleteFile(InRoot(kGpoSettingsFlag));
    }
  }
}
