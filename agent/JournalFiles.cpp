/*
 * Wraps the POSIX calls behind the journal's file operations and leaves whole-file reads, sizes,
 * preallocation and folder syncs to platform::text. The object holds no state between calls, so
 * descriptors stay with the caller. Cleanup on a failure path saves and restores errno, since
 * callers look there for the reason.
 */
#include "agent/JournalFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/text/FileIo.h"

int CJournalFiles::Open(const std::string& path) {
  // Paths and user names: the owner's alone, whatever the umask or a file
  // left under the name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
    const int code = errno;
    ::close(fd);
    // close() may overwrite errno, so the reason fchmod() failed is carried across it.
    errno = code;
    return -1;
  }
  return fd;
}

// pwrite() may take fewer bytes than asked, so the loop goes on from where it stopped: of 100
// bytes at offset 4096, 60 written leaves 40 for offset 4156.
bool CJournalFiles::WriteAt(int fd, std::string_view bytes, uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero return sets no errno, and the caller must not read a stale one.
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool CJournalFiles::Preallocate(int fd, uint64_t bytes) { return platform::text::Preallocate(fd, bytes); }

bool CJournalFiles::Sync(int fd) { return ::fdatasync(fd) == 0; }

void CJournalFiles::Close(int fd) {
  if (fd >= 0) ::close(fd);
}

bool CJournalFiles::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CJournalFiles::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool CJournalFiles::SyncFolder(const std::string& folder) { return platform::text::SyncFolder(folder); }

std::optional<std::string> CJournalFiles::MoveAside(const std::string& from, const std::string& to) {
  if (::chmod(from.c_str(), 0600) != 0) return std::nullopt;
  // Tries `to`, then `to`.1 up to `to`.999; only a taken name leads to the next try.
  for (int n = 0; n < 1000; ++n) {
    const std::string name = n == 0 ? to : to + "." + std::to_string(n);
    // link() never replaces an existing file. The new name is on disk
    // before the old one goes: a crash leaves the file under one or both.
    if (::link(from.c_str(), name.c_str()) == 0) {
      // If the sync or the unlink fails, the new link is taken back and the old name stays.
      if (!SyncFolder(std::filesystem::path(name).parent_path().string()) || ::unlink(from.c_str()) != 0) {
        const int code = errno;
        ::unlink(name.c_str());
        errno = code;
        return std::nullopt;
      }
      return name;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

std::optional<std::string> CJournalFiles::ReadWhole(const std::string& path) {
  return platform::text::ReadWholeFile(path);
}

std::optional<uint64_t> CJournalFiles::Size(const std::string& path) { return platform::text::FileSize(path); }

// A folder that cannot be opened gives the same empty list as one without matches; the names are
// not sorted.
std::vector<std::string> CJournalFiles::List(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.substr(0, prefix.size()) == prefix) names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

CJournalFiles& CJournalFiles::Real() {
  static CJournalFiles real;
  return real;
}
