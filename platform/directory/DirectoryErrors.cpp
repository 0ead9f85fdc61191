/*
 * Translates a failure in up to three steps: an LDAP result code becomes a Win32 number, that
 * number becomes an HRESULT and, for some numbers, a sentence. The functions are plain lookups and
 * arithmetic with no shared state, so they can be called in any order. The Win32 number is the
 * common key: both HResultFromWin32 and DirectoryErrorText take it, so a new case in the first
 * switch also needs one in the second if it is to have a text.
 */
#include "platform/directory/DirectoryErrors.h"

#include <ldap.h>

namespace platform::directory {

int LdapResultToWin32(int ldapResult) {
  switch (ldapResult) {
    case LDAP_SUCCESS: return 0;
    case LDAP_OPERATIONS_ERROR: return 8224;
    case LDAP_PROTOCOL_ERROR: return 8225;
    case LDAP_TIMELIMIT_EXCEEDED: return 8226;
    case LDAP_SIZELIMIT_EXCEEDED: return 8227;
    case LDAP_ADMINLIMIT_EXCEEDED: return 8228;
    // Both outcomes of a compare become nonzero numbers, so a caller that compares has to look at
    // the LDAP code itself; after mapping, even a match reads as an error.
    case LDAP_COMPARE_FALSE: return 8229;
    case LDAP_COMPARE_TRUE: return 8230;
    case LDAP_AUTH_METHOD_NOT_SUPPORTED: return 8231;
    case LDAP_STRONG_AUTH_REQUIRED: return 8232;
    case LDAP_INAPPROPRIATE_AUTH: return 8233;
    case LDAP_REFERRAL: return 8235;
    case LDAP_UNAVAILABLE_CRITICAL_EXTENSION: return 8236;
    case LDAP_CONFIDENTIALITY_REQUIRED: return 8237;
    case LDAP_NO_SUCH_ATTRIBUTE: return 8202;
    case LDAP_UNDEFINED_TYPE: return 8204;
    case LDAP_INAPPROPRIATE_MATCHING: return 8238;
    case LDAP_CONSTRAINT_VIOLATION: return 8239;
    case LDAP_TYPE_OR_VALUE_EXISTS: return 8205;
    case LDAP_INVALID_SYNTAX: return 8203;
    case LDAP_NO_SUCH_OBJECT: return 8240;
    case LDAP_ALIAS_PROBLEM: return 8241;
    case LDAP_INVALID_DN_SYNTAX: return 8242;
    case LDAP_IS_LEAF: return 8243;
    case LDAP_ALIAS_DEREF_PROBLEM: return 8244;
    case LDAP_INVALID_CREDENTIALS: return kErrLogonFailure;
    case LDAP_INSUFFICIENT_ACCESS: return kErrAccessDenied;
    case LDAP_BUSY: return 8206;
    case LDAP_UNAVAILABLE: return 8207;
    case LDAP_UNWILLING_TO_PERFORM: return 8245;
    case LDAP_LOOP_DETECT: return 8246;
    case LDAP_NAMING_VIOLATION: return 8247;
    case LDAP_OBJECT_CLASS_VIOLATION: return 8212;
    case LDAP_NOT_ALLOWED_ON_NONLEAF: return 8213;
    case LDAP_NOT_ALLOWED_ON_RDN: return 8214;
    case LDAP_ALREADY_EXISTS: return 5010;  // ERROR_OBJECT_ALREADY_EXISTS
    case LDAP_NO_OBJECT_CLASS_MODS: return 8215;
    case LDAP_RESULTS_TOO_LARGE: return 8248;
    case LDAP_AFFECTS_MULTIPLE_DSAS: return 8249;
    case LDAP_SERVER_DOWN: return kErrServerDown;
    case LDAP_LOCAL_ERROR: return 8251;
    case LDAP_ENCODING_ERROR: return 8252;
    case LDAP_DECODING_ERROR: return 8253;
    case LDAP_TIMEOUT: return 1460;  // ERROR_TIMEOUT
    case LDAP_AUTH_UNKNOWN: return 8234;
    case LDAP_FILTER_ERROR: return 8254;
    case LDAP_USER_CANCELLED: return 1223;  // ERROR_CANCELLED
    case LDAP_PARAM_ERROR: return kErrInvalidParameter;
    case LDAP_NO_MEMORY: return 8;  // ERROR_NOT_ENOUGH_MEMORY
    case LDAP_CONNECT_ERROR: return 1225;  // ERROR_CONNECTION_REFUSED
    // Unlisted codes still give a nonzero number, so an unknown failure is not mistaken for
    // success.
    default: return kErrDirectoryGeneric;
  }
}

uint32_t HResultFromWin32(int win32Code) {
  // Without this case, 0 would become 0x80070000, which has the failure bit set.
  if (win32Code == 0) return 0;
  // The low 16 bits carry the Win32 number and the rest marks a failure of the Win32 facility (7).
  // For 1326, which is 0x52E, the result is 0x8007052E; the mask keeps a larger or negative number
  // from changing the upper half.
  return 0x80070000u | (static_cast<uint32_t>(win32Code) & 0xFFFFu);
}

uint32_t LdapResultToAdsi(int ldapResult) { return HResultFromWin32(LdapResultToWin32(ldapResult)); }

std::string DirectoryErrorText(int win32Code) {
  switch (win32Code) {
    case kErrAccessDenied: return "Access is denied.";
    case kErrInvalidParameter: return "The parameter is incorrect.";
    case 1223: return "The operation was canceled by the user.";
    case 1225: return "The remote system refused the network connection.";
    case kErrLogonFailure: return "Logon failure: unknown user name or bad password.";
    // LdapResultToWin32 does not produce this number; ReadDomainSettings does, for a domain
    // without an entry.
    case kErrNoSuchDomain: return "The specified domain either does not exist or could not be contacted.";
    case 1460: return "This operation returned because the timeout period expired.";
    case 5010: return "The object already exists.";
    case 8224: return "An operations error occurred.";
    case 8226: return "The time limit for this request was exceeded.";
    case 8227: return "The size limit for this request was exceeded.";
    case 8232: return "A more secure authentication method is required for this server.";
    case 8233: return "Inappropriate authentication.";
    case 8237: return "Confidentiality is required for this request.";
    case 8240: return "There is no such object on the server.";
    case 8242: return "The distinguished name contains invalid syntax.";
    case 8245: return "The server is unwilling to process the request.";
    case kErrServerDown: return "The server is not operational.";
    case 8254: return "The search filter cannot be recognized.";
    case kErrDirectoryGeneric: return "A directory service error has occurred.";
    // Some numbers from LdapResultToWin32 end here too, such as 8225 for a protocol error, so
    // callers should be ready for an empty text.
    default: return {};
  }
}

}  // namespace platform::directory
