/*
 * Polls two files for a new modification time and rebuilds the alert rules when the marker's time
 * has changed. RunOnce checks the marker, then the audit connection file, and then passes on the
 * hold time, all under runMutex_. Reload fills a fresh snapshot and publishes it only when no read
 * reported a failure; touching the marker makes the next run see a change and try again.
 */
#include "server/AlertSettingsReload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "alertquery/AlertQuery.h"
#include "server/ServerPaths.h"
#include "server/ServerRegistry.h"

CAlertSettingsReload::CAlertSettingsReload(CServerSettingsReader& reader, CAlertRules& rules, Hooks hooks)
    : reader_(reader),
      rules_(rules),
      hooks_(std::move(hooks)),
      markerPath_(DefaultMarkerPath()),
      auditDbInfoPath_(server_paths::AuditDbInfoPath()),
      settingsDbPath_(server_paths::SettingsDatabasePath()) {}

void CAlertSettingsReload::SetPaths(std::string markerPath, std::string auditDbInfoPath,
                                    std::string settingsDbPath) {
  std::lock_guard<std::mutex> lock(runMutex_);
  markerPath_ = std::move(markerPath);
  auditDbInfoPath_ = std::move(auditDbInfoPath);
  settingsDbPath_ = std::move(settingsDbPath);
}

std::string CAlertSettingsReload::DefaultMarkerPath() {
  return server_paths::ProgramFolder() + "VarnelzyrAlert.nuc";
}

// The stamp seen starts empty, so the first look at an existing file counts as a change; this is
// what loads the rules on the first run.
bool CAlertSettingsReload::Changed(const std::string& path, std::string& seen) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  std::tm tm{};
  if (::localtime_r(&st.st_mtim.tv_sec, &tm) == nullptr) return false;
  char text[64];
  if (std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &tm) == 0) return false;
  // The nanoseconds too: a rewrite within the same second is a change.
  const std::string stamp = std::string(text) + "." + std::to_string(st.st_mtim.tv_nsec);
  if (stamp == seen) return false;
  // Kept before the caller reads any settings, so a rewrite during that read shows as a new change
  // on the next run.
  seen = stamp;
  return true;
}

bool CAlertSettingsReload::IsAlertMarkerChanged() { return Changed(markerPath_, markerSeen_); }

bool CAlertSettingsReload::IsAuditDbInfoChanged() { return Changed(auditDbInfoPath_, auditDbInfoSeen_); }

void CAlertSettingsReload::TouchAlertMarker(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  static const char kU[2] = {'U', '\0'};
  ssize_t written = ::pwrite(fd, kU, sizeof kU, 0);
  (void)written;
  // The write alone may leave the time unchanged on a coarse clock.
  ::futimens(fd, nullptr);
  ::close(fd);
}

void CAlertSettingsReload::Reload() {
  if (!reader_.OpenDatabase(settingsDbPath_)) {
    if (hooks_.errorLog) hooks_.errorLog(reader_.GetErrorText());
    TouchAlertMarker(markerPath_);
    return;
  }
  auto next = std::make_shared<AlertRuleSnapshot>();
  // An account that cannot be read keeps the values it had.
  next->account = rules_.Current()->account;
  bool failed = false;
  const bool loaded = reader_.LoadAlertRules(next->rules, next->account, &failed);
  for (ST_ALERT_RULE& rule : next->rules) rule.query = NormalizeAlertQuery(std::move(rule.query));
  std::vector<std::string> names;
  std::vector<std::string> ids;
  reader_.GetRuleNamesAndIds(names, ids, &failed);
  // Names and ids are paired by position up to the shorter list. A repeated id keeps its last
  // name; an empty id is skipped, as RuleName returns nothing for it anyway.
  for (size_t i = 0; i < ids.size() && i < names.size(); ++i) {
    if (!ids[i].empty()) next->ruleNames[ids[i]] = names[i];
  }
  if (failed) {
    // A settings file that is locked or damaged is not "no rules".
    if (hooks_.errorLog) hooks_.errorLog("Alert settings could not be read; the rules in use stay");
    TouchAlertMarker(markerPath_);
    return;
  }
  // Not loaded yet not failed: the rules read so far are still published, and the next run reads
  // again.
  if (!loaded) TouchAlertMarker(markerPath_);
  rules_.Publish(std::move(next));
}

void CAlertSettingsReload::RunOnce() {
  std::lock_guard<std::mutex> lock(runMutex_);
  if (IsAlertMarkerChanged()) Reload();
  if (IsAuditDbInfoChanged() && hooks_.auditDbInfoChanged) hooks_.auditDbInfoChanged();
  // Passed on in each run, whether or not a file changed.
  if (hooks_.setHoldTime) hooks_.setHoldTime(CServerRegistry::ReadHoldTime());
}
