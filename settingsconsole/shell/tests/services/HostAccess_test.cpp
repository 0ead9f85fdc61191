// Host access and credential checks: the directory logon against the test
// slapd, the administrative-share write test on this machine, and the file
// age test.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/directory/testing/SlapdSuite.h"
#include "platform/paths/TestSysRoot.h"
#include "remoteadmin/HostControl/HostOps.h"
#include "settingsconsole/shell/HostAccess.h"

namespace {

namespace fs = std::filesystem;
using platform::directory::testing::SlapdSuite;

class DirectoryLogonTest : public SlapdSuite {};

// Three outcomes are told apart by the error text: success leaves it alone, a refused account
// gives exactly INVALID CREDENTIAL, and a directory that cannot be found or reached gives some
// other text.
TEST_F(DirectoryLogonTest, AcceptedRefusedAndNoDirectory) {
  const std::string server = slapd_->LdapsUri();
  const std::string password = slapd_->Password();
  struct Case {
    const char* what;
    std::string server;
    std::string domain;
    std::string user;
    std::string password;
    bool accepted;
    // Read only when accepted is false; it picks which of the two failure texts the case expects.
    bool invalidCredential;
  } cases[] = {
      {"the account binds", server, "CORP", "Alice Archer", password, true, false},
      {"its own domain names the directory", server, "ELSEWHERE", "CORP\\Alice Archer", password, true, false},
      {"StartTLS", slapd_->StartTlsUri(), "CORP", "Bob Baker", password, true, false},
      {"wrong password", server, "CORP", "Alice Archer", "wrong", false, true},
      {"unknown account", server, "CORP", "Nobody Here", password, false, true},
      {"no password", server, "CORP", "Alice Archer", "", false, true},
      {"no account: an anonymous bind proves nothing", server, "CORP", "", "", false, true},
      {"a domain without a directory", server, "NODIRECTORY", "Alice Archer", password, false, false},
      {"nothing listens there", "ldaps://127.0.0.2:1", "CORP", "Alice Archer", password, false, false},
  };
  for (const Case& c : cases) {
    // The preset text shows that a successful logon does not touch the caller's string; an empty
    // start could not tell that from clearing it.
    std::string error = "before";
    EXPECT_EQ(CheckDirectoryLogon(c.server, c.domain, c.user, c.password, error), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(error, "before") << c.what;
    } else if (c.invalidCredential) {
      EXPECT_EQ(error, "INVALID CREDENTIAL") << c.what;
    } else {
      EXPECT_NE(error, "INVALID CREDENTIAL") << c.what;
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
}

TEST(AdminShareWrite, WritesAndDeletesTheTestFileOnThisMachine) {
  platform::paths::TestSysRoot root;
  const std::string agentFolder = root.path() + "/QvrAgent";
  std::string error;
  // No agent folder yet: the test makes it, as the deployment would.
  ASSERT_TRUE(TestAdminShareWrite("localhost", "", "", error)) << error;
  // is_empty() throws for a path that does not exist, so this shows both that the folder was made
  // and that the test file was deleted again.
  EXPECT_TRUE(fs::is_empty(agentFolder));

  fs::create_directories(agentFolder);
  std::ofstream(agentFolder + "/CommSett.txt") << "kept";
  // The host may also be given with leading backslashes. The second run finds a folder already in
  // use and must remove its own TestFile.txt and nothing else.
  ASSERT_TRUE(TestAdminShareWrite("\\\\localhost", "", "", error)) << error;
  EXPECT_FALSE(fs::exists(agentFolder + "/TestFile.txt"));
  EXPECT_TRUE(fs::exists(agentFolder + "/CommSett.txt"));

  // A share that cannot take the file.
  fs::remove_all(agentFolder);
  // A regular file now stands where the folder should be. That blocks the write even for root,
  // which permission bits would not do.
  std::ofstream(agentFolder) << "not a folder";
  EXPECT_FALSE(TestAdminShareWrite("localhost", "", "", error));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the text depends on the system's error.
  EXPECT_EQ(error.rfind("Error: ", 0), 0u) << error;
}

// The logon is checked before the share is touched: after the refusal not even the agent folder
// exists, although an accepted run creates it.
TEST(AdminShareWrite, RefusedAccountWritesNothing) {
  platform::paths::TestSysRoot root;
  std::string error;
  EXPECT_FALSE(TestAdminShareWrite("localhost", "no-such-account-here", "wrong", error));
  EXPECT_EQ(error, "Logon failure: unknown user name or bad password.");
  EXPECT_FALSE(fs::exists(root.path() + "/QvrAgent"));
}

// The cases follow the order of the checks: reach the host, log on to it, then ask the directory.
// The last two texts differ only in "server" and "Server", and that capital tells which step
// refused the account.
TEST(AgentServerCheck, EachStepGivesItsOwnText) {
  platform::paths::TestSysRoot root;
  std::string workgroup;
  // This machine's own workgroup is passed as the domain and also prefixes the account name in the
  // second case, so the refusal is about the account and not about a foreign domain.
  ASSERT_TRUE(hostcontrol::QueryWorkgroup(workgroup).ok());
  struct Case {
    const char* what;
    std::string host;
    std::string user;
    std::string error;
  } cases[] = {
      // A name under .invalid never resolves, so it never answers.
      {"unreachable", "agent-system.invalid", "CORP\\admin", "The agent server is unavailable or access denied."},
      {"account refused by the host", "localhost", workgroup + "\\no-such-account-here",
       "Agent server: Logon failure: unknown user name or bad password."},
      // The host takes the console's own logon; the directory takes none.
      {"no directory account", "localhost", "", "Agent Server: Logon failure: unknown user name or bad password."},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ValidateAgentServer(error, nullptr, c.host, workgroup, c.user, "secret")) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(FileAge, ModifiedWithinTheLastMinute) {
  platform::paths::TestSysRoot root;
  const std::string path = root.path() + "/FilerErr.db";
  EXPECT_FALSE(IsModifiedWithinMinute(path));  // missing
  std::ofstream(path) << "x";
  // The clock is read once, so the ages in the table are all counted from the same moment.
  const auto now = std::chrono::system_clock::now();
  struct Case {
    const char* what;
    std::chrono::seconds age;
    bool recent;
  } cases[] = {
      {"just written", std::chrono::seconds(0), true},
      {"59 s ago", std::chrono::seconds(59), true},
      {"two minutes ago", std::chrono::seconds(120), false},
      {"in the future", std::chrono::seconds(-300), true},
  };
  for (const Case& c : cases) {
    // The age is subtracted, so -300 s gives a time five minutes ahead; such a file counts as
    // recent, just like one written now.
    const time_t at = std::chrono::system_clock::to_time_t(now - c.age);
    // The stamp is set in whole seconds with no nanoseconds, so a file can look up to a second
    // older than the age in its case.
    const timespec times[2] = {{at, 0}, {at, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(IsModifiedWithinMinute(path), c.recent) << c.what;
  }
}

}  // namespace
