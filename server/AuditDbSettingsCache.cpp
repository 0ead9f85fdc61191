/*
 * Answers lookups of database settings from a map and reads the ini file only on a miss. One mutex
 * covers the stamp check, the map and the file read, so a lookup never mixes records of two file
 * states that differ in stamp. Failed lookups are not remembered and read the file again next
 * time.
 */
#include "server/AuditDbSettingsCache.h"

#include <sys/stat.h>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "auditdb/AuditDbInfoFile.h"

CAuditDbSettingsCache::CAuditDbSettingsCache(std::string iniPath) : path_(std::move(iniPath)) {}

CAuditDbSettingsCache::FileStamp CAuditDbSettingsCache::Stamp() const {
  struct stat st{};
  // A file that cannot be examined gets the default stamp of -1 and -1, which the lookup
  // recognises by its negative size.
  if (::stat(path_.c_str(), &st) != 0) return FileStamp{};
  return FileStamp{static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                   static_cast<long long>(st.st_size)};
}

void CAuditDbSettingsCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
  filledFrom_ = FileStamp{};
}

bool CAuditDbSettingsCache::GetAuditDbSettings(const std::string& host, const std::string& address,
                                               AuditDbSettingsRecord& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The stamp is taken before the file is read. If the file changes in between, the next lookup
  // sees a different stamp and reads it again.
  const FileStamp now = Stamp();
  if (!(now == filledFrom_)) {
    records_.clear();
    filledFrom_ = now;
  }
  auto hit = records_.find(host);
  if (hit == records_.end()) hit = records_.find(address);
  if (hit != records_.end()) {
    out = hit->second;
    return true;
  }
  if (now.size < 0) return false;  // no file
  CIniFile ini(path_, true);
  if (!ini.IsOpen()) return false;
  CIniFile::CIniSection* section = ini.FindSection(host);
  if (section == nullptr) section = ini.FindSection(address);
  if (section == nullptr) return false;
  AuditDbSettingsRecord record;
  record.server = section->GetKeyValue(AuditDbInfoFile::kKeyServer);
  record.database = section->GetKeyValue(AuditDbInfoFile::kKeyDatabase);
  record.user = section->GetKeyValue(AuditDbInfoFile::kKeyUser);
  record.password = UnscrambleStoredPassword(section->GetKeyValue(AuditDbInfoFile::kKeyPassword));
  record.authentication = section->GetKeyValue(AuditDbInfoFile::kKeyAuthentication);
  record.connectionTimeout = section->GetKeyValue(AuditDbInfoFile::kKeyConnectionTimeout);
  record.queryTimeout = section->GetKeyValue(AuditDbInfoFile::kKeyQueryTimeout);
  // Stored under host even when the section was found by address, so the next lookup for this host
  // hits at once.
  records_[host] = record;
  out = record;
  return true;
}
