// Network messages to the terminals of this host: real pseudo-terminals and a
// login list of the test's own.
#include "server/NetMessageSender.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utmpx.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HostInfo.h"
#include "platform/paths/TestSysRoot.h"

namespace {

// One pseudo-terminal; the test reads what the sender wrote to it.
class Terminal {
 public:
  // Each early return leaves slave_ at -1; ok() reports that and SetUp() fails the test.
  Terminal() {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The other side can't be opened before grantpt and unlockpt have run.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) return;
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);  // keeps the line up
    // Raw: what the sender wrote arrives unchanged.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::chmod(name, 0620);
  }
  ~Terminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  // Gives the form a login record uses, "pts/3" for "/dev/pts/3". Call it only when ok(): substr
  // throws on a path shorter than five characters.
  std::string Line() const { return path_.substr(5); }  // without "/dev/"
  const std::string& path() const { return path_; }

  // Takes the text off the terminal, so a later call returns only what was written since. Tests
  // rely on this to show that a further send wrote nothing.
  std::string Read() {
    std::string text;
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      // Waits up to 200 ms for the first bytes; after that, 50 ms of silence ends the text.
      if (::poll(&p, 1, text.empty() ? 200 : 50) <= 0) break;
      char buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
    return text;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// Appends one record, so the list keeps the order of the calls. The first call creates the file.
void AddLogin(const std::string& utmp, const std::string& user, const std::string& line, short type = USER_PROCESS) {
  utmpx record{};
  record.ut_type = type;
  record.ut_pid = ::getpid();
  // The record was zeroed and strncpy stops at the field's size; a name that fills the field has
  // no closing zero, which this format allows.
  std::strncpy(record.ut_user, user.c_str(), sizeof record.ut_user);
  std::strncpy(record.ut_line, line.c_str(), sizeof record.ut_line);
  std::ofstream out(utmp, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

class NetMessageSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& t : terminals_) ASSERT_TRUE(t.ok());
    // No login list is written here, so a test can call the sender before any login exists.
    utmp_ = root_.path() + "/utmp";
    places_.utmpPath = utmp_;
  }
  platform::paths::TestSysRoot root_;
  Terminal terminals_[3];
  std::string utmp_;
  CNetMessageSender::Places places_;
};

TEST_F(NetMessageSenderTest, AccountMessagesReachEveryTerminalOfTheUser) {
  AddLogin(utmp_, "alice", terminals_[0].Line());
  AddLogin(utmp_, "bob", terminals_[1].Line());
  AddLogin(utmp_, "alice", terminals_[2].Line());
  // This login has ended and its line names no terminal of the test. It has to be passed over, or
  // the send below would report a failure.
  AddLogin(utmp_, "alice", "pts/none", DEAD_PROCESS);

  CNetMessageSender sender(places_);
  // The domain before the backslash plays no part in the match: the login list holds just "alice".
  ASSERT_TRUE(sender.SendToAccount("", "DOM\\alice", "Rule Name: R\nPath: C:\\a\x1b[2J\n"))
      << sender.GetLastErrorText();
  for (int i : {0, 2}) {
    const std::string text = terminals_[i].Read();
    EXPECT_NE(text.find("Message from "), std::string::npos) << text;
    // Line ends for a terminal, the escape shown, not obeyed.
    EXPECT_NE(text.find("Rule Name: R\r\nPath: C:\\a^[[2J\r\nEOF\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
  }
  EXPECT_EQ(terminals_[1].Read(), "");

  // An account without a login is a failure, unlike a session message that finds nobody to receive
  // it.
  EXPECT_FALSE(sender.SendToAccount("", "carol", "x"));
  EXPECT_NE(sender.GetLastErrorText().find("carol"), std::string::npos);
}

TEST_F(NetMessageSenderTest, ATerminalThatRefusesIsReportedAndTheOthersStillGetIt) {
  AddLogin(utmp_, "alice", terminals_[0].Line());
  AddLogin(utmp_, "alice", terminals_[1].Line());
  // A line that leads out of /dev must end up as an error, not as a path to write to.
  AddLogin(utmp_, "alice", "../etc/passwd");
  // Takes away the group's write permission that the constructor gave with 0620.
  ASSERT_EQ(::chmod(terminals_[0].path().c_str(), 0600), 0);  // mesg n

  CNetMessageSender sender(places_);
  // One refusing terminal makes the whole call return false, though the message did reach the
  // second one. The error text collects a reason for each line that failed.
  EXPECT_FALSE(sender.SendToAccount("", "alice", "hello"));
  const std::string errors = sender.GetLastErrorText();
  EXPECT_NE(errors.find(terminals_[0].Line() + ": has messages disabled"), std::string::npos) << errors;
  EXPECT_NE(errors.find("../etc/passwd: not a terminal"), std::string::npos) << errors;
  EXPECT_EQ(terminals_[0].Read(), "");
  EXPECT_NE(terminals_[1].Read().find("hello"), std::string::npos);
}

TEST_F(NetMessageSenderTest, SessionMessagesGoToEveryLoginOfThisHostOnly) {
  CNetMessageSender sender(places_);
  EXPECT_TRUE(sender.SendToSessions("localhost", "nobody there"));  // no login at all

  AddLogin(utmp_, "alice", terminals_[0].Line());
  AddLogin(utmp_, "bob", terminals_[1].Line());
  AddLogin(utmp_, "carol", terminals_[2].Line(), DEAD_PROCESS);
  ASSERT_TRUE(sender.SendToSessions("127.0.0.1", "disk full")) << sender.GetLastErrorText();
  for (int i : {0, 1}) {
    const std::string text = terminals_[i].Read();
    EXPECT_NE(text.find("Zyr Alert Message\r\ndisk full\r\nEOF"), std::string::npos) << text;
  }
  EXPECT_EQ(terminals_[2].Read(), "");

  // This address is from a range reserved for documentation, so it doesn't belong to the host
  // running the test.
  EXPECT_FALSE(sender.SendToSessions("192.0.2.1", "x"));
  // The loop above has already read the alert, so any text found here would come from the refused
  // call.
  EXPECT_EQ(terminals_[0].Read(), "");
}

TEST_F(NetMessageSenderTest, TheConsolesTestMessageGoesToAComputerOrAUser) {
  AddLogin(utmp_, "alice", terminals_[0].Line());
  AddLogin(utmp_, "bob", terminals_[1].Line());
  CNetMessageSender sender(places_);
  ASSERT_TRUE(sender.SendToComputer("", "localhost")) << sender.GetLastErrorText();
  for (int i : {0, 1}) {
    const std::string text = terminals_[i].Read();
    EXPECT_NE(text.find(std::string(CNetMessageSender::kTestCaption) + "\r\n" + CNetMessageSender::kTestMessage),
              std::string::npos)
        << text;
  }
  // Only bob's terminal gets this one. Both were emptied by the loop above, so the check on
  // alice's sees just this send.
  ASSERT_TRUE(sender.SendToUser("CORP\\bob", "")) << sender.GetLastErrorText();
  EXPECT_EQ(terminals_[0].Read(), "");
  EXPECT_NE(terminals_[1].Read().find(CNetMessageSender::kTestMessage), std::string::npos);

  // Another host: nothing written, the reason names it.
  EXPECT_FALSE(sender.SendToComputer("", "192.0.2.1"));
  EXPECT_NE(sender.GetLastErrorText().find("192.0.2.1"), std::string::npos);
  EXPECT_FALSE(sender.SendToUser("carol", ""));
  EXPECT_EQ(terminals_[0].Read(), "");
}

TEST(NetMessageSenderTextTest, ControlCharactersAreShownNotSent) {
  // The tab stays and the newline becomes CR LF. Byte 7 is shown as ^G and 0x7f as ^?. The pair c2
  // 9b is U+009B, a control character that can start an escape sequence, and becomes "?"; the
  // letter encoded as c3 a4 passes unchanged.
  EXPECT_EQ(CNetMessageSender::TerminalText("a\tb\nc\x07\x7f\xc2\x9b\xc3\xa4"), "a\tb\r\nc^G^??\xc3\xa4");
  // rfind from position 0 tests for a prefix. The rest of the text is left open, as the wording of
  // system errors can vary.
  EXPECT_EQ(CNetMessageSender::FormatError(2).rfind("Error: 2 ", 0), 0u);
}

}  // namespace
