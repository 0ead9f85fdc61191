/*
 * Start-up steps that need no window: naming the settings profile, measuring free space on the
 * system root's volume and calling a firewall hook set elsewhere.
 */
#include "settingsconsole/shell/ConsoleStartup.h"

#include <sys/statvfs.h>

#include <QCoreApplication>

#include "platform/paths/Paths.h"

void UseConsoleProfile() {
  QCoreApplication::setOrganizationName("Varnel");
  QCoreApplication::setApplicationName("SettingsConsole");
}

// The division drops the remainder, so one byte short of 50 MiB counts as 49 and fails.
bool IsEnoughFreeSpace(uint64_t freeBytes) { return freeBytes / (1024 * 1024) >= kMinimumFreeMiB; }

uint64_t FreeBytesOfVolume(const std::string& path) {
  std::string at = path.empty() ? "/" : path;
  for (;;) {
    struct statvfs vfs {};
    if (::statvfs(at.c_str(), &vfs) == 0) return static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    // A root not made yet lies on its parent's volume.
    const size_t slash = at.find_last_of('/');
    // Each failed try cuts the last component, /a/b to /a to /, so the loop ends at the root or at
    // a name without a slash.
    if (at == "/" || slash == std::string::npos) return 0;
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
}

bool HasEnoughFreeDiskSpace() { return IsEnoughFreeSpace(FreeBytesOfVolume(platform::paths::SystemRoot())); }

std::function<void(const std::string& ruleName, long port)>& OpenFirewallPortHook() {
  static std::function<void(const std::string&, long)> hook;
  return hook;
}

void OpenFirewallPort(const std::string& ruleName, long port) {
  // Copied first: the hook may be replaced while it runs.
  const auto hook = OpenFirewallPortHook();
  if (hook) hook(ruleName, port);
}
