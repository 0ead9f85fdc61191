/*
 * Tells whether an object is a file and gives its DACL text, passing each question to the
 * platform's probe or reader.
 */
#include "agent/ObjectSecurity.h"

#include <cstdio>

#include "platform/security/DaclReader.h"
#include "platform/security/ObjectProbe.h"

namespace sec = platform::security;

int IsFileObject(sec::ObjectProbe& objects, const std::string& path) {
  return objects.Probe(path) == sec::ObjectKind::kFile ? 1 : 0;
}

std::string ReadObjectSecurity(sec::DaclReader& dacls, const std::string& path) {
  std::string sddl;
  uint32_t error = 0;
  if (dacls.ReadDacl(path, &sddl, &error)) return sddl;
  std::printf("GetNamedSecurityInfo Error %u\n", static_cast<unsigned>(error));
  // Flushed at once, since standard output may be buffered when redirected.
  std::fflush(stdout);
  return std::string();
}
