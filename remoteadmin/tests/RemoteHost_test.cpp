/*
 * Runs the same expectations against two kinds of host object, the local one and the one over SSH,
 * by parameterizing fixtures on HostSide. A fixture builds the host side first and opens the host
 * object through it; the tests then act through that object and check many results directly on
 * disk under the side's root. The first tests need no host side and cover names, addresses and the
 * registry entry that makes a local address remote. The SSH-only tests at the end run an sshd of
 * their own and skip when it is not installed. Numeric codes are Windows system error values.
 */
#include "remoteadmin/RemoteHost.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/IniFile.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/service/testing/ServiceTesting.h"
#include "platform/ssh/HostKeys.h"
#include "platform/ssh/Session.h"
#include "platform/ssh/Sessions.h"
#include "remoteadmin/HostControl/HostOps.h"
#include "remoteadmin/SshHost.h"
#include "remoteadmin/tests/AgentHostSide.h"

namespace {

namespace fs = std::filesystem;
namespace svc = platform::service;
using remoteadmintest::AgentHostSide;
using remoteadmintest::HostSide;
using remoteadmintest::ScopedEnv;
using platform::ssh::testing::SshdFixture;
using platform::ssh::testing::SshdOptions;
using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Folders get a trailing slash, so one comparison checks both name and kind: a folder "sub"
// becomes "sub/". Sorting makes the result independent of the order in which the host lists
// entries.
std::vector<std::string> Names(const std::vector<AgentFolderEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name + (e.isFolder ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

// Uses lstat, so a link reports on itself and not on its target. The failure value 01000 lies
// outside the 0777 mask, so it can never equal the mode of an existing file.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000;
}

TEST(RemoteHostTest, ThisMachineIsKnownByItsNamesAndAddresses) {
  std::vector<std::string> local = {"localhost", "LOCALHOST", " 127.0.0.1 ", "127.0.1.1"};
  if (!platform::net::ShortHostName().empty()) local.push_back(platform::net::ShortHostName());
  for (const std::string& address : platform::net::LocalIPv4Addresses()) local.push_back(address);
  for (const std::string& name : local) EXPECT_TRUE(IsThisHost(name)) << name;
  for (const std::string name : {"", "   ", "192.0.2.1", "no-such-host.invalid"}) EXPECT_FALSE(IsThisHost(name)) << name;
}

TEST(RemoteHostTest, IpAddressIsFourNumbersUpTo255) {
  for (const std::string text : {"10.1.2.3", "0.0.0.0", "255.255.255.255"}) EXPECT_TRUE(IsIpAddress(text)) << text;
  // Each text breaks one rule: no parts, three parts, a number above 255, a trailing dot, letters,
  // an empty part, a leading blank. Unlike IsThisHost, this check does not trim.
  for (const std::string text : {"", "10.1.2", "10.1.2.256", "10.1.2.3.", "a.b.c.d", "10..2.3", " 10.1.2.3"})
    EXPECT_FALSE(IsIpAddress(text)) << text;
}

TEST(RemoteHostTest, AgentNamesStayInsideTheAgentFolder) {
  // The empty name is valid and stands for the agent folder itself, as the listings of "" further
  // down use it. Dots are refused only as a whole path part, so "..a" and "a..b" pass.
  for (const std::string name : {"", "a", "a/b.txt", "10123/CommSett.txt", "..a", "a..b"})
    EXPECT_TRUE(IsAgentRelativeName(name)) << name;
  // The explicit length 3 keeps the embedded zero byte. Built from the bare literal, the string
  // would end after "a" and be a valid name.
  for (const std::string& name : std::vector<std::string>{"/a", "../a", "a/../b", "a//b", "a/", "./a", "a/.",
                                                           std::string("a\0b", 3)})
    EXPECT_FALSE(IsAgentRelativeName(name)) << name;
}

// Which implementation a host name gets.
TEST(RemoteHostTest, ThisMachineIsLocalUnlessARemoteHostsEntrySaysOtherwise) {
  platform::paths::TestSysRoot root;
  // The blanks are removed before the name is classified and stored, which is why HostName()
  // returns it without them.
  auto local = OpenRemoteHost(" 127.0.0.2 ");
  EXPECT_TRUE(local->IsLocal());
  EXPECT_EQ(local->HostName(), "127.0.0.2");
  EXPECT_EQ(local->SystemRootPath(), root.path());

  // With no registry entry, an address that is not this machine gets the SSH implementation with
  // default folders. The paths can be asked without a connection, since nothing needs to answer at
  // this address.
  auto far = OpenRemoteHost("192.0.2.1");
  EXPECT_FALSE(far->IsLocal());
  EXPECT_EQ(far->SystemRootPath(), "/var/lib/varnel");
  EXPECT_EQ(far->ProgramFolderPath(), platform::paths::ExecutableFolder());

  const std::string key = std::string(kRemoteHostsKey) + "\\127.0.0.2";
  ASSERT_TRUE(platform::registry::WriteDword(key, "SshPort", 2222).ok());
  ASSERT_TRUE(platform::registry::WriteString(key, "SystemRoot", "/srv/varnel").ok());
  // A program folder that is not absolute is dropped and reads back as empty; it does not make the
  // rest of the entry invalid.
  ASSERT_TRUE(platform::registry::WriteString(key, "ProgramFolder", "relative/is/ignored").ok());
  SshHostSettings settings;
  ASSERT_TRUE(ReadRemoteHostSettings("127.0.0.2", settings));
  EXPECT_EQ(settings.port, 2222);
  EXPECT_EQ(settings.systemRoot, "/srv/varnel");
  EXPECT_EQ(settings.programFolder, "");
  auto entered = OpenRemoteHost("127.0.0.2");
  EXPECT_FALSE(entered->IsLocal());
  EXPECT_EQ(entered->SystemRootPath(), "/srv/varnel");
  // Entries apply to the exact name only, so a neighbouring address without a key reports that it
  // has no settings.
  EXPECT_FALSE(ReadRemoteHostSettings("127.0.0.3", settings));
}

// The agent folder's operations, on this machine and over SSH.
class AgentHostTest : public ::testing::TestWithParam<HostSide> {
 protected:
  // The side must exist and pass its check before Open() is called, because the host object is
  // reached through it.
  void SetUp() override {
    side_ = std::make_unique<AgentHostSide>(GetParam(), SshdOptions{true, false, true});
    VARNEL_REQUIRE_HOST_SIDE(*side_);
    host_ = side_->Open();
  }
  std::string Agent(const std::string& relative) const { return side_->Agent(relative); }

  // Members are destroyed in reverse order: the host object goes first, then the side it was
  // opened from, then the environment setting, and the system root last. Reordering these fields
  // would take the root or the environment away from objects still using them.
  platform::paths::TestSysRoot root_;
  // Set while the fixture is constructed, so it is already in the environment when SetUp() builds
  // the side.
  ScopedEnv manager_{"VARNEL_SERVICE_MANAGER", "supervisor"};
  std::unique_ptr<AgentHostSide> side_;
  std::unique_ptr<IRemoteHost> host_;
};

// Every TEST_P of this fixture runs once per side, including those defined further down.
INSTANTIATE_TEST_SUITE_P(Hosts, AgentHostTest, ::testing::Values(HostSide::kLocal, HostSide::kSsh),
                         remoteadmintest::HostSideName);

// One long sequence in which each step builds on the files left by the earlier ones; the listings
// expect exactly that set, so adding a write here means changing them too.
TEST_P(AgentHostTest, FilesLiveInTheAgentFolderOfTheHostsSystemRoot) {
  ASSERT_TRUE(host_->Ping());
  EXPECT_EQ(host_->IsLocal(), !side_->IsSsh());
  EXPECT_EQ(host_->SystemRootPath(), side_->root());

  // The agent folder is created on the first write; sub-folders are not.
  ASSERT_TRUE(host_->WriteAgentFile("a.txt", "abc").ok());
  EXPECT_EQ(Slurp(Agent("a.txt")), "abc");
  // No mode was passed for this file, so 0644 is the default for a new one.
  EXPECT_EQ(ModeOf(Agent("a.txt")), 0644u);
  EXPECT_FALSE(host_->WriteAgentFile("sub/b.txt", "x").ok());
  ASSERT_TRUE(host_->MakeAgentFolder("sub").ok());
  ASSERT_TRUE(host_->MakeAgentFolder("sub").ok());  // already there
  ASSERT_TRUE(host_->WriteAgentFile("sub/b.txt", "x", 0600).ok());
  EXPECT_EQ(ModeOf(Agent("sub/b.txt")), 0600u);
  // A rewrite keeps the mode and replaces the bytes.
  ASSERT_TRUE(host_->WriteAgentFile("sub/b.txt", "yz", 0644).ok());
  EXPECT_EQ(ModeOf(Agent("sub/b.txt")), 0600u);
  std::string bytes;
  ASSERT_TRUE(host_->ReadAgentFile("sub/b.txt", bytes).ok());
  EXPECT_EQ(bytes, "yz");

  ASSERT_TRUE(host_->WriteAgentInt32("f.net", 10).ok());
  // The number is stored as four bytes, lowest first: 10 becomes 0a 00 00 00. The length 4 is
  // needed because the literal contains zero bytes.
  EXPECT_EQ(Slurp(Agent("f.net")), std::string("\x0a\0\0\0", 4));
  EXPECT_EQ(host_->ReadAgentInt32("f.net"), 10);
  ASSERT_TRUE(host_->WriteAgentInt32("f.net", -2).ok());
  EXPECT_EQ(host_->ReadAgentInt32("f.net"), -2);
  // A missing file and one that is too short, here two bytes instead of four, both give no value,
  // so neither can be mistaken for a stored number such as 0 or -2.
  EXPECT_EQ(host_->ReadAgentInt32("missing.net"), std::nullopt);
  ASSERT_TRUE(host_->WriteAgentFile("short.net", "ab").ok());
  EXPECT_EQ(host_->ReadAgentInt32("short.net"), std::nullopt);

  std::vector<AgentFolderEntry> entries;
  ASSERT_TRUE(host_->ListAgentFolder("", entries).ok());
  // Only direct children are listed: "sub/b.txt" does not appear, just its folder.
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"a.txt", "f.net", "short.net", "sub/"}));

  EXPECT_TRUE(host_->AgentPathExists("sub"));
  EXPECT_FALSE(host_->RemoveAgentFolder("sub").ok());  // not empty
  EXPECT_FALSE(host_->DeleteAgentFile("sub").ok());    // a folder is no file
  // The folder can be removed only after its last file is gone, and deleting the same file a
  // second time is an error, not a silent success.
  ASSERT_TRUE(host_->DeleteAgentFile("sub/b.txt").ok());
  EXPECT_FALSE(host_->DeleteAgentFile("sub/b.txt").ok());
  ASSERT_TRUE(host_->RemoveAgentFolder("sub").ok());
  EXPECT_FALSE(host_->AgentPathExists("sub"));
  EXPECT_FALSE(host_->ReadAgentFile("sub/b.txt", bytes).ok());

  // A link is listed as a file and deleting it leaves what it names.
  fs::create_directories(side_->root() + "/keep");
  std::ofstream(side_->root() + "/keep/precious.txt") << "precious";
  // The link names a folder outside the agent folder. Code that followed it would list "link/" as
  // a folder, or reach the precious file when deleting.
  fs::create_directory_symlink(side_->root() + "/keep", Agent("link"));
  ASSERT_TRUE(host_->ListAgentFolder("", entries).ok());
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"a.txt", "f.net", "link", "short.net"}));
  EXPECT_TRUE(host_->AgentPathExists("link"));
  ASSERT_TRUE(host_->DeleteAgentFile("link").ok());
  EXPECT_EQ(Slurp(side_->root() + "/keep/precious.txt"), "precious");
}

TEST_P(AgentHostTest, NamesThatLeaveTheAgentFolderAreRefused) {
  // The folder "x" has to exist so that "x/../../outside.txt" would really lead to the file below
  // if the name were passed on unchecked.
  fs::create_directories(Agent("x"));
  std::ofstream(side_->root() + "/outside.txt") << "keep";
  std::string bytes;
  std::vector<AgentFolderEntry> entries;
  for (const std::string name : {"../outside.txt", "/etc/passwd", "x/../../outside.txt", "x//y", "./a", "x/"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(host_->ReadAgentFile(name, bytes).ok());
    EXPECT_FALSE(host_->WriteAgentFile(name, "bad").ok());
    EXPECT_FALSE(host_->DeleteAgentFile(name).ok());
    EXPECT_FALSE(host_->ListAgentFolder(name, entries).ok());
    EXPECT_FALSE(host_->MakeAgentFolder(name).ok());
    EXPECT_FALSE(host_->AgentPathExists(name));
    // Code 123 is the invalid-name error, which shows that the name itself was refused and the
    // write did not merely fail in the file system.
    EXPECT_EQ(host_->WriteAgentFile(name, "bad").code(), 123);
  }
  EXPECT_EQ(Slurp(side_->root() + "/outside.txt"), "keep");
}

TEST_P(AgentHostTest, AgentIniIsEditedWithItsModeKept) {
  ASSERT_TRUE(host_->MakeAgentFolder("f").ok());
  bool called = false;
  // Read-only use of a missing file fails without running the callback, whereas the same call for
  // writing, just below, creates the file.
  EXPECT_FALSE(host_->UseAgentIni("f/a.ini", /*readOnly=*/true, 0600, [&](CIniFile&) { called = true; }).ok());
  EXPECT_FALSE(called);
  // An ASSERT inside the lambda returns from the lambda only. The failure is recorded, but the
  // rest of the test still runs.
  ASSERT_TRUE(host_->UseAgentIni("f/a.ini", false, 0600, [&](CIniFile& ini) {
                     ini.SetKeyValue("s", "k", "v");
                     ASSERT_TRUE(ini.Save().ok());
                   }).ok());
  std::string value;
  // Section and key are found without regard to case: written as s/k, read as S/K.
  ASSERT_TRUE(host_->UseAgentIni("f/a.ini", true, 0600, [&](CIniFile& ini) { value = ini.GetKeyValue("S", "K"); }).ok());
  EXPECT_EQ(value, "v");
  EXPECT_EQ(ModeOf(Agent("f/a.ini")), 0600u);

  // A later change keeps the file's mode and the other keys.
  ::chmod(Agent("f/a.ini").c_str(), 0640);
  // The 0600 passed here has no effect on an existing file. It applies only when the file is
  // created, so the 0640 set above must survive the save.
  ASSERT_TRUE(host_->UseAgentIni("f/a.ini", false, 0600, [&](CIniFile& ini) {
                     ini.SetKeyValue("s", "k2", "w");
                     ASSERT_TRUE(ini.Save().ok());
                   }).ok());
  EXPECT_EQ(ModeOf(Agent("f/a.ini")), 0640u);
  ASSERT_TRUE(host_->UseAgentIni("f/a.ini", true, 0600, [&](CIniFile& ini) {
                     value = ini.GetKeyValue("s", "k") + "," + ini.GetKeyValue("s", "k2");
                   }).ok());
  EXPECT_EQ(value, "v,w");
  // Opened for writing but unchanged: the file is not rewritten.
  const auto before = fs::last_write_time(Agent("f/a.ini"));
  struct stat st1 {};
  ::stat(Agent("f/a.ini").c_str(), &st1);
  ASSERT_TRUE(host_->UseAgentIni("f/a.ini", false, 0600, [&](CIniFile&) {}).ok());
  struct stat st2 {};
  ::stat(Agent("f/a.ini").c_str(), &st2);
  // The two checks complement each other: replacing the file by a new one changes the inode
  // number, and rewriting it in place changes the modification time.
  EXPECT_EQ(st1.st_ino, st2.st_ino);
  EXPECT_EQ(before, fs::last_write_time(Agent("f/a.ini")));
}

// An INI edited over SSH goes through a private copy: it is made in the
// user's temporary folder and gone afterwards, also when the edit fails.
TEST_P(AgentHostTest, AgentIniCopyLivesInTheTemporaryFolderAndGoes) {
  ASSERT_TRUE(host_->MakeAgentFolder("f").ok());
  ASSERT_TRUE(host_->UseAgentIni("f/a.ini", false, 0600, [](CIniFile& ini) {
                     ini.SetKeyValue("s", "k", "first");
                     ASSERT_TRUE(ini.Save().ok());
                   }).ok());
  const std::string tmp = root_.path() + "/tmp";
  fs::create_directories(tmp);
  // The folder is new and empty, so whatever the callback finds in it was put there by the
  // UseAgentIni call under test.
  ScopedEnv tmpdir("TMPDIR", tmp);
  struct Case {
    const char* what;
    bool readOnly;
    bool throws;
  };
  // Covers the three ways out of UseAgentIni: a saved edit, a read without a save, and an
  // exception from the callback.
  for (const Case& c : {Case{"edited", false, false}, Case{"read", true, false}, Case{"thrown", false, true}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> during;
    auto use = [&](CIniFile& ini) {
      // The folder has to be searched while the callback runs, since the copy is gone once
      // UseAgentIni returns. The search is recursive so that a copy in a sub-folder of its own is
      // found too.
      for (const auto& entry : fs::recursive_directory_iterator(tmp)) {
        if (entry.is_regular_file()) during.push_back(entry.path().filename().string());
      }
      if (c.throws) throw std::runtime_error("the edit fails");
      if (!c.readOnly) {
        ini.SetKeyValue("s", "k", c.what);
        ASSERT_TRUE(ini.Save().ok());
      }
    };
    if (c.throws) {
      // The callback's exception must reach the caller with its type intact, after the copy has
      // been removed.
      EXPECT_THROW(host_->UseAgentIni("f/a.ini", c.readOnly, 0600, use), std::runtime_error);
    } else {
      EXPECT_TRUE(host_->UseAgentIni("f/a.ini", c.readOnly, 0600, use).ok());
    }
    // Only the SSH side is held to having a copy, and to exactly one regular file; the local side
    // has no expectation here.
    if (GetParam() == HostSide::kSsh) { EXPECT_EQ(during, std::vector<std::string>{"copy.ini"}); }
    // An empty folder means that not only the copy but also any sub-folder made for it is gone.
    EXPECT_TRUE(fs::is_empty(tmp));
  }
  std::string value;
  ASSERT_TRUE(host_->UseAgentIni("f/a.ini", true, 0600, [&](CIniFile& ini) { value = ini.GetKeyValue("s", "k"); }).ok());
  // The value comes from the first case. The read case saves nothing, and the last one throws
  // before it reaches its own save, so "thrown" must never arrive on the host.
  EXPECT_EQ(value, "edited");
}

// Unlike the agent folder operations, these take absolute paths anywhere on the host and refuse
// relative ones.
TEST_P(AgentHostTest, FoldersAnywhereByAbsolutePath) {
  const std::string base = side_->root() + "/browse";
  fs::create_directories(base + "/inner");
  std::ofstream(base + "/file.txt") << "x";
  std::vector<AgentFolderEntry> entries;
  ASSERT_TRUE(host_->ListFolder(base, entries).ok());
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"file.txt", "inner/"}));
  EXPECT_FALSE(host_->ListFolder("relative/path", entries).ok());
  EXPECT_FALSE(host_->ListFolder(base + "/missing", entries).ok());

  ASSERT_TRUE(host_->MakeFolder(base + "/made").ok());
  EXPECT_TRUE(fs::is_directory(base + "/made"));
  EXPECT_FALSE(host_->MakeFolder(base + "/made").ok());           // exists
  EXPECT_FALSE(host_->MakeFolder(base + "/no/parent").ok());      // one level only
  // The last part of the path must be a real new name, which "..", "." and the bare root are not.
  for (const std::string& bad : std::vector<std::string>{base + "/..", base + "/.", "relative", "/"})
    EXPECT_FALSE(host_->MakeFolder(bad).ok()) << bad;
}

TEST_P(AgentHostTest, ServicesAreCreatedChangedStartedStoppedAndDeleted) {
  // Declared outside the branch so that the supervisor lives until the end of the test. Only the
  // local side needs one started here.
  std::unique_ptr<svc::testsupport::SupervisorProcess> localSupervisor;
  if (!side_->IsSsh()) {
    localSupervisor = std::make_unique<svc::testsupport::SupervisorProcess>();
    ASSERT_TRUE(localSupervisor->ok()) << localSupervisor->error();
  }
  svc::ServiceConfig config;
  config.name = "VarnelTestSleeper";
  config.displayName = "Varnel test sleeper";
  config.description = "Sleeps; it's only a test";
  config.programPath = "/bin/sleep";
  config.arguments = {"600"};
  config.startType = svc::StartType::kDemand;

  EXPECT_FALSE(host_->ServiceExists(config.name));
  svc::ServiceState state = svc::ServiceState::kRunning;
  // 1060 means that the service does not exist. Query, start, change and delete all report it for
  // an unknown name, while 1073 below means that the name is taken.
  EXPECT_EQ(host_->QueryServiceState(config.name, state).code(), 1060);
  EXPECT_EQ(host_->StartService(config.name).code(), 1060);
  ASSERT_TRUE(host_->CreateService(config).ok());
  EXPECT_EQ(host_->CreateService(config).code(), 1073);
  EXPECT_TRUE(host_->ServiceExists(config.name));

  svc::ServiceConfig read;
  // The lookup ignores case, but the name that comes back is the spelling the service was created
  // with.
  ASSERT_TRUE(host_->QueryServiceConfig("varneltestsleeper", read).ok());
  EXPECT_EQ(read.name, config.name);
  EXPECT_EQ(read.displayName, config.displayName);
  EXPECT_EQ(read.description, config.description);
  EXPECT_EQ(read.programPath, config.programPath);
  EXPECT_EQ(read.arguments, config.arguments);
  EXPECT_EQ(read.startType, svc::StartType::kDemand);

  config.startType = svc::StartType::kAutomatic;
  config.description = "Auditing File System Events.";
  config.arguments = {"500"};
  ASSERT_TRUE(host_->ChangeServiceConfig(config).ok());
  ASSERT_TRUE(host_->QueryServiceConfig(config.name, read).ok());
  EXPECT_EQ(read.startType, svc::StartType::kAutomatic);
  EXPECT_EQ(read.description, config.description);
  EXPECT_EQ(read.arguments, config.arguments);
  svc::ServiceConfig missing = config;
  missing.name = "VarnelNoSuchService";
  EXPECT_EQ(host_->ChangeServiceConfig(missing).code(), 1060);
  // An unknown account gives 1057 and must leave the entry as it was; the empty account read back
  // afterwards shows that nothing was half applied.
  svc::ServiceConfig badAccount = config;
  badAccount.account = "varnel-no-such-account";
  EXPECT_EQ(host_->ChangeServiceConfig(badAccount).code(), 1057);
  ASSERT_TRUE(host_->QueryServiceConfig(config.name, read).ok());  // still there, unchanged
  EXPECT_EQ(read.account, "");

  ASSERT_TRUE(host_->StartService(config.name).ok());
  ASSERT_TRUE(host_->QueryServiceState(config.name, state).ok());
  // The state is read right after the start without waiting, so StartService may return success
  // only once the service runs. The 500 second sleep keeps it running for the steps that follow.
  EXPECT_EQ(state, svc::ServiceState::kRunning);
  EXPECT_EQ(host_->StartService(config.name).code(), 1056);
  ASSERT_TRUE(host_->StopService(config.name, state).ok());
  EXPECT_EQ(state, svc::ServiceState::kStopped);
  // Starting a running service gives 1056 and stopping a stopped one gives 1062; neither is
  // treated as success.
  EXPECT_EQ(host_->StopService(config.name, state).code(), 1062);

  ASSERT_TRUE(host_->DeleteService(config.name).ok());
  EXPECT_FALSE(host_->ServiceExists(config.name));
  EXPECT_EQ(host_->DeleteService(config.name).code(), 1060);
  // The host's own service table holds the entries.
  EXPECT_FALSE(fs::exists(side_->root() + "/services/varneltestsleeper.service"));

  // Names that could change a command never reach the host's manager.
  const std::string marker = side_->root() + "/injected";
  // Pasted into a shell command, the first name would close a single quote and the second would be
  // run as a command substitution; both would create the marker file. The third merely contains a
  // blank.
  for (const std::string& name :
       std::vector<std::string>{"x'; touch " + marker + "; echo '", "$(touch " + marker + ")", "a b"}) {
    EXPECT_FALSE(host_->ServiceExists(name)) << name;
    // The codes differ by side: over SSH a bad name is refused as invalid (123), while locally it
    // is looked up and not found (1060). Creating a service gives 123 on both.
    EXPECT_EQ(host_->StartService(name).code(), side_->IsSsh() ? 123 : 1060) << name;
    svc::ServiceConfig bad = config;
    bad.name = name;
    EXPECT_EQ(host_->CreateService(bad).code(), 123) << name;
  }
  svc::ServiceConfig broken = config;
  // Here the name is valid and the line break in the description is at fault, hence the
  // invalid-parameter code 87 and not 123.
  broken.description = "two\nlines";
  EXPECT_EQ(host_->CreateService(broken).code(), 87);
  EXPECT_FALSE(fs::exists(marker));
}

// Without a running service manager a service still exists; only its state
// is unknown.
class NoManagerHostTest : public AgentHostTest {
 protected:
  // Replaces the base SetUp() without calling it, so only one side is built. The last option is
  // the one that differs from the base fixture, and false leaves the host without a running
  // manager.
  void SetUp() override {
    side_ = std::make_unique<AgentHostSide>(GetParam(), SshdOptions{true, false, false});
    VARNEL_REQUIRE_HOST_SIDE(*side_);
    host_ = side_->Open();
  }
};

// A derived fixture is a suite of its own: it needs its own instantiation and does not repeat the
// tests of AgentHostTest.
INSTANTIATE_TEST_SUITE_P(Hosts, NoManagerHostTest, ::testing::Values(HostSide::kLocal, HostSide::kSsh),
                         remoteadmintest::HostSideName);

TEST_P(NoManagerHostTest, AServiceExistsWhileItsStateIsUnknown) {
  svc::ServiceConfig config;
  config.name = "VarnelTestIdle";
  config.programPath = "/bin/true";
  ASSERT_TRUE(host_->CreateService(config).ok());
  EXPECT_TRUE(host_->ServiceExists(config.name));
  svc::ServiceConfig read;
  EXPECT_TRUE(host_->QueryServiceConfig(config.name, read).ok());
  svc::ServiceState state;
  // Existence and configuration are answered without the manager, but the state is not. The
  // distinct error lets a caller tell an unknown state from a missing service.
  const platform::Result unknown = host_->QueryServiceState(config.name, state);
  EXPECT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), svc::kErrManagerDown);
  ASSERT_TRUE(host_->DeleteService(config.name).ok());
  EXPECT_FALSE(host_->ServiceExists(config.name));
}

TEST_P(AgentHostTest, HostFactsAreTheHostsOwn) {
  // Both sides are this machine: the answers must be what the host's side
  // reads itself.
  std::string workgroup, expectedWorkgroup;
  ASSERT_TRUE(host_->QueryWorkgroup(workgroup).ok());
  ASSERT_TRUE(hostcontrol::QueryWorkgroup(expectedWorkgroup).ok());
  EXPECT_EQ(workgroup, expectedWorkgroup);
  EXPECT_FALSE(workgroup.empty());

  std::vector<std::string> users, expectedUsers;
  ASSERT_TRUE(host_->EnumUsers(users).ok());
  ASSERT_TRUE(hostcontrol::EnumUsers(expectedUsers).ok());
  // The vectors are compared as they are, so the order of the entries has to match as well.
  EXPECT_EQ(users, expectedUsers);

  std::vector<std::string> disks, expectedDisks;
  ASSERT_TRUE(host_->EnumDisks(disks).ok());
  ASSERT_TRUE(hostcontrol::EnumDisks(expectedDisks).ok());
  EXPECT_EQ(disks, expectedDisks);

  std::vector<HostShare> shares, expectedShares;
  ASSERT_TRUE(host_->EnumShares(shares).ok());
  ASSERT_TRUE(hostcontrol::EnumShares(expectedShares).ok());
  // This must stop the test on a mismatch, because the loop below indexes both vectors by the size
  // of the first.
  ASSERT_EQ(shares.size(), expectedShares.size());
  for (size_t i = 0; i < shares.size(); ++i) {
    EXPECT_EQ(shares[i].name, expectedShares[i].name);
    EXPECT_EQ(shares[i].path, expectedShares[i].path);
  }
}

// Over SSH only: logons, their codes and the traces they leave.
class SshHostTest : public ::testing::Test {
 protected:
  // Both hooks are set for the whole process, and the tests' log sinks capture local vectors by
  // reference. Clearing them here keeps a later test from calling into variables that no longer
  // exist.
  void TearDown() override {
    platform::ssh::SetHostKeyQuestion(nullptr);
    platform::ssh::SetLogSink(nullptr);
  }
  platform::paths::TestSysRoot root_;
};

TEST_F(SshHostTest, UnreachableHostsAndRefusedKeysHaveTheirCodes) {
  // The first option is false here, unlike in the other tests, so the server's host key is not
  // known beforehand.
  SshdFixture sshd(SshdOptions{false, false, false});
  // Only a missing sshd skips the test. Any other reason for the fixture not starting is a failure
  // at the next check.
  if (!sshd.ok() && sshd.error().find("sshd is not installed") != std::string::npos) GTEST_SKIP() << sshd.error();
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  std::vector<std::string> logged;
  platform::ssh::SetLogSink([&](const std::string& line) { logged.push_back(line); });

  // The key is unknown and nobody is there to accept it (the server's agent
  // watch): refused and logged.
  ASSERT_TRUE(sshd.RegisterRemoteHost(sshd.address()).ok());
  auto host = OpenRemoteHost(sshd.address());
  EXPECT_EQ(host->Connect("", "").code(), 1396);
  // The write tries to connect by itself and gets the same refusal as Connect(); the absent agent
  // folder shows that it stopped before touching the host.
  EXPECT_EQ(host->WriteAgentFile("a.txt", "x").code(), 1396);
  EXPECT_FALSE(fs::exists(sshd.farRoot() + "/QvrAgent"));
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find("settings console"), std::string::npos) << logged[0];

  // Accepted once, the key is known from then on.
  platform::ssh::SetHostKeyQuestion([](const platform::ssh::HostKeyPrompt&) { return true; });
  ASSERT_TRUE(host->Connect("", "").ok());
  platform::ssh::SetHostKeyQuestion(nullptr);
  // Dropping the session forces the next write to connect again. With the question handler already
  // removed, it can succeed only if the accepted key was remembered.
  host->CancelConnections();
  ASSERT_TRUE(host->WriteAgentFile("a.txt", "x").ok());

  // Nobody listens on the host's SSH port: unreachable, and nothing written.
  const std::string key = std::string(kRemoteHostsKey) + "\\" + sshd.address();
  ASSERT_TRUE(platform::registry::WriteDword(key, "SshPort", 1).ok());
  // A new object is opened after the port changed. Code 53, network path not found, sets an
  // unreachable host apart from the refused key's 1396.
  auto closed = OpenRemoteHost(sshd.address());
  EXPECT_EQ(closed->Connect("", "").code(), 53);
  EXPECT_EQ(closed->WriteAgentFile("b.txt", "x").code(), 53);
  EXPECT_FALSE(closed->ServiceExists("AuditAgent"));
  EXPECT_FALSE(fs::exists(sshd.farRoot() + "/QvrAgent/b.txt"));
  EXPECT_FALSE(OpenRemoteHost("no-such-host.invalid")->Ping());

  // HostControl missing from the program folder: a plain failure text.
  ASSERT_TRUE(platform::registry::WriteDword(key, "SshPort", sshd.port()).ok());
  // This folder exists but holds no HostControl, so the failure comes from running the program and
  // not from the logon; its text has to name what was not found.
  ASSERT_TRUE(platform::registry::WriteString(key, "ProgramFolder", sshd.farRoot()).ok());
  svc::ServiceState state;
  const platform::Result noProgram = OpenRemoteHost(sshd.address())->QueryServiceState("AuditAgent", state);
  EXPECT_FALSE(noProgram.ok());
  EXPECT_NE(noProgram.error().find("HostControl"), std::string::npos) << noProgram.error();
}

TEST_F(SshHostTest, AccountsLogOnWithTheirPasswordWhichGoesNowhereElse) {
  SshdFixture sshd(SshdOptions{true, true, true});
  if (!sshd.ok() && sshd.error().find("sshd is not installed") != std::string::npos) GTEST_SKIP() << sshd.error();
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  if (sshd.passwordUser().empty()) GTEST_SKIP() << sshd.passwordSkipReason();
  std::vector<std::string> logged;
  platform::ssh::SetLogSink([&](const std::string& line) { logged.push_back(line); });
  ASSERT_TRUE(sshd.RegisterRemoteHost(sshd.address()).ok());
  const std::string& password = sshd.password();
  // Gathers the error texts shown to a user, to be searched for the password at the end along with
  // the log lines.
  std::vector<std::string> texts;

  auto host = OpenRemoteHost(sshd.address());
  // The part before the backslash does not decide the logon: the same prefix with the right
  // password is accepted below.
  const platform::Result wrong = host->Connect("WORKGROUP\\" + sshd.passwordUser(), password + "x");
  EXPECT_EQ(wrong.code(), 1326);
  texts.push_back(wrong.error());
  ASSERT_TRUE(host->Connect("WORKGROUP\\" + sshd.passwordUser(), password).ok());
  // The session is the account's: its rights, not root's.
  svc::ServiceConfig config;
  config.name = "VarnelTestDenied";
  config.programPath = "/bin/sleep";
  config.account = sshd.passwordUser();
  // Code 5 is access denied: the logon worked, and it is the account's lack of rights that stops
  // the service from being created.
  const platform::Result denied = host->CreateService(config);
  EXPECT_EQ(denied.code(), 5) << denied.error();
  texts.push_back(denied.error());
  EXPECT_TRUE(host->WriteAgentFile("x.txt", "x").code() == 5);
  std::string workgroup;
  ASSERT_TRUE(host->QueryWorkgroup(workgroup).ok());
  // The sessions are per host and process: another object of the host uses
  // the same logon until it is cancelled.
  EXPECT_EQ(OpenRemoteHost(sshd.address())->CreateService(config).code(), 5);
  host->CancelConnections();
  ASSERT_TRUE(OpenRemoteHost(sshd.address())->CreateService(config).ok());  // the console's own: root by key
  ASSERT_TRUE(OpenRemoteHost(sshd.address())->DeleteService(config.name).ok());

  // This machine checks the same account with PAM.
  auto local = OpenRemoteHost("localhost");
  const platform::Result localWrong = local->Connect(sshd.passwordUser(), password + "x");
  EXPECT_EQ(localWrong.code(), 1326);
  texts.push_back(localWrong.error());
  EXPECT_TRUE(local->Connect("DOMAIN\\" + sshd.passwordUser(), password).ok());
  // An unknown account gives the same 1326 as a wrong password, so the code does not tell which of
  // the two was wrong.
  EXPECT_EQ(local->Connect("varnel-no-such-account", password).code(), 1326);
  EXPECT_TRUE(local->Connect("DOMAIN\\", "").ok());  // no account: the console's own

  // The password reached no command line, log line or text. sshd logs every
  // command at DEBUG3, so its log shows what the far side was asked.
  const std::string sshdLog = sshd.LogText();
  // Without this check the next one would prove nothing: a log that lacks the commands would not
  // contain the password either.
  EXPECT_NE(sshdLog.find("HostControl"), std::string::npos) << "the sshd log does not show the commands";
  EXPECT_EQ(sshdLog.find(password), std::string::npos);
  for (const std::string& line : logged) EXPECT_EQ(line.find(password), std::string::npos) << line;
  for (const std::string& text : texts) EXPECT_EQ(text.find(password), std::string::npos) << text;
  // Looks at the command line of each process that exists at this moment. Arguments there are
  // separated by zero bytes, which std::string::find passes over, so the password is found in any
  // position.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    // Never throws when the process has gone meanwhile.
    const std::string cmdline = platform::service::testsupport::ReadText(entry.path().string() + "/cmdline");
    EXPECT_EQ(cmdline.find(password), std::string::npos) << entry.path();
  }
}

}  // namespace
