#pragma once
// Status codes of the FPolicy layer and of the filer's answers. They keep the
// Windows numbers because the agent branches on them, logs them and reports
// their texts to the central server as the filer's status.
#include <cstdint>
#include <string>

namespace platform::fpolicy {

namespace Status {
constexpr uint32_t kOk = 0;
constexpr uint32_t kFileNotFound = 2;            // ERROR_FILE_NOT_FOUND
constexpr uint32_t kPathNotFound = 3;            // ERROR_PATH_NOT_FOUND
constexpr uint32_t kAccessDenied = 5;            // ERROR_ACCESS_DENIED
constexpr uint32_t kNotEnoughMemory = 8;         // ERROR_NOT_ENOUGH_MEMORY
constexpr uint32_t kOutOfMemory = 14;            // ERROR_OUTOFMEMORY
constexpr uint32_t kBadNetPath = 53;             // ERROR_BAD_NETPATH
constexpr uint32_t kInvalidParameter = 87;       // ERROR_INVALID_PARAMETER
constexpr uint32_t kBrokenPipe = 109;            // ERROR_BROKEN_PIPE
constexpr uint32_t kSessionCredentialConflict = 1219;
constexpr uint32_t kLogonFailure = 1326;
constexpr uint32_t kNoneMapped = 1332;           // ERROR_NONE_MAPPED: SID without account
constexpr uint32_t kNoSystemResources = 1450;    // "thread cannot be started"
constexpr uint32_t kInvalidBinding = 1702;       // RPC_S_INVALID_BINDING
constexpr uint32_t kInvalidNetAddr = 1707;       // RPC_S_INVALID_NET_ADDR
constexpr uint32_t kAlreadyListening = 1713;     // RPC_S_ALREADY_LISTENING
constexpr uint32_t kNotListening = 1715;         // RPC_S_NOT_LISTENING
constexpr uint32_t kUnknownInterface = 1717;     // RPC_S_UNKNOWN_IF
constexpr uint32_t kCantCreateEndpoint = 1720;   // RPC_S_CANT_CREATE_ENDPOINT
constexpr uint32_t kServerUnavailable = 1722;    // RPC_S_SERVER_UNAVAILABLE
constexpr uint32_t kServerTooBusy = 1723;        // RPC_S_SERVER_TOO_BUSY
constexpr uint32_t kCallFailed = 1726;           // RPC_S_CALL_FAILED
constexpr uint32_t kProcNumOutOfRange = 1745;    // RPC_S_PROCNUM_OUT_OF_RANGE
constexpr uint32_t kBadStubData = 1783;          // RPC_X_BAD_STUB_DATA
constexpr uint32_t kNotConnected = 2250;         // ERROR_NOT_CONNECTED
constexpr uint32_t kInvalidParameterNt = 0xC000000D;  // STATUS_INVALID_PARAMETER
constexpr uint32_t kDuplicateNameNt = 0xC00000BD;     // STATUS_DUPLICATE_NAME
}  // namespace Status

// The system's message for a code, as Windows words it; empty for a code
// that has no message (Windows' FormatMessage fails for those too).
std::string SystemMessageText(uint32_t code);

}  // namespace platform::fpolicy
