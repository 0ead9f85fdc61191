/*
 * Pools one shared SSH session per host and port in a map behind a single mutex. Lookups and swaps
 * hold the mutex, while logons and explicit closes run after it is released, so a slow host does
 * not block callers asking for another. Callers get shared pointers, so a session removed from the
 * pool and closed remains a valid object until its last holder lets go.
 */
#include "platform/ssh/Sessions.h"

#include <map>
#include <mutex>

#include "platform/ssh/HostKeys.h"

namespace platform::ssh {

namespace {

std::mutex& PoolMutex() {
  static std::mutex mu;
  return mu;
}
std::map<std::string, std::shared_ptr<Session>>& Pool() {
  static std::map<std::string, std::shared_ptr<Session>> pool;
  return pool;
}

std::string KeyOf(const Endpoint& endpoint) { return KnownHostsName(endpoint.host, endpoint.port); }

Logon LogonOf(const std::string& user, const std::string& password, std::chrono::milliseconds timeout) {
  Logon logon;
  logon.user = user;
  logon.password = password;
  logon.keyFile = ClientKeyPath();
  logon.knownHostsFile = KnownHostsPath();
  logon.connectTimeout = timeout;
  return logon;
}

// Moves the entry out under the lock and erases it, so no other thread can pick the session up
// while the caller closes it. Null means the host had none.
std::shared_ptr<Session> Take(const std::string& key) {
  std::lock_guard<std::mutex> lock(PoolMutex());
  auto it = Pool().find(key);
  if (it == Pool().end()) return nullptr;
  std::shared_ptr<Session> session = std::move(it->second);
  Pool().erase(it);
  return session;
}

}  // namespace

platform::Result ConnectHost(const Endpoint& endpoint, const std::string& user, const std::string& password,
                             std::chrono::milliseconds connectTimeout) {
  const std::string key = KeyOf(endpoint);
  if (std::shared_ptr<Session> earlier = Take(key)) earlier->Close();
  std::unique_ptr<Session> session;
  platform::Result opened = Session::Open(endpoint, LogonOf(user, password, connectTimeout), session);
  if (!opened) return opened;
  std::shared_ptr<Session> replaced;
  {
    std::lock_guard<std::mutex> lock(PoolMutex());
    std::shared_ptr<Session>& slot = Pool()[key];
    // Another thread may have filled the slot during the logon; its session is moved out here and
    // closed after the unlock, so the last ConnectHost to finish wins.
    replaced = std::move(slot);
    slot = std::move(session);
  }
  if (replaced) replaced->Close();
  return platform::Result::Ok();
}

platform::Result HostSession(const Endpoint& endpoint, std::chrono::milliseconds connectTimeout,
                             std::shared_ptr<Session>& out) {
  const std::string key = KeyOf(endpoint);
  std::shared_ptr<Session> dead;
  {
    std::lock_guard<std::mutex> lock(PoolMutex());
    auto it = Pool().find(key);
    if (it != Pool().end()) {
      if (it->second->Alive()) {
        out = it->second;
        return platform::Result::Ok();
      }
      dead = std::move(it->second);
      Pool().erase(it);
    }
  }
  if (dead) dead->Close();
  const std::string user = CurrentUserName();
  std::unique_ptr<Session> session;
  platform::Result opened = Session::Open(endpoint, LogonOf(user, std::string(), connectTimeout), session);
  if (!opened) return opened;
  std::lock_guard<std::mutex> lock(PoolMutex());
  std::shared_ptr<Session>& slot = Pool()[key];
  // Another thread may have logged on meanwhile: its session stays.
  if (!slot || !slot->Alive()) slot = std::move(session);
  // This may be the other thread's session. The one opened here is then unused, and since it was
  // declared before the lock it is destroyed after the mutex is released.
  out = slot;
  return platform::Result::Ok();
}

void CloseHost(const Endpoint& endpoint) {
  if (std::shared_ptr<Session> session = Take(KeyOf(endpoint))) session->Close();
}

bool HasHostSession(const Endpoint& endpoint) {
  std::lock_guard<std::mutex> lock(PoolMutex());
  auto it = Pool().find(KeyOf(endpoint));
  return it != Pool().end() && it->second->Alive();
}

}  // namespace platform::ssh
