#pragma once
// Named pipes live as socket files in the run folder. A Windows pipe name
// ("\\.\pipe\X") and its bare last part ("X") name the same pipe.
#include <string>

#include <sys/socket.h>
#include <sys/un.h>

#include "platform/base/Result.h"

namespace platform::pipe {

// Sets `path` to <RunFolder()>/X. Refuses an empty name and names holding
// "/", "\" (after the prefix), ".." or a NUL, so that a name can never reach
// outside the run folder.
platform::Result PipePath(const std::string& name, std::string& path);

// PipePath, and the socket address of that path; refuses a path too long
// for a socket address.
platform::Result PipeAddress(const std::string& name, std::string& path, sockaddr_un& address);

}  // namespace platform::pipe
