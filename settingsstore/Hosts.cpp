/*
 * Writes and reads the host record as five texts followed by two integers; both field lists must
 * keep the same order.
 */
#include "settingsstore/Hosts.h"

void CHosts::Serialize(platform::archive::ArchiveWriter& ar) const {
  for (const std::string* text : {&hostName, &domainName, &logonName, &password, &lastUpdate}) ar.WriteString(*text);
  ar.WriteInt32(installedStatus);
  ar.WriteInt32(auditStatus);
}

bool CHosts::Serialize(platform::archive::ArchiveReader& ar) {
  // Filling a separate record means a short archive leaves this object unchanged.
  CHosts read;
  for (std::string* text : {&read.hostName, &read.domainName, &read.logonName, &read.password, &read.lastUpdate})
    if (!ar.ReadString(*text)) return false;
  if (!ar.ReadInt32(read.installedStatus) || !ar.ReadInt32(read.auditStatus)) return false;
  *this = std::move(read);
  return true;
}
