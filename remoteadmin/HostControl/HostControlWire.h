#pragma once
// How the console and the program HostControl on an agent host talk over an
// SSH session. The console runs
//   VARNEL_SYSROOT=<system root> <program folder>/HostControl <verb> <words>...
// with every word single-quoted, and reads "key=value" lines from its
// standard output. Verbs:
//   query <service>            the configuration's lines, then state=<n>, or
//                              statecode= and stateerror= when the state
//                              cannot be read
//   start <service>
//   stop <service> <wait ms>   state=<n> (the state last reported)
//   create <configuration words>
//   config <configuration words>   replaces an existing service's
//   delete <service>
//   workgroup                  workgroup=<name>
//   users                      user=<name> per account
//   disks                      disk=<mount point> per disk
//   shares                     share=<name> then path=<path>, per share
// Configuration words and lines: name=, display=, description=, program=,
// start=<2|3|4>, account=, and arg= once per argument in order. Values hold
// no line break.
//
// Exit status 0 is success. A failure prints code=<Win32-style code> and
// error=<text> and exits with 1: exit statuses end at 255, most codes do not.
#include <string>
#include <utility>
#include <vector>

#include "platform/service/ServiceTypes.h"

namespace hostcontrol {

inline constexpr const char* kProgramName = "HostControl";
inline constexpr int kExitFailure = 1;

std::vector<std::string> ConfigWords(const platform::service::ServiceConfig& config);
// False (with a text) for an unknown key, a bad start type or a missing name.
bool ParseConfigWords(const std::vector<std::string>& words, platform::service::ServiceConfig& config,
                      std::string& error);

struct Reply {
  std::vector<std::pair<std::string, std::string>> values;  // in output order
  int code = 0;
  std::string error;
  // The first value of the key; empty when missing.
  std::string Get(const std::string& key) const;
  std::vector<std::string> All(const std::string& key) const;
};
Reply ParseReply(const std::string& output);

// One output line; a line break in the value becomes a blank.
std::string Line(const std::string& key, const std::string& value);

}  // namespace hostcontrol
