#pragma once
// The free-disk check of the settings console's start-up, before any window.
// The window part of start-up (message boxes, the main window) belongs to the
// program.
#include <cstdint>
#include <functional>
#include <string>

inline constexpr const char* kNotEnoughDiskSpaceText =
    "There is not enough free disk space. There should be minimum 50 MB free space to run the software.";
inline constexpr const char* kNotEnoughDiskSpaceCaption = "VarnelAuditor for File Server";
inline constexpr uint64_t kMinimumFreeMiB = 50;

// The framework profile (window placement, look) that lived under
// HKEY_CURRENT_USER\Software\Varnel: QSettings of organisation "Varnel" and
// application "SettingsConsole". Call once before the first QSettings.
void UseConsoleProfile();

// Whole MiB of free bytes (remainder dropped) of at least kMinimumFreeMiB.
bool IsEnoughFreeSpace(uint64_t freeBytes);
// The volume's free bytes (not the caller's quota) of the file system that
// holds `path`, or of its nearest existing parent; 0 when none can be read.
uint64_t FreeBytesOfVolume(const std::string& path);
// The volume of the system root, where the console writes everything.
bool HasEnoughFreeDiskSpace();

// The firewall step of start-up ("ZYR_PORT", port 3000): the agent
// deployment part of the console sets the hook; unset, the step does
// nothing.
inline constexpr const char* kFirewallRuleName = "ZYR_PORT";
inline constexpr long kFirewallDefaultPort = 3000;
std::function<void(const std::string& ruleName, long port)>& OpenFirewallPortHook();
// Calls the hook when it is set.
void OpenFirewallPort(const std::string& ruleName, long port);
