#pragma once
// Before a file server is removed from the settings, the console probes its
// agent: an agent that answers is uninstalled first (the "Uninstall Agent"
// wizard for that one server), and an unreachable server (for a NetApp
// filer: its agent system) is removed only when the user says so. Runs on
// the calling (user-interface) thread under the caller's wait cursor; the
// wizard and the question are the window's, handed in.
#include <functional>
#include <string>
#include <vector>

class CSettingDBManagement;
class IAgentProgressOwner;

inline constexpr const char* kFilerNotAccessibleQuestion =
    "The filer\\agent server is not accessible. Do you want to remove file server?";
inline constexpr const char* kFileServerNotAccessibleQuestion =
    "File server is not accessible. Do you want to remove file server?";

struct RemovalPrompts {
  // Runs the "Uninstall Agent" wizard (operation 116) on the one grid row
  // (file server, domain, "Installed", auditing text, "") and then tells the
  // active view (WM_USER+115).
  std::function<void(const std::vector<std::string>& row)> runUninstallWizard;
  // A Yes/No question with the question icon; true for Yes.
  std::function<bool(const std::string& text)> askYesNo;
};

// 1 only when the server is unreachable (removeAnyway 1 when the user
// answered Yes); 0 in every other case, after the wizard when an agent
// answered. The caller stops the removal on 1 with removeAnyway 0.
int PrepareFileServerRemoval(CSettingDBManagement& store, const std::string& host, int& removeAnyway,
                             const RemovalPrompts& prompts, IAgentProgressOwner* owner = nullptr);
