/*
 * Keeps each job as a text file in one folder and changes it by reading, editing and replacing
 * that file under an exclusive lock. Calls such as Create and Read take the lock and hand over to
 * the Unlocked methods, which expect it to be held already. Reading goes from the file's bytes
 * through ParseJobFile to a Job; writing goes from FormatJobFile to a temporary file that is
 * renamed into place. The file's owner carries meaning, since the runner compares it with the
 * job's account, so a rewrite keeps it.
 */
#include "platform/scheduler/JobStore.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/scheduler/JobName.h"
#include "platform/service/Account.h"
#include "platform/text/FileReplace.h"

namespace platform::scheduler {

namespace {

constexpr const char* kExtension = ".job";
constexpr const char* kLockName = ".lock";

// Gives an empty text when the lookup fails or the uid has no entry. The name lies in the local
// buffer, so it has to be copied into the returned string before the buffer goes.
std::string UserNameOf(uid_t uid) {
  passwd pw;
  passwd* result = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &result) != 0 || result == nullptr) return std::string();
  return pw.pw_name;
}

// Opens a job's file for reading, never through a link.
platform::Result OpenJobFile(const std::string& path, int& fd) {
  // A link at this path makes the open fail with ELOOP, which is reported as an ordinary failure
  // with code 0, not as a missing job.
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) return platform::Result::Ok();
  const int e = errno;
  if (e == ENOENT) return platform::Result::Fail("No such job.", kErrNoSuchJob);
  return platform::Result::Fail(platform::text::FormatErrno(e) + ": " + path, e == EACCES ? kErrAccessDenied : 0);
}

// Reads an open file to its end and closes it.
platform::Result ReadAndClose(int fd, const std::string& path, std::string& out) {
  // Appends to out, so callers pass an empty string. The descriptor is closed on success and on
  // failure alike; callers must not close it again.
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int e = errno;
      ::close(fd);
      return platform::Result::Fail(platform::text::FormatErrno(e) + ": " + path);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return platform::Result::Ok();
}

}  // namespace

StoreLock::StoreLock(const std::string& folder) {
  const std::string path = platform::paths::Join(folder, kLockName);
  // The lock belongs to the open file, not to the process, so a spawned runner that inherited the
  // descriptor would go on holding it after the destructor ran; O_CLOEXEC prevents that. The
  // folder must exist already, as O_CREAT makes only the lock file.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    status_ = platform::Result::Fail(platform::text::FormatErrno(errno) + ": " + path);
    return;
  }
  // Blocks until the present holder lets go. A signal only interrupts the wait, so EINTR tries
  // again.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    status_ = platform::Result::Fail(platform::text::FormatErrno(errno) + ": " + path);
    ::close(fd_);
    // Keeps the destructor from closing a number that may by then belong to another file.
    fd_ = -1;
    return;
  }
}

StoreLock::~StoreLock() {
  // Closing the descriptor releases the lock. The lock file itself stays: if it were removed, one
  // process could hold the old file and another a new one, both believing they have the lock.
  if (fd_ >= 0) ::close(fd_);
}

std::string JobStore::DefaultFolder() { return platform::paths::Join(platform::paths::SystemRoot(), "scheduler"); }

JobStore::JobStore(std::string folder) : folder_(std::move(folder)) {}

// Joins without checking: a name with "/" would lead out of the folder, so names are to pass
// CheckJobName first.
std::string JobStore::PathOf(const std::string& name) const { return platform::paths::Join(folder_, name + kExtension); }

platform::Result JobStore::EnsureFolder() const {
  if (auto r = platform::paths::EnsureFolder(folder_, 0700); !r) return r;
  struct stat st{};
  if (::stat(folder_.c_str(), &st) != 0) return platform::Result::Fail(platform::text::FormatErrno(errno) + ": " + folder_);
  // Only the owner reads the jobs; a folder made looser by hand is tightened.
  if ((st.st_mode & 07777) != 0700 && st.st_uid == ::geteuid()) ::chmod(folder_.c_str(), 0700);
  return platform::Result::Ok();
}

platform::Result ResolveJobAccount(const std::string& account, std::string& linuxName, uid_t& uid, gid_t& gid,
                                   std::vector<gid_t>& groups) {
  std::string user = account, domain;
  if (const auto slash = account.find('\\'); slash != std::string::npos) {
    domain = account.substr(0, slash);
    user = account.substr(slash + 1);
  }
  if (auto r = platform::service::ResolveAccount(user, domain, linuxName); !r)
    return platform::Result::Fail("The account is not known on this computer.", kErrUnknownAccount);
  platform::service::AccountIds ids;
  if (auto r = platform::service::LookUpAccount(linuxName, ids); !r)
    return platform::Result::Fail("The account is not known on this computer.", kErrUnknownAccount);
  uid = ids.uid;
  gid = ids.gid;
  groups = ids.groups;
  return platform::Result::Ok();
}

platform::Result JobStore::Create(Job job, std::int64_t nowUtc, const ZoneClock& zone) {
  if (auto r = CheckJobName(job.name); !r) return platform::Result::Fail(r.error(), kErrInvalidName);
  if (job.program.empty() || job.program.front() != '/')
    return platform::Result::Fail("The program must be given with its full path.");
  if (job.account.empty()) {
    job.account = UserNameOf(::geteuid());
    if (job.account.empty()) return platform::Result::Fail("The caller's account has no name.", kErrUnknownAccount);
  }
  std::string linuxName;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  if (auto r = ResolveJobAccount(job.account, linuxName, uid, gid, groups); !r) return r;
  if (::geteuid() != 0 && uid != ::geteuid())
    return platform::Result::Fail("Only root can schedule a job under another account.", kErrAccessDenied);

  // The record of runs starts blank whatever the caller passed in. A leftover running flag or
  // process mark would make the tick hold the job back or Delete kill a process this job never
  // started.
  job.nextRun = NextRunAfter(job.trigger, nowUtc, zone);
  job.lastRun.reset();
  job.lastExitStatus.reset();
  job.lastError.clear();
  job.running = false;
  job.runId.clear();
  job.runner = ProcessMark();
  job.process = ProcessMark();

  // Must come before the lock, whose file lies in this folder.
  if (auto r = EnsureFolder(); !r) return r;
  StoreLock lock(folder_);
  if (!lock.status()) return lock.status();
  // Check and write happen under one lock, so of two callers creating the same name the second
  // finds the first one's file.
  if (::access(PathOf(job.name).c_str(), F_OK) == 0)
    return platform::Result::Fail("A job of that name exists.", kErrJobExists);
  return WriteUnlocked(job);
}

// Without an owner given, WriteBytesUnlocked takes the owner from the file being replaced, or
// leaves a new file with the caller.
platform::Result JobStore::WriteUnlocked(const Job& job) const {
  return WriteBytesUnlocked(job.name, FormatJobFile(job), nullptr, nullptr);
}

platform::Result JobStore::WriteBytesUnlocked(const std::string& name, const std::string& text, const uid_t* owner,
                                              const gid_t* group) const {
  // Written beside the job and renamed over its name: the rename replaces
  // the folder entry itself, so a link put in its place is never followed.
  const std::string path = PathOf(name);
  // The temporary file is in the same folder because rename cannot cross file systems. Its leading
  // dot keeps List from taking it for a job, even when the job's own name ends in ".job".
  const std::string temp = platform::paths::Join(folder_, ".tmp-" + std::to_string(::getpid()) + "-" + name);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return platform::Result::Fail(platform::text::FormatErrno(errno) + ": " + temp);
  // Gives up before the rename, so the job's present file stays as it was. The error number comes
  // in as an argument because close and unlink may change errno.
  auto abandon = [&](int e) {
    ::close(fd);
    ::unlink(temp.c_str());
    return platform::Result::Fail(platform::text::FormatErrno(e) + ": " + path);
  };
  // A write may take only part of the text, so the loop goes on from what is done. A write of zero
  // bytes sets no errno and is reported as EIO.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  // The job keeps its owner: the runner decides by it which accounts the
  // job may name.
  struct stat st{};
  // Restore as root passes the owner to set. Otherwise the owner of the file being replaced is
  // carried over when it is not the caller, as when root's tick updates a user's job. If the
  // change of owner fails, the write is abandoned, since a job under the wrong owner would be
  // judged differently by the runner.
  if (owner != nullptr && group != nullptr) {
    if ((*owner != ::geteuid() || *group != ::getegid()) && ::fchown(fd, *owner, *group) != 0) return abandon(errno);
  } else if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != ::geteuid() &&
             ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    return abandon(errno);
  }
  // The mode is set explicitly after any change of owner. The fsync comes before the rename, so
  // that after a crash the job's name does not point to a file whose contents never reached the
  // disk.
  if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) return abandon(errno);
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return platform::Result::Fail(platform::text::FormatErrno(e) + ": " + path);
  }
  return platform::Result::Ok();
}

// The caller holds the lock. The name check keeps the path inside the folder, and out is touched
// only when the whole file was read and parsed.
platform::Result JobStore::ReadUnlocked(const std::string& name, Job& out) const {
  if (!IsValidJobName(name)) return platform::Result::Fail("No such job.", kErrNoSuchJob);
  const std::string path = PathOf(name);
  int fd = -1;
  if (auto r = OpenJobFile(path, fd); !r) return r;
  std::string text;
  if (auto r = ReadAndClose(fd, path, text); !r) return r;
  Job job;
  if (auto r = ParseJobFile(text, job); !r) return r;
  // The file's name is the job's name; a differing inner name is not trusted.
  job.name = name;
  out = std::move(job);
  return platform::Result::Ok();
}

platform::Result JobStore::Read(const std::string& name, Job& out) const {
  StoreLock lock(folder_);
  // Without the folder the lock file cannot be made either; that means there are no jobs, while
  // with the folder present the lock's own failure is the answer.
  if (!lock.status()) return ::access(folder_.c_str(), F_OK) == 0 ? lock.status()
                                                                  : platform::Result::Fail("No such job.", kErrNoSuchJob);
  return ReadUnlocked(name, out);
}

// Takes no lock, so the answer can be out of date at once unless the caller holds it, as Delete
// does.
bool JobStore::Exists(const std::string& name) const {
  return IsValidJobName(name) && ::access(PathOf(name).c_str(), F_OK) == 0;
}

// Uses lstat, so for a link it reports the link's owner, not its target's. The name is not checked
// here; RunJob asks only after Update has read the job by that name.
platform::Result JobStore::OwnerOf(const std::string& name, uid_t& owner) const {
  struct stat st{};
  if (::lstat(PathOf(name).c_str(), &st) != 0) return platform::Result::Fail("No such job.", kErrNoSuchJob);
  owner = st.st_uid;
  return platform::Result::Ok();
}

platform::Result JobStore::TakeSnapshot(const std::string& name, Snapshot& out) const {
  if (!IsValidJobName(name)) return platform::Result::Fail("No such job.", kErrNoSuchJob);
  StoreLock lock(folder_);
  if (!lock.status()) return ::access(folder_.c_str(), F_OK) == 0 ? lock.status()
                                                                  : platform::Result::Fail("No such job.", kErrNoSuchJob);
  const std::string path = PathOf(name);
  int fd = -1;
  if (auto r = OpenJobFile(path, fd); !r) return r;
  struct stat st{};
  // Asks the open descriptor, not the path, so the owner and the bytes come from the same file.
  // Nothing is parsed, which lets a damaged job be kept as well.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return platform::Result::Fail("No such job.", kErrNoSuchJob);
  }
  Snapshot snapshot;
  snapshot.owner = st.st_uid;
  snapshot.group = st.st_gid;
  if (auto r = ReadAndClose(fd, path, snapshot.bytes); !r) return r;
  out = std::move(snapshot);
  return platform::Result::Ok();
}

// Writes the saved bytes without parsing them, so next run, run id and the other fields come back
// as they stood in the snapshot.
platform::Result JobStore::Restore(const std::string& name, const Snapshot& snapshot) {
  if (auto r = CheckJobName(name); !r) return platform::Result::Fail(r.error(), kErrInvalidName);
  if (auto r = EnsureFolder(); !r) return r;
  StoreLock lock(folder_);
  if (!lock.status()) return lock.status();
  if (::access(PathOf(name).c_str(), F_OK) == 0)
    return platform::Result::Fail("A job of that name exists.", kErrJobExists);
  // Only root can give a file away; anyone else's job was theirs anyway.
  if (::geteuid() == 0) return WriteBytesUnlocked(name, snapshot.bytes, &snapshot.owner, &snapshot.group);
  return WriteBytesUnlocked(name, snapshot.bytes, nullptr, nullptr);
}

platform::Result JobStore::List(std::vector<Job>& out) const {
  out.clear();
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) {
    // A folder not made yet is an empty list, not a failure.
    if (errno == ENOENT) return platform::Result::Ok();
    return platform::Result::Fail(platform::text::FormatErrno(errno) + ": " + folder_);
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    std::string file = e->d_name;
    const std::string ext = kExtension;
    // "backup.job" gives "backup"; a file called just ".job" has no name left and is skipped, as
    // is the lock file, which lacks the extension.
    if (file.size() <= ext.size() || file.compare(file.size() - ext.size(), ext.size(), ext) != 0) continue;
    std::string name = file.substr(0, file.size() - ext.size());
    if (IsValidJobName(name)) names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  // The names were gathered without the lock, so a job may have gone since; ReadUnlocked then
  // fails and the job is left out, just like a damaged one.
  StoreLock lock(folder_);
  if (!lock.status()) return lock.status();
  for (const auto& name : names) {
    Job job;
    if (ReadUnlocked(name, job)) out.push_back(std::move(job));
  }
  return platform::Result::Ok();
}

platform::Result JobStore::Update(const std::string& name, const std::function<bool(Job&)>& change, bool locked) {
  std::optional<StoreLock> lock;
  // A caller that already has a StoreLock must pass locked as true: a second lock on a fresh
  // descriptor would wait for the first one forever, even in the same process.
  if (!locked) {
    lock.emplace(folder_);
    if (!lock->status()) return lock->status();
  }
  Job job;
  if (auto r = ReadUnlocked(name, job); !r) return r;
  // On false the edits are dropped and the call still succeeds. The change must leave job.name
  // alone, because the file to write is chosen by it.
  if (!change(job)) return platform::Result::Ok();
  return WriteUnlocked(job);
}

platform::Result JobStore::Delete(const std::string& name, int endWaitMs) {
  if (!IsValidJobName(name)) return platform::Result::Fail("No such job.", kErrNoSuchJob);
  ProcessMark ended;
  {
    StoreLock lock(folder_);
    if (!lock.status()) return ::access(folder_.c_str(), F_OK) == 0
                                   ? lock.status()
                                   : platform::Result::Fail("No such job.", kErrNoSuchJob);
    Job job;
    // A file that exists but cannot be read or parsed can still be deleted; only its program,
    // being unknown, is not ended.
    const bool readable = static_cast<bool>(ReadUnlocked(name, job));
    if (!readable && !Exists(name)) return platform::Result::Fail("No such job.", kErrNoSuchJob);
    // Alive compares more than the pid, so a process that merely got the same number later is not
    // killed.
    if (readable && job.running && job.process.Alive()) {
      // The program leads its own process group: end all of it, as the
      // Windows scheduler's terminate ended the task's process at once.
      if (::kill(-job.process.pid, SIGKILL) != 0 && errno != ESRCH) {
        // The job's file is still there at this point, so a failed kill leaves the job on record.
        const int e = errno;
        return platform::Result::Fail("The running job could not be ended: " + platform::text::FormatErrno(e),
                                      e == EPERM ? kErrAccessDenied : 0);
      }
      ended = job.process;
    }
    // A runner that has not started the program yet finds the job gone.
    if (::unlink(PathOf(name).c_str()) != 0 && errno != ENOENT)
      return platform::Result::Fail(platform::text::FormatErrno(errno) + ": " + PathOf(name));
  }
  // The wait runs after the lock is released, so the tick and the runners are not held up by it.
  // Running out of time is no failure; the job's file is gone by then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(endWaitMs);
  while (ended.Alive() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return platform::Result::Ok();
}

}  // namespace platform::scheduler
