/*
 * Runs the file helpers against real files in a temporary folder and checks the outcome through
 * plain system calls: contents, errno, mode bits, allocated blocks and descriptor flags. Tests of
 * creation modes clear the umask first and put it back at the end, since it belongs to the whole
 * process and would otherwise hide bits that a helper sets too widely.
 */
#include "platform/text/FileIo.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/text/tests/TempFolder.h"

namespace text = platform::text;

TEST(FileIo, WholeWritesAndReadsCrossTheReadBuffer) {
  TempFolder dir;
  const std::string path = dir / "data.bin";
  std::string bytes;
  // Since 7 is odd, i * 7 cut to a byte runs through all 256 values, so zeros and bytes above 0x7F
  // are in the data too.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
  {
    text::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(text::WriteAll(fd.get(), bytes));
    EXPECT_TRUE(fd.Close());
    EXPECT_FALSE(fd.valid());
  }
  EXPECT_EQ(text::ReadWholeFile(path), bytes);

  // A limit stops the read there; what was in `out` stays in front.
  text::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string head = "x";
  ASSERT_TRUE(text::ReadAll(fd.get(), head, 70000));
  EXPECT_EQ(head, "x" + bytes.substr(0, 70000));
  std::string rest;
  // This read goes on from the descriptor's own offset, so it also proves that the limited read
  // consumed exactly 70000 bytes and no more.
  ASSERT_TRUE(text::ReadAll(fd.get(), rest));
  EXPECT_EQ(rest, bytes.substr(70000));
}

TEST(FileIo, FailuresKeepErrno) {
  TempFolder dir;
  errno = 0;
  EXPECT_EQ(text::ReadWholeFile(dir / "missing"), std::nullopt);
  EXPECT_EQ(errno, ENOENT);
  // A folder opens but cannot be read.
  errno = 0;
  EXPECT_EQ(text::ReadWholeFile(dir.path()), std::nullopt);
  EXPECT_EQ(errno, EISDIR);

  text::UniqueFd readOnly(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  errno = 0;
  // The descriptor was opened for reading only, which makes the write fail with EBADF.
  EXPECT_FALSE(text::WriteAll(readOnly.get(), "abc"));
  EXPECT_EQ(errno, EBADF);

  EXPECT_TRUE(text::SyncFolder(dir.path()));
  EXPECT_FALSE(text::SyncFolder(dir / "missing"));
}

TEST(FileIo, UniqueFdClosesWhenItGoes) {
  int raw = -1;
  {
    text::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    raw = fd.get();
    ASSERT_GE(raw, 0);
  }
  errno = 0;
  // Nothing is opened between the end of the scope and this call, so the number has not been given
  // out again and must be unknown to the system.
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

// The mode is set, not left to the umask or to what the file had.
TEST(FileIo, OpenWithModeGivesExactlyTheMode) {
  TempFolder dir;
  const std::string path = dir / "private.log";
  const mode_t before = ::umask(0);
  // Here 0 stands for no file at all; 0644 and 0666 are files that exist with wider modes and must
  // be narrowed.
  for (const mode_t had : {mode_t{0}, mode_t{0644}, mode_t{0666}}) {
    if (had != 0) {
      text::UniqueFd made(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, had));
      ASSERT_EQ(::fchmod(made.get(), had), 0);
    } else {
      ::unlink(path.c_str());
    }
    text::UniqueFd fd(text::OpenWithMode(path, O_WRONLY | O_CREAT | O_APPEND, 0600));
    ASSERT_TRUE(fd.valid()) << std::oct << had;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << had;
  }
  ::umask(before);
}

// Blocks of its own that read as zeros; a longer file keeps its size and bytes.
TEST(FileIo, PreallocateOwnsBlocksThatReadAsZeros) {
  TempFolder dir;
  const std::string path = dir / "spare";
  constexpr uint64_t kBytes = 1u << 20;
  {
    text::UniqueFd fd(text::OpenWithMode(path, O_WRONLY | O_CREAT, 0600));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(text::Preallocate(fd.get(), kBytes));
    struct stat st {};
    ASSERT_EQ(::fstat(fd.get(), &st), 0);
    // The test counts st_blocks in units of 512 bytes, so 1 MiB needs at least 2048 of them; a
    // file merely extended to that size could show far fewer.
    EXPECT_GE(static_cast<uint64_t>(st.st_blocks) * 512, kBytes) << "allocated, not a hole";
    // The text must land at offset 0, so the preallocation may not have moved the descriptor's
    // write position.
    ASSERT_TRUE(text::WriteAll(fd.get(), "head"));
    ASSERT_TRUE(text::Preallocate(fd.get(), 16));
  }
  EXPECT_EQ(text::FileSize(path), kBytes);
  const std::optional<std::string> bytes = text::ReadWholeFile(path);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->substr(0, 4), "head");
  EXPECT_EQ(bytes->find_first_not_of('\0', 4), std::string::npos);
  EXPECT_FALSE(text::FileSize(dir / "missing"));
}

// fopen's streams, but a new file gets the mode given less the umask (never
// 0666), an existing one keeps its own, and the descriptor is close-on-exec.
TEST(FileIo, OpenStreamCreatesWithTheModeGiven) {
  TempFolder dir;
  const std::string path = dir / "export.csv";
  const mode_t before = ::umask(0);
  const struct {
    const char* how;
    mode_t had;  // 0: missing
    const char* contentAfter;
    unsigned modeAfter;
  } cases[] = {
      {"wb", 0, "new", 0644},     {"ab+", 0, "new", 0644},       {"wb", 0666, "new", 0666},
      {"ab+", 0600, "oldnew", 0600}, {"rb+", 0640, "new", 0640},
  };
  // The expected contents follow from the mode: "wb" empties the old file, "ab+" adds after it to
  // give "oldnew", and "rb+" writes from the start, where three new bytes cover the three old
  // ones.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.how << " over " << std::oct << c.had);
    ::unlink(path.c_str());
    if (c.had != 0) {
      text::UniqueFd made(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, c.had));
      ASSERT_TRUE(text::WriteAll(made.get(), "old"));
      ASSERT_EQ(::fchmod(made.get(), c.had), 0);
    }
    std::FILE* stream = text::OpenStream(path, c.how, 0644);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(::fcntl(::fileno(stream), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_GE(std::fputs("new", stream), 0);
    ASSERT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(text::ReadWholeFile(path), c.contentAfter);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
  }
  ::umask(before);
  // Reading a missing file or a mode fopen refuses makes nothing.
  ::unlink(path.c_str());
  // "rb" is a good mode that fails on the missing file; "x" and the empty string are refused as
  // modes. The errno reset above shows that each failure sets its own reason.
  for (const char* how : {"rb", "x", ""}) {
    errno = 0;
    EXPECT_EQ(text::OpenStream(path, how, 0644), nullptr) << how;
    EXPECT_NE(errno, 0) << how;
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << how;
  }
}
