#pragma once
// Key names of the filer's "AuditAgentInfo.ini". Every name ends with one
// blank: that is how the settings console writes them and how the file's
// readers look them up.
inline constexpr const char* kInfoKeyServerName = "{SERVERNAME} ";
inline constexpr const char* kInfoKeyServerIp = "{SERVERIP} ";
inline constexpr const char* kInfoKeyServerDomain = "{SERVERDOMAIN} ";
inline constexpr const char* kInfoKeyUserName = "{USERNAME} ";
inline constexpr const char* kInfoKeyPassword = "{PASSWORD} ";  // scrambled
inline constexpr const char* kInfoKeyPolicyName = "{POLICYNAME} ";
inline constexpr const char* kInfoKeyPolicyOperation = "{POLICYOPERATION} ";
inline constexpr const char* kInfoKeyOperations = "{OPERATIONS} ";
inline constexpr const char* kInfoKeyAsync = "{ASYNC} ";
// The filer's ONTAPI port as the console reached it; the agent host's
// coordinator uses it before its own registry setting.
inline constexpr const char* kInfoKeyOntapiPort = "{ONTAPIPORT} ";
// Written by the filer coordinator; the misspellings are the file's own.
inline constexpr const char* kInfoKeyPipeName = "{PIPENAME} ";
inline constexpr const char* kInfoKeyVersion = "{VSRSION} ";
inline constexpr const char* kInfoKeyResult = "{RESUST} ";
// The file's name is kFilerAgentInfoFileName (agent/FilerSettings.h).
