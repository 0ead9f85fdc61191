/*
 * Keeps a mutex-guarded map from path to object kind, which Probe reads.
 */
#include "platform/security/ObjectProbe.h"

namespace platform::security {

void TableObjectProbe::Set(const std::string& path, ObjectKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  table_[path] = kind;
}

void TableObjectProbe::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  table_.erase(path);
}

ObjectKind TableObjectProbe::Probe(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = table_.find(path);
  // find is used because operator[] would add an entry for a path merely asked about.
  return it == table_.end() ? ObjectKind::kUnreachable : it->second;
}

}  // namespace platform::security
