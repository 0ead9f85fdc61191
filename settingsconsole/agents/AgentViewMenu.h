#pragma once
// The Agent Configuration view's decisions without widgets: the class of a
// grid row for its context menu and the items each class enables, and the
// audit status notification flag shown by the view's last task.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace agentview {

inline constexpr int kViewId = 16;

// Context-menu items (menus 438 and 577).
inline constexpr int kInstall = 32787;
inline constexpr int kUninstall = 32788;
inline constexpr int kStartAuditing = 32789;
inline constexpr int kStopAuditing = 32790;
inline constexpr int kProperties = 32791;
inline constexpr int kRefresh = 32792;
inline constexpr int kUpdateAgent = 32794;
inline constexpr int kAgentProperties = 32846;  // menu 577 (NetApp filer) only

inline constexpr int kWindowsMenu = 438;
inline constexpr int kFilerMenu = 577;

// 'A' to 'G' by the row's agent status text and, for "Installed", its
// auditing status text; nothing when the row fits no class (no menu).
std::optional<char> ClassifyAgentRow(const std::string& agentStatus, const std::string& auditStatus);

// The items the class enables; Agent Properties only counts on menu 577.
std::set<int> EnabledMenuItems(char rowClass);

// "Alt.ndr" beside the programs (the system root), where the server reads it.
std::string AlertNotifyFilePath();
// The int32 flag and the address of the file (the codec the server reads
// it with); both stay as they were when it cannot be read whole.
void ReadAlertNotifyFlag(const std::string& path, int32_t& flag, std::string& address);
// "Audit Status: ON" when the file's flag is non-zero, else "Audit Status: OFF".
std::string AuditStatusTaskText(int32_t flag);

}  // namespace agentview
