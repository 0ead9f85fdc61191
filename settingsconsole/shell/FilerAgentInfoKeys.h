#pragma once
// The console's local copy of a filer's AuditAgentInfo.ini
// (<system root>/VarnelZyrNettApps/<filer without dots>/AuditAgentInfo.ini):
// after a filer's properties change, its logon and connection mode are
// written into the filer's existing section; the agent system's copy is
// remoteadmin's WriteRemoteFilerAgentInfo.
#include <string>

inline constexpr const char* kFilerUserKey = "{USERNAME} ";
inline constexpr const char* kFilerPasswordKey = "{PASSWORD} ";
inline constexpr const char* kFilerAsyncKey = "{ASYNC} ";

// Sets one key of the filer's section when the section exists (the file is
// made 0600 when missing, as it holds a scrambled password); false when the
// file cannot be opened or saved or has no such section. Callers go on
// silently either way.
bool WriteLocalFilerAgentInfoKey(const std::string& filer, const std::string& key, const std::string& value);

// The three keys of a properties change: the user, the password scrambled,
// "TRUE" or "FALSE". A password the scrambling cannot carry changes nothing.
bool WriteLocalFilerAgentInfo(const std::string& filer, const std::string& user, const std::string& password,
                              bool async);

// As WriteLocalFilerAgentInfo, telling a filer whose section is not written
// yet (its install writes it; nothing to change, and no file is made) from a
// failure, whose reason goes to `error`.
enum class FilerInfoWrite { Written, NoSection, Failed };
FilerInfoWrite WriteLocalFilerAgentInfoChecked(const std::string& filer, const std::string& user,
                                               const std::string& password, bool async, std::string& error);
