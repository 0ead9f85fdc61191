#pragma once
// The console's network work on one host: ending its sessions, proving that
// an account may write to the host's administrative share, and checking an
// agent server's account against its directory. The checks run on the
// calling (user-interface) thread, under the wait cursor the caller shows;
// passwords are used for the logon only and never kept or shown.
#include <string>

#include "remoteadmin/AgentManagement.h"

inline constexpr const char* kLogonFailureText = "Logon failure: unknown user name or bad password.";
inline constexpr const char* kInvalidCredentialText = "INVALID CREDENTIAL";
inline constexpr const char* kAgentServerLogonFailureText =
    "Agent Server: Logon failure: unknown user name or bad password.";
inline constexpr const char* kAgentServerNotDirectoryText = "Please enter windows server(DC) for agent server.";
// The file the write test makes and deletes again.
inline constexpr const char* kAdminShareTestFile = "TestFile.txt";

// Ends the console's session with the host ("srv" or "\\srv").
void CancelHostConnections(const std::string& host);

// With a user: logs on to the host with the account (a refused account gives
// kLogonFailureText and no write is tried; other connection errors are left
// to the write). Then writes an int32 0 to TestFile.txt in the host's agent
// folder under its system root (ADMIN$\QvrAgent: the remote-host layer
// reaches no other file there) and deletes it; the agent folder is made when
// missing, as the deployment would make it. False with error "Error: %d %s"
// when the write fails, after the host's session was ended.
bool TestAdminShareWrite(const std::string& host, const std::string& user, const std::string& password,
                         std::string& error);

// Binds to the directory of `server` (a host name or an LDAP URI, over TLS
// with its certificate verified) with the account and reads its naming
// context. The account's own domain ("DOM\user") names the directory
// settings, else `domain`. False on any failure; error = kInvalidCredentialText
// when the account was refused (an empty user or password counts as refused:
// an anonymous bind proves nothing), else the directory's text.
bool CheckDirectoryLogon(const std::string& server, const std::string& domain, const std::string& user,
                         const std::string& password, std::string& error);

// Checks a computer that is to run a filer agent: the deployment engine's
// host access check for an agent server (kind 4), then the account against
// the directory. False with the engine's text, kAgentServerLogonFailureText
// or kAgentServerNotDirectoryText; the engine's text may be empty. opener:
// how the engine opens the host (unset: the real one).
bool ValidateAgentServer(std::string& error, IAgentProgressOwner* owner, const std::string& host,
                         const std::string& domain, const std::string& user, const std::string& password,
                         const RemoteHostOpener& opener = nullptr);

// True when the file was modified less than 60 s ago (or in the future);
// false when it does not exist.
bool IsModifiedWithinMinute(const std::string& path);
