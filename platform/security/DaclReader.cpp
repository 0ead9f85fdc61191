/*
 * Serves DACL text or a chosen failure for each path from a map under one mutex; setting a path
 * replaces its whole entry, so text and error never mix.
 */
#include "platform/security/DaclReader.h"

namespace platform::security {

void TableDaclReader::Set(const std::string& path, const std::string& sddl) {
  std::lock_guard<std::mutex> lock(mutex_);
  table_[path] = Entry{sddl, 0};
}

void TableDaclReader::SetError(const std::string& path, uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  table_[path] = Entry{std::string(), error};
}

void TableDaclReader::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  table_.erase(path);
}

bool TableDaclReader::ReadDacl(const std::string& path, std::string* sddl, uint32_t* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = table_.find(path);
  if (it == table_.end()) {
    *error = DaclReadError::kFileNotFound;
    return false;
  }
  // Zero marks a readable entry, so SetError with 0 would make the read succeed with empty text.
  if (it->second.error != 0) {
    *error = it->second.error;
    return false;
  }
  *sddl = it->second.sddl;
  return true;
}

}  // namespace platform::security
