/*
 * Checks which domains CSelectComputerNetwork offers and which computers it finds in each kind of
 * domain. A test slapd stands behind the directory domains CORP and SECURE, the registry holds the
 * administered hosts, and the local machine supplies the workgroup. One slapd serves the whole
 * suite, while the system root belongs to a single test, so SetUp configures the domains again
 * each time. The login handler and the message sink are global hooks that stay set until TearDown
 * clears them.
 */
#include "remoteadmin/SelectComputerNetwork.h"

#include <gtest/gtest.h>

#include "common/StringListNoCase.h"
#include "platform/directory/DirectorySettings.h"
#include "platform/directory/testing/SlapdFixture.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/LoginRequest.h"
#include "remoteadmin/RemoteHost.h"
#include "remoteadmin/SshHost.h"

namespace {

using platform::directory::testing::SlapdFixture;

class SelectComputerNetworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { slapd_ = new SlapdFixture(); }
  static void TearDownTestSuite() { delete slapd_; }
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a running
    // slapd with its domains configured. TearDown runs even then.
    ASSERT_TRUE(slapd_->ok()) << slapd_->error();
    ASSERT_TRUE(slapd_->ConfigureDomains());
  }
  void TearDown() override {
    // The tests' lambdas capture locals by reference, so the hooks must not stay set after the
    // test body has returned.
    SetLoginRequestHandler(nullptr);
    SetMessageSink(nullptr);
  }

  static std::string Workgroup() {
    std::string workgroup;
    // EXPECT rather than ASSERT, because an ASSERT can only be used in a function that returns
    // void.
    EXPECT_TRUE(OpenRemoteHost("localhost")->QueryWorkgroup(workgroup));
    return workgroup;
  }

  platform::paths::TestSysRoot root_;
  static SlapdFixture* slapd_;
};

SlapdFixture* SelectComputerNetworkTest::slapd_ = nullptr;

TEST_F(SelectComputerNetworkTest, DomainsAreTheDirectoryDomainsAndThisWorkgroup) {
  CSelectComputerNetwork network;
  // The old entry must be gone afterwards: GetDomainList replaces the list, whereas
  // GetComputersInDomain adds to it.
  std::vector<std::string> out{"stale"};
  ASSERT_TRUE(network.GetDomainList(out));
  const std::string workgroup = Workgroup();
  ASSERT_FALSE(workgroup.empty());
  std::vector<std::string> expected{"CORP", "SECURE"};
  // The machine running the test could itself be in a workgroup called corp or secure, which is
  // then not listed a second time.
  if (!IsStringInArrayNoCase(workgroup, expected)) expected.push_back(workgroup);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(network.GetNames(), expected);
  // A second run starts afresh.
  ASSERT_TRUE(network.GetDomainList(out));
  EXPECT_EQ(out, expected);

  // A workgroup that is also a configured domain is listed once.
  platform::directory::DomainSettings same;
  same.domain = workgroup;
  same.server = slapd_->LdapsUri();
  ASSERT_TRUE(platform::directory::WriteDomainSettings(same));
  ASSERT_TRUE(network.GetDomainList(out));
  // Counted without regard to case, since the workgroup and the domain entry could differ in
  // spelling. The place in the list is left open.
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [&](const std::string& d) { return EqualsNoCase(d, workgroup); }),
            1);
  ASSERT_TRUE(platform::registry::DeleteKey(std::string(platform::directory::kDirectoryKey) + "\\" + workgroup));
}

TEST_F(SelectComputerNetworkTest, ServersOfADirectoryDomainAreItsComputers) {
  CSelectComputerNetwork network;
  std::vector<std::string> out{"kept"};
  // The domain is configured as CORP, so this also shows that its name is matched in any case.
  ASSERT_TRUE(network.GetComputersInDomain("corp", out));
  EXPECT_EQ(out, (std::vector<std::string>{"kept", "FS01", "FS02"}));
}

TEST_F(SelectComputerNetworkTest, ADirectoryThatRefusesAnonymousReadsAsksForAnAccountOnce) {
  int asked = 0;
  std::string askedFor;
  std::string password = slapd_->Password();
  // The password is captured by reference, so assigning to it further down changes what this same
  // handler answers.
  SetLoginRequestHandler([&](const std::string& server, std::string& user, std::string& pw) {
    ++asked;
    askedFor = server;
    user = "SECURE\\erin";
    pw = password;
    return true;
  });
  CSelectComputerNetwork network;
  std::vector<std::string> out;
  ASSERT_TRUE(network.GetComputersInDomain("SECURE", out));
  EXPECT_EQ(out, std::vector<std::string>{"SRV1"});
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(askedFor, "SECURE");
  ASSERT_TRUE(network.GetComputersInDomain("SECURE", out));
  EXPECT_EQ(asked, 1) << "the account is kept for the object's life";

  // A wrong password or a cancelled login: false, nothing added.
  password = "wrong";
  // A fresh object holds no account yet, so it has to ask and gets the wrong password. The first
  // object would have gone on with the account it kept.
  CSelectComputerNetwork other;
  out.clear();
  EXPECT_FALSE(other.GetComputersInDomain("SECURE", out));
  EXPECT_TRUE(out.empty());
  SetLoginRequestHandler(nullptr);
  EXPECT_FALSE(other.GetComputersInDomain("SECURE", out));
  EXPECT_TRUE(out.empty());
}

TEST_F(SelectComputerNetworkTest, ServersOfThisWorkgroupAreThisHostAndTheAdministeredHosts) {
  ASSERT_TRUE(platform::registry::WriteDword(std::string(kRemoteHostsKey) + "\\FS07", "SshPort", 22));
  ASSERT_TRUE(platform::registry::WriteDword(std::string(kRemoteHostsKey) + "\\fs03", "SshPort", 22));
  CSelectComputerNetwork network;
  std::vector<std::string> out;
  const std::string workgroup = Workgroup();
  std::string lower = workgroup;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can have.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_TRUE(network.GetComputersInDomain(lower, out));
  std::vector<std::string> expected;
  if (!platform::net::ShortHostName().empty()) expected.push_back(platform::net::ShortHostName());
  expected.push_back("fs03");
  // The order ignores case: by bytes, FS07 would come before fs03, as 'F' is 0x46 and 'f' is 0x66.
  // The registry keys were also written in the opposite order.
  expected.push_back("FS07");
  EXPECT_EQ(out, expected);

  // Neither a directory domain nor this workgroup.
  out.clear();
  EXPECT_FALSE(network.GetComputersInDomain("NOT-" + workgroup, out));
  EXPECT_TRUE(out.empty());
}

TEST_F(SelectComputerNetworkTest, ADirectoryThatCannotBeReachedGivesFalse) {
  platform::directory::DomainSettings down;
  down.domain = "DOWN";
  // A loopback address with port 1, where no server is expected to listen, so the connection fails
  // without any name lookup.
  down.server = "ldaps://127.0.0.2:1";
  ASSERT_TRUE(platform::directory::WriteDomainSettings(down));
  std::vector<std::string> messages;
  SetMessageSink([&](const std::string& text, const std::string&, MessageIcon, void*) { messages.push_back(text); });
  CSelectComputerNetwork network;
  std::vector<std::string> out;
  EXPECT_FALSE(network.GetComputersInDomain("DOWN", out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(messages.empty()) << "nothing is shown";
}

}  // namespace
