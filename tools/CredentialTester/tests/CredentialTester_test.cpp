// CredentialTester as a real process against the real PAM stack (service
// "varnel", or PAM's "other" rules) with a throw-away account. Making the
// account and switching to it need root, as CI runs; otherwise those cases
// skip and say why.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/TestSysRoot.h"
#include "platform/service/testing/ServiceTesting.h"
#include "platform/service/testing/ThrowawayAccount.h"
#include "tools/CredentialTester/CredentialTester.h"
#include "tools/common/CredentialTesterCodes.h"
#include "tools/common/testing/RunProgram.h"

namespace {

namespace fs = std::filesystem;
namespace ct = credential_tester;
namespace svc = platform::service;

constexpr const char* kAccount = "varnel-credtest";

TEST(FindPositionalArgumentTest, SwitchesAreSkippedAndCountingStartsAtOne) {
  const std::vector<std::string> args = {"/q", "CORP\\ann", "-v", "", "second"};
  EXPECT_EQ(FindPositionalArgument(args, 1), std::optional<std::string>("CORP\\ann"));
  EXPECT_EQ(FindPositionalArgument(args, 2), std::optional<std::string>(""));
  EXPECT_EQ(FindPositionalArgument(args, 3), std::optional<std::string>("second"));
  EXPECT_EQ(FindPositionalArgument(args, 4), std::nullopt);
  EXPECT_EQ(FindPositionalArgument({}, 1), std::nullopt);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

class CredentialTesterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the throw-away account is made with useradd and the tester "
                                          "switches to it";
    platform::Result made = account_.Create(kAccount, "Varnel credential tests");
    ASSERT_TRUE(made) << made.error();
    const passwd* pw = ::getpwnam(kAccount);
    ASSERT_NE(pw, nullptr);
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
    // The account reaches the folders below, and writes only the first.
    ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
    writable_ = root_.path() + "/writable";
    locked_ = root_.path() + "/locked";
    fs::create_directories(writable_);
    fs::create_directories(locked_);
    ASSERT_EQ(::chown(writable_.c_str(), uid_, gid_), 0);
    ASSERT_EQ(::chmod(locked_.c_str(), 0755), 0);
  }

  // The tester with `args`, `input` on standard input and `sysRoot` as the
  // system root, as root unless `asUid` is given.
  tooltest::ProgramRun Run(const std::vector<std::string>& args, const std::string& input, const std::string& sysRoot,
                           std::optional<uid_t> asUid = std::nullopt, std::optional<gid_t> asGid = std::nullopt) {
    tooltest::ProgramOptions options;
    options.argv = {program_.path()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.input = input;
    options.setEnv = {"VARNEL_SYSROOT=" + sysRoot};
    options.uid = asUid;
    options.gid = asGid;
    return tooltest::RunProgram(options);
  }

  std::string password() const { return account_.password(); }

  platform::paths::TestSysRoot root_;
  // Runs as root and as other accounts alike.
  tooltest::ProgramCopy program_{svc::testsupport::BinDir() + "/CredentialTester"};
  svc::testsupport::ThrowawayAccount account_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string writable_;
  std::string locked_;
};

TEST_F(CredentialTesterTest, ExitCodesFollowTheLogonAndTheTestFile) {
  const std::string local = std::string(".\\") + kAccount;
  char hostName[256] = {};
  ASSERT_EQ(::gethostname(hostName, sizeof hostName - 1), 0);
  const std::string host = std::string(hostName) + "\\" + kAccount;
  const std::string right = password() + "\n";
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string input;
    std::string root;
    int code;
  };
  const std::vector<Case> cases = {
      {"right password, writable root", {local}, right, writable_, ct::kUsable},
      {"this host's name as the domain", {host}, right, writable_, ct::kUsable},
      {"a switch does not move the account", {"/q", local, "-x"}, right, writable_, ct::kUsable},
      {"a root the account may not write", {local}, right, locked_, ct::kAccessDenied},
      {"a system root that does not exist", {local}, right, root_.path() + "/missing", ct::kTestFileFailed},
      {"wrong password", {local}, "not-" + right, writable_, ct::kLogonFailure},
      {"no password at all", {local}, "", writable_, ct::kLogonFailure},
      {"unknown user", {".\\varnel-no-such-user"}, right, writable_, ct::kLogonFailure},
      {"a domain that names no local user", {std::string("CORP\\") + kAccount}, right, writable_, ct::kLogonFailure},
      {"no backslash", {kAccount}, right, writable_, ct::kLogonFailure},
      {"backslash first", {std::string("\\") + kAccount}, right, writable_, ct::kLogonFailure},
      {"empty user after the backslash", {".\\"}, right, writable_, ct::kLogonFailure},
      // Bad command lines: 1, with the usage.
      {"no account", {}, right, writable_, ct::kCheckNotRun},
      {"an empty account", {""}, right, writable_, ct::kCheckNotRun},
      {"a password as second argument", {local, password()}, right, writable_, ct::kCheckNotRun},
      {"a password split at a blank", {local, "two", "words"}, right, writable_, ct::kCheckNotRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tooltest::ProgramRun run = Run(c.args, c.input, c.root);
    EXPECT_EQ(run.exitCode, c.code) << ct::ExitCodeText(run.exitCode);
    // The exit code is the answer: nothing is printed but the usage after a
    // bad command line, and never the password.
    if (c.code == ct::kCheckNotRun) {
      EXPECT_NE(run.output.find("usage: CredentialTester"), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(run.output.find(password()), std::string::npos);
  }
  EXPECT_STREQ(ct::ExitCodeText(ct::kLogonFailure), "Logon failure: unknown user name or bad password.");
}

TEST_F(CredentialTesterTest, TheTestFileIsFourZeroBytesOfTheAccountAndStaysOne) {
  const std::string local = std::string(".\\") + kAccount;
  const std::string file = writable_ + "/TstStat.txt";
  {
    // An older, longer file of the account is cut back.
    std::ofstream old(file, std::ios::binary);
    old << "left over from before";
  }
  ASSERT_EQ(::chown(file.c_str(), uid_, gid_), 0);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_EQ(Run({local}, password() + "\n", writable_).exitCode, ct::kUsable);
    struct stat info{};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, uid_);
    EXPECT_EQ(info.st_size, 4);
    EXPECT_EQ(svc::testsupport::ReadText(file), std::string(4, '\0'));
    EXPECT_EQ(FolderEntries(writable_), std::vector<std::string>{"TstStat.txt"});
  }
}

TEST_F(CredentialTesterTest, TheFileIsWrittenAsTheAccountNeverThroughALink) {
  const std::string local = std::string(".\\") + kAccount;
  // A file only root may write: a link to it must not let root's rights in.
  const std::string target = locked_ + "/root-only.txt";
  {
    std::ofstream keep(target, std::ios::binary);
    keep << "root's";
  }
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);  // even a file anyone may write is not followed
  ASSERT_EQ(::symlink(target.c_str(), (writable_ + "/TstStat.txt").c_str()), 0);
  EXPECT_EQ(Run({local}, password() + "\n", writable_).exitCode, ct::kTestFileFailed);
  EXPECT_EQ(svc::testsupport::ReadText(target), "root's");

  // A file of root's in a folder the account may write is not the account's
  // to truncate.
  fs::remove(writable_ + "/TstStat.txt");
  {
    std::ofstream rootFile(writable_ + "/TstStat.txt", std::ios::binary);
    rootFile << "root's";
  }
  ASSERT_EQ(::chmod((writable_ + "/TstStat.txt").c_str(), 0644), 0);
  EXPECT_EQ(Run({local}, password() + "\n", writable_).exitCode, ct::kAccessDenied);
  EXPECT_EQ(svc::testsupport::ReadText(writable_ + "/TstStat.txt"), "root's");
}

// The account check's answer has a code of its own: a right password whose
// change is due (pam_acct_mgmt wants a new one) is not a bad password.
TEST_F(CredentialTesterTest, APasswordDueForChangeIsNotABadPassword) {
  const std::string local = std::string(".\\") + kAccount;
  ASSERT_EQ(svc::testsupport::RunWithInput({"/usr/bin/chage", "--lastday", "0", kAccount}, ""), 0);
  const tooltest::ProgramRun run = Run({local}, password() + "\n", writable_);
  EXPECT_EQ(run.exitCode, ct::kPasswordExpired) << ct::ExitCodeText(run.exitCode);
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(FolderEntries(writable_).empty());
}

TEST_F(CredentialTesterTest, WithoutTheRightToSwitchOnlyTheCallersOwnAccountIsChecked) {
  const std::string local = std::string(".\\") + kAccount;
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // Another account than the caller's, without root: the check cannot run,
  // and the password is not even tried.
  const tooltest::ProgramRun other = Run({local}, password() + "\n", writable_, nobody->pw_uid, nobody->pw_gid);
  EXPECT_EQ(other.exitCode, ct::kCheckNotRun);
  EXPECT_EQ(other.output, "");
  EXPECT_TRUE(FolderEntries(writable_).empty());
  // The caller's own account needs no switch.
  const tooltest::ProgramRun own = Run({local}, password() + "\n", writable_, uid_, gid_);
  EXPECT_EQ(own.exitCode, ct::kUsable);
  EXPECT_EQ(own.output, "");
  EXPECT_EQ(FolderEntries(writable_), std::vector<std::string>{"TstStat.txt"});
}

}  // namespace

namespace {

// PAM that cannot run: the tester runs in a mount namespace of its own in
// which /etc/pam.d is a private folder holding the policy of each case, so
// the machine's PAM and every other test are untouched.
class PamUnusableTest : public CredentialTesterTest {
 protected:
  void SetUp() override {
    CredentialTesterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    tooltest::ProgramOptions probe;
    probe.argv = {kUnshare, "-m", "/bin/true"};
    if (!fs::exists(kUnshare) || tooltest::RunProgram(probe).exitCode != 0)
      GTEST_SKIP() << "needs a private mount namespace (unshare -m) for its own PAM policy";
  }

  // The tester with `policy` as the only files of /etc/pam.d.
  tooltest::ProgramRun RunWithPolicy(const std::map<std::string, std::string>& policy, const std::string& input) {
    const std::string pamd = root_.path() + "/pam.d-" + std::to_string(++runs_);
    fs::create_directories(pamd);
    for (const auto& [name, text] : policy) std::ofstream(pamd + "/" + name) << text;
    tooltest::ProgramOptions options;
    options.argv = {kUnshare, "-m", "/bin/sh", "-c", "mount --bind \"$0\" /etc/pam.d && exec \"$@\"",
                    pamd, program_.path(), std::string(".\\") + kAccount};
    options.input = input;
    options.setEnv = {"VARNEL_SYSROOT=" + writable_};
    return tooltest::RunProgram(options);
  }

  static constexpr const char* kUnshare = "/usr/bin/unshare";
  int runs_ = 0;
};

TEST_F(PamUnusableTest, APolicyThatCannotRunIsCannotCheckNeverABadPassword) {
  const std::string right = password() + "\n";
  const std::string unix = "auth required pam_unix.so\naccount required pam_unix.so\n";
  struct Case {
    std::string what;
    std::map<std::string, std::string> policy;
    std::string input;
    int code;
  };
  const std::vector<Case> cases = {
      // The private policy is the one in force: it decides both ways.
      {"a policy that lets everyone in", {{"varnel", "auth required pam_permit.so\naccount required pam_permit.so\n"}},
       "wrong\n", ct::kUsable},
      {"the usual checks, wrong password", {{"varnel", unix}}, "wrong\n", ct::kLogonFailure},
      {"the usual checks, right password", {{"varnel", unix}}, right, ct::kUsable},
      // No service file and no "other" rules either.
      {"no policy at all", {}, right, ct::kCheckNotRun},
      {"no policy at all, wrong password", {}, "wrong\n", ct::kCheckNotRun},
      {"a module that does not exist",
       {{"varnel", "auth required pam_varnel_no_such_module.so\naccount required pam_permit.so\n"}}, right,
       ct::kCheckNotRun},
      {"a module that fails with a system error",
       {{"varnel", "auth required pam_exec.so quiet /bin/false\naccount required pam_permit.so\n"}}, right,
       ct::kCheckNotRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tooltest::ProgramRun run = RunWithPolicy(c.policy, c.input);
    EXPECT_EQ(run.exitCode, c.code) << ct::ExitCodeText(run.exitCode) << " " << run.output;
  }
  EXPECT_STREQ(ct::ExitCodeText(ct::kCheckNotRun), "The account could not be checked.");
}

}  // namespace
