#pragma once
// The file-system calls of the crash journal: its writes, syncs, renames and
// trims go through here, so that a test can make the N-th call fail or end
// the "process" at it (agent/tests/JournalFaults.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CJournalFiles {
 public:
  virtual ~CJournalFiles() = default;

  // A descriptor open for writing (created when missing), mode 0600; -1
  // with errno.
  virtual int Open(const std::string& path);
  // All of bytes at offset; false with errno.
  virtual bool WriteAt(int fd, std::string_view bytes, uint64_t offset);
  // Blocks of the file's own for its first `bytes` (zeros), so that writes
  // within them need no space: the spare segment; false with errno.
  virtual bool Preallocate(int fd, uint64_t bytes);
  virtual bool Sync(int fd);
  virtual void Close(int fd);
  virtual bool Rename(const std::string& from, const std::string& to);
  // The trim: a segment whose operations are all settled goes.
  virtual bool Remove(const std::string& path);
  virtual bool SyncFolder(const std::string& folder);
  // Gives the file at `from` the name `to` in the same folder (or `to`.1,
  // `to`.2, ... when taken: no file is replaced), mode 0600, the folder
  // synced before the old name goes; the name it took, or none with errno
  // (the file stays where it was).
  virtual std::optional<std::string> MoveAside(const std::string& from, const std::string& to);

  // Reads (never faulted: the start reads before anything is written).
  static std::optional<std::string> ReadWhole(const std::string& path);
  // A file's size; nullopt when it is not there.
  static std::optional<uint64_t> Size(const std::string& path);
  // Names in folder that start with prefix.
  static std::vector<std::string> List(const std::string& folder, std::string_view prefix);

  // The process's real file system.
  static CJournalFiles& Real();
};
