// Alerts from a stored event to the recipients: a rule of a real settings
// database, the SMTP peer and the modem peer as real processes, the alert
// center driven through the intake's sink and the frame's message loop.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "peers/modem/testing/ModemPeerProcess.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/registry/Registry.h"
#include "platform/ssh/HostKeys.h"
#include "platform/service/testing/ServiceTesting.h"
#include "server/AlertCenter.h"
#include "server/tests/AlertTestSupport.h"

namespace {

using alerttest::SettingsFixture;
using platform::service::testsupport::WaitUntil;

// Records the network messages instead of writing to terminals.
struct NetLog {
  // SendToAccount appends under this lock; the tests read `sent` without it, after center.Stop()
  // has delivered the queue.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> sent;  // account, text
};

class RecordingSender : public INetMessageSender {
 public:
  // Keeps a reference, so the log has to outlive the senders that the options' factory makes from
  // it.
  explicit RecordingSender(NetLog& log) : log_(log) {}
  // Reports success for each message, so a recorded entry stands for a delivery. The lock is
  // needed because delivery workers call this, not the test's thread.
  bool SendToAccount(const std::string&, const std::string& account, const std::string& message) override {
    std::lock_guard<std::mutex> lock(log_.mutex);
    log_.sent.emplace_back(account, message);
    return true;
  }
  // Accepts session messages without recording them: an alert sent this way would show up as an
  // entry lacking in `sent`.
  bool SendToSessions(const std::string&, const std::string&) override { return true; }
  std::string GetLastErrorText() const override { return {}; }

 private:
  NetLog& log_;
};

// Gives each test a settings database of its own, folders for the peer processes and two
// recorders: net_ for network messages, log_ for error lines. A test fills the settings, writes
// the marker and only then lets the center reload, since the reload acts on the marker. It then
// hands events to OnEventsStored and stops the center before it looks at the results.
class AlertDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(settings_.Root() + "/mail");
    std::filesystem::create_directories(settings_.Root() + "/modem");
    // The sink is static, shared by the whole process, and captures this fixture. TearDown
    // therefore has to clear it, or a later mail would log into a destroyed object.
    CTovikSendEmail::SetLogSink([this](const std::string& line) { Log(line); });
  }
  void TearDown() override { CTovikSendEmail::SetLogSink({}); }

  void Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.push_back(line);
  }
  // Returns a copy taken under the lock, so the caller can search it while other threads may still
  // be logging.
  std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
  }

  // The 20 ms reload period keeps the timer test short. The callbacks capture the fixture, so a
  // center built from these options must not outlive it; the tests keep theirs as locals.
  CAlertCenter::Options Options() {
    CAlertCenter::Options o;
    o.timings.settingsReloadPeriod = std::chrono::milliseconds(20);
    o.delivery.netSenderFactory = [this] { return std::make_unique<RecordingSender>(net_); };
    o.delivery.mail.connectSeconds = 10;
    o.errorLog = [this](const std::string& line) { Log(line); };
    return o;
  }

  // The port written here must be the number given to CSms::DevicePath for the modem peer, or the
  // server would open another device. A failed ASSERT leaves only this helper, not the calling
  // test.
  static void ModemSettings(int port) {
    using platform::registry::kProductKey;
    ASSERT_TRUE(platform::registry::WriteString(kProductKey, "1PortSpeed", "9600").ok());
    ASSERT_TRUE(platform::registry::WriteString(kProductKey, "2PortNumber", std::to_string(port)).ok());
    ASSERT_TRUE(platform::registry::WriteString(kProductKey, "3TimeOut", "20").ok());
    ASSERT_TRUE(platform::registry::WriteString(kProductKey, "4BaudRate", "9600").ok());
  }

  // The rule id is fixed at 7, so an event from here can only raise a rule that was added with id
  // 7.
  static StoredEvent Event(const std::string& path, const std::string& code) {
    StoredEvent e;
    e.fileServer = "FS1";
    e.fileServerAddress = "10.1.1.1";
    e.user = "DOM\\alice";
    e.process = "explorer.exe";
    e.clientHost = "WS7";
    e.path = path;
    e.eventCode = code;
    e.ruleId = "7";
    e.time = "'2024-03-05T14:07:09'";
    e.security = "(null)";
    // An F in the code marks a folder event: "!DE" gives 0, "!FDE" would give 1.
    e.folderFlag = code.find('F') != std::string::npos ? 1 : 0;
    return e;
  }

  // Sets the time after writing, because the write itself stamps the file with the current time.
  // Two calls with different seconds are thus a sure change, whatever the clock's resolution.
  static void MarkerAt(long seconds) {
    SettingsFixture::WriteMarker();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, CAlertSettingsReload::DefaultMarkerPath().c_str(), times, 0), 0);
  }

  SettingsFixture settings_;
  NetLog net_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(AlertDeliveryTest, ARuleWithAQueryMailsAndTextsItsRecipients) {
  // The last list names the recipients the peer refuses. The peer's port is known once it runs, so
  // the mail account is set up further down from smtp.port().
  smtppeer::testing::SmtpPeerProcess smtp({settings_.Root() + "/mail", "none", {}, "", "", {"b@example.org"}});
  ASSERT_TRUE(smtp.running()) << smtp.error();
  modempeer::testing::ModemPeerProcess modem({CSms::DevicePath(2), settings_.Root() + "/modem", {"666"}, false});
  ASSERT_TRUE(modem.running()) << modem.error();
  ModemSettings(2);

  settings_.AddQuery("Q", "Finance touched",
                     "Path Name Contains \"finance\" AND Event Name Equals to \"file delete\"");
  // The letters switch on the channels: E for e-mail, S for SMS, N for network messages.
  settings_.AddRule(7, "Finance watch", "FS1", "1", "Q", "ESN");
  settings_.AddEmailRecipient(1, "b@example.org", 7);  // refused by the mail server
  settings_.AddEmailRecipient(2, "a@example.org", 7);
  settings_.AddSmsRecipient(3, "+4911", 7);
  settings_.AddSmsRecipient(4, "666", 7);  // refused by the modem
  settings_.AddSmsRecipient(5, "+4922", 7);
  settings_.AddNetworkRecipient(6, "DOM\\carol", "User", 7);
  settings_.SetEmailAccount("127.0.0.1", std::to_string(smtp.port()), "0", "", "", "auditor@example.org");
  // Comes after the last setting: the reload reads the database when it sees the marker change.
  SettingsFixture::WriteMarker();

  CAlertCenter center(Options());
  // Loads the rules at once on this thread, so this test needs neither a message loop nor a wait.
  center.Reload().RunOnce();
  center.Delivery().Start();
  // Just the first event meets both halves of the query. The second has no "finance" in its path,
  // and the third is a read, not a delete.
  center.OnEventsStored({Event("C:\\data\\finance\\q1.xls", "!DE"), Event("C:\\data\\hr\\x.doc", "!DE"),
                         Event("C:\\data\\finance\\q2.xls", "RD")});
  center.Stop();  // delivers what is queued

  // E-mail: the refused recipient is logged, the next one still gets it.
  const auto mails = smtp.Messages();
  // One matching event times two recipients, less the refused one, makes one mail.
  ASSERT_EQ(mails.size(), 1u);
  const std::string mail = smtppeer::testing::ReadWholeFile(mails[0]);
  EXPECT_NE(mail.find("X-Peer-Rcpt-To: <a@example.org>"), std::string::npos);
  EXPECT_NE(mail.find("Subject: Finance touched"), std::string::npos);
  EXPECT_NE(mail.find("Rule Name: Finance watch\r\n"
                      "Who changed: DOM\\alice\r\n"
                      "File Server: FS1\r\n"
                      "File/Folder: q1.xls\r\n"
                      "What changed: File Delete (Denied)\r\n"
                      "Process Name: explorer.exe\r\n"
                      "Path: C:\\data\\finance\\q1.xls\r\n"
                      "Where(Workstation): WS7\r\n"
                      "When changed: '2024-03-05 14:07:09'\r\n"),
            std::string::npos)
      << mail;

  // SMS: the short text to each number; the refused one does not stop the next.
  const auto texts = modem.Messages();
  // Three numbers less the refused 666 leave two texts, in the order the recipients were added.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].number, "+4911");
  EXPECT_EQ(texts[1].number, "+4922");
  // The short text stops after "What changed", uses bare line feeds and has two spaces after that
  // colon, where the mail has CRLF and one space.
  EXPECT_EQ(texts[0].text,
            "Rule Name: Finance watch\nWho changed: DOM\\alice\nFile Server: FS1\nFile/Folder: q1.xls\n"
            "What changed:  File Delete (Denied)\n");
  const auto commands = modem.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "AT+CMGS=\"+4911\""), commands.end());

  // Network message: the full text.
  ASSERT_EQ(net_.sent.size(), 1u);
  EXPECT_EQ(net_.sent[0].first, "DOM\\carol");
  // rfind with position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(net_.sent[0].second.rfind("Rule Name: Finance watch\nWho changed: DOM\\alice\n", 0), 0u);

  const auto log = LogLines();
  auto logged = [&](const std::string& part) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(logged("Msg Err: ")) << ::testing::PrintToString(log);
  EXPECT_TRUE(logged("SMS Err: ")) << ::testing::PrintToString(log);
}

TEST_F(AlertDeliveryTest, ATouchedMarkerReloadsTheRulesOnTheTimer) {
  settings_.AddQuery("Q", "All", "TRUE");
  settings_.AddRule(7, "First", "Any File Server", "1", "Q", "N");
  settings_.AddNetworkRecipient(1, "carol", "User", 7);
  MarkerAt(1000000000);

  platform::msgloop::MessageLoop loop;
  // The reload timer fires on the loop, so the loop needs a thread of its own while the test
  // waits.
  std::thread loopThread([&] { loop.Run(); });
  CAlertCenter center(Options());
  center.Start(loop);
  // The first load must be seen before the settings change, or the second wait would prove no
  // reload.
  EXPECT_TRUE(WaitUntil([&] { return center.Rules().Current()->rules.size() == 1; }));

  // The console changes a rule and touches the marker.
  settings_.Exec("UPDATE Settings_RulesManagement SET Rule_Name = 'Renamed'");
  settings_.AddRule(8, "Second", "Any File Server", "1", "Q", "N");
  MarkerAt(1000000100);
  EXPECT_TRUE(WaitUntil([&] { return center.Rules().Current()->rules.size() == 2; }));

  // The event carries rule id 7, so the renamed rule answers it and rule 8 stays out.
  center.OnEventsStored({Event("C:\\a.txt", "CR")});
  // Stops the center while its loop still runs; the loop is ended and joined afterwards.
  center.Stop();
  loop.Quit();
  loopThread.join();
  ASSERT_EQ(net_.sent.size(), 1u);
  EXPECT_EQ(net_.sent[0].second.rfind("Rule Name: Renamed\n", 0), 0u);
}

TEST_F(AlertDeliveryTest, JobsQueuedBeforeStopAreDeliveredAndNoneAfter) {
  settings_.AddQuery("Q", "All", "TRUE");
  settings_.AddRule(7, "R", "Default Host Group", "1", "Q", "N");
  settings_.AddNetworkRecipient(1, "carol", "User", 7);
  SettingsFixture::WriteMarker();
  CAlertCenter center(Options());
  center.Reload().RunOnce();
  std::vector<StoredEvent> events(50, Event("C:\\a.txt", "CR"));
  center.OnEventsStored(events);  // workers not started yet: all stay queued
  center.Delivery().Start();
  center.Stop();
  // One network recipient and 50 events make 50 messages, so Stop() has drained the queue rather
  // than dropped it.
  EXPECT_EQ(net_.sent.size(), 50u);
  // After Stop() the sink still accepts the call, but the count must stay at 50.
  center.OnEventsStored(events);
  EXPECT_EQ(net_.sent.size(), 50u);
}

// The agent watch reaches hosts over SSH: from Start to Stop the transport's
// lines go to the server's error log, not to stderr.
TEST_F(AlertDeliveryTest, SshLinesGoToTheErrorLogFromStartToStop) {
  CAlertCenter::Options options = Options();
  options.sshLogToErrorLog = true;
  platform::msgloop::MessageLoop loop;
  std::thread loopThread([&] { loop.Run(); });
  CAlertCenter center(std::move(options));
  center.Start(loop);
  // Logged through the process-wide function, not through the center, to show that Start has
  // redirected it.
  platform::ssh::Log("ssh line while started");
  center.Stop();
  platform::ssh::Log("ssh line after stop");
  loop.Quit();
  loopThread.join();
  const auto log = LogLines();
  // Compares whole lines, so the text must arrive without a prefix or other change.
  EXPECT_NE(std::find(log.begin(), log.end(), "ssh line while started"), log.end()) << ::testing::PrintToString(log);
  EXPECT_EQ(std::find(log.begin(), log.end(), "ssh line after stop"), log.end());
}

}  // namespace
