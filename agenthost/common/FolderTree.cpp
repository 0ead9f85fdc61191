/*
 * Recognises and deletes a filer's folder. DeleteFilerFolderTree first has IsFilerFolder vet the
 * path, then opens the parent and the folder itself and hands the open folder to EmptyFolder,
 * which calls itself for sub-folders. From there entries are reached by name relative to an open
 * descriptor, so renaming a folder higher up does not redirect the deletions. The path strings
 * carried along serve only the error messages.
 */
#include "agenthost/common/FolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "agent/FilerSettings.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"

namespace {

using platform::Result;
using platform::text::FormatErrno;
using platform::text::UniqueFd;

// Empty when the path cannot be resolved, for example because it does not exist; callers must test
// for that before comparing two results.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// Keeps a lone "/" as it is: "/a/b//" becomes "/a/b", "/" stays "/".
std::string TrimSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Removes every entry of the open folder dirFd; sub-folders are opened
// without following links, so a link swapped in mid-walk is not entered.
Result EmptyFolder(int dirFd, const std::string& shownPath) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so the listing gets a
  // duplicate and dirFd stays usable for the deletions below.
  const int listFd = ::dup(dirFd);
  if (listFd < 0) return Result::Fail(FormatErrno(errno) + ": " + shownPath);
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return Result::Fail(FormatErrno(errno) + ": " + shownPath);
  }
  // The names are gathered before anything is deleted, so removals cannot disturb the listing, and
  // the stream is closed before the walk goes deeper.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);

  for (const std::string& name : names) {
    const std::string path = shownPath + "/" + name;
    struct stat st;
    // AT_SYMLINK_NOFOLLOW makes a link to a folder show up as a link, which sends it to the plain
    // unlinkat below instead of into the recursion.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return Result::Fail(FormatErrno(errno) + ": " + path);
    }
    if (S_ISDIR(st.st_mode)) {
      UniqueFd child(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child.get() < 0) return Result::Fail(FormatErrno(errno) + ": " + path);
      Result emptied = EmptyFolder(child.get(), path);
      if (!emptied) return emptied;
      // A folder can be removed only once it is empty, hence after the recursive call has
      // succeeded.
      if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) return Result::Fail(FormatErrno(errno) + ": " + path);
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
      return Result::Fail(FormatErrno(errno) + ": " + path);
    }
  }
  return Result::Ok();
}

}  // namespace

bool IsFilerFolder(const std::string& agentRoot, const std::string& folder) {
  const std::string trimmed = TrimSlashes(folder);
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string name = trimmed.substr(slash + 1);
  // Without this "root/." would pass the parent check below while naming the agent root itself.
  if (name.empty() || name == "." || name == "..") return false;
  struct stat st;
  // The trimmed path matters here: with a trailing slash lstat would follow a link and report the
  // folder behind it.
  if (::lstat(trimmed.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const std::string root = RealPath(agentRoot);
  // An unresolved root is refused first, otherwise two failed lookups would compare equal as empty
  // strings. For "/filer1" the slash is at 0 and the parent is "/", not an empty path.
  if (root.empty() || RealPath(trimmed.substr(0, slash == 0 ? 1 : slash)) != root) return false;
  const std::string info = trimmed + "/" + kFilerAgentInfoFileName;
  return ::lstat(info.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result DeleteFilerFolderTree(const std::string& agentRoot, const std::string& folder) {
  if (!IsFilerFolder(agentRoot, folder)) {
    return Result::Fail("Not a filer folder of the agent root: " + folder);
  }
  const std::string trimmed = TrimSlashes(folder);
  const size_t slash = trimmed.rfind('/');
  const std::string parentPath = trimmed.substr(0, slash == 0 ? 1 : slash);
  const std::string name = trimmed.substr(slash + 1);
  UniqueFd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return Result::Fail(FormatErrno(errno) + ": " + parentPath);
  {
    // O_NOFOLLOW applies the link check again at the moment of opening, in case the entry was
    // replaced after IsFilerFolder looked at it.
    UniqueFd self(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (self.get() < 0) return Result::Fail(FormatErrno(errno) + ": " + trimmed);
    Result emptied = EmptyFolder(self.get(), trimmed);
    if (!emptied) return emptied;
  }
  if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0) return Result::Fail(FormatErrno(errno) + ": " + trimmed);
  return Result::Ok();
}
