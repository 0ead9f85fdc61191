/*
 * Lends database connections to one user at a time and keeps returned ones in a mutex-guarded
 * list. Take moves a matching entry out of the list, so no other thread can reach it until Give
 * puts it back, and opens a new one when none matches. Probing, connecting and closing happen with
 * the mutex released, so a slow database does not block threads that use another one.
 */
#include "server/AuditDbConnectionPool.h"

#include <vector>

#include "server/AuditDbSettingsCache.h"
#include "server/ServerRegistry.h"

namespace {

// Everything the connection was opened with: a changed login or password
// must not reuse a connection opened with the old one. Kept in memory only.
std::string KeyOf(const AuditDbSettingsRecord& s) {
  const int auth = CServerRegistry::LeadingNumber(s.authentication);
  std::string key;
  // Each part is preceded by its length, so that moving characters between neighbours changes the
  // key: "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc".
  for (const std::string* part : {&s.server, &s.database, &s.user, &s.password}) {
    key += std::to_string(part->size());
    key += ':';
    key += *part;
  }
  return key + std::to_string(auth);
}

// Closed outside the lock: a close may wait on the network.
void CloseAll(std::vector<std::unique_ptr<CAuditDbConnectionPool::Pooled>>& closing) {
  for (auto& pooled : closing) pooled->connection.Close();
  closing.clear();
}

}  // namespace

CAuditDbConnectionPool::CAuditDbConnectionPool(std::chrono::milliseconds idleKeep, size_t maxIdle,
                                               unsigned loginTimeoutSeconds, unsigned queryTimeoutSeconds)
    : idleKeep_(idleKeep),
      maxIdle_(maxIdle),
      loginTimeoutSeconds_(loginTimeoutSeconds),
      queryTimeoutSeconds_(queryTimeoutSeconds) {}

CAuditDbConnectionPool::~CAuditDbConnectionPool() {
  std::vector<std::unique_ptr<Pooled>> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& pooled : idle_) closing.push_back(std::move(pooled));
    idle_.clear();
  }
  CloseAll(closing);
}

std::unique_ptr<CAuditDbConnectionPool::Pooled> CAuditDbConnectionPool::Take(const AuditDbSettingsRecord& settings,
                                                                             std::string& error) {
  const std::string key = KeyOf(settings);
  // Each pass takes at most one match out of the list; a dead one is closed and the search repeats
  // until a probe succeeds or no match is left.
  for (;;) {
    std::unique_ptr<Pooled> found;
    std::vector<std::unique_ptr<Pooled>> closing;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto now = std::chrono::steady_clock::now();
      for (auto it = idle_.begin(); it != idle_.end();) {
        // Age is tested before the key, so an expired match is closed rather than reused. The
        // sweep covers entries of other databases too.
        if (now - (*it)->idleSince > idleKeep_) {
          closing.push_back(std::move(*it));
          it = idle_.erase(it);
        } else if (!found && (*it)->key == key) {
          found = std::move(*it);
          it = idle_.erase(it);
        } else {
          ++it;
        }
      }
    }
    CloseAll(closing);
    if (!found) break;
    // Ended by the database meanwhile? Then the next one, or a new one.
    if (found->connection.Execute("SELECT 1")) return found;
    found->connection.Close();
  }
  auto pooled = std::make_unique<Pooled>();
  pooled->key = key;
  if (!pooled->access.Connect(settings.server, settings.database, &pooled->connection, loginTimeoutSeconds_,
                              queryTimeoutSeconds_, CServerRegistry::LeadingNumber(settings.authentication),
                              settings.user, settings.password)) {
    error = pooled->access.GetErrorText();
    return nullptr;
  }
  return pooled;
}

void CAuditDbConnectionPool::Give(std::unique_ptr<Pooled> pooled) {
  if (!pooled) return;
  // An open transaction must not reach the next user, who would otherwise commit or lose another
  // batch's work.
  if (!pooled->connection.IsOpen() || (pooled->connection.InTransaction() && !pooled->connection.Rollback())) {
    pooled->connection.Close();
    return;
  }
  pooled->idleSince = std::chrono::steady_clock::now();
  std::unique_ptr<Pooled> surplus;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_front(std::move(pooled));
    // One entry is added per call, so removing one restores the limit. The back is the entry
    // returned longest ago; with maxIdle_ 0 it is the one just added.
    if (idle_.size() > maxIdle_) {
      surplus = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  if (surplus) surplus->connection.Close();
}

void CAuditDbConnectionPool::CloseExpired() {
  std::vector<std::unique_ptr<Pooled>> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (now - (*it)->idleSince > idleKeep_) {
        closing.push_back(std::move(*it));
        it = idle_.erase(it);
      } else {
        ++it;
      }
    }
  }
  CloseAll(closing);
}

size_t CAuditDbConnectionPool::IdleCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_.size();
}
