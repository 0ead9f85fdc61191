#pragma once
// How directory failures reach callers: as the Win32 numbers and HRESULTs the
// directory interfaces of the consoles reported (49 -> 1326 -> 0x8007052E),
// with a text a person can read.
#include <cstdint>
#include <string>

namespace platform::directory {

inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrInvalidParameter = 87;
inline constexpr int kErrLogonFailure = 1326;
inline constexpr int kErrNoSuchDomain = 1355;
inline constexpr int kErrServerDown = 8250;  // ERROR_DS_SERVER_DOWN
inline constexpr int kErrDirectoryGeneric = 8341;  // ERROR_DS_GENERIC_ERROR

// The Win32 number of an LDAP result code (server results and the client
// library's negative codes); 0 for success, kErrDirectoryGeneric for codes
// without a counterpart.
int LdapResultToWin32(int ldapResult);

// 0 for 0, else the HRESULT of the Win32 number (0x8007xxxx).
uint32_t HResultFromWin32(int win32Code);

// LdapResultToWin32 then HResultFromWin32: 49 -> 0x8007052E.
uint32_t LdapResultToAdsi(int ldapResult);

// The system's text for the directory-related Win32 numbers; empty for others.
std::string DirectoryErrorText(int win32Code);

}  // namespace platform::directory
