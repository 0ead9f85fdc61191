// The agent view's menu classes and audit status, the communication port on
// the real registry, supervisor and a recording firewall, and the service
// account checks with CredentialTester as a real process (stand-ins for its
// exit codes, the real program through PAM).
#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/firewall/Firewall.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/service/SupervisorManager.h"
#include "platform/service/testing/ServiceTesting.h"
#include "platform/service/testing/ThrowawayAccount.h"
#include "settingsconsole/agents/AgentPortSetting.h"
#include "settingsconsole/agents/AgentViewMenu.h"
#include "settingsconsole/agents/HostProperties.h"
#include "settingsconsole/agents/ServiceLogOn.h"
#include "settingsconsole/shell/ConsoleCommands.h"
#include "settingsconsole/shell/ServerService.h"
#include "settingsstore/AlertNotifyFile.h"

namespace {

using namespace agentview;
namespace svc = platform::service;

// The agent text picks the class, and the audit text matters only for "Installed", where it
// separates F from G. With an empty audit text or a lower-case "installed" there is no class at
// all.
TEST(AgentViewMenu, ClassesAndTheirItems) {
  const std::string old =
      "Installed (Old version of agent already installed on selected file server. Please uninstall and reinstall.)";
  struct Case {
    std::string agent, audit;
    std::optional<char> rowClass;
  } cases[] = {
      {"Not Installed", "Auditing Stopped", 'A'},
      {"File Server Logon Failure", "", 'A'},
      {"File Server Unavailable or Access Denied", "x", 'A'},
      {"File Server IP Conflict", "", 'B'},
      {"Invalid Domain/Workgroup", "", 'B'},
      {"Installed Via Foreign Server", "Auditing Stopped", 'C'},
      {old, "Auditing Started", 'D'},
      {"File or Agent Server are Unavailable or Access Denied", "", 'E'},
      {"File\\Agent Server: Logon Failure", "", 'E'},
      {"File\\Agent Server IP may be Conflict", "", 'E'},
      {"Installed", "Auditing Started", 'F'},
      {"Installed", "Auditing Started (No rule applied)", 'F'},
      {"Installed", "Auditing Stopped", 'G'},
      {"Installed", "", std::nullopt},
      {"installed", "Auditing Started", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyAgentRow(c.agent, c.audit), c.rowClass) << c.agent << " / " << c.audit;

  // Install, Uninstall, Start, Stop, Update, Refresh, Properties, Agent Properties.
  const int items[] = {kInstall, kUninstall, kStartAuditing, kStopAuditing, kUpdateAgent, kRefresh, kProperties,
                       kAgentProperties};
  // Each digit stands for the item at the same position in items. For A, "10000111" enables
  // Install, Refresh, Properties and Agent Properties. F and G differ only in positions three and
  // four: F offers Stop, G offers Start.
  const std::pair<char, std::string> table[] = {
      {'A', "10000111"}, {'B', "00000111"}, {'C', "01000111"}, {'D', "01010111"},
      {'E', "00000100"}, {'F', "01011111"}, {'G', "01101111"},
  };
  for (const auto& [rowClass, expected] : table) {
    const std::set<int> enabled = EnabledMenuItems(rowClass);
    // Rebuilt in the order of items, because the set itself is ordered by the numeric ids and not
    // by menu position.
    std::string got;
    for (int item : items) got += enabled.count(item) ? '1' : '0';
    EXPECT_EQ(got, expected) << rowClass;
  }
}

TEST(AgentViewMenu, AuditStatusFollowsTheNotificationFile) {
  platform::paths::TestSysRoot root;
  const std::string path = agentview::AlertNotifyFilePath();
  EXPECT_EQ(path, platform::paths::Join(platform::paths::SystemRoot(), "Alt.ndr"));

  // 7 is neither of the flags written below, so any change made by reading a missing file would
  // show.
  int32_t flag = 7;
  std::string address = "kept";
  ReadAlertNotifyFlag(path, flag, address);  // missing: both unchanged
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(address, "kept");

  ASSERT_TRUE(WriteAlertNotifyAddress(path, "ops@corp.example", 1));
  // Reset so that the 1 expected next can only come from the file.
  flag = 0;
  ReadAlertNotifyFlag(path, flag, address);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(address, "ops@corp.example");
  EXPECT_EQ(AuditStatusTaskText(flag), "Audit Status: ON");

  ASSERT_TRUE(WriteAlertNotifyAddress(path, "", 0));
  ReadAlertNotifyFlag(path, flag, address);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(AuditStatusTaskText(flag), "Audit Status: OFF");

  // A file cut short inside the address is unreadable: the flag stays.
  std::vector<uint8_t> bytes = EncodeAlertNotifyAddress("someone@corp.example", 1);
  // The shortened record carries flag 1 while the variable is reset to 0 below, so taking the flag
  // before the address has been read completely would turn it to 1.
  bytes.resize(bytes.size() - 3);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
  flag = 0;
  ReadAlertNotifyFlag(path, flag, address);
  EXPECT_EQ(flag, 0);
}

TEST(AgentPort, EditTextAndRange) {
  // Normalizing keeps the leading digits and drops leading zeros: "0042" gives "42" and "4000x"
  // gives "4000". Text with no usable number, such as "abc" or "0", becomes "3000". A number that
  // is too large is kept, so 65536 remains visible and is refused by the validity check instead of
  // being replaced.
  struct Case {
    const char* given;
    const char* normalized;
    bool valid;
  } cases[] = {
      {"", "", false},         {"0", "3000", true},       {"abc", "3000", true},   {"0042", "42", true},
      {"4000x", "4000", true}, {"65535", "65535", true},  {"65536", "65536", false}, {"70000", "70000", false},
      {"99999999999999999999", "", false},
  };
  for (const Case& c : cases) {
    const std::string normalized = agentport::NormalizePortText(c.given);
    // An empty expected text means that the normalized form is not pinned down. For the empty
    // input and the twenty-digit number only the validity of the result is checked.
    if (std::string(c.normalized).size() > 0) {
      EXPECT_EQ(normalized, c.normalized) << c.given;
    }
    EXPECT_EQ(agentport::IsValidPortText(normalized), c.valid) << c.given;
  }
}

// The firewall of the process, recording what it is asked to open.
class RecordingFirewall : public platform::firewall::IFirewall {
 public:
  // Stores name and port as one string, such as "ZYR_PORT/4000", and reports success without
  // touching a real firewall. The lock allows calls from other threads.
  platform::Result OpenPort(const std::string& name, long port) override {
    std::lock_guard lock(mu);
    opened.push_back(name + "/" + std::to_string(port));
    return platform::Result::Ok();
  }
  std::mutex mu;
  std::vector<std::string> opened;
};

class AgentPortServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(svc::kManagerEnv, "supervisor", 1);
    // Shared between the process-wide setting and the fixture, so the tests can read the recorded
    // calls. TearDown withdraws it from the process so that later tests do not record into it.
    firewall_ = std::make_shared<RecordingFirewall>();
    platform::firewall::SetFirewall(firewall_);
  }
  void TearDown() override {
    platform::firewall::SetFirewall(nullptr);
    ::unsetenv(svc::kManagerEnv);
  }

  // A stand-in central server that notes each start.
  void InstallServer() {
    svc::ServiceConfig c;
    c.name = kServerServiceName;
    c.programPath = "/bin/sh";
    // exec replaces the shell with sleep once the line is written, so one start gives one line and
    // a service that stays running.
    c.arguments = {"-c", "echo started >> '" + startsFile_ + "'; exec sleep 600"};
    ASSERT_TRUE(manager_.Install(c).ok());
  }
  // Gives 0 as long as the file does not exist, which is how a server that was never started shows
  // up.
  int Starts() {
    std::ifstream in(startsFile_);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  // The steps the dialog takes.
  agentport::PortApplySteps Steps() {
    // The notice and message steps capture this, so the returned steps must not outlive the
    // fixture. The other steps act on the real service functions and on the recording firewall.
    agentport::PortApplySteps steps;
    steps.showUpdateNotice = [this] { ++notices_; };
    // Both calls must succeed, and the second runs only if the first returned true. The second
    // returns an error code, where 0 is success.
    steps.stopServer = [] { return StopServerService() && StopServiceAndWait(kServerServiceName) == 0; };
    steps.startServer = [] { return StartServiceAndWait(kServerServiceName) == 0; };
    steps.openFirewallPort = [](const std::string& name, long port) {
      platform::firewall::OpenFirewallPort(name, port);
    };
    steps.message = [this](const std::string& text, bool) { messages_.push_back(text); };
    return steps;
  }

  // Declared first because startsFile_ calls SystemRoot() in its initializer, and members are
  // constructed in the order of declaration.
  platform::paths::TestSysRoot root_;
  std::string startsFile_ = platform::paths::Join(platform::paths::SystemRoot(), "starts.txt");
  svc::SupervisorManager manager_;
  std::shared_ptr<RecordingFirewall> firewall_;
  int notices_ = 0;
  std::vector<std::string> messages_;
};

TEST_F(AgentPortServiceTest, NewPortIsStoredTheServerRestartedAndTheFirewallOpened) {
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  InstallServer();
  ASSERT_EQ(StartServiceAndWait(kServerServiceName), 0u);
  // The first start must be on file before the port is applied; otherwise a count of 2 could not
  // be waited for as proof of the restart.
  ASSERT_TRUE(svc::testsupport::WaitUntil([&] { return Starts() == 1; }));

  // The running server makes this the full path: store the port, show the notice, stop, start and
  // open the firewall.
  EXPECT_EQ(agentport::ApplyAgentPort("4000", Steps()), agentport::PortApplyResult::Done);
  std::string stored;
  ASSERT_TRUE(agentport::ReadAgentCommunicationPort(stored));
  EXPECT_EQ(stored, "4000");
  // Stopped and started again (the start is noted once the program runs).
  EXPECT_TRUE(svc::testsupport::WaitUntil([&] { return Starts() == 2; }));
  svc::ServiceState state = svc::ServiceState::kStopped;
  ASSERT_TRUE(manager_.QueryState(kServerServiceName, state).ok());
  EXPECT_EQ(state, svc::ServiceState::kRunning);
  EXPECT_EQ(notices_, 1);
  EXPECT_TRUE(messages_.empty());
  // One entry, under the rule name ZYR_PORT and with the new port.
  EXPECT_EQ(firewall_->opened, (std::vector<std::string>{"ZYR_PORT/4000"}));

  // Unchanged: only the firewall rule is made sure of.
  EXPECT_EQ(agentport::ApplyAgentPort("4000", Steps()), agentport::PortApplyResult::Done);
  EXPECT_EQ(Starts(), 2);
  EXPECT_EQ(notices_, 1);
  // One more entry than before, since the rule is requested again although the port is the same
  // and no notice or restart followed.
  EXPECT_EQ(firewall_->opened.size(), 2u);

  // Beyond the TCP range: refused, nothing stored, restarted or opened.
  EXPECT_EQ(agentport::ApplyAgentPort("70000", Steps()), agentport::PortApplyResult::Refused);
  ASSERT_TRUE(agentport::ReadAgentCommunicationPort(stored));
  EXPECT_EQ(stored, "4000");
  EXPECT_EQ(Starts(), 2);
  EXPECT_EQ(firewall_->opened.size(), 2u);
  // The list was empty until now, so the refusal gave exactly one message and the earlier calls
  // gave none.
  EXPECT_EQ(messages_, (std::vector<std::string>{agentport::kPortRangeText}));
}

TEST_F(AgentPortServiceTest, AStoppedServerIsNotStartedAndAFailedStartIsReported) {
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  InstallServer();
  // The server is installed but was never started. The port is applied all the same, and a server
  // that is not running is left that way.
  EXPECT_EQ(agentport::ApplyAgentPort("4100", Steps()), agentport::PortApplyResult::Done);
  EXPECT_EQ(Starts(), 0);
  EXPECT_TRUE(messages_.empty());

  // The restart is attempted only for a running server, so it has to run before the failing start
  // step can be reached.
  ASSERT_EQ(StartServiceAndWait(kServerServiceName), 0u);
  agentport::PortApplySteps steps = Steps();
  // Only the start is replaced; the stop still acts on the real service. The result remains Done,
  // so the failed restart reaches the user through the message alone.
  steps.startServer = [] { return false; };
  EXPECT_EQ(agentport::ApplyAgentPort("4200", steps), agentport::PortApplyResult::Done);
  EXPECT_EQ(messages_, (std::vector<std::string>{agentport::kRestartFailedText}));
}

TEST(HostProperties, LogonTestTarget) {
  EXPECT_EQ(hostproperties::LogonTestTarget("fs1 [10.0.0.5]"), "10.0.0.5");
  EXPECT_EQ(hostproperties::LogonTestTarget("fs1 [a] [10.0.0.6]"), "10.0.0.6");
  EXPECT_EQ(hostproperties::LogonTestTarget("fs1"), "fs1");
  EXPECT_EQ(hostproperties::LogonTestTarget("fs1 [[10.0.0.7]]"), "10.0.0.7");
}

// ------------------------------------------------------------ service log-on

TEST(ServiceLogOnInput, ChecksInOrder) {
  using namespace servicelogon;
  // An empty message means that the input is accepted. A user name needs something before the
  // backslash, so "\alice" is refused for its format, while ".\alice" passes that check and is
  // then stopped by the missing password.
  struct Case {
    const char* user;
    const char* password;
    const char* message;
  } cases[] = {
      {"", "pw", kEnterUserText},        {"alice", "pw", kUserFormatText}, {"\\alice", "pw", kUserFormatText},
      {".\\alice", "", kEnterPasswordText}, {"CORP\\alice", "pw", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckAccountInput(c.user, c.password), c.message) << c.user;
}

TEST(ServiceLogOnInput, PickedUserBecomesContainerBackslashName) {
  using servicelogon::BrowsedAccount;
  // The container is the path element directly before the name: CORP/HOST1/bob gives HOST1, not
  // CORP. If there is no such element, or the path is not a WinNT one, the bare name is returned.
  EXPECT_EQ(BrowsedAccount("alice", "WinNT://CORP/alice"), "CORP\\alice");
  EXPECT_EQ(BrowsedAccount("bob", "WinNT://CORP/HOST1/bob"), "HOST1\\bob");
  EXPECT_EQ(BrowsedAccount("carol", "LDAP://CN=carol,DC=corp,DC=local"), "carol");
  EXPECT_EQ(BrowsedAccount("dave", "WinNT://dave"), "dave");
}

TEST(ServiceLogOnRow, ChosenFromTheNoticeFile) {
  using servicelogon::ChooseServiceConfigRow;
  const std::vector<std::string> servers = {"FS1", "filer2"};
  // The parenthesis after the server name selects the agent-system form, and the text is kept
  // whole.
  auto row = ChooseServiceConfigRow("filer2(agenthost)", "x", servers);
  EXPECT_TRUE(row.agentSystemForm);
  EXPECT_EQ(row.text, "filer2(agenthost)");
  // The first text matches no server, so the second is tried. "fs1" matches "FS1" without regard
  // to case, and the row keeps the spelling it was given, not the one in the list.
  row = ChooseServiceConfigRow("10.0.0.5", "fs1", servers);
  EXPECT_TRUE(row.knownServer);
  EXPECT_EQ(row.text, "fs1");
  row = ChooseServiceConfigRow("FILER2", "x", servers);
  EXPECT_TRUE(row.knownServer);
  EXPECT_EQ(row.text, "FILER2");
  // Neither text is a known server: the first is shown with both flags off.
  row = ChooseServiceConfigRow("other", "another", servers);
  EXPECT_FALSE(row.knownServer);
  EXPECT_FALSE(row.agentSystemForm);
  EXPECT_EQ(row.text, "other");
  row = ChooseServiceConfigRow("(x)", "", {});  // "(" at the first character: not the agent-system form
  EXPECT_FALSE(row.agentSystemForm);
}

class ServiceLogOnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(svc::kManagerEnv, "supervisor", 1);
    // Inside the test system root, so the password search over that root also covers whatever is
    // written next to the tester.
    programs_ = platform::paths::Join(platform::paths::SystemRoot(), "programs");
    std::filesystem::create_directories(programs_);
    console::SetProgramFolderForTests(programs_);
  }
  void TearDown() override {
    console::SetProgramFolderForTests("");
    ::unsetenv(svc::kManagerEnv);
  }
  // A stand-in tester: notes its arguments and standard input, waits a
  // little (so the test can look at the process table) and exits with `code`.
  void StandInTester(int code) {
    // Rewritten on each call, so one test can go through several exit codes in the same folder.
    const std::string path = platform::paths::Join(programs_, "CredentialTester");
    // "$#:$1" records the number of arguments with the first one, which would reveal an extra
    // argument. IFS= and -r keep blanks and backslashes in the input line as they arrive, so the
    // notes show exactly what was sent. The 0.3 second sleep gives a watcher that looks every 20
    // ms several chances to see the process.
    std::ofstream(path, std::ios::trunc) << "#!/bin/sh\n"
                                         << "printf '%s\\n' \"$#:$1\" > '" << programs_ << "/args.txt'\n"
                                         << "IFS= read -r line; printf '%s\\n' \"$line\" > '" << programs_ << "/stdin.txt'\n"
                                         << "sleep 0.3\nexit " << code << "\n";
    ::chmod(path.c_str(), 0755);
  }
  std::string Noted(const char* name) {
    return svc::testsupport::ReadText(platform::paths::Join(programs_, name));
  }
  void InstallServer() {
    svc::ServiceConfig c;
    c.name = kServerServiceName;
    c.programPath = "/bin/sh";
    c.arguments = {"-c", "exec sleep 600"};
    ASSERT_TRUE(manager_.Install(c).ok());
  }
  // An empty text stands for no particular account. A failed query is recorded as a test failure
  // but also ends with whatever config then holds.
  std::string Account() {
    svc::ServiceConfig config;
    EXPECT_TRUE(manager_.QueryConfig(kServerServiceName, config).ok());
    return config.account;
  }

  // Constructed before the other members and destroyed after them, so the redirected system root
  // outlasts manager_.
  platform::paths::TestSysRoot root_;
  std::string programs_;
  svc::SupervisorManager manager_;
};

// Every process's command line, NUL-separated arguments joined.
std::string AllCommandLines() {
  std::string all;
  // With the error code, a /proc that cannot be opened gives an empty loop instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only directories named entirely with digits are processes; the rest of /proc is skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Processes end while they are read: ReadText never throws.
    all += svc::testsupport::ReadText((entry.path() / "cmdline").string());
    all += '\n';
  }
  return all;
}

TEST_F(ServiceLogOnTest, TesterExitCodesDecide) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the server's service is restarted under the account nobody";
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  InstallServer();
  // The logon check is replaced below by one that accepts everything, so the exit code of the
  // tester alone decides the outcome. It also notes how the account was split into domain and
  // user.
  servicelogon::LogOnChecks checks = servicelogon::DefaultChecks();
  std::vector<std::string> logons;
  checks.logon = [&](const std::string& user, const std::string& domain, const std::string&) {
    logons.push_back(domain + "|" + user);
    return 0;
  };
  // The process id makes the text differ from that of another run on the same machine, whose
  // command lines the watcher would also read.
  const std::string secret = "Pw-" + std::to_string(::getpid()) + "-not-on-any-command-line";

  // Only exit code 0 closes the dialog and changes the account. 5 has its own text, 10 is shown as
  // a logon failure, and an unlisted code such as 42 falls back to a general text with its number.
  struct Case {
    int code;
    bool close;
    std::string message;
    std::string account;
  } cases[] = {
      {0, true, servicelogon::kChangedText, "nobody"},
      {5, false, servicelogon::kInsufficientRightsText, ""},
      {10, false, "Error: 10 Logon failure: unknown user name or bad password.", ""},
      {42, false, "Error: 42 The credential tester failed.", ""},
  };
  for (const Case& c : cases) {
    // Clears the account before each round. The first round sets "nobody", so without this the
    // later rounds could not show that a refused attempt changes nothing.
    ASSERT_EQ(SetServiceLogOnAccount(kServerServiceName, "", ""), 0u);
    StandInTester(c.code);
    // Both flags are shared with the watcher thread, hence atomic.
    std::atomic<bool> done{false};
    std::atomic<bool> seen{false};
    // Needed as a separate thread because ApplyThisUser blocks until the tester has exited, and
    // the tester's command line exists only during that time.
    std::thread watcher([&] {
      while (!done) {
        if (AllCommandLines().find(secret) != std::string::npos) seen = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    // The blanks around the account and after the password are deliberate: the notes checked below
    // hold both without them, so both are trimmed before use.
    const servicelogon::LogOnOutcome outcome = servicelogon::ApplyThisUser("  .\\nobody ", secret + " ", checks);
    done = true;
    // Joined before seen is read and before the next round replaces the flags; a thread still
    // joinable at the end of the loop body would end the program.
    watcher.join();
    EXPECT_FALSE(seen) << c.code;
    EXPECT_EQ(outcome.close, c.close) << c.code;
    EXPECT_EQ(outcome.message, c.message) << c.code;
    // Exactly one argument, the account name. The password travels on standard input, as the next
    // check shows.
    EXPECT_EQ(Noted("args.txt"), "1:.\\nobody\n");
    EXPECT_EQ(Noted("stdin.txt"), secret + "\n");
    EXPECT_EQ(Account(), c.account) << c.code;
  }
  // The account ".\nobody" reaches the logon check as domain "." and user "nobody".
  EXPECT_EQ(logons.front(), ".|nobody");
  // The service table never holds the password.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::paths::SystemRoot())) {
    if (entry.is_regular_file() && entry.path().filename() != "stdin.txt") {
      EXPECT_EQ(svc::testsupport::ReadText(entry.path().string()).find(secret), std::string::npos) << entry.path();
    }
  }
}

TEST_F(ServiceLogOnTest, MissingTesterAndFailedLogonAreReported) {
  servicelogon::LogOnChecks checks = servicelogon::DefaultChecks();
  // Accepting each logon lets the call get as far as the tester, which is missing here.
  checks.logon = [](const std::string&, const std::string&, const std::string&) { return 0; };
  // No tester in the program folder: -1, reported like any exit code.
  EXPECT_EQ(servicelogon::RunCredentialTester(".\\nobody", "pw"), -1);
  auto outcome = servicelogon::ApplyThisUser(".\\nobody", "pw", checks);
  EXPECT_FALSE(outcome.close);
  // rfind with position 0 can only match at the very start, so this tests for a prefix and leaves
  // the rest of the text open.
  EXPECT_EQ(outcome.message.rfind("Error: -1 ", 0), 0u) << outcome.message;

  // Back to the real logon check. The tester is still missing, so getting 1326, the Windows code
  // for a failed logon, instead of -1 shows that the logon check comes first and ends the attempt.
  checks = servicelogon::DefaultChecks();
  outcome = servicelogon::ApplyThisUser(".\\no-such-account-here", "pw", checks);
  EXPECT_FALSE(outcome.close);
  EXPECT_EQ(outcome.message.rfind("Error: 1326 ", 0), 0u) << outcome.message;
}

TEST_F(ServiceLogOnTest, RealTesterThroughPam) {
  // Declared before the supervisor and so destroyed after it: the account still exists while
  // services running under it are being shut down.
  svc::testsupport::ThrowawayAccount account;
  // Where no account can be created the test is skipped with the reason, not failed.
  if (const platform::Result made = account.Create("vsvclogon", "service log-on test"); !made) GTEST_SKIP() << made.error();
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  InstallServer();
  ASSERT_TRUE(svc::testsupport::CopyProgram(svc::testsupport::BinDir() + "/CredentialTester",
                                            platform::paths::Join(programs_, "CredentialTester")));
  const servicelogon::LogOnChecks checks = servicelogon::DefaultChecks();

  // The added letter makes the password wrong, so the attempt ends with the logon failure and the
  // service keeps its empty account.
  auto outcome = servicelogon::ApplyThisUser(".\\" + account.name(), account.password() + "x", checks);
  EXPECT_FALSE(outcome.close);
  EXPECT_EQ(outcome.message.rfind("Error: 1326 ", 0), 0u) << outcome.message;
  EXPECT_EQ(Account(), "");

  // The account may not write into the system root: exit code 5.
  const std::string rootPath = platform::paths::SystemRoot();
  // Mode 0755 leaves writing to the owner, and the account does not own the folder until the chown
  // below.
  ASSERT_EQ(::chmod(rootPath.c_str(), 0755), 0);
  outcome = servicelogon::ApplyThisUser(".\\" + account.name(), account.password(), checks);
  EXPECT_FALSE(outcome.close);
  EXPECT_EQ(outcome.message, servicelogon::kInsufficientRightsText);
  EXPECT_EQ(Account(), "");

  // Once it may: exit code 0, and the service runs under it.
  const passwd* entry = ::getpwnam(account.name().c_str());
  ASSERT_NE(entry, nullptr);
  // Ownership is enough: the mode set above already lets the owner write.
  ASSERT_EQ(::chown(rootPath.c_str(), entry->pw_uid, entry->pw_gid), 0);

  outcome = servicelogon::ApplyThisUser(".\\" + account.name(), account.password(), checks);
  EXPECT_TRUE(outcome.close) << outcome.message;
  EXPECT_EQ(outcome.message, servicelogon::kChangedText);
  // The stored account is the bare name, without the ".\" it was entered with.
  EXPECT_EQ(Account(), account.name());

  // Going back to the local system needs no password or checks, and leaves the account empty
  // again.
  outcome = servicelogon::ApplyLocalSystem();
  EXPECT_TRUE(outcome.close);
  EXPECT_EQ(Account(), "");
}

TEST_F(ServiceLogOnTest, FailedStartAfterApplyingIsReportedWithItsText) {
  svc::testsupport::SupervisorProcess supervisor;
  ASSERT_TRUE(supervisor.ok()) << supervisor.error();
  svc::ServiceConfig c;
  c.name = kServerServiceName;
  // The folder exists but holds no such file, so the service can be installed and configured but
  // its start fails.
  c.programPath = platform::paths::Join(programs_, "gone");  // cannot run
  ASSERT_TRUE(manager_.Install(c).ok());
  // Called directly with the account, so neither the logon check nor the tester takes part.
  const servicelogon::LogOnOutcome outcome = servicelogon::ApplyAccount("nobody", "pw");
  // The dialog still closes because the account was changed. The start error follows the success
  // text on a second line instead of replacing it.
  EXPECT_TRUE(outcome.close);
  EXPECT_EQ(outcome.message.rfind(std::string(servicelogon::kChangedText) + "\nError: ", 0), 0u) << outcome.message;
  // The new account stays stored; the failed start does not undo it.
  EXPECT_EQ(Account(), "nobody");
}

}  // namespace
