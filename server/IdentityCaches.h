#pragma once
// The four identity caches of the event intake: the audit database's ids of
// users, processes, hosts and client hosts, keyed by (sender's host name,
// name) for hosts and ("", name) for the rest, whose ids do not depend on
// the file server, so that most events need no lookup round trip. Each holds
// at most kMaxEntries (room for the users of many filers); a full cache
// drops its smallest key before an insert.
//
// Only committed ids enter these caches: a batch keeps the ids it looked up
// in an IdentityOverlay and publishes them after its commit, so that an id
// created in a transaction that was rolled back can never reach another
// batch. Ids of 0 or less are never cached.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class IdentityKind { kUser = 0, kProcess = 1, kHost = 2, kClientHost = 3 };

using IdentityKey = std::pair<std::string, std::string>;  // (sender's host name or "", name)

class CIdentityCaches {
 public:
  static constexpr size_t kMaxEntries = 100000;

  std::optional<int32_t> Find(IdentityKind kind, const IdentityKey& key) const;
  void Insert(IdentityKind kind, const IdentityKey& key, int32_t id);
  void Clear();
  size_t Size(IdentityKind kind) const;
  // A copy of one cache, in key order.
  std::map<IdentityKey, int32_t> Snapshot(IdentityKind kind) const;

 private:
  mutable std::mutex mutex_;  // the identity-cache lock
  std::array<std::map<IdentityKey, int32_t>, 4> caches_;
};

// The ids one batch looked up and has not committed yet. Marks let an
// event's lookups be forgotten when its savepoint is rolled back.
class IdentityOverlay {
 public:
  using Mark = size_t;

  std::optional<int32_t> Find(IdentityKind kind, const IdentityKey& key) const;
  void Insert(IdentityKind kind, const IdentityKey& key, int32_t id);
  Mark CurrentMark() const { return log_.size(); }
  // Forgets every insert made after mark.
  void RollbackTo(Mark mark);
  void Clear();
  // After the commit: every id goes to the shared caches.
  void PublishTo(CIdentityCaches& caches) const;

 private:
  std::array<std::map<IdentityKey, int32_t>, 4> maps_;
  std::vector<std::pair<IdentityKind, IdentityKey>> log_;  // inserts in order
};
