/*
 * Checks the removal logic without the dialog, one public step at a time and then as a whole
 * through RemoveFiler. The steps before the removal are tested on a bare filer folder, while the
 * removal tests install a full host and compare both the files left in the root and the ordered
 * list of service requests. That list tells the three branches apart: stop and start for several
 * filers, two stops and a delete for the last one, and nothing when there is neither flag file nor
 * service.
 */
#include <gtest/gtest.h>

#include "agenthost/Uninstall/FilerRemoval.h"
#include "agenthost/Uninstall/tests/UninstallTestSupport.h"

namespace {

namespace fs = std::filesystem;
using uninstalltest::Touch;
using Strings = std::vector<std::string>;

class FilerRemovalTest : public uninstalltest::AgentHostFixture {
 protected:
  // Cuts the waits to a millisecond; the default pause before the service is deleted would add
  // half a second to a test.
  FilerRemovalConstants Quick() {
    FilerRemovalConstants c;
    c.stop = StopPolicy{5, std::chrono::milliseconds(1)};
    c.beforeServiceDelete = std::chrono::milliseconds(1);
    return c;
  }
};

TEST_F(FilerRemovalTest, ReadsTheFirstSection) {
  WriteInfo(filer_);
  // The slash at the end must be trimmed first, or the filer name would come out empty and the
  // agent root would be the filer's own folder.
  FilerRemoval removal(filer_.string() + "/", services_);
  EXPECT_EQ(removal.filerName(), "filer1");
  EXPECT_EQ(removal.agentRoot(), root_.string());
  UninstallInfo info;
  ASSERT_TRUE(removal.ReadInfo(info));
  EXPECT_EQ(info.filer, "10.0.0.5");
  EXPECT_EQ(info.user, "CORP\\admin");
  EXPECT_EQ(info.password, "s3cret pw");
  EXPECT_EQ(info.policyName, "AuditPolicy");

  fs::remove(filer_ / "AuditAgentInfo.ini");
  EXPECT_FALSE(removal.ReadInfo(info));
  // An empty file exists but has no section, which is a different way to fail from the missing
  // file above.
  std::ofstream(filer_ / "AuditAgentInfo.ini") << "";
  EXPECT_FALSE(removal.ReadInfo(info));
}

TEST_F(FilerRemovalTest, CountsFlagFilesOnly) {
  // These three count: in each the first ".net" is also the end of the name, even with another dot
  // before it in "x.y.net".
  for (const char* name : {"a.net", "b.net", "x.y.net"}) Touch(root_ / name);
  // Each name fails for its own reason: nothing before the ending, text after it, a first ".net"
  // that is not the last, upper case, and one letter too many.
  for (const char* name : {".net", "c.net.old", "d.net.net", "e.NET", "f.nett"}) Touch(root_ / name);
  // The name would count, but it is a folder.
  fs::create_directories(root_ / "dir.net");
  FilerRemoval removal(filer_.string(), services_);
  EXPECT_EQ(removal.CountFilers(), 3);
}

TEST_F(FilerRemovalTest, JudgesTheRemoversExitCode) {
  FilerRemoval removal(filer_.string(), services_);
  EXPECT_EQ(removal.Judge(2, "AuditPolicy").kind, RemoverVerdict::kRemove);
  // No code outside the known two and the negatives may lead to removal, not even 0, which
  // programs commonly use for success.
  for (int code : {0, 1, 4, 137}) EXPECT_EQ(removal.Judge(code, "AuditPolicy").kind, RemoverVerdict::kClose) << code;

  // Every question says what Yes leaves behind on the filer.
  const RemoverVerdict notStarted = removal.Judge(-1, "AuditPolicy");
  EXPECT_EQ(notStarted.kind, RemoverVerdict::kAsk);
  EXPECT_EQ(notStarted.question,
            "An exe found unexpected error on destroy policy. Do you want to uninstall anyway ?\n"
            "Yes leaves the policy AuditPolicy on the filer.");

  // The three cases for exit code 3 build on each other: no log yet, then a log with a blank first
  // line, then one with a reason. Opening the stream again truncates the file each time.
  EXPECT_EQ(removal.Judge(3, "AuditPolicy").kind, RemoverVerdict::kClose) << "no log";
  std::ofstream(filer_ / "ZyrUnistallLog.txt") << "\r\nsecond line\r\n";
  // The first line read is a lone CR, which is stripped to nothing; the text on the second line is
  // not looked at.
  EXPECT_EQ(removal.Judge(3, "AuditPolicy").kind, RemoverVerdict::kClose) << "empty first line";
  std::ofstream(filer_ / "ZyrUnistallLog.txt") << "Policy is in use\r\nmore\r\n";
  const RemoverVerdict failed = removal.Judge(3, "AuditPolicy");
  EXPECT_EQ(failed.kind, RemoverVerdict::kAsk);
  EXPECT_EQ(failed.question,
            "Error found in destroy fpolicy Error:- Policy is in use\nDo you want to uninstall anyway ?\n"
            "Yes leaves the policy AuditPolicy on the filer.");
  // Settings without a policy name still say it.
  EXPECT_EQ(removal.Judge(-1, "").question,
            "An exe found unexpected error on destroy policy. Do you want to uninstall anyway ?\n"
            "Yes leaves the policy on the filer.");
}

TEST_F(FilerRemovalTest, RunsTheRemoverInItsFolderWithItsFourArguments) {
  InstallRemover();
  ScriptRemover(3, "refused by filer");
  FilerRemoval removal(filer_.string(), services_);
  EXPECT_EQ(removal.RunPolicyRemover("10.0.0.5", "admin", "pass word", "AuditPolicy"), 3);
  // The count of 5 is the program name and its four arguments. The password appears just once, as
  // input and without its line break.
  EXPECT_EQ(RemoverCalls(), (Strings{"cwd=" + filer_.string(), "argc=5", "arg=10.0.0.5", "arg=admin", "arg=-",
                                     "arg=AuditPolicy", "stdin=pass word"}));
  // The remover wrote its log by name; it landed where the uninstaller reads it.
  EXPECT_EQ(removal.Judge(3, "AuditPolicy").kind, RemoverVerdict::kAsk);

  // With the program gone the start itself fails, which must give a negative code and not one of
  // the remover's own.
  fs::remove(filer_ / "PolicyRemover");
  EXPECT_LT(removal.RunPolicyRemover("10.0.0.5", "admin", "pw", "AuditPolicy"), 0);
}

// The password reaches the remover through a pipe only: no argument, which
// every local account's process list shows, holds it.
TEST_F(FilerRemovalTest, NoPasswordOnAnyCommandLine) {
  InstallRemover();
  ScriptRemover(2, "");
  FilerRemoval removal(filer_.string(), services_);
  // Spaces, both kinds of quotes and a dash at the end would be split or changed if a shell or a
  // quoting step came between; the text has to arrive unchanged.
  const std::string password = "pa55 w'rd \"x\" -";
  EXPECT_EQ(removal.RunPolicyRemover("10.0.0.5", "admin", password, "AuditPolicy"), 2);
  const Strings calls = RemoverCalls();
  Strings arguments;
  Strings input;
  for (const std::string& line : calls) {
    // Requiring the prefix at position 0 keeps "argc=5" out, since its fourth character is not
    // "=".
    if (line.rfind("arg=", 0) == 0) arguments.push_back(line.substr(4));
    if (line.rfind("stdin=", 0) == 0) input.push_back(line.substr(6));
  }
  EXPECT_EQ(input, (Strings{password}));
  EXPECT_EQ(arguments, (Strings{"10.0.0.5", "admin", "-", "AuditPolicy"}));

  // A password that one line cannot carry is never handed over in part.
  fs::remove(control_ / "calls.txt");
  EXPECT_LT(removal.RunPolicyRemover("10.0.0.5", "admin", "first\nsecond", "AuditPolicy"), 0);
  EXPECT_FALSE(fs::exists(control_ / "calls.txt"));
}

TEST_F(FilerRemovalTest, RemovingOneOfSeveralFilersRestartsTheService) {
  InstallHost({"filer1", "filer2"});
  InstallRemover();
  services_.state["AuditAgent"] = kServiceRunning;
  // Two flag files are present, so the branch for several filers runs: the shared settings files
  // go, but the service program stays for filer2.
  FilerRemoval(filer_.string(), services_, Quick()).RemoveFiler();

  EXPECT_FALSE(fs::exists(filer_));
  EXPECT_FALSE(fs::exists(root_ / "filer1.net"));
  EXPECT_FALSE(fs::exists(root_ / "GpoSettings"));
  EXPECT_FALSE(fs::exists(root_ / "LocalSettflag.sys"));
  EXPECT_TRUE(fs::exists(root_ / "FilerAgentService"));
  EXPECT_TRUE(fs::exists(root_ / "filer2" / "AuditAgentInfo.ini"));
  EXPECT_TRUE(fs::exists(root_ / "filer2.net"));
  EXPECT_EQ(services_.calls, (Strings{"stop AuditAgent", "start AuditAgent"}));
  EXPECT_EQ(services_.state["AuditAgent"], kServiceRunning);
}

TEST_F(FilerRemovalTest, RemovingTheLastFilerDeletesTheService) {
  InstallHost({"filer1"});
  InstallRemover();
  FilerRemoval(filer_.string(), services_, Quick()).RemoveFiler();

  EXPECT_FALSE(fs::exists(filer_));
  for (const char* gone : {"filer1.net", "FilerAgentService", "GpoSettings", "LocalSettflag.sys"}) {
    EXPECT_FALSE(fs::exists(root_ / gone)) << gone;
  }
  EXPECT_TRUE(fs::exists(root_));
  // One stop comes before the files are deleted and one right before the service is. The second is
  // logged although the service has already stopped.
  EXPECT_EQ(services_.calls, (Strings{"stop AuditAgent", "stop AuditAgent", "delete AuditAgent"}));
  EXPECT_FALSE(services_.state.count("AuditAgent"));
}

TEST_F(FilerRemovalTest, RemovingAFilerWithoutFlagFile) {
  InstallHost({"filer1"});
  // Without its flag file the count is 0, so the service program must survive although this was
  // the only filer.
  fs::remove(root_ / "filer1.net");
  services_.state.clear();  // the service is not installed: skipped
  FilerRemoval(filer_.string(), services_, Quick()).RemoveFiler();
  EXPECT_FALSE(fs::exists(filer_));
  EXPECT_FALSE(fs::exists(root_ / "GpoSettings"));
  EXPECT_FALSE(fs::exists(root_ / "LocalSettflag.sys"));
  EXPECT_TRUE(fs::exists(root_ / "FilerAgentService"));
  EXPECT_TRUE(services_.calls.empty());
}

TEST_F(FilerRemovalTest, NeverDeletesThroughLinksOrOutsideTheAgentRoot) {
  InstallHost({"filer1", "filer2"});
  const fs::path precious = fs::path(sysroot_.path()) / "precious";
  fs::create_directories(precious / "data");
  Touch(precious / "data" / "keep.txt");
  fs::create_directory_symlink(precious, filer_ / "trap");
  // One link leads outside the agent root and this one to a neighbour inside it. Both must be
  // removed as links, with their targets left whole.
  fs::create_directory_symlink(root_ / "filer2", filer_ / "sibling");
  FilerRemoval(filer_.string(), services_, Quick()).RemoveFiler();
  // The status is taken without following links, so a leftover dangling link at this path would
  // also fail the test.
  EXPECT_FALSE(fs::exists(fs::symlink_status(filer_)));
  EXPECT_TRUE(fs::exists(precious / "data" / "keep.txt"));
  EXPECT_TRUE(fs::exists(root_ / "filer2" / "AuditAgentInfo.ini"));

  // A copy of the uninstaller outside the agent root removes no folder.
  const fs::path elsewhere = fs::path(sysroot_.path()) / "VarnelZyrNettApps" / "filer3";
  // The folder has a parent and a name like a real filer folder. Only the comparison with the
  // configured agent root tells them apart, and that is what must refuse the deletion.
  fs::create_directories(elsewhere);
  WriteInfo(elsewhere);
  FilerRemoval(elsewhere.string(), services_, Quick()).RemoveFiler();
  EXPECT_TRUE(fs::exists(elsewhere / "AuditAgentInfo.ini"));
}

}  // namespace
