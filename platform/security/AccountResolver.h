#pragma once
// Account names of SIDs. The agent asks the filer (the "system name") that
// owns the accounts; the filer side implements this interface, tests use
// TableAccountResolver.
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/security/Sid.h"

namespace platform::security {

struct Account {
  std::string domain;
  std::string name;

  // "DOMAIN\name", or the name alone when the domain is empty.
  std::string FullName() const { return domain.empty() ? name : domain + "\\" + name; }
};

class AccountResolver {
 public:
  virtual ~AccountResolver() = default;

  // Looks the SID up on systemName (empty: this machine). False when that
  // system does not know the SID.
  virtual bool LookupSid(const std::string& systemName, const Sid& sid, Account* account) = 0;
};

// A fixed table of SIDs, optionally per system name. Thread-safe, since the
// agent's worker looks up while a test may still be filling it.
class TableAccountResolver : public AccountResolver {
 public:
  // An empty systemName answers for every system. False when sidText is not
  // an "S-1-..." SID.
  bool Add(std::string_view sidText, Account account, const std::string& systemName = "");
  void Add(const Sid& sid, Account account, const std::string& systemName = "");

  bool LookupSid(const std::string& systemName, const Sid& sid, Account* account) override;

  // The system names asked, in order: shows that the filer was asked.
  std::vector<std::string> systemsAsked() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Account> table_;  // (system, SID text)
  std::vector<std::string> asked_;
};

}  // namespace platform::security
