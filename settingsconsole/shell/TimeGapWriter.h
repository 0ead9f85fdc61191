#pragma once
// Writes the duplicate-entry time gap into tblVarnelTimeGap of each file
// server's audit database. Each server gets a connection of its own with the
// time-outs kept for it, so the console's own audit-database connection stays
// on the current file server. CTimeGapWriter does it on a worker thread.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "auditdb/AuditDbInfoFile.h"

class CSettingDBManagement;

namespace console {

inline constexpr int kAuditDbTimeoutDefault = 30;  // seconds, when none is kept

struct TimeGapTarget {
  std::string fileServer;
  AuditDbConnection connection;
  int connectionTimeout = kAuditDbTimeoutDefault;
  int queryTimeout = kAuditDbTimeoutDefault;
};

struct TimeGapFailure {
  std::string fileServer;
  std::string errorText;  // the connection's text
};

// The file servers of HostsList, in table order, whose audit database is
// recorded in AuditDbInfoFile (a server without a section, or with no server
// or database in it, is left out). False with the store's text when HostsList
// cannot be read.
bool ReadTimeGapTargets(CSettingDBManagement& store, std::vector<TimeGapTarget>& targets, std::string& error);

// Connects to the target's audit database and replaces its time gap.
bool WriteTimeGap(const TimeGapTarget& target, int seconds, std::string& error);

// One target after the other; a failed one does not stop the rest. A set
// stop flag ends the run before the next target.
std::vector<TimeGapFailure> ApplyTimeGap(const std::vector<TimeGapTarget>& targets, int seconds,
                                         const std::atomic<bool>* stop = nullptr);

// ApplyTimeGap on a thread of its own. `done` runs on that thread with the
// failures; the caller passes them to its own thread. Destroying the writer
// asks it to stop and waits for the target in progress.
class CTimeGapWriter {
 public:
  using Done = std::function<void(std::vector<TimeGapFailure> failures)>;

  CTimeGapWriter() = default;
  ~CTimeGapWriter();
  CTimeGapWriter(const CTimeGapWriter&) = delete;
  CTimeGapWriter& operator=(const CTimeGapWriter&) = delete;

  void Start(std::vector<TimeGapTarget> targets, int seconds, Done done);
  void Stop() { stop_ = true; }

 private:
  std::atomic<bool> stop_{false};
  std::jthread thread_;
};

}  // namespace console
