#pragma once
// What a schedule may do to the settings folder and the job store. A
// schedule keeps "<name>.ini" beside the system's own files (see
// common/SettingsFolderFiles.h), so a new name is checked against those and
// against the other schedules, names compared without case; a replaced
// schedule's files and job are kept byte for byte first, so a failed
// replacement puts them back.
#include <string>
#include <vector>

#include <sys/types.h>

#include "common/ReportsGroup.h"
#include "platform/scheduler/JobStore.h"

enum class ScheduleKind { kReport, kArchive };

inline constexpr const char* kMsgScheduleNameReserved =
    "This name belongs to a settings file of the system. Please enter another schedule name.";
inline constexpr const char* kMsgScheduleNameTaken =
    "Another schedule already uses this name. Please enter another schedule name.";

// Empty when a schedule of this kind may be saved under `name` (a checked
// schedule name): a new name, or exactly the name of a schedule of the same
// kind, which is then replaced. Otherwise the message to show.
std::string CheckScheduleNameFree(const std::string& name, ScheduleKind kind);

// True when the job and "<name>.ini" are the schedule's own to delete: never
// one of the system's files, nor a schedule's of the other kind (both could
// have been made before names were checked).
bool OwnsScheduleFiles(const std::string& name, ScheduleKind kind);

// The names of the report schedules (keys of ScheduleReport.ini, all
// sections) and of the archive schedules (sections of DataArchive.ini).
std::vector<std::string> ListScheduleNames(ScheduleKind kind);

// A file's bytes, mode and owner, to put it back exactly.
struct FileSnapshot {
  bool existed = false;
  std::string bytes;
  mode_t mode = 0644;
  uid_t uid = 0;
  gid_t gid = 0;

  static FileSnapshot Take(const std::string& path);
  // Writes the bytes back (or removes a file that did not exist).
  void Restore(const std::string& path) const;
};

// The state of a schedule before it is replaced: its files and its job.
class ScheduleReplacement {
 public:
  // Keeps the files and, when a job of that name exists, its file's bytes
  // (also when they no longer read as a job). False when an existing job
  // could not be kept: it must then not be deleted.
  bool Keep(const std::vector<std::string>& files, const std::string& jobName);
  bool HadJob() const { return hadJob_; }
  // Puts files and job back as kept; any job made under the name since is
  // removed first.
  void Restore();

 private:
  std::vector<std::pair<std::string, FileSnapshot>> files_;
  std::string jobName_;
  bool hadJob_ = false;
  platform::scheduler::JobStore::Snapshot job_;
};

// kReportsGroup, ReportsGroupId, GiveToReportsGroup, OpenSharedRunFile:
// common/ReportsGroup.h.
