/*
 * Builds the interface ids from the UUID constants, which must be well formed because Parse's
 * result is dereferenced unchecked.
 */
#include "platform/fpolicy/Interfaces.h"

namespace platform::fpolicy {

InterfaceId FilerInterface(uint16_t major) { return *InterfaceId::Parse(kFilerInterfaceUuid, major, 0); }
InterfaceId CallbackInterface() { return *InterfaceId::Parse(kCallbackInterfaceUuid, 1, 0); }
InterfaceId FilerFactsInterface() { return *InterfaceId::Parse(kFilerFactsInterfaceUuid, 1, 0); }

}  // namespace platform::fpolicy
