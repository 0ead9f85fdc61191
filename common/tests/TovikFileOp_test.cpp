/*
 * Exercises the file wrapper on real files: mode 0 opens only what exists, mode 1 also creates,
 * and any descriptor still open is released on reopening or destruction. Each test works in its
 * own temporary directory, so the tests share no files.
 */
#include "common/TovikFileOp.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/paths/TestSysRoot.h"

namespace fs = std::filesystem;

namespace {

class TovikFileOpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tovikfileop_test_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable, and dir_ takes
    // it only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code, remove_all reports a failure without throwing, so cleanup can't abort
    // the test run.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Walking the directory opens a descriptor of its own, which is counted each time, so only
  // differences between two counts mean anything.
  static size_t OpenDescriptors() { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); }
  std::string dir_;
};

}  // namespace

TEST_F(TovikFileOpTest, SizeKeepsThePosition) {
  const std::string path = dir_ + "/data";
  std::ofstream(path, std::ios::binary) << "0123456789";
  CTovikFileOp file;
  ASSERT_TRUE(file.Open(path, 0));
  EXPECT_EQ(file.GetPosition(), 0);
  EXPECT_EQ(file.GetSize(), 10);
  EXPECT_EQ(file.GetPosition(), 0);
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(file.GetSize(), -1);
  EXPECT_EQ(file.GetPosition(), -1);

  ASSERT_TRUE(file.Open(path, 1));
  // The starting position in mode 1 is not fixed here; only that GetSize puts it back.
  const long before = file.GetPosition();
  EXPECT_EQ(file.GetSize(), 10);
  EXPECT_EQ(file.GetPosition(), before);
}

TEST_F(TovikFileOpTest, Modes) {
  CTovikFileOp file;
  // A path that is not ASCII and longer than 259 bytes.
  const std::string folder = dir_ + "/" + std::string(200, 'f');
  ASSERT_TRUE(fs::create_directory(folder));
  // The length is split over two names of 200 and 107 bytes, because Linux file systems commonly
  // limit a single name to 255 bytes.
  const std::string path = folder + "/d\xC3\xA9j\xC3\xA0-" + std::string(100, 'x');
  // An unknown mode fails without an error text, unlike the missing file below.
  EXPECT_FALSE(file.Open(path, 2));
  EXPECT_EQ(file.GetSize(), -1);
  EXPECT_EQ(file.GetErrorText(), "");

  EXPECT_FALSE(file.Open(path, 0));  // must exist
  EXPECT_EQ(file.GetErrorText(), "Problem opening the file.");
  ASSERT_TRUE(file.Open(path, 1));  // created
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(file.GetSize(), 0);
}

// A file it makes is no other account's to write, whatever the umask; one
// that exists keeps the mode it has.
TEST_F(TovikFileOpTest, CreatedFileIsNotWritableByOthersUnderAnyUmask) {
  // With umask 0 a plain 0666 creation would give 0666, so the expected 0644 must come from the
  // wrapper itself. With umask 077, 0644 loses the group and other bits and becomes 0600.
  const struct {
    mode_t umask;
    int before;  // -1: missing
    int after;
  } cases[] = {{0, -1, 0644}, {077, -1, 0600}, {0, 0666, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.umask << (c.before < 0 ? ", new" : ", existing"));
    const std::string path = dir_ + "/data";
    fs::remove(path);
    if (c.before >= 0) {
      std::ofstream(path) << "kept";
      // The mode is set explicitly because the one the stream creates the file with depends on the
      // umask of the test process.
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    platform::paths::ScopedUmask mask(c.umask);
    CTovikFileOp file;
    ASSERT_TRUE(file.Open(path, 1));
    EXPECT_EQ(platform::paths::PermissionBits(path), c.after);
  }
}

TEST_F(TovikFileOpTest, DestructorAndReopenCloseTheStream) {
  const size_t before = OpenDescriptors();
  {
    CTovikFileOp file;
    ASSERT_TRUE(file.Open(dir_ + "/a", 1));
    // Opening the second file must release the first: one descriptor more than before, not two.
    ASSERT_TRUE(file.Open(dir_ + "/b", 1));
    EXPECT_EQ(OpenDescriptors(), before + 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}
