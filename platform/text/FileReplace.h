#pragma once
// Rewriting a whole file so that no failure loses what is on disk: the bytes
// go to a fresh file in the target's folder, are synced, and the fresh file is
// renamed over the target.
#include <sys/types.h>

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

// A replacement written a piece at a time: Begin makes the fresh file (mode
// 0600 while it is written, so no one else reads a part of it), the caller
// writes to Fd(), and Commit gives it its final mode and owner, syncs it and
// renames it over the target. Abandon, or destruction before Commit, removes
// only the fresh file: the target stays as it was until the rename.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();  // abandons what was not committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // False with errno set (LastErrno() keeps it). A symbolic link is followed,
  // to the file it names even when that does not exist yet; the link stays.
  bool Begin(const std::string& target, const ReplaceOptions& options = {});
  int Fd() const { return fd_; }
  bool Active() const { return fd_ >= 0; }
  // False with errno set when the fresh file cannot be finished or put in
  // place; it is then still there for Abandon.
  bool Commit();
  void Abandon();

  int LastErrno() const { return errno_; }
  // The file that is (or was) replaced: the target with its links followed.
  const std::string& ResolvedPath() const { return path_; }
  // The committed file's identity.
  dev_t Device() const { return device_; }
  ino_t Inode() const { return inode_; }

 private:
  bool Fail();

  int fd_ = -1;
  int errno_ = 0;
  std::string path_;
  std::string folder_;
  std::string tempPath_;
  ReplaceOptions options_;
  bool existed_ = false;
  mode_t mode_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// An existing target keeps its permission bits (unless exactMode); a symbolic link is followed
// and the file it names is replaced. Errors read "Error: %d %s: <path>".
Result ReplaceFileContents(const std::string& target, std::string_view bytes,
                           const ReplaceOptions& options = {});

// "Error: %d %s" with the system's text for the errno value, trimmed.
std::string FormatErrno(int code);

}  // namespace platform::text
