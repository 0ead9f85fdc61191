#pragma once
// The byte sink of the report writers, written through a buffer so that a
// report of any length costs one buffer of memory and few system calls. A
// regular file (or a new one) is written beside its name and put in place by
// Close, so a cancelled, failed or killed save never costs the file it was
// to replace; a pipe or a device the path names is written directly. A
// failed write or close is reported with its errno, so a full disk is never
// taken for a written file.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/text/FileReplace.h"

class ReportOutputFile {
 public:
  ReportOutputFile() = default;
  ~ReportOutputFile();  // a file not closed yet is abandoned
  ReportOutputFile(const ReportOutputFile&) = delete;
  ReportOutputFile& operator=(const ReportOutputFile&) = delete;

  // Starts the file; false with LastErrno(). Nothing stands under the path
  // until Close.
  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Buffers the bytes; false once a flush has failed (LastErrno() says why).
  bool Write(std::string_view bytes);
  // Hands the buffered bytes to the file.
  bool Flush();
  // Flushes, syncs and puts the file in place of what the path named (a
  // replaced file's mode and group stay); false when a write, the sync or the
  // rename failed, and the earlier file is then untouched. Call it only once
  // the report is complete: a save that fails after it loses the earlier file.
  bool Close();
  // Before Close: drops what was written, leaving the path as it was. After
  // Close: deletes the regular file this object put there while the path still
  // names it itself (never a device, or a symbolic link it wrote through).
  void Remove();

  int LastErrno() const { return errno_; }
  const std::string& Path() const { return path_; }

 private:
  void Drop();  // closes, abandoning what was not put in place

  int fd_ = -1;  // the new file's, or the pipe's or device's
  bool direct_ = false;  // fd_ is a pipe or device written directly
  int errno_ = 0;
  std::string path_;
  platform::text::FileReplacement replacement_;
  bool committed_ = false;
  std::string buffer_;
};

// Writes a copy of the file at source to target as a report is written
// (replacing what target named only once the copy is whole); false with the
// errno in `error`.
bool CopyToReportFile(const std::string& source, const std::string& target, int& error);
