#include "agent/JournalFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/text/FileIo.h"

int CJournalFiles::OpenAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

bool CJournalFiles::Write(int fd, std::string_view bytes) { return platform::text::WriteAll(fd, bytes); }

bool CJournalFiles::Sync(int fd) { return ::fdatasync(fd) == 0; }

void CJournalFiles::Close(int fd) {
  if (fd >= 0) ::close(fd);
}

bool CJournalFiles::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CJournalFiles::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool CJournalFiles::SyncFolder(const std::string& folder) { return platform::text::SyncFolder(folder); }

std::optional<std::string> CJournalFiles::ReadWhole(const std::string& path) {
  return platform::text::ReadWholeFile(path);
}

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
