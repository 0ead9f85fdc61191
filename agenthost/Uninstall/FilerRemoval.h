#pragma once
// What the filer agent uninstaller does, without its dialog: read the
// filer's settings, run the outside policy remover, judge its outcome, and
// remove the filer's folder and flag file, restarting or removing the filer
// agent service depending on how many filers remain.
//
// Own folder F: the uninstaller's folder, the filer's folder under the agent
// root. Agent root R: F's parent. Filer name N: F's last component.
#include <chrono>
#include <string>

#include "agenthost/common/HostServices.h"

inline constexpr const char* kPolicyRemoverProgram = "PolicyRemover";
inline constexpr const char* kPolicyRemoverLog = "ZyrUnistallLog.txt";
inline constexpr const char* kFilerAgentServiceName = "AuditAgent";
inline constexpr const char* kFilerAgentServiceProgram = "FilerAgentService";
inline constexpr const char* kGpoSettingsProgram = "GpoSettings";
inline constexpr const char* kGpoSettingsFlag = "LocalSettflag.sys";

// PolicyRemover's exit codes.
inline constexpr int kRemoverRemoved = 2;
inline constexpr int kRemoverFailed = 3;
// PolicyRemover's password argument for "one line on standard input".
inline constexpr const char* kRemoverPasswordOnStandardInput = "-";

struct FilerRemovalConstants {
  StopPolicy stop;
  std::chrono::milliseconds beforeServiceDelete{500};
};

struct UninstallInfo {
  std::string filer;
  std::string user;
  std::string password;  // unscrambled
  std::string policyName;
};

// What to do after the remover ended.
struct RemoverVerdict {
  enum Kind { kRemove, kAsk, kClose } kind = kClose;
  std::string question;  // for kAsk: Yes removes, No closes
};

class FilerRemoval {
 public:
  FilerRemoval(std::string ownFolder, HostServices& services, FilerRemovalConstants constants = {});

  // The first section of the folder's "AuditAgentInfo.ini"; false when the
  // file cannot be read or has no section.
  bool ReadInfo(UninstallInfo& info) const;

  // Runs PolicyRemover from the own folder with filer, user, "-" and policy
  // as its arguments and the password as one line on its standard input
  // (never on a command line, which every local account can read), and
  // waits: its exit code, negative when it could not be started (a password
  // with a line break cannot be handed over and starts nothing).
  int RunPolicyRemover(const std::string& filer, const std::string& user, const std::string& password,
                       const std::string& policy) const;

  // The questions say that Yes leaves `policyName` on the filer.
  RemoverVerdict Judge(int removerExitCode, const std::string& policyName) const;

  // Files in the agent root whose name ends with the first ".net" in it,
  // after at least one character; folders do not count.
  int CountFilers() const;

  // Removes the filer (this filer's flag file still counted).
  void RemoveFiler();

  const std::string& ownFolder() const { return ownFolder_; }
  const std::string& agentRoot() const { return agentRoot_; }
  const std::string& filerName() const { return filerName_; }

 private:
  void DeleteOwnTree();
  std::string InRoot(const std::string& name) const;

  std::string ownFolder_;
  std::string agentRoot_;
  std::string filerName_;
  HostServices& services_;
  FilerRemovalConstants constants_;
};
