// The add pages' Next: input checks, domain clean-up, the network steps in
// their order and the refusal of a stored server, over a real settings store.
#include <gtest/gtest.h>

#include <filesystem>

#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "settingsconsole/agents/AddFileServerChecks.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

using namespace addserver;

TEST(AddFileServerChecks, DomainCleanUp) {
  const std::pair<const char*, const char*> rows[] = {
      {"www.corp.com", "corp"},
      {"eng.company.local", "eng"},    // "www" and "com" inside a name stay
      {"CORP", "CORP"},
      {"acom.www", "acom"},
      {".local", ".local"},            // a dot as first character is kept
      {"www.", ""},
      {"WORKGROUP", "WORKGROUP"},
      {"mywww.comcast", "mywww"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(CleanDomain(in), out) << in;
}

// Fixes the exact wording, including small differences: the address form has no full stop and the
// name form has one. Stored servers match in any letter case and are quoted in their stored
// spelling.
TEST(AddFileServerChecks, MessagesForUnreachableAndStoredServers) {
  EXPECT_EQ(UnreachableText("10.0.0.9", true), "Failed to reach \"10.0.0.9\"");
  EXPECT_EQ(UnreachableText("fs9", false), "Failed to reach \"fs9\".");
  EXPECT_EQ(DuplicateText("FS1", "10.0.0.1", {"fs1", "other", "10.0.0.1"}),
            "File server \"fs1\"\"10.0.0.1\" already exists.");
  // An empty address must not match an empty stored entry, or a server that cannot be resolved
  // would be reported as a duplicate.
  EXPECT_EQ(DuplicateText("fs2", "", {"fs1", ""}), "");
  EXPECT_EQ(CurrentUserCaption("CORP", "ann"), "Current user (CORP\\ann)");
  EXPECT_EQ(CurrentUserCaption("", "ann"), "Current user ");
}

// Runs DecideNext against a real settings database but a scripted network. Most fakes append a
// line to steps_, so a test can compare the exact order of calls, and the flags below decide which
// step fails.
class DecideNextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = platform::paths::Join(root_.path(), "FSDB.db");
    ASSERT_TRUE(CreateSettingsDatabase(path).ok());
    ASSERT_TRUE(store_.OpenDatabase(path)) << store_.GetErrorText();
    ASSERT_TRUE(store_.AddHosts({"stored1"}, {"CORP"}));
    net_.ping = [this](const std::string& h, bool) {
      steps_.push_back("ping " + h);
      return reachable_;
    };
    net_.resolve = [](const std::string& h) { return h == "fs1" ? std::string("10.0.0.1") : std::string(); };
    net_.cancelConnections = [this](const std::string& h) { steps_.push_back("cancel " + h); };
    net_.connect = [this](const std::string& s, const std::string&, const std::string& user, const std::string&,
                          bool filer, std::string& error) {
      // The prefix records which kind of logon was asked for, so a filer logon cannot pass for a
      // Windows one.
      steps_.push_back(std::string(filer ? "filer " : "connect ") + s + " " + user);
      error = connectError_;
      return connectError_.empty();
    };
    net_.domainMembership = [this](const std::string&, const std::string& domain, std::string& text, int& status) {
      steps_.push_back("domain " + domain);
      status = domainStatus_;
      text = status == 0 ? "OTHER" : "Error: 53 The network path was not found.";
      return domainOk_;
    };
    net_.adminShareWrite = [this](const std::string& h, const std::string&, const std::string&, std::string& error) {
      steps_.push_back("admin$ " + h);
      // The error text is filled in even when the write succeeds, so the accepted cases also show
      // that the return value decides and not the text.
      error = "Error: 5 Access is denied.";
      return writeOk_;
    };
    // The wait is only recorded, so the five-second pause costs the tests no time.
    net_.pause = [this](std::chrono::milliseconds ms) { steps_.push_back("pause " + std::to_string(ms.count())); };
  }
  Input Windows(const std::string& server, const std::string& domain) {
    Input in;
    in.server = server;
    in.domain = domain;
    in.hostType = 0;
    return in;
  }

  // Members are destroyed in reverse order, so the store goes before the root folder that holds
  // its database.
  platform::paths::TestSysRoot root_;
  CSettingDBManagement store_;
  Network net_;
  std::vector<std::string> steps_;
  bool reachable_ = true, domainOk_ = true, writeOk_ = true;
  int domainStatus_ = 0;
  std::string connectError_;
};

TEST_F(DecideNextTest, InputRefusalsComeBeforeAnyNetworkStep) {
  struct Row {
    Input in;
    const char* message;
  };
  Input filer;
  filer.filer = true;
  filer.hostType = 1;
  filer.server = "filer1";
  filer.domain = "N/A";
  Input noUser = filer;
  // A filer account needs a name before the backslash: a leading backslash is refused just like a
  // missing one.
  Input slashFirst = filer;
  slashFirst.user = "\\root\\x";
  Input noSlash = filer;
  noSlash.user = "root";
  Input following = Windows("fs1", "CORP");
  following.followingUser = true;
  // Blanks alone count as no user name, just as they do for the server and the domain in the first
  // two rows.
  following.user = "   ";
  const Row rows[] = {
      {Windows("  ", "CORP"), kEnterServerText},
      {Windows("fs1", " "), kEnterDomainText},
      {noUser, kEnterUserText},
      {slashFirst, kFilerUserFormatText},
      {noSlash, kFilerUserFormatText},
      {following, kEnterUserText},
  };
  for (const Row& r : rows) {
    const Decision d = DecideNext(r.in, {}, {}, &store_, net_);
    EXPECT_FALSE(d.accepted);
    EXPECT_EQ(d.message, r.message);
  }
  // Checked once after the loop, this covers every row, since any ping or logon would have left an
  // entry.
  EXPECT_TRUE(steps_.empty());
}

TEST_F(DecideNextTest, WindowsServerPassesEveryCheckInOrder) {
  Input in = Windows(" fs1 ", "www.corp.local");
  in.followingUser = true;
  in.user = "CORP\\admin";
  in.password = "pw";
  in.operation = 121;
  const Decision d = DecideNext(in, {}, {}, &store_, net_);
  ASSERT_TRUE(d.accepted) << d.message;
  EXPECT_EQ(d.server, "fs1");
  EXPECT_EQ(d.domain, "corp");
  EXPECT_EQ(d.operation, 119);  // another server than last time
  // Connections are dropped under both the name and the address, followed by the pause, before the
  // new logon. The domain and ADMIN$ checks come after that logon.
  EXPECT_EQ(steps_, (std::vector<std::string>{"ping fs1", "cancel fs1", "cancel 10.0.0.1", "pause 5000",
                                               "connect fs1 CORP\\admin", "domain corp", "admin$ fs1"}));
}

// Each row breaks one step and expects that step's own text. For the domain check the status
// decides: 5 gives the unavailable text, 53 passes the system's error on, and 0 means the
// membership was read but names another domain.
TEST_F(DecideNextTest, EachFailedStepKeepsThePageWithItsText) {
  struct Row {
    std::function<void()> arrange;
    std::string message;
    bool errorIcon;
  };
  const Row rows[] = {
      {[&] { reachable_ = false; }, "Failed to reach \"fs1\".", false},
      {[&] { connectError_ = "Error: 1326 Logon failure: unknown user name or bad password."; },
       "Error: 1326 Logon failure: unknown user name or bad password.", false},
      {[&] { domainOk_ = false; domainStatus_ = 5; }, kUnavailableText, false},
      {[&] { domainOk_ = false; domainStatus_ = 53; }, "Error: 53 The network path was not found.", false},
      {[&] { domainOk_ = false; domainStatus_ = 0; }, kNotMemberText, false},
      {[&] { writeOk_ = false; }, "Error: 5 Access is denied.", true},
  };
  for (const Row& r : rows) {
    // Resets every outcome to success first, so a row fails only through its own change and not
    // through one left by the row before.
    reachable_ = domainOk_ = writeOk_ = true;
    domainStatus_ = 0;
    connectError_.clear();
    r.arrange();
    const Decision d = DecideNext(Windows("fs1", "CORP"), {}, {}, &store_, net_);
    EXPECT_FALSE(d.accepted);
    EXPECT_EQ(d.message, r.message);
    EXPECT_EQ(d.errorIcon, r.errorIcon);
  }
}

TEST_F(DecideNextTest, StoredServersAreRefusedUnlessItIsTheSameServerAgain) {
  // Stores the server under both its address and its name; the typed "fs1" matches the second
  // directly and the first through the fake lookup. The message therefore lists both entries.
  ASSERT_TRUE(store_.AddHosts({"10.0.0.1", "FS1"}, {"CORP", "CORP"}));
  Decision d = DecideNext(Windows("fs1", "CORP"), {}, {}, &store_, net_);
  EXPECT_FALSE(d.accepted);
  EXPECT_EQ(d.message, "File server \"10.0.0.1\"\"FS1\" already exists.");
  EXPECT_TRUE(d.sheetListsReplaced);

  // The same server is now also passed in as last time's, in other letter case, and is accepted
  // although the store holds it.
  Input again = Windows("fs1", "CORP");
  again.operation = 121;
  d = DecideNext(again, {"FS1"}, {"CORP"}, &store_, net_);
  EXPECT_TRUE(d.accepted) << d.message;
  EXPECT_EQ(d.operation, 121);  // the repeat install stays

  // A filer: no pause, no domain or ADMIN$ checks, the filer logon.
  steps_.clear();
  Input filer;
  filer.filer = true;
  filer.hostType = 1;
  filer.server = "filer7";
  filer.domain = "N/A";
  filer.user = "filer7\\root";
  d = DecideNext(filer, {}, {}, &store_, net_);
  EXPECT_TRUE(d.accepted) << d.message;
  EXPECT_EQ(steps_, (std::vector<std::string>{"ping filer7", "filer filer7 filer7\\root"}));
}

// The filer page's account test goes to the filer's management interface
// (the ONTAPI peer): a wrong password is a logon failure, the right one
// passes.
TEST(AddFileServerFilerLogon, TheAccountIsTestedOnTheFiler) {
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  // Needs the separately built peer program, so the test is skipped and not failed where the
  // variable or the binary is absent.
  if (bin == nullptr || !std::filesystem::exists(std::string(bin) + "/filer-ontapi-peer")) {
    GTEST_SKIP() << "filer-ontapi-peer is not built";
  }
  platform::paths::TestSysRoot root;
  const auto cert = platform::ontapi::testing::MakeTestCertificate(root.path());
  ASSERT_TRUE(cert.ok());
  filerpeer::testing::FilerOntapiPeerProcess peer(cert.certFile, cert.keyFile,
                                                  {"--user", "vsadmin", "--password", "s3cret"});
  ASSERT_TRUE(peer.running()) << peer.error();
  // The peer's port is known only once it runs, so it is written to the settings after the start
  // and before the first logon.
  ASSERT_TRUE(
      platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue, static_cast<uint32_t>(peer.port())));
  const std::string folder = platform::paths::NetAppsFolder() + "/127001";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(cert.certFile, folder + "/" + kFilerCertFile);

  const Network net = DefaultNetwork();
  std::string error;
  // The peer knows the account as plain "vsadmin", so the filer name before the backslash must not
  // reach it as part of the user.
  EXPECT_FALSE(net.connect("127.0.0.1", "", "FAS01\\vsadmin", "wrong", true, error));
  // Searching from position 0 tests for a prefix, so only the error number is fixed and the
  // system's wording may vary.
  EXPECT_EQ(error.rfind("Error: 1326 ", 0), 0u) << error;
  error.clear();
  EXPECT_TRUE(net.connect("127.0.0.1", "", "FAS01\\vsadmin", "s3cret", true, error)) << error;
}

}  // namespace
