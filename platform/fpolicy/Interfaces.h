#pragma once
// The interfaces spoken over this layer, their versions and operation
// numbers: the filer's FPolicy interface (the agent calls it), the agent's
// callback interface (the filer calls it), and the filer-facts interface
// that stands in for the Windows calls the agent made on the filer (time of
// day, account look-up, attributes, security, share connection).
#include <cstdint>

#include "platform/fpolicy/InterfaceId.h"

namespace platform::fpolicy {

inline constexpr const char* kFilerInterfaceUuid = "0cf7e8c8-ce75-4488-b3fb-f763339786bb";
inline constexpr const char* kCallbackInterfaceUuid = "43c8ffdf-1976-4925-a7fd-79ec4c43492d";
inline constexpr const char* kFilerFactsInterfaceUuid = "6a1c3f52-9e07-4b8d-a2f4-51d0e7c9b863";

// Version 1.0 or 2.0 of the filer interface; callback and facts are 1.0.
InterfaceId FilerInterface(uint16_t major);
InterfaceId CallbackInterface();
InterfaceId FilerFactsInterface();

// Operations of the filer's interface.
namespace FilerOp {
constexpr uint16_t kCompleteRequest = 0;
constexpr uint16_t kRegister = 1;
constexpr uint16_t kShutdownNotice = 3;
constexpr uint16_t kProbe = 4;
}  // namespace FilerOp

// Operations of the agent's callback interface.
namespace CallbackOp {
constexpr uint16_t kScreenRequestV1 = 0;
constexpr uint16_t kCheckHandle = 1;
constexpr uint16_t kZeroReply = 2;
constexpr uint16_t kShutdown = 3;
constexpr uint16_t kScreenRequestV2 = 4;
constexpr uint16_t kNoOp = 5;
}  // namespace CallbackOp

// Operations of the filer-facts interface.
namespace FactsOp {
constexpr uint16_t kTimeOfDay = 0;
constexpr uint16_t kLookupSid = 1;
constexpr uint16_t kGetAttributes = 2;
constexpr uint16_t kGetSecurity = 3;
constexpr uint16_t kAddConnection = 4;
}  // namespace FactsOp

// Well-known TCP port of a filer's FPolicy endpoint, used when the agent's
// settings name none.
inline constexpr uint16_t kDefaultFilerPort = 6021;

}  // namespace platform::fpolicy
