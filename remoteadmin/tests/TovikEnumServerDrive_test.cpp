/*
 * Lists drives, shares and folder entries through CTovikEnumServerDrive and checks what the person
 * is asked and shown on the way. Three fixtures provide the hosts: a double that refuses its disks
 * until the right account logs on, the local machine and an sshd host compared with their own
 * listings, and a filer peer process with a certificate. Hooks collects the message boxes and
 * login requests. Results are appended to the caller's lists, and a filer takes a separate path
 * that lists shares but has no drives.
 */
#include "remoteadmin/TovikEnumServerDrive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/ontapi/testing/TestCertificate.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/LoginRequest.h"
#include "remoteadmin/tests/AgentHostSide.h"
#include "remoteadmin/tests/ForwardingHost.h"

namespace {

namespace fs = std::filesystem;
using remoteadmintest::AgentHostSide;
using remoteadmintest::ForwardingHost;
using remoteadmintest::HostSide;

struct Message {
  std::string text;
  std::string caption;
  MessageIcon icon;
  void* owner;
};

// Records the message boxes and login requests of a test; unsets every hook
// at the end.
class Hooks {
 public:
  // The installed sink holds a pointer to this object, so a Hooks must stay where it is and live
  // until its destructor has unset the sink.
  Hooks() {
    SetMessageSink([this](const std::string& text, const std::string& caption, MessageIcon icon, void* owner) {
      messages.push_back({text, caption, icon, owner});
    });
  }
  // Also unsets the host type and filer account handlers, which the tests install directly and not
  // through this class.
  ~Hooks() {
    SetMessageSink(nullptr);
    SetLoginRequestHandler(nullptr);
    SetHostTypeHandler(nullptr);
    SetFilerAccountHandler(nullptr);
  }
  void AnswerLogins(const std::string& user, const std::string& password) {
    // User and password are captured by value, because the handler runs long after the arguments
    // are gone. Installing it replaces the handler set before.
    SetLoginRequestHandler([this, user, password](const std::string& server, std::string& u, std::string& p) {
      loginsAskedFor.push_back(server);
      u = user;
      p = password;
      return true;
    });
  }
  void CancelLogins() {
    SetLoginRequestHandler([this](const std::string& server, std::string&, std::string&) {
      // A cancelled request is recorded too, so a test can tell that the person was asked from not
      // being asked at all.
      loginsAskedFor.push_back(server);
      return false;
    });
  }

  std::vector<Message> messages;
  std::vector<std::string> loginsAskedFor;
};

// This machine, refusing its disks until the right account logged on, or
// failing in a given way.
class DenyingHost : public ForwardingHost {
 public:
  // Kept apart from the host because the opener builds a new DenyingHost on each call. The shared
  // state carries a login from one host object to the next and can still be read once they are
  // gone.
  struct State {
    std::string goodUser = "CORP\\admin";
    std::string goodPassword = "secret";
    bool connected = false;
    int listingFailure = 0;  // a code every listing fails with
    std::vector<std::string> connects;
    int cancels = 0;
  };
  // What is not overridden below is forwarded to the real local host.
  explicit DenyingHost(std::shared_ptr<State> state) : ForwardingHost(OpenRemoteHost("localhost")), state_(state) {}

  platform::Result Connect(const std::string& user, const std::string& password) override {
    state_->connects.push_back(user);
    // Set anew on every attempt, so a failed logon also ends a connection that existed before.
    state_->connected = user == state_->goodUser && password == state_->goodPassword;
    if (!state_->connected) return platform::Result::Fail("Logon failure: unknown user name or bad password.", 1326);
    return platform::Result::Ok();
  }
  void CancelConnections() override {
    ++state_->cancels;
    state_->connected = false;
  }
  platform::Result EnumDisks(std::vector<std::string>& mountPoints) override {
    // Checked ahead of the connection, so this failure comes up with or without a login.
    if (state_->listingFailure != 0) return platform::Result::Fail("The network path was not found.", 53);
    // 5 is the access denied code that makes EnumDrives ask for an account. The listing succeeds
    // only after Connect was given the right one.
    if (!state_->connected) return platform::Result::Fail("Access is denied.", 5);
    mountPoints = {"/", "/srv"};
    return platform::Result::Ok();
  }

 private:
  std::shared_ptr<State> state_;
};

class EnumServerDriveDeniedTest : public ::testing::Test {
 protected:
  CTovikEnumServerDrive Enum() {
    // The opener captures the fixture, so the enumerator must not outlive the test. It notes each
    // host name, which lets a test show that no host was opened.
    return CTovikEnumServerDrive([this](const std::string& host) {
      opened_.push_back(host);
      return std::make_unique<DenyingHost>(state_);
    });
  }
  platform::paths::TestSysRoot root_;
  Hooks hooks_;
  std::shared_ptr<DenyingHost::State> state_ = std::make_shared<DenyingHost::State>();
  std::vector<std::string> opened_;
  int owner_ = 0;
};

TEST_F(EnumServerDriveDeniedTest, RefusedAccountAsksForALoginAndListsAgain) {
  hooks_.AnswerLogins("CORP\\admin", "secret");
  CTovikEnumServerDrive drive = Enum();
  std::vector<std::string> drives{"kept"};
  ASSERT_TRUE(drive.EnumDrives("fs01", drives, &owner_));
  // The first listing fails with 5, the login for fs01 is answered, Connect succeeds, and the
  // second listing adds / and /srv behind the entry that was there.
  EXPECT_EQ(drives, (std::vector<std::string>{"kept", "/", "/srv"}));
  EXPECT_EQ(hooks_.loginsAskedFor, std::vector<std::string>{"fs01"});
  EXPECT_EQ(state_->connects, std::vector<std::string>{"CORP\\admin"});
  EXPECT_TRUE(hooks_.messages.empty());
  // The session stays until the scan dialog ends it.
  EXPECT_TRUE(state_->connected);
  // Disconnect reaches CancelConnections exactly once. EnumDrives itself must not do so, as the
  // caller may go on working with the session.
  drive.Disconnect("fs01");
  EXPECT_EQ(state_->cancels, 1);
  EXPECT_FALSE(state_->connected);
}

TEST_F(EnumServerDriveDeniedTest, CancelledLoginGivesFalseWithoutAMessage) {
  hooks_.CancelLogins();
  std::vector<std::string> drives;
  EXPECT_FALSE(Enum().EnumDrives("fs01", drives, &owner_));
  EXPECT_TRUE(drives.empty());
  EXPECT_EQ(hooks_.loginsAskedFor.size(), 1u);
  // Without an answer there is no account to try, so Connect is not called. The person cancelled
  // on purpose and gets no message about it.
  EXPECT_TRUE(state_->connects.empty());
  EXPECT_TRUE(hooks_.messages.empty());

  // No console at all counts as cancelled.
  SetLoginRequestHandler(nullptr);
  EXPECT_FALSE(Enum().EnumDrives("fs01", drives, &owner_));
  EXPECT_TRUE(hooks_.messages.empty());
}

TEST_F(EnumServerDriveDeniedTest, FailuresAreShownInScanAndAdd) {
  hooks_.AnswerLogins("CORP\\admin", "wrong");
  std::vector<std::string> drives;
  EXPECT_FALSE(Enum().EnumDrives("fs01", drives, &owner_));
  ASSERT_EQ(hooks_.messages.size(), 1u);
  // The listing fails with 5, but the message shows 1326 from the logon that followed, as that is
  // the failure the person can act on.
  EXPECT_EQ(hooks_.messages[0].text, "Error: 1326 Logon failure: unknown user name or bad password.");
  EXPECT_EQ(hooks_.messages[0].caption, "Scan and Add");
  EXPECT_EQ(hooks_.messages[0].icon, MessageIcon::kStop);
  EXPECT_EQ(hooks_.messages[0].owner, &owner_);
  // The password that was typed must not appear in what is shown.
  for (const Message& m : hooks_.messages) EXPECT_EQ(m.text.find("wrong"), std::string::npos);

  state_->listingFailure = 53;
  EXPECT_FALSE(Enum().EnumDrives("fs01", drives, &owner_));
  ASSERT_EQ(hooks_.messages.size(), 2u);
  // Only a refusal leads to a login. Had one been asked for here, the handler's wrong password
  // would have turned the message into 1326 again.
  EXPECT_EQ(hooks_.messages[1].text, "Error: 53 The network path was not found.");
  EXPECT_TRUE(drives.empty());
}

TEST_F(EnumServerDriveDeniedTest, AFilerHasNoDrives) {
  // The handler decides by name which server is a filer. Every other server gets 0.
  SetHostTypeHandler([](const std::string& server) { return server == "filer1" ? kHostTypeFiler : 0; });
  std::vector<std::string> drives;
  // Having no drives is a success with an empty list, not a failure.
  EXPECT_TRUE(Enum().EnumDrives("filer1", drives, &owner_));
  EXPECT_TRUE(drives.empty());
  EXPECT_TRUE(opened_.empty()) << "a filer is not asked for disks";
  EXPECT_TRUE(hooks_.loginsAskedFor.empty());
}

// Disks, shares and folders of this machine and of the test sshd's host.
class EnumServerDriveHostTest : public ::testing::TestWithParam<HostSide> {
 protected:
  void SetUp() override {
    side_ = std::make_unique<AgentHostSide>(GetParam(), platform::ssh::testing::SshdOptions{true, false, false});
    VARNEL_REQUIRE_HOST_SIDE(*side_);
  }
  // How a folder of the host is written for the scan dialog.
  std::string Folder(const std::string& path) const {
    // On the sshd host the path goes behind the host name: /tmp/scan on host h becomes
    // \\h\/tmp/scan, with the slash of the absolute path kept. Locally the path is used as it is.
    return side_->IsSsh() ? "\\\\" + side_->host() + "\\" + path : path;
  }

  platform::paths::TestSysRoot root_;
  Hooks hooks_;
  std::unique_ptr<AgentHostSide> side_;
};

// Runs each test of the fixture twice, once against the local machine and once over SSH, with the
// same expectations.
INSTANTIATE_TEST_SUITE_P(Hosts, EnumServerDriveHostTest, ::testing::Values(HostSide::kLocal, HostSide::kSsh),
                         remoteadmintest::HostSideName);

TEST_P(EnumServerDriveHostTest, DrivesAndSharesAreTheHostsOwn) {
  CTovikEnumServerDrive drive;
  std::vector<std::string> drives;
  ASSERT_TRUE(drive.EnumDrives(side_->host(), drives, nullptr));
  std::vector<std::string> expected;
  // The expected list is read through a separately opened host, so the test does not depend on
  // which disks the machine has.
  ASSERT_TRUE(side_->Open()->EnumDisks(expected));
  EXPECT_EQ(drives, expected);
  EXPECT_TRUE(hooks_.messages.empty());

  std::vector<std::string> names;
  std::vector<std::string> kinds;
  drive.EnumShares(side_->host(), names, kinds);
  std::vector<HostShare> shares;
  ASSERT_TRUE(side_->Open()->EnumShares(shares));
  std::vector<std::string> paths;
  for (const HostShare& s : shares) paths.push_back(s.path);
  // For a host the names are the paths of the shares. For a filer, tested further down, they are
  // the share names.
  EXPECT_EQ(names, paths);
  EXPECT_EQ(kinds, std::vector<std::string>(paths.size(), "DIRECTORY"));
}

TEST_P(EnumServerDriveHostTest, FolderEntriesByMode) {
  const std::string base = side_->root() + "/scan";
  fs::create_directories(base + "/sub1");
  fs::create_directories(base + "/.hidden-dir");
  std::ofstream(base + "/file.txt") << "x";
  std::ofstream(base + "/.hidden") << "x";
  // A link to a folder is listed as a FILE in mode 11 and is missing in mode 10, so links are not
  // followed.
  fs::create_symlink(base + "/sub1", base + "/link-to-sub1");

  CTovikEnumServerDrive drive;
  // Puts a first row in both lists to show that entries are appended, then returns only the new
  // rows from index 1 on. They are sorted because a folder is read in no fixed order.
  const auto list = [&](int mode, const std::string& folder) {
    std::vector<std::string> names{"kept"};
    std::vector<std::string> kinds{"KEPT"};
    // The code is 0 in all cases below, even for a missing folder or another mode. Callers see
    // such cases only as an empty list.
    EXPECT_EQ(drive.EnumFolder(mode, folder, names, kinds), 0);
    std::vector<std::string> rows;
    for (size_t i = 1; i < names.size(); ++i) rows.push_back(names[i] + ":" + kinds[i]);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(names.front(), "kept");
    return rows;
  };
  // Mode 10 lists folders only, including hidden ones.
  EXPECT_EQ(list(10, Folder(base)), (std::vector<std::string>{".hidden-dir:DIRECTORY", "sub1:DIRECTORY"}));
  // Mode 11 adds the files. The rows are sorted as joined text, so .hidden-dir comes before
  // .hidden, because '-' is a smaller byte than ':'.
  EXPECT_EQ(list(11, Folder(base)),
            (std::vector<std::string>{".hidden-dir:DIRECTORY", ".hidden:FILE", "file.txt:FILE", "link-to-sub1:FILE",
                                      "sub1:DIRECTORY"}));
  // Modes other than 10 and 11, such as 12 and 0, list nothing.
  EXPECT_TRUE(list(12, Folder(base)).empty());
  EXPECT_TRUE(list(0, Folder(base)).empty());
  EXPECT_TRUE(list(11, Folder(base + "/missing")).empty());
  EXPECT_TRUE(list(11, Folder("relative/path")).empty());
  if (!side_->IsSsh()) {
    // A path with localhost as its host leads to the same folder as the plain path.
    EXPECT_EQ(list(10, "\\\\localhost\\" + base),
              (std::vector<std::string>{".hidden-dir:DIRECTORY", "sub1:DIRECTORY"}));
    // Three backslashes leave the host name empty, and such a path lists nothing.
    EXPECT_TRUE(list(10, "\\\\\\" + base).empty());
  }
}

// A filer's shares come from its management interface.
class EnumServerDriveFilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into the template itself, so the string has to be modifiable
    // and is read only after the call.
    std::string folder = platform::paths::TestTempTemplate("vfiler");
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    certFolder_ = folder;
    cert_ = platform::ontapi::testing::MakeTestCertificate(certFolder_);
    ASSERT_TRUE(cert_.ok());
    // Six shares are offered. Only vol0 and data are expected in the lists, since C$, ETC$, IPC$
    // and ADMIN$ are administrative shares and are left out.
    peer_ = std::make_unique<filerpeer::testing::FilerOntapiPeerProcess>(
        cert_.certFile, cert_.keyFile,
        std::vector<std::string>{"--user", "admin", "--password", "pw", "--share", "vol0=/vol/vol0", "--share",
                                 "C$=/vol/vol0", "--share", "data=/vol/data=Data", "--share", "ETC$=/etc",
                                 "--share", "IPC$=/", "--share", "ADMIN$=/vol/vol0"});
    ASSERT_TRUE(peer_->running()) << peer_->error();
    // The peer's port is known only once it is running, so it is written to the registry, where
    // the client side looks it up.
    ASSERT_TRUE(platform::registry::WriteDword(kOntapiSettingsKey, kOntapiPortValue,
                                               static_cast<uint32_t>(peer_->port())));
    // The console keeps the filer's certificate in the filer's folder.
    const std::string filerFolder =
        platform::paths::Join(platform::paths::NetAppsFolder(), FilerFolderName(kFiler));
    // copy_file does not create folders, so the filer's folder has to be there first.
    fs::create_directories(filerFolder);
    fs::copy_file(cert_.certFile, platform::paths::Join(filerFolder, kFilerCertFile));
    SetHostTypeHandler([](const std::string& server) { return server == kFiler ? kHostTypeFiler : 0; });
  }
  void TearDown() override {
    // The peer uses the certificate files, so it is stopped before their folder is removed.
    peer_.reset();
    // With an error code remove_all does not throw, so a failed cleanup cannot break the teardown.
    std::error_code ec;
    fs::remove_all(certFolder_, ec);
  }

  static constexpr const char* kFiler = "127.0.0.1";
  platform::paths::TestSysRoot root_;
  Hooks hooks_;
  std::string certFolder_;
  platform::ontapi::testing::TestCertificate cert_;
  std::unique_ptr<filerpeer::testing::FilerOntapiPeerProcess> peer_;
};

TEST_F(EnumServerDriveFilerTest, ShareNamesWithTheFilersAccount) {
  SetFilerAccountHandler([](const std::string& filer, std::string& user, std::string& password) {
    if (filer != kFiler) return false;
    // The peer was started with the user admin, so the listing also works with a domain in front
    // of the user name.
    user = "CORP\\admin";
    password = "pw";
    return true;
  });
  CTovikEnumServerDrive drive;
  std::vector<std::string> names{"kept"};
  std::vector<std::string> kinds{"KEPT"};
  drive.EnumShares(kFiler, names, kinds);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "vol0", "data"}));
  EXPECT_EQ(kinds, (std::vector<std::string>{"KEPT", "DIRECTORY", "DIRECTORY"}));
  // An account from the handler makes the question to the person unnecessary.
  EXPECT_TRUE(hooks_.loginsAskedFor.empty());
  EXPECT_TRUE(hooks_.messages.empty());
}

TEST_F(EnumServerDriveFilerTest, WithoutAKeptAccountThePersonIsAsked) {
  hooks_.AnswerLogins("admin", "pw");
  CTovikEnumServerDrive drive;
  std::vector<std::string> names;
  std::vector<std::string> kinds;
  drive.EnumShares(kFiler, names, kinds);
  EXPECT_EQ(names, (std::vector<std::string>{"vol0", "data"}));
  // No account handler is set here, so the login request takes its place. It names the filer, and
  // the peer accepts the answer.
  EXPECT_EQ(hooks_.loginsAskedFor, std::vector<std::string>{kFiler});

  // A refused account or a cancelled login: nothing, quietly.
  names.clear();
  hooks_.AnswerLogins("admin", "bad");
  // The same object is used again. Had it kept the good account of the first call, the shares
  // would be listed here in spite of the bad password.
  drive.EnumShares(kFiler, names, kinds);
  hooks_.CancelLogins();
  drive.EnumShares(kFiler, names, kinds);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(hooks_.messages.empty());
}

}  // namespace
