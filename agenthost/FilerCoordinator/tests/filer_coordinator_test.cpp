#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "agenthost/FilerCoordinator/tests/CoordinatorTestSupport.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/registry/Registry.h"

// POSIX leaves the declaration of this variable to the program that uses it; posix_spawn below
// passes it on to the child.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using coordtest::Console;
using coordtest::ReadFile;
using filerpeer::FpolicyPolicy;
using filerpeer::OntapiFault;
namespace fs = std::filesystem;

// An exitCode of -1 means that the program could not be started or did not end by itself.
struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class FilerCoordinatorTest : public coordtest::CoordinatorFixture {
 protected:
  void SetUp() override {
    CoordinatorFixture::SetUp();
    ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, peer_->port()).ok());
    fs::copy_file(cert_.certFile, folder_ / "FilerCert.pem");
  }

  void WriteInfo(const std::string& operation, const std::string& user = "CORP\\root",
                 const std::string& password = "secret") {
    CIniFile ini((folder_ / "AuditAgentInfo.ini").string(), false, 0600);
    ASSERT_TRUE(ini.IsOpen()) << ini.GetErrorText();
    // An existing section is reused, so result keys from an earlier run survive a second WriteInfo
    // in the same test.
    auto* s = ini.GetOrAddSection("filer1");
    s->SetKeyValue("{SERVERNAME} ", "127.0.0.1");
    s->SetKeyValue("{SERVERIP} ", "127.0.0.1");
    s->SetKeyValue("{USERNAME} ", user);
    s->SetKeyValue("{PASSWORD} ", ScrambleStoredPassword(password));
    s->SetKeyValue("{POLICYNAME} ", "p1");
    s->SetKeyValue("{POLICYOPERATION} ", operation);
    s->SetKeyValue("{OPERATIONS} ", "Create,rename,delete,setattr,write,read,open");
    s->SetKeyValue("{ASYNC} ", "FALSE");
    ASSERT_TRUE(ini.Save().ok());
  }

  // The file is opened anew on each call, so the value is what the program saved and not a copy
  // held by the test.
  std::string Key(const std::string& key) {
    CIniFile ini((folder_ / "AuditAgentInfo.ini").string(), true);
    return ini.GetKeyValue("filer1", key);
  }
  // Tells a key with an empty value from one that is absent, which comparing Key() with "" does
  // not show.
  bool HasKey(const std::string& key) {
    CIniFile ini((folder_ / "AuditAgentInfo.ini").string(), true);
    auto* s = ini.FindSection("filer1");
    return s != nullptr && s->FindKey(key) != nullptr;
  }

  // The program as the agent starts it: a copy in the filer folder, run there.
  RunResult RunProgram() {
    // The program takes its own folder as the filer folder, so it has to be copied there. A second
    // run in the same test uses the copy again.
    const fs::path program = folder_ / "FilerCoordinator";
    if (!fs::exists(program)) {
      // VARNEL_BIN_DIR must be set to the folder of the built programs; a null from getenv cannot
      // be made into a path.
      fs::copy_file(fs::path(std::getenv("VARNEL_BIN_DIR")) / "FilerCoordinator", program);
    }
    // Output goes to files outside the filer folder, and with files the child cannot block on a
    // full pipe while waitpid waits for it.
    const std::string outFile = root_.path() + "/stdout.txt";
    const std::string errFile = root_.path() + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The coordinator removes "Application_Log.log" by a relative name, so the working directory
    // decides which file that is.
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid;
    RunResult result;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outFile);
    result.err = ReadFile(errFile);
    return result;
  }
};

// The full path of an install: exit code, console text, result keys, untouched keys, the policy on
// the filer, the removed leftover and the file mode.
TEST_F(FilerCoordinatorTest, InstallEnablesThePolicyAndWritesTheResults) {
  WriteInfo("I");
  std::ofstream(folder_ / "Application_Log.log") << "old";
  const RunResult run = RunProgram();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("Policy Install Succesfully \n"), std::string::npos) << run.out;
  EXPECT_EQ(Key("{RESUST} "), "1");
  EXPECT_EQ(Key("{PIPENAME} "), "p1");
  EXPECT_EQ(Key("{VSRSION} "), "8.1");
  EXPECT_EQ(Key("{OPERATIONS} "), "Create,rename,delete,setattr,write,read,open") << "other keys stay";
  EXPECT_EQ(UnscrambleStoredPassword(Key("{PASSWORD} ")), "secret");
  ASSERT_TRUE(store().Policy("p1"));
  EXPECT_TRUE(store().Policy("p1")->enabled);
  EXPECT_FALSE(fs::exists(folder_ / "Application_Log.log"));
  // Saving the results must not widen the mode that WriteInfo gave the file.
  struct stat st;
  ASSERT_EQ(::stat((folder_ / "AuditAgentInfo.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds a password";
}

TEST_F(FilerCoordinatorTest, InstallUsesThePortTheConsoleReachedTheFilerOn) {
  // This host's own setting names another port; the console's, written
  // into the info file, wins.
  ASSERT_TRUE(platform::registry::DeleteValue(kOntapiSettingsKey, kOntapiPortValue).ok());
  WriteInfo("I");
  {
    CIniFile ini((folder_ / "AuditAgentInfo.ini").string(), false, 0600);
    ini.SetKeyValue("filer1", "{ONTAPIPORT} ", std::to_string(peer_->port()));
    ASSERT_TRUE(ini.Save().ok());
  }
  const RunResult run = RunProgram();
  EXPECT_NE(run.out.find("Policy Install Succesfully \n"), std::string::npos) << run.out << LoggedMessage();
  EXPECT_EQ(Key("{RESUST} "), "1");
  ASSERT_TRUE(store().Policy("p1"));
}

// The lower-case "i" also checks that the operation letter is compared without regard to case.
TEST_F(FilerCoordinatorTest, WrongPasswordIsLoggedAndRecordedAsFailure) {
  WriteInfo("i", "CORP\\root", "not-the-password");
  const RunResult run = RunProgram();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("Policy not Install Succesfully \n"), std::string::npos) << run.out;
  // The log holds Connect's prefix followed by the filer's reason.
  EXPECT_EQ(LoggedMessage(), "Error in verify connection with the Filer: Unauthorized");
  const std::string log = ReadFile(folder_ / "ZyrNetappPolicyLog.txt");
  // The log is replaced with each message, so exactly one line end is expected even after several
  // writes.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "one line, stamped: " << log;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(log[0]))) << log;
  EXPECT_EQ(Key("{RESUST} "), "0");
  EXPECT_EQ(Key("{PIPENAME} "), "p1");
  // The run stops in Connect, before GetVersion, so the version text is still empty; the policy
  // name is recorded all the same.
  EXPECT_EQ(Key("{VSRSION} "), "");
  EXPECT_TRUE(store().Policies().empty());
}

TEST_F(FilerCoordinatorTest, RefusedEnableIsRecordedAsFailure) {
  WriteInfo("I");
  // The policy is already created when this refusal comes. The reason does not say "already
  // enabled", so EnablePolicy reports a failure and the install counts as failed.
  store().InjectFault("fpolicy-enable-policy", OntapiFault{OntapiFault::kFail, "Permission denied", -1});
  const RunResult run = RunProgram();
  EXPECT_NE(run.out.find("Policy not Install Succesfully \n"), std::string::npos) << run.out;
  EXPECT_EQ(Key("{RESUST} "), "0");
  EXPECT_EQ(LoggedMessage(), "Permission denied");
}

// The first run supplies the results that the uninstall must keep. The result has to go from "1"
// to "0" while policy name and version stay.
TEST_F(FilerCoordinatorTest, UninstallRecordsZeroAndKeepsTheOtherResults) {
  WriteInfo("I");
  ASSERT_EQ(RunProgram().exitCode, 0);
  ASSERT_EQ(Key("{RESUST} "), "1");
  {
    CIniFile ini((folder_ / "AuditAgentInfo.ini").string(), false);
    ini.SetKeyValue("filer1", "{POLICYOPERATION} ", "u");
    ASSERT_TRUE(ini.Save().ok());
  }
  const RunResult run = RunProgram();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("Uninstall Succesfully \n"), std::string::npos) << run.out;
  EXPECT_EQ(Key("{RESUST} "), "0");
  EXPECT_EQ(Key("{PIPENAME} "), "p1");
  EXPECT_EQ(Key("{VSRSION} "), "8.1");
  EXPECT_FALSE(store().Policy("p1"));

  // A failed uninstall records "0" too; the key is added when missing.
  WriteInfo("U");
  {
    CIniFile ini((folder_ / "AuditAgentInfo.ini").string(), false);
    // Without the key, the "0" expected at the end can come only from the failed run and not from
    // the uninstall before it.
    ini.FindSection("filer1")->RemoveKey("{RESUST} ");
    ASSERT_TRUE(ini.Save().ok());
  }
  ASSERT_FALSE(HasKey("{RESUST} "));
  // The first uninstall destroyed the policy, so it is put back. The reason "in use" is not the
  // not-found text, so DestroyPolicy fails and with it the uninstall.
  store().AddPolicy("p1", FpolicyPolicy{"screen", true, true});
  store().InjectFault("fpolicy-destroy-policy", OntapiFault{OntapiFault::kFail, "in use", -1});
  const RunResult failed = RunProgram();
  EXPECT_NE(failed.out.find("Uninstall not Succesfully \n"), std::string::npos) << failed.out;
  EXPECT_EQ(Key("{RESUST} "), "0");
}

TEST_F(FilerCoordinatorTest, StartAndStopWriteNothingBack) {
  store().AddPolicy("p1", FpolicyPolicy{"screen", false, true});
  // The order matters: "s" has to enable the policy before "P" can be seen to disable it again.
  for (const char* op : {"s", "P"}) {
    WriteInfo(op);
    // Taken after WriteInfo, so any difference later comes from the program.
    const std::string before = ReadFile(folder_ / "AuditAgentInfo.ini");
    const RunResult run = RunProgram();
    EXPECT_EQ(run.exitCode, 0);
    // The install and uninstall messages both contain this word in just this spelling, so its
    // absence shows that neither branch ran.
    EXPECT_EQ(run.out.find("Succesfully"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(folder_ / "AuditAgentInfo.ini"), before) << op;
    EXPECT_EQ(store().Policy("p1")->enabled, std::string(op) == "s") << op;
  }
}

TEST_F(FilerCoordinatorTest, UnreadableOrEmptyInfoFileEndsWithOne) {
  // First without any info file, then with one that has a key but no section; both must end before
  // anything is printed or sent.
  RunResult run = RunProgram();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  std::ofstream(folder_ / "AuditAgentInfo.ini") << "key=value before any section\n";
  run = RunProgram();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(store().Requests().empty());
}

TEST_F(FilerCoordinatorTest, UnknownOperationDoesNothing) {
  WriteInfo("X");
  const std::string before = ReadFile(folder_ / "AuditAgentInfo.ini");
  const RunResult run = RunProgram();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(folder_ / "AuditAgentInfo.ini"), before);
  EXPECT_TRUE(store().Requests().empty());
}

TEST_F(FilerCoordinatorTest, UntrustedCertificateIsNoReply) {
  fs::remove(folder_ / "FilerCert.pem");  // the self-signed certificate is then checked against the system's
  WriteInfo("I");
  const RunResult run = RunProgram();
  // The message has a line end of its own. LoggedMessage takes off only the one that Write adds,
  // so the blank and "\n" belong to the expected text.
  EXPECT_EQ(LoggedMessage(), "Memory allocation error in na_server_invoke from zapi_connect_filer in verify connection \n");
  EXPECT_EQ(Key("{RESUST} "), "0");
  EXPECT_TRUE(store().Requests().empty());
}

TEST_F(FilerCoordinatorTest, InstallIsRetriedOnceWhenNoLogonServerAnswered) {
  // The values are the retry wait, the connect time-out and the read time-out; 10 ms keeps the two
  // retries from adding about four seconds.
  const FilerCoordinatorConstants quick{10ms, 5000ms, 5000ms};
  const std::string noLogon = "There are currently no logon servers available to service the logon request.";
  // With one failure the retry succeeds; with two it fails as well and the install must give up.
  for (int failures : {1, 2}) {
    StartPeer(filerpeer::kDefaultVersionText);
    ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, peer_->port()).ok());
    WriteInfo("I");
    store().InjectFault("system-get-info", OntapiFault{OntapiFault::kFail, noLogon, failures});
    Console console;
    EXPECT_EQ(RunFilerCoordinator(folder_.string(), quick, console.file()), 0);
    int checks = 0;
    // Each Connect sends this request once, so the count is the number of install attempts; the
    // comparison adds 1 or 0.
    for (const std::string& api : Apis()) checks += api == "system-get-info";
    if (failures == 1) {
      EXPECT_EQ(checks, 2);
      EXPECT_NE(console.text().find("Policy Install Succesfully \n"), std::string::npos);
      // The first attempt set resultFlag to 0, so a "1" here needs the reset before the retry.
      EXPECT_EQ(Key("{RESUST} "), "1") << "the retry starts from a result of 1";
    } else {
      EXPECT_EQ(checks, 2) << "a second failure is not retried";
      EXPECT_EQ(Key("{RESUST} "), "0");
      EXPECT_EQ(LoggedMessage(), "Error in verify connection with the Filer: " + noLogon);
    }
  }

  // Other failures are not retried.
  StartPeer(filerpeer::kDefaultVersionText);
  ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, peer_->port()).ok());
  // The reason lacks the words about logon servers, so there is no second attempt.
  store().InjectFault("system-get-info", OntapiFault{OntapiFault::kFail, "Access denied", 1});
  Console console;
  // The info file from the last turn of the loop still asks for an install, so it is not written
  // again.
  RunFilerCoordinator(folder_.string(), quick, console.file());
  // One request in all: the refused check, with neither a retry nor any install step after it.
  EXPECT_EQ(Apis().size(), 1u);
}

TEST_F(FilerCoordinatorTest, VersionWithoutReleasePrefixWritesEmptyVersion) {
  StartPeer("Data ONTAP 9.1 (cluster)");
  ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, peer_->port()).ok());
  WriteInfo("I");
  Console console;
  RunFilerCoordinator(folder_.string(), FilerCoordinatorConstants{}, console.file());
  EXPECT_EQ(Key("{RESUST} "), "1");
  EXPECT_EQ(Key("{VSRSION} "), "");
  // An unknown version still gets its key, with an empty value, and does not make the install
  // fail.
  EXPECT_TRUE(HasKey("{VSRSION} "));
}

TEST_F(FilerCoordinatorTest, VersionThatWouldNotReadBackIsReportedAndTheResultsStillWritten) {
  // The first blank after the prefix comes behind "{RESUST}=0", so the extracted release is "8.1",
  // a line break, "[injected]", another line break and "{RESUST}=0". Stored as it is, it would add
  // a section and a result key to the file.
  StartPeer("NetApp Release 8.1\n[injected]\n{RESUST}=0 7-Mode");
  ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, peer_->port()).ok());
  WriteInfo("I");
  // Run as a separate program because the refusal is reported on stderr, which the direct call
  // does not capture.
  const RunResult run = RunProgram();
  EXPECT_NE(run.out.find("Policy Install Succesfully \n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("The filer's version is not stored: Key \"{VSRSION}\" cannot be stored: its value holds a "
                         "line break"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Key("{RESUST} "), "1");
  EXPECT_EQ(Key("{PIPENAME} "), "p1");
  EXPECT_EQ(Key("{VSRSION} "), "");
  CIniFile ini((folder_ / "AuditAgentInfo.ini").string(), true);
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  // A single section shows that "[injected]" did not get into the file.
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0]->GetName(), "filer1");
}

// The prefix may stand anywhere in the text, and the release runs to the next blank whatever it
// holds, so "7.3.6:" keeps its colon.
TEST(ReleaseFromVersionText, TakesTheNumberAfterThePrefix) {
  const struct {
    const char* text;
    const char* release;
  } cases[] = {
      {"NetApp Release 8.1 7-Mode: Thu Mar 29 13:56:17 PDT 2012", "8.1"},
      {"NetApp Release 7.3.6: Thu Jan 12", "7.3.6:"},
      {"Filer says NetApp Release 8.0.2 7-Mode", "8.0.2"},
      {"NetApp Release 8.1", ""},  // no blank after the number
      {"Data ONTAP 9.1", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReleaseFromVersionText(c.text), c.release) << c.text;
}

TEST(OntapiPortSetting, DefaultsTo443) {
  // A private system root starts without the registry value, so the first expectation sees the
  // default.
  platform::paths::TestSysRoot root;
  EXPECT_EQ(OntapiPortSetting(), 443);
  ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, 8443).ok());
  EXPECT_EQ(OntapiPortSetting(), 8443);
  // 70000 is above 65535 and counts as unset.
  ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, 70000).ok());
  EXPECT_EQ(OntapiPortSetting(), 443);
  // An info file's port goes first; one that is no port falls back.
  ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, 8443).ok());
  // The setting is 8443 and not 443, so the fallback cases show that the registry value is used
  // and not the built-in default. " 10443 " passes because blanks are trimmed before the length is
  // checked; "0" and "65536" consist of digits but fail the range check.
  for (const auto& [text, port] : std::vector<std::pair<std::string, int>>{
           {"9443", 9443}, {" 10443 ", 10443}, {"", 8443}, {"0", 8443}, {"65536", 8443}, {"44x", 8443}, {"-1", 8443}}) {
    EXPECT_EQ(OntapiPortOf(text), port) << text;
  }
}

}  // namespace
