#include "server/IdentityCaches.h"

std::optional<int32_t> CIdentityCaches::Find(IdentityKind kind, const IdentityKey& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto& cache = caches_[static_cast<size_t>(kind)];
  auto it = cache.find(key);
  if (it == cache.end()) return std::nullopt;
  return it->second;
}

void CIdentityCaches::Insert(IdentityKind kind, const IdentityKey& key, int32_t id) {
  if (id <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto& cache = caches_[static_cast<size_t>(kind)];
  auto it = cache.find(key);
  if (it != cache.end()) {
    it->second = id;
    return;
  }
  if (cache.size() >= kMaxEntries) cache.erase(cache.begin());
  cache.emplace(key, id);
}

void CIdentityCaches::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& cache : caches_) cache.clear();
}

size_t CIdentityCaches::Size(IdentityKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return caches_[static_cast<size_t>(kind)].size();
}

std::map<IdentityKey, int32_t> CIdentityCaches::Snapshot(IdentityKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return caches_[static_cast<size_t>(kind)];
}

std::optional<int32_t> IdentityOverlay::Find(IdentityKind kind, const IdentityKey& key) const {
  const auto& map = maps_[static_cast<size_t>(kind)];
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

void IdentityOverlay::Insert(IdentityKind kind, const IdentityKey& key, int32_t id) {
  if (id <= 0) return;
  auto& map = maps_[static_cast<size_t>(kind)];
  if (map.find(key) != map.end()) return;
  map.emplace(key, id);
  log_.emplace_back(kind, key);
}

void IdentityOverlay::RollbackTo(Mark mark) {
  while (log_.size() > mark) {
    const auto& [kind, key] = log_.back();
    maps_[static_cast<size_t>(kind)].erase(key);
    log_.pop_back();
  }
}

void IdentityOverlay::Clear() {
  for (auto& map : maps_) map.clear();
  log_.clear();
}

void IdentityOverlay::PublishTo(CIdentityCaches& caches) const {
  for (const auto& [kind, key] : log_) {
    auto id = Find(kind, key);
    if (id) caches.Insert(kind, key, *id);
  }
}
