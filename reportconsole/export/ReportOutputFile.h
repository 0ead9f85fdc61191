#pragma once
// The byte sink of the report writers: a file created or emptied on open,
// written through a buffer so that a report of any length costs one buffer
// of memory and few system calls. A failed write or close is reported with
// its errno, so a full disk is never taken for a written file.
#include <sys/types.h>

#include <string>
#include <string_view>

class ReportOutputFile {
 public:
  ReportOutputFile() = default;
  ~ReportOutputFile();  // closes, ignoring errors, when still open
  ReportOutputFile(const ReportOutputFile&) = delete;
  ReportOutputFile& operator=(const ReportOutputFile&) = delete;

  // Creates the file or empties an existing one; false with LastErrno().
  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Buffers the bytes; false once a flush has failed (LastErrno() says why).
  bool Write(std::string_view bytes);
  // Hands the buffered bytes to the file.
  bool Flush();
  // Flushes and closes; false when a write or the close failed.
  bool Close();
  // Closes when open and deletes the regular file this object opened when
  // the path still names it itself (never one it failed to open, a device,
  // or a symbolic link it wrote through).
  void Remove();

  int LastErrno() const { return errno_; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  int errno_ = 0;
  std::string path_;
  bool opened_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string buffer_;
};
