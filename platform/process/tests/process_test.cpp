/*
 * Checks the process listing against the live /proc, where the test must find itself, and against
 * a small tree built in the temp folder, whose right answer is known exactly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/process/Process.h"

namespace fs = std::filesystem;
using platform::process::EnumerateProcesses;
using platform::process::ExecutableName;

TEST(ProcessEnumeration, ListsThisProcessWithItsExecutable) {
  const auto processes = EnumerateProcesses();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  bool found = false;
  for (const auto& p : processes) {
    if (p.pid == ::getpid()) {
      EXPECT_EQ(p.executable, self);
      found = true;
    }
    EXPECT_FALSE(p.executable.empty());
    EXPECT_EQ(p.executable.front(), '/') << p.executable;
  }
  EXPECT_TRUE(found);
  // Depends on the name of the built test program; renaming that binary breaks this check.
  EXPECT_EQ(ExecutableName(self), "platform_process_test");
}

// A made-up proc tree: folders that are no process, a process without a
// readable executable and a replaced executable.
TEST(ProcessEnumeration, SkipsWhatCannotBeRead) {
  const fs::path root = fs::temp_directory_path() / ("proc-fixture-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same pid may have left, since create_symlink throws when
  // the link already exists.
  fs::remove_all(root);
  for (const char* dir : {"12", "7", "self", "3x", "40"}) fs::create_directories(root / dir);
  fs::create_symlink("/usr/bin/srv tool", root / "12" / "exe");
  fs::create_symlink("/opt/app/bin/agent (deleted)", root / "7" / "exe");
  fs::create_symlink("/usr/bin/false", root / "self" / "exe");
  fs::create_symlink("/usr/bin/false", root / "3x" / "exe");
  std::ofstream(root / "40" / "exe") << "not a link";  // readlink fails: skipped

  const auto processes = EnumerateProcesses(root.string());
  // ASSERT ends the test on a wrong count, so the indexing below stays in range.
  ASSERT_EQ(processes.size(), 2u);
  // Shows that the order is numeric: sorted as text, "12" would come before "7".
  EXPECT_EQ(processes[0].pid, 7);
  EXPECT_EQ(processes[0].executable, "/opt/app/bin/agent");
  EXPECT_EQ(processes[1].pid, 12);
  EXPECT_EQ(ExecutableName(processes[1].executable), "srv tool");
  EXPECT_TRUE(EnumerateProcesses((root / "missing").string()).empty());
  fs::remove_all(root);
}
