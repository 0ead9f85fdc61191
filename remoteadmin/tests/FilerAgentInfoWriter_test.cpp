/*
 * Exercises the functions that store a filer's account, addresses and requested policy operation
 * in AuditAgentInfo.ini, and reads the result back both key by key and through ReadFilerSettings.
 * Some tests work on the console copy alone. The parameterized ones first write that copy, place a
 * duplicate in the agent's folder, and then let the functions under test change the duplicate
 * through an IRemoteHost, local or over SSH. Waits go through a replaceable hook in the timings,
 * which the tests use to record them or to change the file in the middle of a wait.
 */
#include "remoteadmin/FilerAgentInfoWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "agent/FilerSettings.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Int32File.h"
#include "remoteadmin/tests/AgentHostSide.h"
#include "remoteadmin/tests/ForwardingHost.h"

namespace {

namespace fs = std::filesystem;
using remoteadmintest::AgentHostSide;
using remoteadmintest::HostSide;

// googletest builds a new fixture object for each test, so pauses_ starts empty and the changes a
// test makes to target_ do not reach the next one.
class FilerAgentInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_.host = "filer.corp";
    target_.pingAddress = "10.1.2.3";
    target_.domain = "CORP";
    target_.user = "CORP\\filer-admin";
    target_.password = "s3cret=;[x]";
    target_.filerName = "filer.corp";
    target_.async = true;
    target_.ontapiPort = 8443;
    // The folder is named after the filer with its dots dropped, filer.corp giving filercorp. It
    // has to exist before a write, because the writer does not create it.
    consoleFolder_ = platform::paths::Join(platform::paths::NetAppsFolder(), "filercorp");
    fs::create_directories(consoleFolder_);
    // The hook notes the requested wait and returns at once, so a test takes no real time and can
    // still check how often and how long the code meant to wait.
    timings_.pause = [this](std::chrono::milliseconds wait) { pauses_.push_back(wait); };
  }

  // Opens the file anew on each call, so the value comes from disk and not from an object the test
  // changed earlier. The check is an EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  std::string Key(const std::string& path, const std::string& section, const std::string& key) {
    CIniFile ini(path, /*readOnly=*/true);
    EXPECT_TRUE(ini.IsOpen()) << path;
    return ini.GetKeyValue(section, key);
  }

  // Declared first, so it is built before the other members and destroyed after them.
  platform::paths::TestSysRoot root_;
  FilerAgentInfoTarget target_;
  std::string consoleFolder_;
  FilerAgentInfoTimings timings_;
  std::vector<std::chrono::milliseconds> pauses_;
};

// The agent system's copy, on this machine and over SSH.
class AgentCopyTest : public FilerAgentInfoTest, public ::testing::WithParamInterface<HostSide> {
 protected:
  // The base SetUp has to be called by hand, since this one replaces it. Without it target_ would
  // be blank and there would be no console folder for InstallAgentCopy to write to.
  void SetUp() override {
    FilerAgentInfoTest::SetUp();
    side_ = std::make_unique<AgentHostSide>(GetParam(), platform::ssh::testing::SshdOptions{true, false, false});
    VARNEL_REQUIRE_HOST_SIDE(*side_);
    host_ = side_->Open();
  }
  // The console copy as the install puts it into the filer folder.
  std::string InstallAgentCopy() {
    // The copy is made with plain file calls and not through host_, so the starting state does not
    // depend on the host code being tested. copy_file throws when the destination exists, so call
    // this once per test.
    EXPECT_TRUE(WriteAgentInfoIni(target_, "i").ok());
    const std::string folder = side_->Agent("filercorp");
    fs::create_directories(folder);
    fs::copy_file(ConsoleFilerAgentInfoPath("filer.corp"), folder + "/AuditAgentInfo.ini");
    return folder;
  }

  // host_ comes from side_ and is declared after it, so it is destroyed first.
  std::unique_ptr<AgentHostSide> side_;
  std::unique_ptr<IRemoteHost> host_;
};

INSTANTIATE_TEST_SUITE_P(Hosts, AgentCopyTest, ::testing::Values(HostSide::kLocal, HostSide::kSsh),
                         remoteadmintest::HostSideName);

TEST(PolicyNameTest, GuidWithoutBracesAndNewEachTime) {
  // The fixed 4 and the [89AB] are the version and variant digits of a random GUID. A policy name
  // carries the same 36 characters, 32 digits and 4 hyphens, but its pattern leaves no room for
  // braces.
  const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  EXPECT_TRUE(std::regex_match(NewGuidText(), guid));
  const std::string a = NewPolicyName(), b = NewPolicyName();
  EXPECT_TRUE(std::regex_match(a, std::regex("VarnelAuditor_[0-9A-F-]{36}"))) << a;
  EXPECT_NE(a, b);
}

TEST_F(FilerAgentInfoTest, InstallWriteIsWhatTheFilerAgentReads) {
  // One install request leads to exactly one wait of 3000 ms, taken from the timings' own default.
  ASSERT_TRUE(WriteAgentInfoForOperation(target_, kOpInstallSelected, timings_));
  EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(3000)});

  FilerSettings settings;
  FilerTexts texts;
  std::string error;
  ASSERT_TRUE(ReadFilerSettings(consoleFolder_, settings, texts, &error)) << error;
  EXPECT_EQ(settings.filerName, "10.1.2.3");  // the address stands under SERVERNAME
  EXPECT_EQ(texts.address, "filer.corp");     // the entered name under SERVERIP
  EXPECT_EQ(texts.domain, "CORP");
  EXPECT_EQ(settings.userName, "CORP\\filer-admin");
  // The characters =, ;, [ and ] have a meaning in an ini file. The password must still come back
  // unchanged, which the scrambled form stored under {PASSWORD} makes possible.
  EXPECT_EQ(settings.password, "s3cret=;[x]");
  EXPECT_EQ(settings.operations, "Create,rename,delete,setattr,write,read,open");
  EXPECT_EQ(settings.asyncFlag, 1);
  EXPECT_EQ(settings.resultFlag, 0);
  EXPECT_TRUE(std::regex_match(settings.policyName, std::regex("VarnelAuditor_[0-9A-F-]{36}")));

  const std::string path = ConsoleFilerAgentInfoPath("filer.corp");
  EXPECT_EQ(path, consoleFolder_ + "/AuditAgentInfo.ini");
  EXPECT_EQ(Key(path, "filer.corp", "{POLICYOPERATION}"), "i");
  EXPECT_EQ(Key(path, "filer.corp", "{ONTAPIPORT} "), "8443");  // the port the console reached the filer on
  EXPECT_EQ(Key(path, "filer.corp", "{PASSWORD} "), ScrambleStoredPassword(std::string("s3cret=;[x]")));
  struct stat st {};
  // The mask drops the file type bits from st_mode and leaves the permissions: read and write for
  // the owner, nothing for group and others.
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds a scrambled password
}

TEST_F(FilerAgentInfoTest, ASecondInstallReplacesThePolicyAndKeepsOtherKeys) {
  ASSERT_TRUE(WriteAgentInfoIni(target_, "i").ok());
  const std::string path = ConsoleFilerAgentInfoPath("filer.corp");
  const std::string first = Key(path, "filer.corp", "{POLICYNAME}");
  {
    // These two keys are not among those an install sets, so they show whether the second write
    // edits the existing section or builds a new one. The block closes this CIniFile before the
    // writer opens the file again.
    CIniFile ini(path, false);
    ini.SetKeyValue("filer.corp", "{RESUST}", "1");
    ini.SetKeyValue("filer.corp", "{PIPENAME} ", "pipe1");
    ASSERT_TRUE(ini.Save().ok());
  }
  target_.async = false;
  target_.host = "FILER.CORP";  // the same section, whatever the case
  ASSERT_TRUE(WriteAgentInfoIni(target_, "i").ok());
  CIniFile ini(path, true);
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  // FILER.CORP must find the section filer.corp. A comparison that minds case would add a second
  // section, and the count would be 2.
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_NE(sections[0]->GetKeyValue("{POLICYNAME}"), first);
  EXPECT_EQ(sections[0]->GetKeyValue("{ASYNC}"), "FALSE");
  // A blank after the closing brace makes no difference to a lookup: {RESUST} was set without one
  // and is found with one, and {PIPENAME} the other way round.
  EXPECT_EQ(sections[0]->GetKeyValue("{RESUST} "), "1");
  EXPECT_EQ(sections[0]->GetKeyValue("{PIPENAME}"), "pipe1");
}

TEST_F(FilerAgentInfoTest, NothingIsWrittenForOtherOperationsOrWithoutTheFilersFolder) {
  // This loop has to come before the installs below, because once they have written the file its
  // absence proves nothing.
  for (int op : {kOpUninstallAll, kOpStartAll, kOpStopSelected, kOpUninstallMovedFiler}) {
    EXPECT_FALSE(WriteAgentInfoForOperation(target_, op, timings_)) << op;
  }
  EXPECT_FALSE(fs::exists(ConsoleFilerAgentInfoPath("filer.corp")));
  EXPECT_TRUE(pauses_.empty());

  for (int op : {kOpInstallAll, kOpAddFileServer, kOpInstallMovedFiler}) {
    EXPECT_TRUE(WriteAgentInfoForOperation(target_, op, timings_)) << op;
  }

  target_.filerName = target_.host = "10.9.9.9";  // no console folder 10999
  std::string error;
  EXPECT_FALSE(WriteAgentInfoForOperation(target_, kOpInstallAll, timings_, &error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(fs::exists(platform::paths::Join(platform::paths::NetAppsFolder(), "10999")));
}

TEST_F(FilerAgentInfoTest, APasswordThatWouldNotReadBackIsRefused) {
  target_.password = "p\xC3\xA4ss";  // U+00E4
  std::string error;
  // The password is checked before the file is created, so a refusal leaves no half-written copy
  // behind.
  EXPECT_FALSE(WriteAgentInfoForOperation(target_, kOpInstallAll, timings_, &error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(fs::exists(ConsoleFilerAgentInfoPath("filer.corp")));
}

TEST_P(AgentCopyTest, RemovalRequestChangesTheAgentCopyAndRaisesTheFlag) {
  const std::string folder = InstallAgentCopy();
  const std::string flag = side_->Agent("filercorp.net");
  // The request carries its own account, which replaces the one from the install. The address and
  // the other settings in the section stay, and the value 10 in filercorp.net, beside the folder,
  // is the flag.
  ASSERT_TRUE(RequestFilerPolicyRemoval(*host_, "filer.corp", "CORP\\other", "pw2").ok());
  EXPECT_EQ(platform::text::ReadInt32File(flag), 10);
  FilerSettings settings;
  FilerTexts texts;
  ASSERT_TRUE(ReadFilerSettings(folder, settings, texts));
  EXPECT_EQ(settings.userName, "CORP\\other");
  EXPECT_EQ(settings.password, "pw2");
  EXPECT_EQ(settings.filerName, "10.1.2.3");
  EXPECT_EQ(Key(folder + "/AuditAgentInfo.ini", "filer.corp", "{POLICYOPERATION} "), "u");
  // The console copy is not touched.
  EXPECT_EQ(Key(ConsoleFilerAgentInfoPath("filer.corp"), "filer.corp", "{POLICYOPERATION}"), "i");

  // No section for the filer (entered under another name): the copy stays as
  // it is, but the removal is still asked for.
  fs::remove(flag);
  // filercorp leads to the same folder and flag file as filer.corp, but no section bears that
  // name. The call therefore reports failure although it has raised the flag, so a failed result
  // does not mean that nothing was asked for.
  EXPECT_FALSE(RequestFilerPolicyRemoval(*host_, "filercorp", "x", "y").ok());
  EXPECT_EQ(Key(folder + "/AuditAgentInfo.ini", "filer.corp", "{USERNAME}"), "CORP\\other");
  EXPECT_EQ(platform::text::ReadInt32File(flag), 10);
  // No copy at all: none is created, the flag is raised.
  EXPECT_FALSE(RequestFilerPolicyRemoval(*host_, "other.filer", "x", "y").ok());
  // The flag file lies next to the filer's folder and not inside it, so it can be written even
  // when otherfiler does not exist.
  EXPECT_FALSE(fs::exists(side_->Agent("otherfiler/AuditAgentInfo.ini")));
  EXPECT_EQ(platform::text::ReadInt32File(side_->Agent("otherfiler.net")), 10);
  // A password that could not be stored changes nothing at all.
  EXPECT_FALSE(RequestFilerPolicyRemoval(*host_, "third.filer", "x", "p\xC3\xA4ss").ok());
  // Unlike the two failures above, this one is found before the flag is raised, so no removal
  // starts with an account that could not be stored.
  EXPECT_FALSE(fs::exists(side_->Agent("thirdfiler.net")));
}

// The flag makes the service host run the coordinator at once: by then the
// copy must ask for "u" with the new account, never still for the old "i".
TEST_P(AgentCopyTest, RemovalIsAskedForOnlyOnceTheCopySaysU) {
  const std::string folder = InstallAgentCopy();
  // Stands between the request and the real host and looks at the copy at the moment the flag is
  // about to be written.
  class Watching : public remoteadmintest::ForwardingHost {
   public:
    using ForwardingHost::ForwardingHost;
    // The copy is read before the value is passed on, which is the state a coordinator started by
    // the flag would find. If 10 were never written, both strings would stay empty and the checks
    // at the end would fail.
    platform::Result WriteAgentInt32(const std::string& file, int32_t value) override {
      if (value == 10) {
        CIniFile ini(folder + "/AuditAgentInfo.ini", /*readOnly=*/true);
        seenOperation = ini.GetKeyValue("filer.corp", "{POLICYOPERATION}");
        seenUser = ini.GetKeyValue("filer.corp", "{USERNAME}");
      }
      return ForwardingHost::WriteAgentInt32(file, value);
    }
    std::string folder, seenOperation, seenUser;
  };
  // The wrapper takes ownership of its host, so it gets a second one from side_ and host_ stays
  // with the fixture. The folder is handed over as a member because a local class cannot use the
  // test's local variables.
  Watching host(side_->Open());
  host.folder = folder;
  ASSERT_TRUE(RequestFilerPolicyRemoval(host, "filer.corp", "CORP\\other", "pw2").ok());
  EXPECT_EQ(host.seenOperation, "u");
  EXPECT_EQ(host.seenUser, "CORP\\other");
}

TEST_P(AgentCopyTest, PolicyResultIsReadAgainAfterThePauseWhenEmpty) {
  IRemoteHost* host = host_.get();
  // A missing copy gives false without a wait. A pause here would show up as a second entry in the
  // check of pauses_ below.
  EXPECT_FALSE(ReadFilerPolicyResult(*host, "filer.corp", timings_));  // no copy
  const std::string folder = InstallAgentCopy();
  const std::string file = folder + "/AuditAgentInfo.ini";

  // The coordinator writes its result while the console waits.
  timings_.pause = [&](std::chrono::milliseconds wait) {
    pauses_.push_back(wait);
    CIniFile ini(file, false);
    ini.SetKeyValue("filer.corp", "{RESUST} ", "1");
    ASSERT_TRUE(ini.Save().ok());
  };
  // The first read finds no result, the hook writes 1 during the 5000 ms pause, and the second
  // read returns true.
  EXPECT_TRUE(ReadFilerPolicyResult(*host, "filer.corp", timings_));
  EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(5000)});

  pauses_.clear();
  {
    CIniFile ini(file, false);
    ini.SetKeyValue("filer.corp", "{RESUST}", "0");
    ASSERT_TRUE(ini.Save().ok());
  }
  // 0 is a finished answer, unlike an empty value, so it gives false at once. If the code did
  // wait, the hook would write 1 and turn the result into true.
  EXPECT_FALSE(ReadFilerPolicyResult(*host, "filer.corp", timings_));
  EXPECT_TRUE(pauses_.empty());
}

TEST_P(AgentCopyTest, SettingsChangeRewritesAccountAndMode) {
  const std::string folder = InstallAgentCopy();
  IRemoteHost* host = host_.get();
  // The console trusts a certificate of the filer now and reaches it on
  // another port: both reach the agent's filer folder.
  const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  ASSERT_TRUE(platform::text::ReplaceFileContents(consoleFolder_ + "/FilerCert.pem", pem).ok());
  // The call also brings FilerCert.pem in the agent's folder in line with the console's: it is
  // copied when the console has one and deleted when it has none.
  ASSERT_TRUE(WriteRemoteFilerAgentInfo(*host, "filer.corp", "FALSE", "admin2", "new-pw", 8443).ok());
  EXPECT_EQ(Key(folder + "/AuditAgentInfo.ini", "filer.corp", "{ONTAPIPORT} "), "8443");
  EXPECT_EQ(platform::text::ReadWholeFile(folder + "/FilerCert.pem").value_or(""), pem);
  // A certificate the console no longer keeps goes from the agent too; port 0 leaves the port.
  fs::remove(consoleFolder_ + "/FilerCert.pem");
  ASSERT_TRUE(WriteRemoteFilerAgentInfo(*host, "filer.corp", "FALSE", "admin2", "new-pw", 0).ok());
  EXPECT_FALSE(fs::exists(folder + "/FilerCert.pem"));
  EXPECT_EQ(Key(folder + "/AuditAgentInfo.ini", "filer.corp", "{ONTAPIPORT} "), "8443");
  FilerSettings settings;
  FilerTexts texts;
  ASSERT_TRUE(ReadFilerSettings(folder, settings, texts));
  EXPECT_EQ(settings.asyncFlag, 0);
  EXPECT_EQ(settings.userName, "admin2");
  EXPECT_EQ(settings.password, "new-pw");
  // A change of account or mode leaves the requested operation as it was, so it does not turn into
  // a removal.
  EXPECT_EQ(Key(folder + "/AuditAgentInfo.ini", "filer.corp", "{POLICYOPERATION}"), "i");

  const platform::Result noSection = WriteRemoteFilerAgentInfo(*host, "filercorp", "TRUE", "a", "b", 443);
  EXPECT_FALSE(noSection.ok());
  // The folder is found but the section is not, and this failure carries no text. Callers have to
  // test ok() and not the error string.
  EXPECT_EQ(noSection.error(), "");
  EXPECT_FALSE(WriteRemoteFilerAgentInfo(*host, "missing.filer", "TRUE", "a", "b", 443).ok());
}

}  // namespace
