#pragma once
// Connections to the audit databases, kept open between batches. A batch
// takes one (an idle one of its database that still answers, else a new
// one), uses it alone and gives it back; one idle longer than idleKeep is
// closed when a batch takes one or CloseExpired runs. Keeping them saves
// each batch a login and a new server process, and lets the batch's
// temporary table (CEventSetStore) live as long as its connection.
//
// A connection is given back only outside a transaction; one whose rollback
// fails is closed. A connection the database ended meanwhile (a database
// dropped WITH (FORCE), a restart) fails the check on taking and is replaced.
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "auditdb/AuditDbAccess.h"
#include "auditdb/OdbcConnection.h"

struct AuditDbSettingsRecord;

class CAuditDbConnectionPool {
 public:
  struct Pooled {
    CAuditDbAccess access;
    OdbcConnection connection;
    std::string key;  // what it was opened with
    std::chrono::steady_clock::time_point idleSince{};
  };

  CAuditDbConnectionPool(std::chrono::milliseconds idleKeep, size_t maxIdle, unsigned loginTimeoutSeconds,
                         unsigned queryTimeoutSeconds);
  ~CAuditDbConnectionPool();
  CAuditDbConnectionPool(const CAuditDbConnectionPool&) = delete;
  CAuditDbConnectionPool& operator=(const CAuditDbConnectionPool&) = delete;

  // A connection to the database of settings; null with error (the driver's
  // text) when none could be opened.
  std::unique_ptr<Pooled> Take(const AuditDbSettingsRecord& settings, std::string& error);
  // Back to the idle ones (rolled back first when a transaction is open).
  void Give(std::unique_ptr<Pooled> pooled);
  // Closes every idle connection idle longer than idleKeep.
  void CloseExpired();
  size_t IdleCount();

 private:
  const std::chrono::milliseconds idleKeep_;
  const size_t maxIdle_;
  const unsigned loginTimeoutSeconds_;
  const unsigned queryTimeoutSeconds_;
  std::mutex mutex_;
  std::list<std::unique_ptr<Pooled>> idle_;  // most recently given back first
};
