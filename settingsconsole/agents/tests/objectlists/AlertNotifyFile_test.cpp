// "Alt.ndr" as the settings console writes it and the central server reads
// it: the exact bytes for the three count forms, and a round trip.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/paths/TestSysRoot.h"
#include "settingsstore/AlertNotifyFile.h"

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

TEST(AlertNotifyFile, BytesOfTheThreeCountFormsAreReadBackByTheServersReader) {
  platform::paths::TestSysRoot root;
  const std::string path = AlertNotifyFilePath();
  EXPECT_EQ(path, root.path() + "/Alt.ndr");

  struct Case {
    std::string address;
    int32_t flag;
    std::vector<uint8_t> head;  // the bytes before the address
    std::size_t size;
  };
  const std::string ten = "a@corp.com";
  const std::string long300 = std::string(290, 'x') + "@corp.test";
  const Case cases[] = {
      {"", 0, {0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0}, 8},
      {ten, 1, {1, 0, 0, 0, 0xFF, 0xFE, 0xFF, 10}, 28},
      {long300, 1, {1, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}, 10 + 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.size());
    ASSERT_TRUE(WriteAlertNotifyAddress(path, c.address, c.flag));
    const std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.head.size())), c.head);
    if (!c.address.empty()) {
      // UTF-16LE: each ASCII character and a zero byte.
      EXPECT_EQ(bytes[c.head.size()], static_cast<uint8_t>(c.address[0]));
      EXPECT_EQ(bytes[c.head.size() + 1], 0);
    }
    int32_t flag = -1;
    std::string address = "old";
    ASSERT_TRUE(LoadAlertNotifyAddress(path, flag, address));
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(EncodeAlertNotifyAddress(c.address, c.flag), bytes);
  }
  EXPECT_EQ(Entries(root.path()), std::vector<std::string>{"Alt.ndr"});
}

TEST(AlertNotifyFile, UnreadableOrShortFilesLeaveTheValuesAndAFailedWriteKeepsTheOldFile) {
  platform::paths::TestSysRoot root;
  const std::string path = AlertNotifyFilePath();
  int32_t flag = 7;
  std::string address = "kept";
  EXPECT_FALSE(LoadAlertNotifyAddress(path, flag, address));  // missing
  {
    std::ofstream out(path, std::ios::binary);
    out.write("\x01\x00\x00", 3);  // flag cut short
  }
  EXPECT_FALSE(LoadAlertNotifyAddress(path, flag, address));
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(address, "kept");

  ASSERT_TRUE(WriteAlertNotifyAddress(path, "ops@corp.com", 1));
  // A write that fails part way (a full disk; here the file size limit of a
  // child) keeps the old file whole and leaves nothing beside it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{16, 16};
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(WriteAlertNotifyAddress(path, std::string(100, 'x') + "@corp.com", 0) ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Entries(root.path()), std::vector<std::string>{"Alt.ndr"});
  ASSERT_TRUE(LoadAlertNotifyAddress(path, flag, address));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(address, "ops@corp.com");
  EXPECT_FALSE(WriteAlertNotifyAddress(root.path() + "/no/such/folder/Alt.ndr", "", 0));
}

// The file is no other account's to write, whatever the umask; one its
// administrator set keeps that mode.
TEST(AlertNotifyFile, IsNotWritableByOthersUnderAnyUmask) {
  platform::paths::TestSysRoot root;
  const std::string path = AlertNotifyFilePath();
  const struct {
    mode_t umask;
    int before;  // -1: missing
    int after;
  } cases[] = {{0, -1, 0644}, {0, 0640, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.umask << (c.before < 0 ? ", new" : ", existing"));
    std::filesystem::remove(path);
    if (c.before >= 0) {
      ASSERT_TRUE(WriteAlertNotifyAddress(path, "old@corp.com", 0));
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    platform::paths::ScopedUmask mask(c.umask);
    ASSERT_TRUE(WriteAlertNotifyAddress(path, "ops@corp.com", 1));
    EXPECT_EQ(platform::paths::PermissionBits(path), c.after);
  }
}

}  // namespace
