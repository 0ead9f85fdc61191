#pragma once
// One run of the settings reload (every 30 s): when the settings console has
// rewritten the alert marker ("VarnelzyrAlert.nuc"), the alert rules are read
// again into a new snapshot and swapped in; when the audit database
// connection file has changed, the intake's cache of it is dropped; and the
// duplicate hold time is read again from the registry.
//
// A change is a different modification time of the file, to the nanosecond,
// so two rewrites within one second are two changes. When the settings
// cannot be read, the marker is rewritten so that the next run tries again;
// after a failed statement the rules in use stay, after a read that merely
// found nothing for the last rule the rules read are used.
#include <functional>
#include <mutex>
#include <string>

#include "server/AlertRules.h"
#include "server/ServerSettingsReader.h"

class CAlertSettingsReload {
 public:
  struct Hooks {
    std::function<void()> auditDbInfoChanged;        // empty the audit database settings cache
    std::function<void(int holdSeconds)> setHoldTime;  // the duplicate filter's hold time
    std::function<void(const std::string& line)> errorLog;
  };

  CAlertSettingsReload(CServerSettingsReader& reader, CAlertRules& rules, Hooks hooks);

  // The files it watches; by default those of the program folder.
  void SetPaths(std::string markerPath, std::string auditDbInfoPath, std::string settingsDbPath);

  void RunOnce();

  // Each compares the file's modification time with the one it saw last and
  // keeps the new one. A file that cannot be examined is no change.
  bool IsAlertMarkerChanged();
  bool IsAuditDbInfoChanged();

  // Rewrites the first two bytes of an existing marker (UTF-16 "U"), so its
  // modification time changes; a missing marker stays missing.
  static void TouchAlertMarker(const std::string& path);
  static std::string DefaultMarkerPath();  // <program folder>VarnelzyrAlert.nuc

 private:
  static bool Changed(const std::string& path, std::string& seen);
  void Reload();

  CServerSettingsReader& reader_;
  CAlertRules& rules_;
  Hooks hooks_;
  std::string markerPath_;
  std::string auditDbInfoPath_;
  std::string settingsDbPath_;
  std::mutex runMutex_;  // runs never overlap
  std::string markerSeen_;
  std::string auditDbInfoSeen_;
};
