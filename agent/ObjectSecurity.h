#pragma once
// The two security look-ups the screen worker makes about the object of a
// request, through the filer's object probe and DACL reader.
#include <string>

namespace platform::security {
class DaclReader;
class ObjectProbe;
}  // namespace platform::security

// 1 for a file; 0 for a folder and for an object that cannot be reached.
int IsFileObject(platform::security::ObjectProbe& objects, const std::string& path);

// The object's DACL as SDDL text; on failure prints
// "GetNamedSecurityInfo Error <code>" on standard output and gives "".
std::string ReadObjectSecurity(platform::security::DaclReader& dacls, const std::string& path);
