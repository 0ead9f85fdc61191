#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>

#include "dbwizard_widgets/FolderSource.h"
#include "platform/text/FileReplace.h"

namespace {

// mountinfo escapes blanks and backslashes in paths as \ooo.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string oct = field.substr(i + 1, 3);
      if (oct.find_first_not_of("01234567") == std::string::npos) {
        out.push_back(static_cast<char>(std::stoi(oct, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool IsValidNewFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::vector<std::string> CLocalFolderSource::DiskMountPoints(const std::string& mountinfo, bool checkFolders) {
  std::vector<std::string> points{"/"};
  std::set<std::string> seen{"/"};
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream tail(line.substr(dash + 3));
    std::string fstype, source;
    if (!(tail >> fstype >> source)) continue;
    if (source.rfind("/dev/", 0) != 0) continue;  // block devices only
    mountPoint = Unescape(mountPoint);
    if (seen.count(mountPoint) != 0) continue;
    if (checkFolders && !IsFolder(mountPoint)) continue;  // a file bound over a file
    seen.insert(mountPoint);
    points.push_back(mountPoint);
  }
  return points;
}

FolderReply CLocalFolderSource::EnumDisks(std::vector<std::string>& mountPoints) {
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return FolderReply::Fail(platform::text::FormatErrno(errno));
  std::ostringstream text;
  text << in.rdbuf();
  const std::vector<std::string> points = DiskMountPoints(text.str());
  mountPoints.insert(mountPoints.end(), points.begin(), points.end());
  return FolderReply::Ok();
}

void CLocalFolderSource::ListFolders(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    struct stat st;
    // Folders only, and a link to a folder is not followed into.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
}

FolderReply CLocalFolderSource::MakeFolder(const std::string& path) {
  // The user's new folder: theirs to write, others may look in; a stricter
  // umask narrows it. It must not exist yet, so mkdir and not EnsureFolder.
  if (::mkdir(path.c_str(), 0755) != 0) return FolderReply::Fail(platform::text::FormatErrno(errno));
  return FolderReply::Ok();
}
