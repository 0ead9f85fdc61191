#pragma once
// Small file helpers of POSIX descriptors: an owning descriptor, whole reads
// and writes that survive signals and short transfers, and the folder sync
// that makes a creation, rename or removal durable.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// Owns one descriptor (or none: -1) and closes it when it goes.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting a failed close (which can mean lost data).
  bool Close();

 private:
  int fd_;
};

// Writes all of `bytes`; false with errno set (EIO when nothing was taken).
bool WriteAll(int fd, std::string_view bytes);

// Appends up to `limit` bytes (fewer only at the end of the file) to `out`;
// false with errno set.
bool ReadAll(int fd, std::string& out, size_t limit = SIZE_MAX);

// The whole content of a file; nullopt (errno set) when it cannot be opened
// or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Opens `path` (flags may hold O_CREAT; close-on-exec is added) and gives the
// file exactly `mode`, whatever the umask or the mode it had; -1 with errno
// set when it cannot be opened or its mode cannot be set.
int OpenWithMode(const std::string& path, int flags, mode_t mode);

// Gives the file `length` bytes of blocks of its own (reading as zeros),
// extending it to that size when shorter, so that later writes within it
// need no new space; false with errno set (ENOSPC on a full file system).
bool Preallocate(int fd, uint64_t length);

// The size of a file; nullopt (errno set) when it cannot be examined.
std::optional<uint64_t> FileSize(const std::string& path);

// A stream as std::fopen(path, how) gives it ("wb", "ab+", ...; always
// close-on-exec), except that a file it creates gets `mode` less the umask,
// never fopen's 0666 less the umask. An existing file keeps its mode. Null
// with errno set when it cannot be opened, also for a `how` fopen refuses.
std::FILE* OpenStream(const std::string& path, const char* how, mode_t mode);

// fsyncs a folder so that a change of its entries is on disk; false (errno
// set) when it cannot be opened or synced.
bool SyncFolder(const std::string& folder);

}  // namespace platform::text
