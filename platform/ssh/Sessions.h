#pragma once
// The SSH sessions of this process, one per host (and port). ConnectHost logs
// on as a given account and replaces the host's earlier session; without one,
// HostSession logs this process's own user on by key. CloseHost ends it.
//
// The client key is <system root>/ssh/id_ed25519 and the known hosts file
// <system root>/ssh/known_hosts (HostKeys.h). A password is used for the
// logon only and never kept.
#include <chrono>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/ssh/Session.h"

namespace platform::ssh {

// Logs on as `user` (its key first, then the password). The host's earlier
// session is closed whether or not the new logon succeeds.
platform::Result ConnectHost(const Endpoint& endpoint, const std::string& user, const std::string& password,
                             std::chrono::milliseconds connectTimeout);
// The host's live session; a broken one is dropped and replaced by a logon
// of this process's user by key.
platform::Result HostSession(const Endpoint& endpoint, std::chrono::milliseconds connectTimeout,
                             std::shared_ptr<Session>& out);
void CloseHost(const Endpoint& endpoint);
// Whether the host has a live session (for tests and the console's status).
bool HasHostSession(const Endpoint& endpoint);

}  // namespace platform::ssh
