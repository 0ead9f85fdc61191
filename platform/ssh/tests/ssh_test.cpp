/*
 * Tests quoting, sessions, host key checks and the session pool against a real sshd started by
 * SshdFixture. Each server test runs in a fresh system root that serves as the console's, and the
 * client key and known_hosts file the fixture puts there are the ones the logons use. Because the
 * server runs on the same machine, results of remote file operations are checked directly on the
 * local disk. Parts that need the password account come last in their tests and are skipped when
 * there is none.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/paths/TestSysRoot.h"
#include "platform/ssh/HostKeys.h"
#include "platform/ssh/Session.h"
#include "platform/ssh/Sessions.h"
#include "platform/ssh/ShellQuote.h"
#include "platform/ssh/testing/SshdFixture.h"
#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::ssh;
using platform::ssh::testing::SshdFixture;
using platform::ssh::testing::SshdOptions;
using namespace std::chrono_literals;

// A file that cannot be read gives an empty string, so a comparison with "" accepts a missing file
// as well as an empty one.
std::string Slurp(const std::string& path) { return platform::text::ReadWholeFile(path).value_or(""); }

// root_ is a member, so it exists before a test body builds its SshdFixture and is destroyed after
// it. The fixture relies on that order, as it writes its keys into this root.
class SshTest : public ::testing::Test {
 protected:
  // The handlers outlive a test unless cleared, and the lambdas set below capture locals of the
  // test body by reference.
  void TearDown() override {
    SetHostKeyQuestion(nullptr);
    SetLogSink(nullptr);
  }
  // The password is left empty, so such a logon can succeed by key only.
  Logon KeyLogon(const SshdFixture& sshd) const {
    Logon logon;
    logon.user = sshd.keyUser();
    logon.keyFile = ClientKeyPath();
    logon.knownHostsFile = KnownHostsPath();
    return logon;
  }
  Endpoint At(const SshdFixture& sshd) const { return {sshd.address(), sshd.port()}; }

  platform::paths::TestSysRoot root_;
};

TEST(ShellQuoteTest, EveryCharacterStaysInsideTheWord) {
  EXPECT_EQ(ShellQuote("abc"), "'abc'");
  EXPECT_EQ(ShellQuote(""), "''");
  // A quote inside the word closes the quoting, adds an escaped quote and opens it again: 'it'
  // then \' then 's'.
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  std::string command;
  EXPECT_TRUE(JoinQuoted({"/bin/echo", "$(id)", "a b", ";rm -rf /"}, command));
  EXPECT_EQ(command, "'/bin/echo' '$(id)' 'a b' ';rm -rf /'");
  // The explicit length of 3 keeps the NUL and the c after it; built from the literal alone, the
  // string would end at b and be accepted.
  EXPECT_FALSE(JoinQuoted({"a", std::string("b\0c", 3)}, command));
}

TEST_F(SshTest, CommandsRunWithTheirOutputStatusAndInput) {
  SshdFixture sshd;
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  std::unique_ptr<Session> session;
  ASSERT_TRUE(Session::Open(At(sshd), KeyLogon(sshd), session).ok());
  EXPECT_TRUE(session->Alive());

  ExecResult result;
  std::string command;
  // Words that a shell would expand arrive as they are.
  ASSERT_TRUE(JoinQuoted({"/bin/sh", "-c", "printf '%s|' \"$@\"; echo err >&2; exit 7", "sh", "$HOME", "a'b", "x y"},
                         command));
  { auto r = session->Exec(command, result, 30s); ASSERT_TRUE(r.ok()) << r.error(); }
  // After sh -c the word "sh" becomes $0 and the other three become $1 to $3. printf repeats its
  // format for each of them, so every argument ends in a bar and "x y" counts as one.
  EXPECT_EQ(result.out, "$HOME|a'b|x y|");
  EXPECT_EQ(result.err, "err\n");
  EXPECT_EQ(result.exitStatus, 7);

  // cat returns only at the end of its input, so this also shows that the input is closed once it
  // has been sent. The variable comes from SetEnv in the fixture's sshd configuration.
  ASSERT_TRUE(session->Exec("cat; echo \"$VARNEL_SERVICE_MANAGER\"", result, 30s, "from stdin\n").ok());
  EXPECT_EQ(result.out, "from stdin\nsupervisor\n");
  EXPECT_EQ(result.exitStatus, 0);

  // A large output is read whole.
  ASSERT_TRUE(session->Exec("head -c 1000000 /dev/zero", result, 30s).ok());
  // The output is all NUL bytes, which std::string counts like any others.
  EXPECT_EQ(result.out.size(), 1000000u);

  // A command that outlives its limit fails; the session stays usable.
  platform::Result slow = session->Exec("sleep 30", result, 300ms);
  // The limit is 300 ms against a command of 30 seconds, so only the time limit can end the call
  // this early.
  EXPECT_FALSE(slow.ok());
  ASSERT_TRUE(session->Exec("echo still", result, 30s).ok());
  EXPECT_EQ(result.out, "still\n");
}

// Two servers for one console, as two agent systems: each on its own
// address with its own far root and supervisor, both reached by the
// console's one key.
TEST_F(SshTest, ASecondServerListensOnItsOwnAddressAndTakesTheSameKey) {
  SshdFixture first;
  ASSERT_TRUE(first.ok()) << first.error();
  SshdOptions options;
  options.address = "127.0.0.3";
  // Without this the second fixture would write a new client key, and the first server, which
  // authorized the old one, would refuse the logon in the loop below.
  options.keepClientKey = true;
  SshdFixture second(options);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(first.address(), "127.0.0.2");
  EXPECT_EQ(second.address(), "127.0.0.3");
  EXPECT_NE(first.farRoot(), second.farRoot());
  for (const SshdFixture* sshd : {&first, &second}) {
    std::unique_ptr<Session> session;
    const platform::Result opened = Session::Open(At(*sshd), KeyLogon(*sshd), session);
    ASSERT_TRUE(opened.ok()) << sshd->address() << ": " << opened.error();
    ExecResult result;
    ASSERT_TRUE(session->Exec("echo ok", result, 30s).ok());
    EXPECT_EQ(result.out, "ok\n");
    // This socket lies below each fixture's own far root, so finding both shows that two
    // supervisors were started.
    EXPECT_TRUE(fs::exists(sshd->farRoot() + "/run/VarnelServiceSupervisor")) << sshd->address();
  }
  // The second listens only on its own address.
  std::unique_ptr<Session> wrong;
  // The same port number is tried on the first address; success would mean that the second server
  // had bound more than its own.
  EXPECT_FALSE(Session::Open({first.address(), second.port()}, KeyLogon(second), wrong).ok());
}

TEST_F(SshTest, FilesAreReplacedWholeWithTheirModeSetAndLinksNeverFollowed) {
  SshdFixture sshd;
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  std::unique_ptr<Session> session;
  ASSERT_TRUE(Session::Open(At(sshd), KeyLogon(sshd), session).ok());
  const std::string dir = sshd.farRoot() + "/files";

  ASSERT_TRUE(session->MakeFolder(dir, 0750).ok());
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The mask leaves the nine permission bits; st_mode also holds the file type, which would spoil
  // the comparison.
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  // An existing folder is an error with a code of its own, so a caller can tell it from other
  // failures.
  const platform::Result again = session->MakeFolder(dir, 0750);
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(again.code(), 183);

  // Written twice: the second write replaces the first, the mode is what was
  // asked, not what a umask leaves, and no temporary file stays behind.
  ASSERT_TRUE(session->ReplaceFile(dir + "/secret.ini", "first", 0600).ok());
  { auto r = session->ReplaceFile(dir + "/secret.ini", "second", 0640); ASSERT_TRUE(r.ok()) << r.error(); }
  // Read straight from the disk, so that a mistake shared by ReplaceFile and ReadFile would not go
  // unnoticed.
  EXPECT_EQ(Slurp(dir + "/secret.ini"), "second");
  ASSERT_EQ(::stat((dir + "/secret.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::string bytes;
  ASSERT_TRUE(session->ReadFile(dir + "/secret.ini", bytes).ok());
  EXPECT_EQ(bytes, "second");
  // More than the 256 KB that OpenSSH allows in a single SFTP message, so the content has to
  // travel in several pieces both ways.
  const std::string big(300000, 'z');
  ASSERT_TRUE(session->ReplaceFile(dir + "/big", big, 0644).ok());
  ASSERT_TRUE(session->ReadFile(dir + "/big", bytes).ok());
  EXPECT_EQ(bytes, big);

  // A link to a folder outside is listed as a link, and deleting it leaves
  // what it names.
  fs::create_directories(sshd.farRoot() + "/outside");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before anything reads it.
  std::ofstream(sshd.farRoot() + "/outside/keep.txt") << "keep";
  fs::create_directory_symlink(sshd.farRoot() + "/outside", dir + "/link");
  fs::create_directory(dir + "/sub");
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(session->List(dir, entries).ok());
  std::vector<std::string> names;
  // Marks a folder with / and a link with @. The link to a folder must come out as "link@" and not
  // "link/@", or code that descends into folders would follow it.
  for (const FolderEntry& e : entries) names.push_back(e.name + (e.isFolder ? "/" : "") + (e.isLink ? "@" : ""));
  // The server lists entries in no fixed order. Comparing the complete list also shows that
  // neither ReplaceFile call left a temporary file behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big", "link@", "secret.ini", "sub/"}));
  FileInfo info;
  // Lstat describes the link itself, while Stat follows it and reports the folder it names.
  ASSERT_TRUE(session->Lstat(dir + "/link", info).ok());
  EXPECT_TRUE(info.isLink);
  EXPECT_FALSE(info.isFolder);
  ASSERT_TRUE(session->Stat(dir + "/link", info).ok());
  EXPECT_TRUE(info.isFolder);
  ASSERT_TRUE(session->Unlink(dir + "/link").ok());
  EXPECT_EQ(Slurp(sshd.farRoot() + "/outside/keep.txt"), "keep");

  // Failures carry their codes.
  platform::Result missing = session->ReadFile(dir + "/missing", bytes);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.code(), kErrFileNotFound);
  // The folder still holds big, secret.ini and sub, so the removal must fail and leave them for
  // the steps that follow.
  EXPECT_FALSE(session->RemoveFolder(dir).ok());  // not empty
  ASSERT_TRUE(session->Rename(dir + "/big", dir + "/sub/big").ok());
  // A mode that no usual umask would produce, so a match can come only from the Chmod call.
  ASSERT_TRUE(session->Chmod(dir + "/sub/big", 0604).ok());
  ASSERT_EQ(::stat((dir + "/sub/big").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

TEST_F(SshTest, AnUnknownHostKeyIsKeptOnlyWhenAccepted) {
  SshdOptions options;
  // Keeps the fixture from storing the host key, so the server is unknown to the console at first.
  options.trustHostKey = false;
  SshdFixture sshd(options);
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  std::vector<std::string> logged;
  SetLogSink([&](const std::string& line) { logged.push_back(line); });
  std::unique_ptr<Session> session;

  // Unattended: refused, logged, nothing stored.
  platform::Result unattended = Session::Open(At(sshd), KeyLogon(sshd), session);
  EXPECT_FALSE(unattended.ok());
  EXPECT_EQ(unattended.code(), kErrHostKeyRefused);
  // An ASSERT, because the next lines index the first element. The log line must name the
  // fingerprint so that an administrator can compare it.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(sshd.hostKeyFingerprint()), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find("settings console"), std::string::npos) << logged[0];
  EXPECT_EQ(Slurp(KnownHostsPath()), "");

  // Asked, answered No: refused, nothing stored.
  std::vector<std::string> asked;
  SetHostKeyQuestion([&](const HostKeyPrompt& prompt) {
    // With no key stored for the host, the prompt must present it as new and not as changed.
    EXPECT_FALSE(prompt.Changed());
    asked.push_back(prompt.host + " " + prompt.keyType + " " + prompt.fingerprint);
    return false;
  });
  EXPECT_EQ(Session::Open(At(sshd), KeyLogon(sshd), session).code(), kErrHostKeyRefused);
  const std::string name = KnownHostsName(sshd.address(), sshd.port());
  EXPECT_EQ(asked, (std::vector<std::string>{name + " " + sshd.hostKeyType() + " " + sshd.hostKeyFingerprint()}));
  EXPECT_EQ(Slurp(KnownHostsPath()), "");

  // Yes: stored, and the next logon asks nothing.
  SetHostKeyQuestion([&](const HostKeyPrompt&) {
    asked.push_back("yes");
    return true;
  });
  ASSERT_TRUE(Session::Open(At(sshd), KeyLogon(sshd), session).ok());
  // The whole file is compared: one line of host name, key type and base64 blob, with a line end.
  EXPECT_EQ(Slurp(KnownHostsPath()), name + " " + sshd.hostKeyType() + " " + sshd.hostKeyBase64() + "\n");
  session.reset();
  // With no one to ask, an unknown key is refused, as the first part showed. The logon below can
  // therefore succeed only through the stored entry.
  SetHostKeyQuestion(nullptr);
  ASSERT_TRUE(Session::Open(At(sshd), KeyLogon(sshd), session).ok());
  // One question was answered No and one Yes; the last logon added none.
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(SshTest, KnownHostsWithoutLineEndKeepsItsLastHostAndLearnsTheNewOne) {
  SshdOptions options;
  options.trustHostKey = false;
  SshdFixture sshd(options);
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  // A file edited by hand, its last line without a line end.
  const std::string otherKey = "AAAAC3NzaC1lZDI1NTE5AAAAIJFR3dYI/esQzE7ODr4Vi2izUHuy6BHaJGNchapiz2zG";
  // Simply appending to this file would join the new entry to the last line and spoil both hosts,
  // so a line end has to be put in first.
  ASSERT_TRUE(platform::text::ReplaceFileContents(KnownHostsPath(), "other.example ssh-ed25519 " + otherKey).ok());
  int asked = 0;
  SetHostKeyQuestion([&](const HostKeyPrompt& prompt) {
    EXPECT_FALSE(prompt.Changed());
    ++asked;
    return true;
  });
  std::unique_ptr<Session> session;
  ASSERT_TRUE(Session::Open(At(sshd), KeyLogon(sshd), session).ok());
  session.reset();
  const std::string name = KnownHostsName(sshd.address(), sshd.port());
  EXPECT_EQ(Slurp(KnownHostsPath()), "other.example ssh-ed25519 " + otherKey + "\n" + name + " " +
                                         sshd.hostKeyType() + " " + sshd.hostKeyBase64() + "\n");
  // Both hosts are known: the new one connects without a question, the old
  // one is neither unknown nor taken for a changed key.
  ASSERT_TRUE(Session::Open(At(sshd), KeyLogon(sshd), session).ok());
  // Still one after two logons, so the second was settled by the file alone.
  EXPECT_EQ(asked, 1);
  std::string stored;
  // Looks the old host up with its own key. Had its line been damaged, the status would be
  // something other than known.
  EXPECT_EQ(LookUpHostKey(KnownHostsPath(), "other.example", "ssh-ed25519", otherKey, stored), KeyStatus::kKnown);
}

TEST_F(SshTest, AChangedHostKeyIsAlwaysRefusedAndNeverOverwritten) {
  SshdFixture sshd;
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  const std::string oldFingerprint = sshd.hostKeyFingerprint();
  // Taken before the key changes, so the comparison at the end shows that the file was not altered
  // in any way.
  const std::string known = Slurp(KnownHostsPath());
  ASSERT_TRUE(sshd.ChangeHostKey().ok());
  // A person is shown both fingerprints; even a Yes keeps the key refused.
  std::vector<HostKeyPrompt> told;
  SetHostKeyQuestion([&](const HostKeyPrompt& prompt) {
    told.push_back(prompt);
    return true;
  });
  std::vector<std::string> logged;
  SetLogSink([&](const std::string& line) { logged.push_back(line); });

  std::unique_ptr<Session> session;
  const platform::Result refused = Session::Open(At(sshd), KeyLogon(sshd), session);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.code(), kErrHostKeyRefused);
  // The message must name both the old and the new fingerprint, since it may be all that a caller
  // gets to show.
  EXPECT_NE(refused.error().find(oldFingerprint), std::string::npos) << refused.error();
  EXPECT_NE(refused.error().find(sshd.hostKeyFingerprint()), std::string::npos) << refused.error();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].Changed());
  EXPECT_EQ(told[0].storedFingerprint, oldFingerprint);
  EXPECT_EQ(told[0].fingerprint, sshd.hostKeyFingerprint());
  // The refusal is logged even though a question handler was set and had been told.
  EXPECT_EQ(logged.size(), 1u);
  EXPECT_EQ(Slurp(KnownHostsPath()), known);
}

TEST_F(SshTest, LogonFailuresCarryTheirCodes) {
  // No supervisor is needed for logons and file access, and leaving it out saves waiting for it to
  // start.
  SshdFixture sshd(SshdOptions{.trustHostKey = true, .passwordUser = true, .supervisor = false});
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  std::unique_ptr<Session> session;

  // Nobody listens: unreachable.
  Endpoint closed = At(sshd);
  closed.port = 1;
  EXPECT_EQ(Session::Open(closed, KeyLogon(sshd), session).code(), kErrUnreachable);
  // A host name with a blank and an @ gets the same code as a host that does not answer.
  Endpoint badName{"bad host@name", 22};
  EXPECT_EQ(Session::Open(badName, KeyLogon(sshd), session).code(), kErrUnreachable);

  // No key for this account, and no password: logon failure.
  Logon noKey = KeyLogon(sshd);
  // The key file does not exist and the password is empty, which leaves nothing to log on with.
  noKey.keyFile = root_.path() + "/ssh/none";
  EXPECT_EQ(Session::Open(At(sshd), noKey, session).code(), kErrLogonFailure);

  // Placed after the checks that need no password account, so those still run when the tests are
  // not started by root.
  if (sshd.passwordUser().empty()) GTEST_SKIP() << sshd.passwordSkipReason();
  Logon byPassword;
  byPassword.user = sshd.passwordUser();
  byPassword.knownHostsFile = KnownHostsPath();
  byPassword.keyFile = ClientKeyPath();  // not authorized for this account
  byPassword.password = sshd.password() + "x";
  const platform::Result wrong = Session::Open(At(sshd), byPassword, session);
  EXPECT_EQ(wrong.code(), kErrLogonFailure);
  // Error texts may reach logs or the screen, so the password that was tried must not appear in
  // them.
  EXPECT_EQ(wrong.error().find(byPassword.password), std::string::npos);
  byPassword.password = sshd.password();
  ASSERT_TRUE(Session::Open(At(sshd), byPassword, session).ok());
  ExecResult result;
  ASSERT_TRUE(session->Exec("id -un", result, 30s).ok());
  EXPECT_EQ(result.out, sshd.passwordUser() + "\n");

  // The account may not write root's files: access denied.
  const std::string file = sshd.farRoot() + "/rootonly";
  // The password account exists only when the test runs as root, so this file belongs to root.
  // Mode 0600 denies reading it, and 0755 on the folder lets the account in but denies creating
  // files there.
  std::ofstream(file) << "x";
  ::chmod(file.c_str(), 0600);
  ::chmod(sshd.farRoot().c_str(), 0755);
  std::string bytes;
  EXPECT_EQ(session->ReadFile(file, bytes).code(), kErrAccessDenied);
  EXPECT_EQ(session->ReplaceFile(sshd.farRoot() + "/new", "x", 0644).code(), kErrAccessDenied);

  // The password went nowhere but the logon.
  EXPECT_EQ(sshd.LogText().find(sshd.password()), std::string::npos);
}

TEST_F(SshTest, EachHostHasOneSessionPerProcess) {
  SshdFixture sshd(SshdOptions{.trustHostKey = true, .passwordUser = true, .supervisor = false});
  ASSERT_TRUE(sshd.ok()) << sshd.error();
  const Endpoint at = At(sshd);
  EXPECT_FALSE(HasHostSession(at));

  // Without a logon of its own the process's user comes by key.
  std::shared_ptr<Session> first;
  ASSERT_TRUE(HostSession(at, 10s, first).ok());
  EXPECT_EQ(first->user(), CurrentUserName());
  std::shared_ptr<Session> same;
  ASSERT_TRUE(HostSession(at, 10s, same).ok());
  // The same object, not just a session to the same host: the second call was answered from the
  // pool.
  EXPECT_EQ(first.get(), same.get());

  // CloseHost ends it; the next call logs on anew.
  CloseHost(at);
  // The test still holds the pointer, so the closed session can be asked safely.
  EXPECT_FALSE(first->Alive());
  EXPECT_FALSE(HasHostSession(at));
  ASSERT_TRUE(HostSession(at, 10s, same).ok());
  // Since first is still held, its memory cannot have been reused, and different addresses do mean
  // different sessions.
  EXPECT_NE(first.get(), same.get());

  if (sshd.passwordUser().empty()) GTEST_SKIP() << sshd.passwordSkipReason();
  // A logon replaces the host's session, a failed one too.
  ASSERT_TRUE(ConnectHost(at, sshd.passwordUser(), sshd.password(), 10s).ok());
  // ConnectHost took this session out of the pool and closed it before logging on.
  EXPECT_FALSE(same->Alive());
  std::shared_ptr<Session> connected;
  ASSERT_TRUE(HostSession(at, 10s, connected).ok());
  // HostSession returns the live session whatever account it belongs to; it would log on as the
  // process's user only if there were none.
  EXPECT_EQ(connected->user(), sshd.passwordUser());
  // The earlier session is closed before the new logon is tried, so after a wrong password the
  // host has no session at all and does not fall back to the old one.
  EXPECT_EQ(ConnectHost(at, sshd.passwordUser(), "wrong", 10s).code(), kErrLogonFailure);
  EXPECT_FALSE(connected->Alive());
  EXPECT_FALSE(HasHostSession(at));
}

}  // namespace
