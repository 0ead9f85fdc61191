// FileLock: a second holder waits until the first lets go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "platform/text/FileLock.h"

namespace {

TEST(FileLockTest, SecondHolderWaitsForTheFirst) {
  // The process id keeps runs that go on at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("varnel_filelock_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "shared.ini.lock").string();

  platform::text::FileLock first;
  ASSERT_TRUE(first.Acquire(path).ok());
  std::atomic<bool> taken{false};
  std::thread second([&] {
    // The second holder has its own FileLock in the same process, so the lock must hold between
    // objects and threads too.
    platform::text::FileLock lock;
    EXPECT_TRUE(lock.Acquire(path).ok());
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(taken.load());  // still waiting
  // Release has to come before join: the second thread ends only after it gets the lock.
  first.Release();
  second.join();
  EXPECT_TRUE(taken.load());

  platform::text::FileLock nowhere;
  const platform::Result r = nowhere.Acquire((dir / "missing" / "x.lock").string());
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("missing"), std::string::npos) << r.error();
  std::filesystem::remove_all(dir);
}

}  // namespace
