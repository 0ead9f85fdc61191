#pragma once
// The job store: one file per job, "<name>.job" (mode 0600) in the folder
// <root>/scheduler (mode 0700). Every change is a whole-file replace under
// the folder's lock file, so the console, the tick and the runners never
// see half a job.
//
// Accounts: a job runs as the account it names. Only root may name an
// account other than its own; the file keeps its creator as owner, and the
// runner refuses a job whose owner is neither root nor the account.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/base/Result.h"
#include "platform/scheduler/Job.h"
#include "platform/scheduler/ZoneClock.h"

namespace platform::scheduler {

// Failure numbers callers tell apart (the Win32 ones where there was one).
inline constexpr int kErrNoSuchJob = 2;        // ERROR_FILE_NOT_FOUND
inline constexpr int kErrAccessDenied = 5;     // ERROR_ACCESS_DENIED
inline constexpr int kErrJobExists = 80;       // ERROR_FILE_EXISTS
inline constexpr int kErrInvalidName = 123;    // ERROR_INVALID_NAME
inline constexpr int kErrUnknownAccount = 1332;  // ERROR_NONE_MAPPED

// The folder's lock, held for one read-change-write.
class StoreLock {
 public:
  explicit StoreLock(const std::string& folder);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  const platform::Result& status() const { return status_; }

 private:
  int fd_ = -1;
  platform::Result status_;
};

class JobStore {
 public:
  // <root>/scheduler of the current system root.
  static std::string DefaultFolder();

  explicit JobStore(std::string folder = DefaultFolder());
  const std::string& Folder() const { return folder_; }
  std::string PathOf(const std::string& name) const;

  // Checks the name, the program (an absolute path) and the account, fills
  // in an empty account with the caller's own, computes the first run after
  // `nowUtc` and writes the job. An existing job of that name is refused
  // (kErrJobExists): replacing one is Delete and then Create.
  platform::Result Create(Job job, std::int64_t nowUtc, const ZoneClock& zone);
  platform::Result Read(const std::string& name, Job& out) const;
  bool Exists(const std::string& name) const;
  // Every readable job, by name; damaged files are passed over.
  platform::Result List(std::vector<Job>& out) const;
  // Ends the job's program when it runs (its whole process group, at once),
  // waits up to `endWait` for it to go, then removes the job.
  platform::Result Delete(const std::string& name, int endWaitMs = 10000);

  // For the tick and the runner: reads the job, lets `change` edit it and
  // writes it back when `change` returns true; all under the lock, which the
  // caller may already hold (`locked`).
  platform::Result Update(const std::string& name, const std::function<bool(Job&)>& change, bool locked = false);
  // Owner of the job's file.
  platform::Result OwnerOf(const std::string& name, uid_t& owner) const;

  // The job's file as it is, with its owner: what Restore puts back when a
  // replacement fails, also for a file that no longer parses.
  struct Snapshot {
    std::string bytes;
    uid_t owner = 0;
    gid_t group = 0;
  };
  platform::Result TakeSnapshot(const std::string& name, Snapshot& out) const;
  // Writes the snapshot back as the job's file; refused (kErrJobExists)
  // while a job of that name exists.
  platform::Result Restore(const std::string& name, const Snapshot& snapshot);

  platform::Result EnsureFolder() const;

 private:
  platform::Result ReadUnlocked(const std::string& name, Job& out) const;
  platform::Result WriteUnlocked(const Job& job) const;
  platform::Result WriteBytesUnlocked(const std::string& name, const std::string& text, const uid_t* owner,
                                      const gid_t* group) const;

  std::string folder_;
};

// The account's Linux name and ids: "DOMAIN\user" and ".\user" forms as
// the services take them.
platform::Result ResolveJobAccount(const std::string& account, std::string& linuxName, uid_t& uid, gid_t& gid,
                                   std::vector<gid_t>& groups);

}  // namespace platform::scheduler
