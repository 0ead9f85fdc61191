#pragma once
// Rewriting a whole file so that no failure loses what is on disk: the bytes
// go to a fresh file in the target's folder, are synced, and the fresh file is
// renamed over the target.
#include <string>
#include <string_view>

#include "platform/base/Result.h"

namespace platform::text {

struct ReplaceOptions {
  unsigned newFileMode = 0644;  // for a target that does not exist (less the umask)
  // newFileMode for the new file, exactly, whatever the umask or the mode the
  // target had (a file that must stay private).
  bool exactMode = false;
  // When set, receives the new file's descriptor (read-write, close-on-exec),
  // flock'd exclusively before the rename so no other opener slips in.
  int* keepLockedFd = nullptr;
};

// An existing target keeps its permission bits (unless exactMode); a symbolic link is followed
// and the file it names is replaced. Errors read "Error: %d %s: <path>".
Result ReplaceFileContents(const std::string& target, std::string_view bytes,
                           const ReplaceOptions& options = {});

// "Error: %d %s" with the system's text for the errno value, trimmed.
std::string FormatErrno(int code);

}  // namespace platform::text
