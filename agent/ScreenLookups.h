#pragma once
// The look-ups of the screen workers, kept so that a busy filer is not asked
// the same again and again: account names of SIDs (LookupSidName), host names
// of client addresses (ResolveClientHost) and the filer's clock, held as its
// offset from ours. Any thread.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "agent/EventRecords.h"

namespace platform::fpolicy {
class FilerFacts;
}
namespace platform::security {
class AccountResolver;
struct Sid;
}

class CScreenLookups {
 public:
  using Clock = std::chrono::steady_clock;

  CScreenLookups(platform::fpolicy::FilerFacts& filer, platform::security::AccountResolver& filerAccounts,
                 std::chrono::milliseconds nameLife, std::chrono::milliseconds clockOffsetLife);

  // DOMAIN\name (the name alone for an empty domain) as the system names it,
  // else as this machine does; the SID text itself when neither knows it or
  // it is not a SID; the empty text for an absent SID. Names found are kept.
  std::string LookupSidName(const std::string& systemName, const std::optional<std::string>& sidText);

  // "<address>" of a client resolved by reverse look-up when it is a dotted
  // IPv4 address of at most 15 characters; the text itself otherwise or when
  // it has no name; empty for empty.
  std::string ResolveClientHost(const std::string& address);

  // Now on the filer's clock in whole seconds; the agent's UTC clock when the
  // filer's time cannot be read.
  FileTime FilerTime();
  // The same when the filer need not be asked (its clock's offset is known
  // and fresh); nullopt otherwise.
  std::optional<FileTime> KnownFilerTime();

 private:
  template <class V>
  struct Kept {
    V value;
    Clock::time_point until;
  };

  platform::fpolicy::FilerFacts& filer_;
  platform::security::AccountResolver& filerAccounts_;
  const std::chrono::milliseconds nameLife_;
  const std::chrono::milliseconds clockOffsetLife_;

  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Kept<std::string>> names_;
  std::map<std::string, Kept<std::string>> hosts_;
  std::optional<Kept<long long>> clockOffset_;  // filer seconds minus ours
};

// Accounts that every Windows machine names the same (what a local look-up
// finds here): Everyone, SYSTEM, the BUILTIN groups and the like.
bool LookupWellKnownSid(const std::string& sidText, std::string* fullName);

// DOMAIN\name of a SID as the system names it (accounts may be null), else
// as this machine does; nullopt when neither knows it. Nothing is kept.
std::optional<std::string> NameOfSid(platform::security::AccountResolver* accounts, const std::string& systemName,
                                     const platform::security::Sid& sid);
