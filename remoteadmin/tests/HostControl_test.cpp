/*
 * Checks the host control code from its parts up to the finished program. The first tests derive
 * workgroup, users, disks and shares from small configuration files written to a test root. The
 * next ones cover the text format for service configurations and replies, and the numbers given to
 * service errors. The last ones run HostControl as a child process and take its output apart with
 * the same ParseReply. Tests that manage services need a supervisor running for the same root, and
 * the manager choice is set for both this process and the child.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/paths/TestSysRoot.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"
#include "remoteadmin/HostControl/HostControlWire.h"
#include "remoteadmin/HostControl/HostOps.h"

namespace {

namespace fs = std::filesystem;
namespace svc = platform::service;
using namespace std::chrono_literals;

// FactSources holds the paths the queries read, so pointing them at files in root_ keeps the
// results independent of the machine running the test.
class HostFactsTest : public ::testing::Test {
 protected:
  // The stream is a temporary that is flushed and closed at the end of its statement, so the text
  // is on disk before the path is returned. Using a name again replaces the earlier file.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = root_.path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  platform::paths::TestSysRoot root_;
};

TEST_F(HostFactsTest, WorkgroupComesFromSambaThenTheDnsDomain) {
  hostcontrol::FactSources sources;
  sources.smbConf = Write("smb.conf",
                          "; comment\n"
                          "[global]\n"
                          "   server string = files\n"
                          "   Work Group = corp\n"
                          "[data]\n   path = /srv/data\n");
  // Both sources are set at this point, and Samba's wins: the result is CORP and not SALES. The
  // key is recognized although it is written "Work Group", and the value is put in capitals.
  sources.dnsName = "fs1.sales.example.com";
  std::string workgroup;
  ASSERT_TRUE(hostcontrol::QueryWorkgroup(workgroup, sources).ok());
  EXPECT_EQ(workgroup, "CORP");

  // Without smb.conf the host label is dropped from fs1.sales.example.com and the first label of
  // the rest is taken, which gives SALES.
  sources.smbConf = root_.path() + "/missing.conf";
  ASSERT_TRUE(hostcontrol::QueryWorkgroup(workgroup, sources).ok());
  EXPECT_EQ(workgroup, "SALES");

  // No domain in the name: resolv.conf's domain, else its search list.
  sources.dnsName = "fs1";
  sources.resolvConf = Write("resolv.conf", "nameserver 10.0.0.1\nsearch lab.example.org other.org\n");
  ASSERT_TRUE(hostcontrol::QueryWorkgroup(workgroup, sources).ok());
  EXPECT_EQ(workgroup, "LAB");
  // The domain line wins although the search line stands before it, so the order in the file does
  // not decide.
  sources.resolvConf = Write("resolv2.conf", "search lab.example.org\ndomain Branch.example.org\n");
  ASSERT_TRUE(hostcontrol::QueryWorkgroup(workgroup, sources).ok());
  EXPECT_EQ(workgroup, "BRANCH");
  // When every source fails the query still succeeds and answers with the fixed name WORKGROUP.
  sources.resolvConf = root_.path() + "/missing.conf";
  ASSERT_TRUE(hostcontrol::QueryWorkgroup(workgroup, sources).ok());
  EXPECT_EQ(workgroup, "WORKGROUP");
}

TEST_F(HostFactsTest, UsersAreTheLocalAccountsInTheUidRange) {
  hostcontrol::FactSources sources;
  // Both ends of the range count: alice at 1000 and bob at 2000 are listed, carol at 2001 is not.
  sources.loginDefs = Write("login.defs", "# UID_MIN 5\nUID_MIN\t\t 1000\nUID_MAX 2000\n");
  sources.passwd = Write("passwd",
                         "root:x:0:0:root:/root:/bin/bash\n"
                         "alice:x:1000:1000::/home/alice:/bin/bash\n"
                         "nobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n"
                         "bob:x:2000:2000::/home/bob:/bin/sh\n"
                         "carol:x:2001:2001::/home/carol:/bin/sh\n"
                         "broken line\n"
                         "dave:x:15x0:1::/:/bin/sh\n");
  std::vector<std::string> users;
  ASSERT_TRUE(hostcontrol::EnumUsers(users, sources).ok());
  // The line without fields and the one with the uid 15x0 are skipped and do not make the query
  // fail. 15x0 must not be read as 15 or 1500.
  EXPECT_EQ(users, (std::vector<std::string>{"alice", "bob"}));
  // Without login.defs the usual range holds.
  sources.loginDefs = root_.path() + "/missing";
  ASSERT_TRUE(hostcontrol::EnumUsers(users, sources).ok());
  // With the usual range carol's 2001 falls inside and nobody's 65534 stays out. The list was
  // already filled by the first call, so three names also show that it is not simply appended to.
  EXPECT_EQ(users, (std::vector<std::string>{"alice", "bob", "carol"}));
  sources.passwd = root_.path() + "/missing";
  // A missing login.defs has a fallback, but without passwd there is nothing to list, and that is
  // an error.
  EXPECT_FALSE(hostcontrol::EnumUsers(users, sources).ok());
}

TEST_F(HostFactsTest, DisksAreMountPointsOfBlockDevices) {
  // A block device of this machine, if it has one, stands in for a disk.
  std::string device;
  // The query drops entries whose device does not exist, as /dev/no-such-disk shows, so a positive
  // case needs a real device. Nothing is mounted or opened; the device's path merely goes into the
  // text below.
  for (const auto& entry : fs::directory_iterator("/dev")) {
    if (entry.is_block_file()) {
      device = entry.path();
      break;
    }
  }
  std::string text =
      "proc /proc proc rw 0 0\n"
      "overlay / overlay rw 0 0\n"
      "/dev/no-such-disk /mnt/gone ext4 rw 0 0\n";
  // The mounts format writes a blank as the octal escape \040, which has to be decoded in the
  // result. The same line stands there twice and must give one mount point.
  if (!device.empty()) text += device + " /srv/with\\040blank ext4 rw 0 0\n" + device + " /srv/with\\040blank ext4 rw 0 0\n";
  hostcontrol::FactSources sources;
  sources.mounts = Write("mounts", text);
  std::vector<std::string> disks;
  ASSERT_TRUE(hostcontrol::EnumDisks(disks, sources).ok());
  if (device.empty()) {
    EXPECT_TRUE(disks.empty());
  } else {
    EXPECT_EQ(disks, (std::vector<std::string>{"/srv/with blank"}));
  }
}

TEST_F(HostFactsTest, SharesAreSambasDiskShares) {
  hostcontrol::FactSources sources;
  // Data and old are the two that remain. The sections global, homes and printers are not shares
  // of a folder, print2 is a printer through "print ok", another spelling of printable, and nopath
  // has no folder. "directory" counts as path, and the backslash continues the comment onto the
  // next line without hiding the path after it.
  sources.smbConf = Write("smb.conf",
                          "[global]\n workgroup = CORP\n"
                          "[homes]\n browseable = no\n"
                          "[printers]\n path = /var/spool/samba\n printable = yes\n"
                          "[Data]\n comment = data \\\n  share\n path = /srv/data\n"
                          "[print2]\n path = /var/spool/p2\n print ok = Yes\n"
                          "[old]\n directory = /srv/old\n"
                          "[nopath]\n comment = x\n"
                          "# [commented]\n");
  std::vector<HostShare> shares;
  ASSERT_TRUE(hostcontrol::EnumShares(shares, sources).ok());
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_EQ(shares[0].name, "Data");
  EXPECT_EQ(shares[0].path, "/srv/data");
  EXPECT_EQ(shares[1].name, "old");
  EXPECT_EQ(shares[1].path, "/srv/old");
  // A missing smb.conf means no shares and not an error. The two entries from the call before must
  // be gone.
  sources.smbConf = root_.path() + "/none";
  ASSERT_TRUE(hostcontrol::EnumShares(shares, sources).ok());
  EXPECT_TRUE(shares.empty());
}

TEST(HostControlWireTest, ConfigurationsTravelAsWords) {
  svc::ServiceConfig config;
  config.name = "AuditAgent";
  config.displayName = "Varnel Zyr Agent";
  config.description = "a=b; 'quoted'";
  config.programPath = "/opt/varnel/FilerAgentService";
  // The empty argument has to survive as well, since losing it would move "x y" to the first
  // position.
  config.arguments = {"", "x y"};
  config.startType = svc::StartType::kAutomatic;
  config.account = "svc-user";
  svc::ServiceConfig back;
  std::string error;
  ASSERT_TRUE(hostcontrol::ParseConfigWords(hostcontrol::ConfigWords(config), back, error)) << error;
  EXPECT_EQ(back.name, config.name);
  EXPECT_EQ(back.displayName, config.displayName);
  EXPECT_EQ(back.description, config.description);
  EXPECT_EQ(back.programPath, config.programPath);
  EXPECT_EQ(back.arguments, config.arguments);
  EXPECT_EQ(back.startType, config.startType);
  EXPECT_EQ(back.account, config.account);
  // In order: a start type out of range, an unknown key, no name, and a word without an equals
  // sign.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"start=9", "name=x"}, {"name=x", "colour=red"}, {"display=x"}, {"name=x", "novalue"}}) {
    EXPECT_FALSE(hostcontrol::ParseConfigWords(bad, back, error)) << bad[0];
  }

  // A line is split at its first equals sign, so user=b=c gives b=c. Repeated keys keep their
  // order, and a line without the sign is ignored.
  const hostcontrol::Reply reply = hostcontrol::ParseReply("user=a\nuser=b=c\ncode=1060\nerror=gone\njunk\n");
  EXPECT_EQ(reply.All("user"), (std::vector<std::string>{"a", "b=c"}));
  EXPECT_EQ(reply.code, 1060);
  EXPECT_EQ(reply.error, "gone");
  // A line break inside a value would start a new line of the reply, so it becomes a blank.
  EXPECT_EQ(hostcontrol::Line("error", "two\nlines"), "error=two lines\n");
}

TEST(HostServicesTest, ManagerTextsGetTheirCodes) {
  // The manager reports failures as texts, and this table fixes the number callers get for each. A
  // text that is not known keeps the code 0.
  const struct {
    const char* text;
    int code;
  } cases[] = {
      {svc::kErrNoSuchService, 1060}, {svc::kErrServiceExists, 1073}, {svc::kErrAlreadyRunning, 1056},
      {svc::kErrNotActive, 1062},     {svc::kErrCannotAccept, 1061},  {svc::kErrTimeout, 1053},
      {svc::kErrDisabled, 1058},      {svc::kErrAccessDenied, 5},      {"The name is invalid: a b", 123},
      {"something else", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(hostcontrol::WithServiceCode(platform::Result::Fail(c.text)).code(), c.code) << c.text;
  // A code that is already set is kept and not derived again from the text.
  EXPECT_EQ(hostcontrol::WithServiceCode(platform::Result::Fail("x", 53)).code(), 53);
  EXPECT_TRUE(hostcontrol::WithServiceCode(platform::Result::Ok()).ok());
  const std::string unknown = std::string(svc::kErrLogonFailure) + " Unknown account x";
  // The same text gives two codes, depending on the second argument: with true the unknown account
  // is singled out as 1057, with false it counts as a general logon failure, 1069.
  EXPECT_EQ(hostcontrol::WithServiceCode(platform::Result::Fail(unknown), true).code(), 1057);
  EXPECT_EQ(hostcontrol::WithServiceCode(platform::Result::Fail(unknown), false).code(), 1069);
}

// The supervisor of the test's root serves the program's service verbs.
struct ScopedManager {
  // Changes the environment of the test process itself. The destructor removes the variable and
  // does not bring back an earlier value.
  ScopedManager() { ::setenv("VARNEL_SERVICE_MANAGER", "supervisor", 1); }
  ~ScopedManager() { ::unsetenv("VARNEL_SERVICE_MANAGER"); }
};

// The program itself, as an SSH session runs it.
TEST(HostControlProgramTest, VerbsAnswerInLinesAndFailWithCodes) {
  platform::paths::TestSysRoot root;
  // Runs the program once against this test's root and returns its exit code, with the output in
  // out. The code starts at -1, so a run that never finished is not taken for success.
  auto run = [&](std::vector<std::string> args, std::string& out) {
    svc::SpawnOptions options;
    options.program = svc::testsupport::BinDir() + "/HostControl";
    options.arguments = std::move(args);
    options.environment = {"VARNEL_SYSROOT=" + root.path(), "VARNEL_SERVICE_MANAGER=supervisor"};
    int exitCode = -1;
    EXPECT_TRUE(svc::RunAndCapture(options, 30s, out, exitCode).ok());
    return exitCode;
  };
  std::string out;
  EXPECT_EQ(run({"workgroup"}, out), 0);
  EXPECT_EQ(out.rfind("workgroup=", 0), 0u) << out;

  // No supervisor is running yet at this point, and the query still answers with the code and text
  // for an unknown service.
  EXPECT_EQ(run({"query", "AuditAgent"}, out), hostcontrol::kExitFailure);
  hostcontrol::Reply reply = hostcontrol::ParseReply(out);
  EXPECT_EQ(reply.code, 1060);
  EXPECT_EQ(reply.error, svc::kErrNoSuchService);

  // Wrong usage is told apart from service errors: an unknown verb, a wrong number of words, a
  // negative wait or a bad start type all give 87.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"query"}, {"query", "a", "b"}, {"stop", "x", "-5"}, {"users", "extra"},
           {"create", "name=x", "start=7"}}) {
    EXPECT_EQ(run(bad, out), hostcontrol::kExitFailure);
    EXPECT_EQ(hostcontrol::ParseReply(out).code, 87) << out;
  }
  // The number of words is right here, but the blank makes the service name invalid, which has its
  // own code.
  EXPECT_EQ(run({"start", "bad name"}, out), hostcontrol::kExitFailure);
  EXPECT_EQ(hostcontrol::ParseReply(out).code, 123);

  // The variable is set before the supervisor is created and, as locals are destroyed in reverse
  // order, removed after it is gone.
  ScopedManager manager;
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  ASSERT_EQ(run({"create", "name=VarnelProbe", "program=/bin/true", "start=3", "arg=a b"}, out), 0) << out;
  // The name is found whatever its case, and the reply gives the spelling used at creation. The
  // argument "a b" comes back as one word.
  ASSERT_EQ(run({"query", "varnelprobe"}, out), 0) << out;
  reply = hostcontrol::ParseReply(out);
  EXPECT_EQ(reply.Get("state"), "1");
  EXPECT_EQ(reply.Get("name"), "VarnelProbe");
  EXPECT_EQ(reply.All("arg"), (std::vector<std::string>{"a b"}));
  EXPECT_EQ(run({"delete", "VarnelProbe"}, out), 0);
}

// A stop the host refuses reports no state it did not see: the service
// still runs, so "stopped" beside the refusal would be a lie.
TEST(HostControlProgramTest, ARefusedStopReportsNoStoppedState) {
  // Changing to another account for the child requires root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run HostControl as the account nobody";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no account nobody";
  platform::paths::TestSysRoot root;
  ScopedManager manager;
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  svc::ServiceConfig config;
  config.name = "VarnelSleeper";
  config.programPath = "/bin/sleep";
  // The sleep lasts far longer than the 30 seconds the child may take, so the service cannot end
  // by itself before its state is checked.
  config.arguments = {"600"};
  svc::SupervisorManager services;
  ASSERT_TRUE(services.Install(config).ok());
  ASSERT_TRUE(services.Start("VarnelSleeper").ok());
  svc::SpawnOptions options;
  options.program = svc::testsupport::BinDir() + "/HostControl";
  options.arguments = {"stop", "VarnelSleeper", "1000"};
  options.environment = {"VARNEL_SYSROOT=" + root.path(), "VARNEL_SERVICE_MANAGER=supervisor"};
  // The ids apply to the child alone. This process remains root, so it can install, start and
  // later clean up the service that the child is not allowed to stop.
  options.uid = nobody->pw_uid;
  options.gid = nobody->pw_gid;
  std::string out;
  int exitCode = -1;
  ASSERT_TRUE(svc::RunAndCapture(options, 30s, out, exitCode).ok());
  EXPECT_EQ(exitCode, hostcontrol::kExitFailure);
  const hostcontrol::Reply reply = hostcontrol::ParseReply(out);
  // 5 is the code the table above gives for kErrAccessDenied.
  EXPECT_EQ(reply.code, 5) << out;
  EXPECT_NE(reply.Get("state"), std::to_string(static_cast<unsigned>(svc::ServiceState::kStopped))) << out;
  // Starts as kStopped, so a query that left the variable alone would fail the check below.
  svc::ServiceState state = svc::ServiceState::kStopped;
  ASSERT_TRUE(services.QueryState("VarnelSleeper", state).ok());
  EXPECT_EQ(state, svc::ServiceState::kRunning);
  // Stopped before it is uninstalled, so that no sleep process is left behind.
  EXPECT_TRUE(services.Stop("VarnelSleeper").ok());
  EXPECT_TRUE(services.Uninstall("VarnelSleeper").ok());
}

}  // namespace
