/*
 * Collects the reachable audit databases from the store's host list and writes one time gap to
 * each in turn. ReadTimeGapTargets prepares self-contained targets, so ApplyTimeGap needs no store
 * and can run on CTimeGapWriter's thread, with a shared stop flag tested between targets.
 */
#include "settingsconsole/shell/TimeGapWriter.h"

#include <cstdlib>

#include "auditdb/TovikSettingsIntermediate.h"
#include "settingsstore/SettingDBManagement.h"
#include "remoteadmin/ConsoleHooks.h"

namespace console {
namespace {

// atoi yields 0 for empty or non-numeric text, so "45" gives 45, while "", "abc" and "-5" give the
// default of 30.
int TimeoutSeconds(const std::string& text) {
  const int seconds = std::atoi(text.c_str());
  return seconds > 0 ? seconds : kAuditDbTimeoutDefault;
}

}  // namespace

bool ReadTimeGapTargets(CSettingDBManagement& store, std::vector<TimeGapTarget>& targets, std::string& error) {
  StringArray names, domains;
  if (!store.GetHostNamesAndDomains(names, domains)) {
    error = store.GetErrorText();
    return false;
  }
  // Cleared only after the host list was read, so a failed read leaves the caller's targets as
  // they were.
  targets.clear();
  for (const std::string& name : names) {
    TimeGapTarget target;
    target.fileServer = name;
    AuditDbInfoFile file(name);
    if (!file.ReadConnection(target.connection) || target.connection.server.empty() ||
        target.connection.database.empty()) {
      continue;
    }
    std::string connectionTimeout, queryTimeout;
    file.ReadTimeouts(connectionTimeout, queryTimeout);
    target.connectionTimeout = TimeoutSeconds(connectionTimeout);
    target.queryTimeout = TimeoutSeconds(queryTimeout);
    targets.push_back(std::move(target));
  }
  return true;
}

bool WriteTimeGap(const TimeGapTarget& target, int seconds, std::string& error) {
  CTovikSettingsIntermediate database;
  database.SetTimeouts(target.connectionTimeout, target.queryTimeout);
  const AuditDbConnection& c = target.connection;
  const bool ok = database.ConnectAuditDatabase(c.server, c.database, std::atoi(c.authentication.c_str()), c.user,
                                                c.password) &&
                  database.SetTimeGap(seconds);
  // Read before Disconnect, while the text still belongs to the failed step.
  if (!ok) error = database.GetLastErrorText();
  database.Disconnect();
  return ok;
}

std::vector<TimeGapFailure> ApplyTimeGap(const std::vector<TimeGapTarget>& targets, int seconds,
                                         const std::atomic<bool>* stop) {
  std::vector<TimeGapFailure> failures;
  for (const TimeGapTarget& target : targets) {
    if (stop != nullptr && *stop) break;
    std::string error;
    if (!WriteTimeGap(target, seconds, error)) failures.push_back({target.fileServer, error});
  }
  return failures;
}

CTimeGapWriter::~CTimeGapWriter() {
  stop_ = true;
  JoinRefusingQuestions(thread_);
}

void CTimeGapWriter::Start(std::vector<TimeGapTarget> targets, int seconds, Done done) {
  // The earlier run is waited for before stop_ is cleared; the other way round, a run told to stop
  // would carry on.
  JoinRefusingQuestions(thread_);
  stop_ = false;
  thread_ = std::jthread([this, targets = std::move(targets), seconds, done = std::move(done)] {
    std::vector<TimeGapFailure> failures = ApplyTimeGap(targets, seconds, &stop_);
    if (done) done(std::move(failures));
  });
}

}  // namespace console
