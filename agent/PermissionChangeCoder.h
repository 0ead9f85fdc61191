#pragma once
// Completes the security text of an owner or permission change before the
// event worker goes on with it (the screen worker gathered the inputs):
//  - owner change: securityText = old owner + "|*O*|" + new owner;
//  - permission change: securityText = the difference between the DACL read
//    before the change (securityText) and the one read now, accounts looked
//    up on the filer named in securityText2 (see PermissionVector.h).
// Each returns false when the event is to be dropped. Used by the single
// event worker only.
#include <chrono>

struct TmpEventNode;

namespace platform::security {
class AccountResolver;
class DaclReader;
class ObjectProbe;
}  // namespace platform::security

class CPermissionChangeCoder {
 public:
  // The filer applies the change after completing the request, so the new
  // DACL is read only after daclSettleDelay (tests shorten it).
  CPermissionChangeCoder(platform::security::ObjectProbe& objects, platform::security::DaclReader& dacls,
                         platform::security::AccountResolver& accounts,
                         std::chrono::milliseconds daclSettleDelay = std::chrono::milliseconds(100));

  // Drops the event when the object cannot be reached, or when the new owner
  // (securityText2) is empty or the same as the old one.
  bool CodeOwnerChange(TmpEventNode& node);

  // Drops the event when the object cannot be reached. An unchanged DACL
  // leaves an empty security text and keeps the event. securityText2 ends
  // empty.
  bool CodePermissionChange(TmpEventNode& node);

 private:
  platform::security::ObjectProbe& objects_;
  platform::security::DaclReader& dacls_;
  platform::security::AccountResolver& accounts_;
  std::chrono::milliseconds daclSettleDelay_;
};
