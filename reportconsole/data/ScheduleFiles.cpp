/*
 * Decides which schedule names may be used and backs up a schedule's files and job around a
 * replacement. A name is checked against the system's own file stems, the lists of both schedule
 * kinds and the files present in the settings folder, because report and archive schedules share
 * that one folder. For a replacement, ScheduleReplacement::Keep must run before anything is
 * overwritten, since Restore only writes back what Keep stored in memory.
 */
#include "reportconsole/data/ScheduleFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "common/IniFile.h"
#include "common/SettingsFolderFiles.h"
#include "platform/paths/Paths.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ScheduledJobLists.h"

namespace {

bool SameName(const std::string& a, const std::string& b) { return platform::text::EqualsNoCaseAscii(a, b); }

bool Listed(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (SameName(n, name)) return true;
  return false;
}

// Files of the settings folder whose name is "<name>.ini" in any case.
std::vector<std::string> FilesNamed(const std::string& name) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(ReportSettingsFolder().c_str());
  if (dir == nullptr) return found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string file = e->d_name;
    // The 4 is the length of ".ini": "Daily" only matches file names of 9 characters. Passing this
    // test also keeps both substr calls below within the string.
    if (file.size() != name.size() + 4) continue;
    if (SameName(file.substr(name.size()), ".ini") && SameName(file.substr(0, name.size()), name))
      found.push_back(file);
  }
  ::closedir(dir);
  return found;
}

ScheduleKind Other(ScheduleKind kind) {
  return kind == ScheduleKind::kReport ? ScheduleKind::kArchive : ScheduleKind::kReport;
}

}  // namespace

std::vector<std::string> ListScheduleNames(ScheduleKind kind) {
  std::vector<std::string> names;
  if (kind == ScheduleKind::kArchive) {
    struct stat st {};
    if (::stat(ArchiveListFilePath().c_str(), &st) == 0) ListArchiveSchedules(names);
    return names;
  }
  const std::string path = platform::paths::Join(ReportSettingsFolder(), kScheduleListFileName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return names;
  CIniFile list(path, true);
  if (!list.IsOpen()) return names;
  std::vector<CIniFile::CIniSection*> sections;
  list.GetSectionList(sections);
  for (CIniFile::CIniSection* section : sections) {
    std::vector<CIniFile::CIniSection::CIniKey*> keys;
    section->GetKeyList(keys);
    for (auto* key : keys) names.push_back(key->GetName());
  }
  return names;
}

std::string CheckScheduleNameFree(const std::string& name, ScheduleKind kind) {
  if (settings_folder::IsSystemFileStem(name)) return kMsgScheduleNameReserved;
  // A match in the other kind is refused even when spelled identically, as both schedules would
  // then use the same file.
  if (Listed(ListScheduleNames(Other(kind)), name)) return kMsgScheduleNameTaken;
  bool replacing = false;
  for (const std::string& existing : ListScheduleNames(kind)) {
    if (!SameName(existing, name)) continue;
    // Only the very name is the same schedule; another spelling would make
    // a second file and job beside it.
    if (existing != name) return kMsgScheduleNameTaken;
    replacing = true;
  }
  // With "Daily" listed, saving "Daily" passes if "Daily.ini" is the only match, but a "DAILY.ini"
  // beside it refuses the name. A new name is refused by any matching file, even one left without
  // a list entry.
  for (const std::string& file : FilesNamed(name)) {
    // A file no schedule of this kind lists is not this schedule's to replace.
    if (!replacing || file != name + ".ini") return kMsgScheduleNameTaken;
  }
  return std::string();
}

bool OwnsScheduleFiles(const std::string& name, ScheduleKind kind) {
  return !settings_folder::IsSystemFileStem(name) && !Listed(ListScheduleNames(Other(kind)), name);
}

FileSnapshot FileSnapshot::Take(const std::string& path) {
  FileSnapshot s;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link, like a folder or a missing file, yields a
  // snapshot with existed false.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  s.existed = true;
  s.bytes = bytes.str();
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
  s.mode = st.st_mode & 07777;
  s.uid = st.st_uid;
  s.gid = st.st_gid;
  return s;
}

void FileSnapshot::Restore(const std::string& path) const {
  if (path.empty()) return;
  if (!existed) {
    struct stat st {};
    // Only a regular file is removed, matching Take, which also records links and folders as not
    // existing.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    return;
  }
  platform::text::ReplaceOptions options;
  options.newFileMode = mode;
  if (platform::text::ReplaceFileContents(path, bytes, options)) {
    ::chmod(path.c_str(), mode);
    // Giving a file to another owner normally needs root, so other accounts skip it.
    if (::geteuid() == 0) (void)::chown(path.c_str(), uid, gid);
  }
}

bool ScheduleReplacement::Keep(const std::vector<std::string>& files, const std::string& jobName) {
  files_.clear();
  for (const std::string& path : files) files_.emplace_back(path, FileSnapshot::Take(path));
  jobName_ = jobName;
  hadJob_ = false;
  platform::scheduler::JobStore store;
  if (!store.Exists(jobName)) return true;
  // On failure hadJob_ stays false, so a later Restore puts back the files but leaves the job
  // alone.
  if (!store.TakeSnapshot(jobName, job_)) return false;
  hadJob_ = true;
  return true;
}

void ScheduleReplacement::Restore() {
  for (const auto& [path, snapshot] : files_) snapshot.Restore(path);
  if (!hadJob_) return;
  platform::scheduler::JobStore store;
  if (store.Exists(jobName_)) (void)store.Delete(jobName_);
  (void)store.Restore(jobName_, job_);
}

