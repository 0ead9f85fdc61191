/*
 * Runs real shell commands through RunProgramAndWait and checks the folder, the arguments and the
 * return codes, with the child reporting through files it writes by relative name.
 */
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "agenthost/common/ChildProcess.h"
#include "platform/paths/TestSysRoot.h"

namespace fs = std::filesystem;

TEST(RunProgramAndWait, StartsInTheGivenFolderAndReturnsTheExitCode) {
  platform::paths::TestSysRoot root;
  const fs::path folder = fs::path(root.path()) / "child";
  fs::create_directories(folder);
  // After -c and the script, the shell takes "sh" as $0, so "two words" is $1 and the text with
  // the quote is $2.
  const int code = RunProgramAndWait("/bin/sh", {"-c", "pwd > where.txt; echo \"$1|$2\" > args.txt; exit 3", "sh",
                                                 "two words", "p@ss w'rd"},
                                     folder.string());
  EXPECT_EQ(code, 3);
  std::ifstream where(folder / "where.txt");
  std::string line;
  std::getline(where, line);
  // Both sides are resolved because pwd may spell the same folder differently when a link is part
  // of the path.
  EXPECT_EQ(fs::canonical(line), fs::canonical(folder));
  std::ifstream args(folder / "args.txt");
  std::getline(args, line);
  EXPECT_EQ(line, "two words|p@ss w'rd") << "each argument arrives whole";
}

TEST(RunProgramAndWait, ReportsWhatCouldNotStartAndSignals) {
  platform::paths::TestSysRoot root;
  EXPECT_EQ(RunProgramAndWait(root.path() + "/missing", {}, root.path()), -1);
  EXPECT_EQ(RunProgramAndWait("/bin/true", {}, root.path() + "/no-such-folder"), -1);
  // $$ is the shell's own process id, so it kills itself with signal 9 and the result is 128 + 9 =
  // 137.
  EXPECT_EQ(RunProgramAndWait("/bin/sh", {"-c", "kill -9 $$"}, root.path()), 128 + SIGKILL);
}
