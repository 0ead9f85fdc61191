/*
 * Starts real programs such as /bin/sh and /bin/sleep through ChildProcess and checks what the
 * parent sees of them: exit codes, errors, signals and output. Shell builds the options for
 * scripts, while other tests name a program directly. Files under a TestSysRoot carry results back
 * from the children, and WaitUntil polls where a result can arrive late. The last test runs copies
 * of one program from two paths, to check that processes are found and ended by their executable.
 */
#include <csignal>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/paths/TestSysRoot.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/ProcessTable.h"
#include "platform/service/testing/ServiceTesting.h"

namespace {

using platform::service::ChildProcess;
using platform::service::SpawnOptions;
using platform::service::testsupport::ProcessAlive;
using platform::service::testsupport::ReadText;
using platform::service::testsupport::WaitUntil;

SpawnOptions Shell(const std::string& script) {
  SpawnOptions o;
  o.program = "/bin/sh";
  o.arguments = {"-c", script};
  return o;
}

TEST(ChildProcessTest, RunsInItsFolderWithTheGivenEnvironmentAndReportsItsExitCode) {
  platform::paths::TestSysRoot root;
  ::setenv("VARNEL_TEST_KEEP", "inherited", 1);
  ::setenv("VARNEL_TEST_FOO", "old", 1);
  // "out" is a relative path, so finding it under the root already shows that the working folder
  // was set before the program ran.
  SpawnOptions o = Shell("pwd > out; echo $VARNEL_TEST_FOO $VARNEL_TEST_KEEP >> out; exit 7");
  o.workingDirectory = root.path();
  o.environment = {"VARNEL_TEST_FOO=new"};
  ChildProcess child;
  ASSERT_TRUE(ChildProcess::Spawn(o, child).ok());
  ASSERT_TRUE(child.WaitForExit(std::chrono::seconds(30)));
  EXPECT_EQ(child.ExitCode(), 7);
  EXPECT_FALSE(child.IsRunning());
  // The given FOO replaces the inherited "old", while KEEP, which the options do not mention,
  // passes through.
  EXPECT_EQ(ReadText(root.path() + "/out"), root.path() + "\nnew inherited\n");
}

TEST(ChildProcessTest, FailsWithTheReasonWhenTheProgramCannotRun) {
  platform::paths::TestSysRoot root;
  struct Case {
    std::string program;
    std::string folder;
    std::string reason;
  };
  const Case cases[] = {
      {root.path() + "/missing", "", "cannot run the program"},
      {root.path(), "", "cannot run the program"},  // a folder
      {"/bin/true", root.path() + "/no-such-folder", "cannot enter the working folder"},
  };
  for (const Case& c : cases) {
    SpawnOptions o;
    o.program = c.program;
    o.workingDirectory = c.folder;
    ChildProcess child;
    platform::Result r = ChildProcess::Spawn(o, child);
    EXPECT_FALSE(r.ok()) << c.program;
    // The reason has to tell a bad program from a bad folder: /bin/true itself can run, so the
    // third case fails on its folder alone.
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << r.error();
    EXPECT_FALSE(child.Valid());
  }
}

TEST(ChildProcessTest, ChildGetsOnlyTheStandardDescriptorsAndNoBlockedSignals) {
  // A descriptor without close-on-exec and a blocked SIGTERM in the parent
  // must not reach the child.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &term, &previous);
  SpawnOptions o;
  o.program = "/bin/sleep";
  o.arguments = {"100"};
  ChildProcess child;
  platform::Result r = ChildProcess::Spawn(o, child);
  // The mask is put back before the first assertion on r, since a failing ASSERT returns at once
  // and would leave SIGTERM blocked for the tests that follow.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(leaky);
  ASSERT_TRUE(r.ok()) << r.error();

  // The program may hold a file of its own for a moment while it starts.
  auto fds = [&] {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(child.Pid()) + "/fd", ec)) {
      out.push_back(e.path().filename().string());
    }
    // A directory is listed in no fixed order, and the comparison below needs "0", "1", "2".
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_TRUE(WaitUntil([&] { return fds() == std::vector<std::string>{"0", "1", "2"}; }));
  const std::string status = ReadText("/proc/" + std::to_string(child.Pid()) + "/status");
  // SigBlk is a mask in hexadecimal with one bit per signal; all zeros means that the SIGTERM
  // blocked in the parent was not inherited.
  EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos);

  ASSERT_TRUE(child.Signal(SIGTERM).ok());
  ASSERT_TRUE(child.WaitForExit(std::chrono::seconds(30)));
  // Death by a signal is reported the way a shell does it: SIGTERM is 15, so the code is 143.
  EXPECT_EQ(child.ExitCode(), 128 + SIGTERM);
}

TEST(ChildProcessTest, KillEndsTheChildAndIsHarmlessOnceItEnded) {
  SpawnOptions o;
  o.program = "/bin/sleep";
  o.arguments = {"100"};
  ChildProcess child;
  ASSERT_TRUE(ChildProcess::Spawn(o, child).ok());
  EXPECT_TRUE(child.IsRunning());
  // A limit of zero merely asks: the child is still asleep, so the wait fails at once.
  EXPECT_FALSE(child.WaitForExit(std::chrono::milliseconds(0)));
  const pid_t pid = child.Pid();
  ASSERT_TRUE(child.Kill().ok());
  EXPECT_FALSE(child.IsRunning());
  EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
  // No polling here: Kill has to return with the child already ended and reaped.
  EXPECT_FALSE(ProcessAlive(pid));
  EXPECT_TRUE(child.Kill().ok());
  EXPECT_TRUE(child.Signal(SIGTERM).ok());
}

TEST(ChildProcessTest, GroupSignalReachesWhatTheChildStarted) {
  platform::paths::TestSysRoot root;
  // The shell writes the pid of its background sleep to the file, and "wait" keeps the shell
  // itself alive until the signal comes.
  SpawnOptions o = Shell("sleep 100 & echo $! > " + root.path() + "/grandchild; wait");
  o.newSession = true;
  ChildProcess child;
  ASSERT_TRUE(ChildProcess::Spawn(o, child).ok());
  // The redirection creates the file before echo fills it, so the test waits for content and not
  // just for the file.
  ASSERT_TRUE(WaitUntil([&] { return !ReadText(root.path() + "/grandchild").empty(); }));
  const pid_t grandchild = std::stoi(ReadText(root.path() + "/grandchild"));
  // A new session makes the child the leader of its own group; without that, SignalGroup could not
  // reach the grandchild apart from the test's own processes.
  EXPECT_EQ(::getpgid(child.Pid()), child.Pid());
  ASSERT_TRUE(child.SignalGroup(SIGKILL).ok());
  ASSERT_TRUE(child.WaitForExit(std::chrono::seconds(30)));
  // WaitForExit covers the direct child alone; the grandchild is reaped by another process, at a
  // moment the test cannot know.
  EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(grandchild); }));
}

TEST(ChildProcessTest, RunAndCaptureReturnsTheOutputAndEndsAProgramThatHangs) {
  std::string output;
  int code = -1;
  ASSERT_TRUE(platform::service::RunAndCapture(Shell("echo hello; echo err >&2; exit 3"), std::chrono::seconds(30),
                                               output, code)
                  .ok());
  // "err" went to standard error and must not show up in the captured text.
  EXPECT_EQ(output, "hello\n");
  EXPECT_EQ(code, 3);
  // With exec the sleep takes the place of the shell, so the process that overruns the 200 ms is
  // the one that was started.
  platform::Result hung =
      platform::service::RunAndCapture(Shell("exec sleep 100"), std::chrono::milliseconds(200), output, code);
  EXPECT_FALSE(hung.ok());
}

TEST(ChildProcessTest, StandardInputTextReachesTheChildAndThenEnds) {
  struct Case {
    std::string text;
    bool closeCallersStdin;  // a daemon's 0 is free: the pipe must not land there
  };
  const Case cases[] = {{"line one\nline two\n", false}, {"", false}, {"secret\n", true}};
  platform::paths::TestSysRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string out = root.path() + "/out";
    // Without this a round could pass on the output of the one before.
    std::filesystem::remove(out);
    // cat ends at the end of its input, so "end" appears only if the writing side of the pipe was
    // closed. With an empty text the output is just "end".
    SpawnOptions o = Shell("cat; echo end");
    o.standardInput = c.text;
    o.outputFile = out;
    const int savedStdin = c.closeCallersStdin ? ::dup(0) : -1;
    // Frees descriptor 0, the lowest number, which the next descriptor opened in this process will
    // get. The copy in savedStdin brings the test's own input back before any assertion can
    // return.
    if (c.closeCallersStdin) ::close(0);
    ChildProcess child;
    const platform::Result r = ChildProcess::Spawn(o, child);
    if (c.closeCallersStdin) {
      ::dup2(savedStdin, 0);
      ::close(savedStdin);
    }
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_TRUE(child.WaitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(child.ExitCode(), 0);
    EXPECT_EQ(ReadText(out), c.text + "end\n");
  }

  // A child that never reads cannot hold up the start, and one that ends
  // before reading leaves nothing behind.
  SpawnOptions quiet;
  quiet.program = "/bin/true";
  // /bin/true reads none of these 60000 bytes, yet the start must succeed and the exit code stay
  // 0.
  quiet.standardInput = std::string(60000, 'x');
  ChildProcess child;
  ASSERT_TRUE(ChildProcess::Spawn(quiet, child).ok());
  ASSERT_TRUE(child.WaitForExit(std::chrono::seconds(30)));
  EXPECT_EQ(child.ExitCode(), 0);

  // One byte over the limit: the start is refused with an error that names the input, and no child
  // is left in the object.
  quiet.standardInput = std::string(platform::service::kMaxStandardInput + 1, 'x');
  ChildProcess none;
  const platform::Result tooLong = ChildProcess::Spawn(quiet, none);
  EXPECT_FALSE(tooLong.ok());
  EXPECT_NE(tooLong.error().find("standard input"), std::string::npos) << tooLong.error();
  EXPECT_FALSE(none.Valid());
}

TEST(ProcessTableTest, EndsOnlyProcessesOfThatVeryFile) {
  platform::paths::TestSysRoot root;
  const std::string mine = root.path() + "/QvrAgent/services";
  // Same file name and same content as the first copy, one folder deeper, so a match on the name
  // or on the start of the path would wrongly take in this process too.
  const std::string other = root.path() + "/QvrAgent/filer1/services";
  ASSERT_TRUE(platform::service::testsupport::CopyProgram("/bin/sleep", mine));
  ASSERT_TRUE(platform::service::testsupport::CopyProgram("/bin/sleep", other));
  ChildProcess a;
  ChildProcess b;
  SpawnOptions oa;
  oa.program = mine;
  oa.arguments = {"100"};
  SpawnOptions ob = oa;
  ob.program = other;
  ASSERT_TRUE(ChildProcess::Spawn(oa, a).ok());
  ASSERT_TRUE(ChildProcess::Spawn(ob, b).ok());

  EXPECT_EQ(platform::service::FindProcessesByExecutable(mine), std::vector<pid_t>{a.Pid()});
  // The path may name the file through links in its folders.
  std::filesystem::create_directory_symlink(root.path() + "/QvrAgent", root.path() + "/link");
  EXPECT_EQ(platform::service::FindProcessesByExecutable(root.path() + "/link/services"), std::vector<pid_t>{a.Pid()});

  // The result counts the processes ended: a is one, and b must still be running afterwards.
  EXPECT_EQ(platform::service::EndProcessesByExecutable(mine), 1);
  EXPECT_TRUE(a.WaitForExit(std::chrono::seconds(30)));
  EXPECT_TRUE(b.IsRunning());
  b.Kill();
}

}  // namespace
