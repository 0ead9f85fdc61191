/*
 * Writes the alert change marker into a temporary program folder and checks its two exact bytes,
 * the replacement of longer content, the renewed modification time and the failure result when the
 * folder is missing.
 */
#include "settingsconsole/shell/AlertChangeMarker.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/paths/TestSysRoot.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(AlertChangeMarkerTest, TwoBytesInTheProgramFolderWithANewTime) {
  platform::paths::TestSysRoot root;
  const std::string path = root.path() + "/VarnelzyrAlert.nuc";
  EXPECT_EQ(AlertChangeMarkerPath(), path);
  ASSERT_TRUE(WriteAlertChangeMarker());
  // The length is given because the second byte is NUL and would otherwise be cut off.
  EXPECT_EQ(Slurp(path), std::string("U\0", 2));

  // A longer file is replaced, and its modification time moves on.
  std::ofstream(path, std::ios::binary) << "something longer";
  // Set far in the past so that the check for a newer time does not depend on two writes falling
  // into different seconds.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  ASSERT_TRUE(WriteAlertChangeMarker());
  EXPECT_EQ(Slurp(path), std::string("\x55\x00", 2));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_GT(st.st_mtim.tv_sec, 1000000000);
}

TEST(AlertChangeMarkerTest, AMissingProgramFolderIsNoCrash) {
  platform::paths::TestSysRoot root;
  ::setenv("VARNEL_SYSROOT", (root.path() + "/missing").c_str(), 1);
  EXPECT_FALSE(WriteAlertChangeMarker());
}

}  // namespace
