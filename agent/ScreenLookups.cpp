/*
 * Answers look-ups of SID names, client host names and the filer's clock from kept answers while
 * they are fresh. Each look-up checks its kept value under mutex_, lets the lock go for the slow
 * query, then takes it again to store the result with an expiry. Two threads that miss together
 * may therefore both ask, and the later one overwrites the entry. Expiry is counted on the steady
 * clock, so setting the machine's time neither ages nor revives an entry.
 */
#include "agent/ScreenLookups.h"

#include <cctype>
#include <ctime>

#include "agent/EventTime.h"
#include "platform/fpolicy/Endpoint.h"
#include "platform/fpolicy/FilerFacts.h"
#include "platform/security/AccountResolver.h"
#include "platform/security/Sid.h"

namespace sec = platform::security;

namespace {

struct WellKnown {
  const char* sid;
  const char* name;
};

constexpr WellKnown kWellKnown[] = {
    {"S-1-1-0", "Everyone"},
    {"S-1-3-0", "CREATOR OWNER"},
    {"S-1-3-1", "CREATOR GROUP"},
    {"S-1-5-2", "NT AUTHORITY\\NETWORK"},
    {"S-1-5-4", "NT AUTHORITY\\INTERACTIVE"},
    {"S-1-5-7", "NT AUTHORITY\\ANONYMOUS LOGON"},
    {"S-1-5-11", "NT AUTHORITY\\Authenticated Users"},
    {"S-1-5-18", "NT AUTHORITY\\SYSTEM"},
    {"S-1-5-19", "NT AUTHORITY\\LOCAL SERVICE"},
    {"S-1-5-20", "NT AUTHORITY\\NETWORK SERVICE"},
    {"S-1-5-32-544", "BUILTIN\\Administrators"},
    {"S-1-5-32-545", "BUILTIN\\Users"},
    {"S-1-5-32-546", "BUILTIN\\Guests"},
    {"S-1-5-32-547", "BUILTIN\\Power Users"},
    {"S-1-5-32-551", "BUILTIN\\Backup Operators"},
};

}  // namespace

bool LookupWellKnownSid(const std::string& sidText, std::string* fullName) {
  for (const WellKnown& w : kWellKnown) {
    // The match is on exact text, so the SID must be in the form that Sid::ToString() writes.
    if (sidText == w.sid) {
      *fullName = w.name;
      return true;
    }
  }
  return false;
}

std::optional<std::string> NameOfSid(sec::AccountResolver* accounts, const std::string& systemName,
                                     const sec::Sid& sid) {
  sec::Account account;
  if (accounts != nullptr && accounts->LookupSid(systemName, sid, &account)) return account.FullName();
  std::string name;
  if (LookupWellKnownSid(sid.ToString(), &name)) return name;
  return std::nullopt;
}

CScreenLookups::CScreenLookups(platform::fpolicy::FilerFacts& filer, sec::AccountResolver& filerAccounts,
                               std::chrono::milliseconds nameLife, std::chrono::milliseconds clockOffsetLife)
    : filer_(filer), filerAccounts_(filerAccounts), nameLife_(nameLife), clockOffsetLife_(clockOffsetLife) {}

std::string CScreenLookups::LookupSidName(const std::string& systemName, const std::optional<std::string>& sidText) {
  if (!sidText) return std::string();
  const std::optional<sec::Sid> sid = sec::Sid::Parse(*sidText);
  if (!sid) return *sidText;
  // The key holds the SID as parsed and written again, so spellings that parse alike share one
  // entry. The system name belongs to it because another system may name the same SID differently.
  const auto key = std::make_pair(systemName, sid->ToString());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = names_.find(key);
    if (it != names_.end() && it->second.until > Clock::now()) return it->second.value;
  }
  const std::optional<std::string> name = NameOfSid(&filerAccounts_, systemName, *sid);
  // Not cached: the filer may answer next time.
  if (!name) return *sidText;
  std::lock_guard<std::mutex> lock(mutex_);
  names_[key] = Kept<std::string>{*name, Clock::now() + nameLife_};
  return *name;
}

std::string CScreenLookups::ResolveClientHost(const std::string& address) {
  if (address.empty()) return std::string();
  if (!std::isdigit(static_cast<unsigned char>(address[0])) || address.size() > 15) return address;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = hosts_.find(address);
    if (it != hosts_.end() && it->second.until > Clock::now()) return it->second.value;
  }
  std::string name = platform::fpolicy::ReverseLookupIPv4(address);
  // Unlike a failed SID look-up, a missing host name is kept, with the address as its own name.
  // Otherwise each request of such a client would repeat the reverse look-up.
  if (name.empty()) name = address;
  std::lock_guard<std::mutex> lock(mutex_);
  hosts_[address] = Kept<std::string>{name, Clock::now() + nameLife_};
  return name;
}

std::optional<FileTime> CScreenLookups::KnownFilerTime() {
  const long long ours = static_cast<long long>(std::time(nullptr));
  std::lock_guard<std::mutex> lock(mutex_);
  if (!clockOffset_ || clockOffset_->until <= Clock::now()) return std::nullopt;
  // With an offset of 90 and our clock at 1030 the filer's time is 1120; nothing is asked.
  return FileTimeFromUnix(static_cast<std::time_t>(ours + clockOffset_->value));
}

FileTime CScreenLookups::FilerTime() {
  const long long ours = static_cast<long long>(std::time(nullptr));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (clockOffset_ && clockOffset_->until > Clock::now()) {
      return FileTimeFromUnix(static_cast<std::time_t>(ours + clockOffset_->value));
    }
  }
  int64_t filerSeconds = 0;
  int32_t hundredths = 0;
  // A filer whose clock cannot be read counts as agreeing with ours until
  // the next look.
  long long offset = 0;
  // The same reading of our clock serves the offset and the result, so a fresh answer returns
  // filerSeconds itself: ours 1000 and filer 1090 store 90 and return 1090.
  if (filer_.TimeOfDay(&filerSeconds, &hundredths) == 0) offset = filerSeconds - ours;
  std::lock_guard<std::mutex> lock(mutex_);
  clockOffset_ = Kept<long long>{offset, Clock::now() + clockOffsetLife_};
  return FileTimeFromUnix(static_cast<std::time_t>(ours + offset));
}
