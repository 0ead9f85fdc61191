#pragma once
// CNTFSPermissionMgr: the DACL of one file or folder on the filer as SDDL
// text. The descriptor is read with its owner (as GetFileSecurity was asked),
// but only the DACL is written out. The pipeline makes a new object for every
// read.
#include <optional>
#include <string>

#include "platform/security/SecurityDescriptor.h"

namespace platform::fpolicy {
class FilerFacts;
}

class CNTFSPermissionMgr {
 public:
  CNTFSPermissionMgr(std::string objectPath, platform::fpolicy::FilerFacts& filer);
  virtual ~CNTFSPermissionMgr() = default;

  // Reads the object's owner and DACL into the buffer; false when they could
  // not be read (an earlier buffer then stays).
  bool LoadSecurity();

  // The DACL as SDDL ("D:..."), without owner, group or SACL; empty when it
  // cannot be read or written.
  std::string GetDaclSddl();

 private:
  std::string objectPath_;
  platform::fpolicy::FilerFacts& filer_;
  std::optional<platform::security::SecurityDescriptor> securityBuffer_;
};
