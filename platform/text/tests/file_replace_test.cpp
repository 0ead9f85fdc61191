#include "platform/text/FileReplace.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/text/FileIo.h"
#include "platform/text/tests/TempFolder.h"

using namespace platform::text;

namespace {
// Runs fn in a child process and returns its exit code; fn must only _exit.
template <class Fn>
int InChild(Fn fn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    fn();
    ::_exit(99);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(FileReplace, FormatsErrno) {
  EXPECT_EQ(FormatErrno(ENOENT), "Error: 2 No such file or directory");
  EXPECT_EQ(FormatErrno(EWOULDBLOCK), "Error: 11 Resource temporarily unavailable");
}

TEST(FileReplace, NewFileModeAndKeptLock) {
  TempFolder dir;
  const auto target = dir / "secret.ini";
  int fd = -1;
  ASSERT_TRUE(ReplaceFileContents(target, "abc", {.newFileMode = 0600, .keepLockedFd = &fd}));
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  EXPECT_EQ(ReadAll(target), "abc");

  // The kept descriptor is the target and holds an exclusive lock on it.
  int other = ::open(target.c_str(), O_RDONLY);
  EXPECT_NE(::flock(other, LOCK_SH | LOCK_NB), 0);
  ::close(fd);
  EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
  ::close(other);
}

TEST(FileReplace, FollowsSymbolicLink) {
  TempFolder dir;
  WriteAll(dir / "real", "old");
  ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContents(dir / "link", "new"));
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(dir / "real"), "new");
}

TEST(FileReplace, FailedWriteLosesNothing) {
  TempFolder dir;
  const auto target = dir / "keep.ini";
  WriteAll(target, "precious");
  int code = InChild([&] {
    // The file size limit makes the write fail part way.
    struct rlimit lim {16, 16};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::signal(SIGXFSZ, SIG_IGN);
    auto r = ReplaceFileContents(target, std::string(4096, 'x'));
    ::_exit(!r.ok() && r.error().rfind("Error: 27 ", 0) == 0 ? 0 : 1);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadAll(target), "precious");
  EXPECT_EQ(CountEntries(dir.path()), 1u);
}

TEST(FileReplace, ReadOnlyFolderLosesNothing) {
  TempFolder dir;
  const auto target = dir / "keep.ini";
  WriteAll(target, "precious");
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  int code = InChild([&] {
    // root passes every permission check: act as an ordinary user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    auto r = ReplaceFileContents(target, "changed");
    ::_exit(!r.ok() && r.error() == "Error: 13 Permission denied: " + target ? 0 : 1);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadAll(target), "precious");
}

// exactMode: the new file has newFileMode whatever the target had or the
// umask says.
TEST(FileReplace, ExactModeNarrowsAWiderTarget) {
  TempFolder dir;
  const std::string target = dir / "spool";
  const mode_t before = ::umask(0);
  for (const bool existed : {false, true}) {
    if (existed) {
      ASSERT_TRUE(ReplaceFileContents(target, "old", {.newFileMode = 0644}));
      ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    }
    ASSERT_TRUE(ReplaceFileContents(target, "new", {.newFileMode = 0600, .exactMode = true}));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << existed;
    EXPECT_EQ(ReadAll(target), "new");
  }
  ::umask(before);
}

// A piecewise replacement is private while written and touches the target
// only at Commit; Abandon leaves the target and no other file.
TEST(FileReplace, ReplacementIsPrivateUntilCommitAndAbandonKeepsTheTarget) {
  TempFolder dir;
  const auto target = dir / "report.txt";
  WriteAll(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(target));
    struct stat st {};
    ASSERT_EQ(::fstat(replacement.Fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(platform::text::WriteAll(replacement.Fd(), "new"));
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(CountEntries(dir.path()), 2u);
    if (commit) {
      ASSERT_TRUE(replacement.Commit());
    } else {
      replacement.Abandon();
    }
    EXPECT_EQ(ReadAll(target), commit ? "new" : "old");
    EXPECT_EQ(CountEntries(dir.path()), 1u);
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
}

// A link to a file not made yet gets that file; the link stays.
TEST(FileReplace, DanglingLinkGetsTheFileItNames) {
  TempFolder dir;
  ASSERT_EQ(::symlink("made", (dir / "link").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContents(dir / "link", "new"));
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(dir / "made"), "new");
}
