/*
 * Looks up the reports group and gives files to it, either an existing path or a shared file
 * created on first use.
 */
#include "common/ReportsGroup.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

bool ReportsGroupId(gid_t& gid) {
  std::vector<char> buffer(16384);
  group entry {};
  group* found = nullptr;
  if (::getgrnam_r(kReportsGroup, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  gid = found->gr_gid;
  return true;
}

bool GiveToReportsGroup(const std::string& path, mode_t mode) {
  gid_t gid = 0;
  // Without the right to (not root, not a member) the file keeps its group.
  if (ReportsGroupId(gid)) (void)::chown(path.c_str(), static_cast<uid_t>(-1), gid);
  // Comes last because chown may clear set-id bits.
  return ::chmod(path.c_str(), mode) == 0;
}

int OpenSharedRunFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  // O_EXCL lets just one run create the file. It starts as 0600, so group access opens only after
  // the group is set; fchmod then applies 0660 regardless of the umask.
  const int made = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made < 0) {
    // Another run made it meanwhile.
    return errno == EEXIST ? ::open(path.c_str(), flags | O_CLOEXEC) : -1;
  }
  gid_t gid = 0;
  if (ReportsGroupId(gid)) (void)::fchown(made, static_cast<uid_t>(-1), gid);
  (void)::fchmod(made, 0660);
  return made;
}
