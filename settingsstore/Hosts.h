#pragma once
// CHosts: the archive record of one file server, in the shape of a HostsList
// row (five texts, two integers). Kept for the archive format; no program
// stores or loads one today.
#include <cstdint>
#include <string>

#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ArchiveWriter.h"

class CHosts {
 public:
  static constexpr const char* kClassName = "CHosts";
  static constexpr uint16_t kSchema = 1;

  // Fields in order: each text as an archive string, then each integer as
  // 4 bytes little-endian.
  void Serialize(platform::archive::ArchiveWriter& ar) const;
  bool Serialize(platform::archive::ArchiveReader& ar);

  bool operator==(const CHosts&) const = default;

  std::string hostName;
  std::string domainName;
  std::string logonName;
  std::string password;  // as stored: scrambled
  std::string lastUpdate;
  int32_t installedStatus = 0;
  int32_t auditStatus = 0;
};
