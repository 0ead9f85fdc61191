/*
 * Maps a numeric status to its fixed English text with a single switch, keeping no state, so any
 * thread may call it at any time.
 */
#include "platform/fpolicy/StatusCodes.h"

namespace platform::fpolicy {

// Case labels must differ in value, so adding a code that repeats an existing number does not
// compile.
std::string SystemMessageText(uint32_t code) {
  // Linux has no message table for these numbers; these are Windows' own
  // (English) texts, because they reach the central server as filer status.
  switch (code) {
    case Status::kOk: return "The operation completed successfully.";
    case Status::kFileNotFound: return "The system cannot find the file specified.";
    case Status::kPathNotFound: return "The system cannot find the path specified.";
    case Status::kAccessDenied: return "Access is denied.";
    case Status::kNotEnoughMemory: return "Not enough memory resources are available to process this command.";
    // Codes 8 and 14 have texts that differ only in their last words; keep them apart when
    // editing.
    case Status::kOutOfMemory: return "Not enough memory resources are available to complete this operation.";
    case Status::kBadNetPath: return "The network path was not found.";
    case Status::kInvalidParameter: return "The parameter is incorrect.";
    case Status::kBrokenPipe: return "The pipe has been ended.";
    case Status::kSessionCredentialConflict:
      // The compiler joins these literals into one string, so each piece but the last needs its
      // trailing space.
      return "Multiple connections to a server or shared resource by the same user, using more than one user "
             "name, are not allowed. Disconnect all previous connections to the server or shared resource and "
             "try again.";
    case Status::kLogonFailure: return "The user name or password is incorrect.";
    case Status::kNoneMapped: return "No mapping between account names and security IDs was done.";
    case Status::kNoSystemResources: return "Insufficient system resources exist to complete the requested service.";
    case Status::kInvalidBinding: return "The binding handle is invalid.";
    case Status::kInvalidNetAddr: return "The network address is invalid.";
    case Status::kAlreadyListening: return "The RPC server is already listening.";
    case Status::kNotListening: return "The RPC server is not listening.";
    case Status::kUnknownInterface: return "The interface is unknown.";
    case Status::kCantCreateEndpoint: return "The endpoint cannot be created.";
    case Status::kServerUnavailable: return "The RPC server is unavailable.";
    case Status::kServerTooBusy: return "The RPC server is too busy to complete this operation.";
    case Status::kCallFailed: return "The remote procedure call failed.";
    case Status::kProcNumOutOfRange: return "The procedure number is out of range.";
    case Status::kBadStubData: return "The stub received bad data.";
    case Status::kNotConnected: return "This network connection does not exist.";
    // From here on the codes are NTSTATUS values, not Win32 errors. A bad parameter therefore has
    // two codes, 87 and 0xC000000D, each with its own text.
    case Status::kInvalidParameterNt: return "An invalid parameter was passed to a service or function.";
    case Status::kDuplicateNameNt: return "A duplicate name exists on the network.";
    // A number without a case, such as 4, gives an empty string and no error, so a caller that
    // wants something readable must print the number itself.
    default: return std::string();
  }
}

}  // namespace platform::fpolicy
