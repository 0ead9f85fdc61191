#pragma once
// The service table: every installed service's configuration, one file per
// service "<root>/services/<normalized name>.service" (folder 0700, files
// 0600), replaced atomically under an flock'd "<root>/services/.lock".
//
// File format, UTF-8 lines: "VarnelService 1", then "key=value" lines: name,
// display, description, program, start (the StartType number), account, and
// one "arg=" line per argument in order. Values cannot hold line breaks
// (refused on install).
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/service/ServiceTypes.h"

namespace platform::service {

class ServiceTable {
 public:
  // The table of the current system root.
  ServiceTable();
  explicit ServiceTable(std::string folder);

  const std::string& folder() const { return folder_; }

  // Fails with kErrServiceExists when the name is taken (without case).
  platform::Result Add(const ServiceConfig& config);
  // Remove and Find fail with kErrNoSuchService when the entry is missing
  // and with kErrAccessDenied when the caller may not read or change it.
  platform::Result Remove(const std::string& name);
  platform::Result Find(const std::string& name, ServiceConfig& out) const;
  bool Contains(const std::string& name) const;
  // The service's control pipe, lock file included, goes once the service
  // is deleted and no server holds it any more (its end, its delete).
  void ReleaseControlPipeIfDeleted(const std::string& name) const;
  // Every readable entry, sorted by normalized name; damaged files are
  // skipped.
  std::vector<ServiceConfig> All() const;

  // Text form of one entry, and back (false for a damaged text).
  static std::string Format(const ServiceConfig& config);
  static bool Parse(const std::string& text, ServiceConfig& out);

 private:
  std::string PathOf(const std::string& name) const;
  std::string folder_;
};

// Checks a configuration before it is stored: valid name, absolute program
// path, no line breaks in any value.
platform::Result ValidateConfig(const ServiceConfig& config);

}  // namespace platform::service
