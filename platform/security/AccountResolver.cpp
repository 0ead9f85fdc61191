/*
 * Answers SID lookups from a map keyed by system name and SID text, and notes each system asked;
 * one mutex guards both.
 */
#include "platform/security/AccountResolver.h"

namespace platform::security {

bool TableAccountResolver::Add(std::string_view sidText, Account account, const std::string& systemName) {
  std::optional<Sid> sid = Sid::Parse(sidText);
  if (!sid) return false;
  // Called without the lock, because the other overload takes it and the mutex is not recursive.
  Add(*sid, std::move(account), systemName);
  return true;
}

void TableAccountResolver::Add(const Sid& sid, Account account, const std::string& systemName) {
  std::lock_guard<std::mutex> lock(mutex_);
  table_[{systemName, sid.ToString()}] = std::move(account);
}

bool TableAccountResolver::LookupSid(const std::string& systemName, const Sid& sid, Account* account) {
  std::lock_guard<std::mutex> lock(mutex_);
  asked_.push_back(systemName);
  const std::string key = sid.ToString();
  auto it = table_.find({systemName, key});
  // An entry for the system itself wins over one stored under the empty name.
  if (it == table_.end()) it = table_.find({std::string(), key});
  if (it == table_.end()) return false;
  *account = it->second;
  return true;
}

std::vector<std::string> TableAccountResolver::systemsAsked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return asked_;
}

}  // namespace platform::security
