// The whole road of an alert in this process: the agent's client sends a
// batch over 127.0.0.1, the frame stores it in the private PostgreSQL cluster
// and hands the stored events to the alert center, whose rule (with a query,
// an e-mail and an SMS recipient) sends the alert to the SMTP peer and the
// modem peer.
#include <gtest/gtest.h>

#include <algorithm>

#include "agent/TovikSocketComm.h"
#include "common/IniFile.h"
#include "peers/modem/testing/ModemPeerProcess.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/archive/ArchiveWriter.h"
#include "server/AgentWatch.h"
#include "server/AlertWiring.h"
#include "server/MainFrame.h"
#include "server/tests/ServerTestSupport.h"
#include "settingsstore/SettingsSchema.h"

namespace {

using namespace server_testing;
using namespace std::chrono_literals;

// Runs the server frame, the alert center and the agent's client in one process, with the mail and
// modem peers beside them. SetUp swaps in a full settings database; a test then adds a query, a
// rule and recipients, writes the marker and starts the frame with the center attached. Batches go
// in through Agent() and the results are read from the peers and from the stored rows. The order
// matters: a batch sent before the server listens and the rule is loaded would not give the
// expected alert.
class AlertEndToEndTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before its members are used.
    if (HasFatalFailure()) return;
    // The full settings database, as the settings console keeps it.
    fs::remove(server_paths::SettingsDatabasePath());
    // Takes the place of the database removed on the line before, so the rule, recipient and
    // account tables exist for the inserts.
    ASSERT_TRUE(::CreateSettingsDatabase(server_paths::SettingsDatabasePath()).ok());
    Exec("INSERT INTO AgentHostsInfo VALUES ('10.9.8.7', 1, 'AGENT01', 0, '', '', '')");
    fs::create_directories(root_->path() + "/mail");
    fs::create_directories(root_->path() + "/modem");
    // These values reach the server through the CMainFrame constructor, so changing them after the
    // frame is built has no effect on it.
    timings_.bindDelay = 0ms;
    timings_.receiveTimeout = 5000ms;
    timings_.sendTimeout = 5000ms;
    timings_.stopGrace = 300ms;
  }
  void TearDown() override {
    // The frame goes first, while the base fixture's folders and databases are still there for its
    // shutdown.
    frame_.reset();
    ServerFixture::TearDown();
  }

  // Opens the database anew for each statement. A failed ASSERT returns from here only, and the
  // test body goes on with the failure recorded.
  void Exec(const std::string& sql) {
    CDbSQLite db;
    ASSERT_TRUE(db.Open(server_paths::SettingsDatabasePath()));
    ASSERT_TRUE(db.ExecuteDirect(sql)) << sql << ": " << db.GetLastError();
  }

  // Builds the sending side with the filer's address and name and a working folder under the test
  // root, which is created first. The close delay is zero to save time; the port is not kept here
  // but passed with each send.
  std::unique_ptr<CTovikSocketComm> Agent() {
    const std::string folder = root_->path() + "/QvrAgent/filerone";
    fs::create_directories(folder);
    AgentTimings t;
    t.closeDelay = 0ms;
    auto comm = std::make_unique<CTovikSocketComm>(AgentExchangeContext{folder, kFilerAddress, kFilerName, t});
    comm->SetHostFacts(kAgentName, "127.0.0.1");
    return comm;
  }

  ServerTimings timings_;
  // Tests may replace this to restart the server. References obtained through it, such as the
  // attached alert center, must not be used after a reset.
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(AlertEndToEndTest, AStoredEventThatMatchesARuleReachesMailAndModem) {
  VARNEL_REQUIRE_PG();
  smtppeer::testing::SmtpPeerProcess smtp({root_->path() + "/mail", "none", {}, "", "", {}});
  ASSERT_TRUE(smtp.running()) << smtp.error();
  // Device 1 here and "2PortNumber" = "1" below must agree, or the server would not reach this
  // peer.
  modempeer::testing::ModemPeerProcess modem({CSms::DevicePath(1), root_->path() + "/modem", {}, false});
  ASSERT_TRUE(modem.running()) << modem.error();
  // The first entry spells out std::pair so that the list's element type can be deduced; the plain
  // braces after it convert to that type.
  for (const auto& [name, value] : {std::pair{"1PortSpeed", "9600"}, {"2PortNumber", "1"}, {"3TimeOut", "20"},
                                    {"4BaudRate", "9600"}}) {
    ASSERT_TRUE(platform::registry::WriteString(platform::registry::kProductKey, name, value).ok());
  }

  Exec("INSERT INTO Settings_Query (Query_Name, Query_Subject, Description, Query_Value) VALUES ('Q', "
       "'Folder removed', '', 'Path Name Contains \"vol\" AND Event Name Equals to \"folder delete\"')");
  // Rule id 12 ties three things together: this row, the recipient links below and the "12" in the
  // records the agent sends. E-mail and SMS are on, network messages off.
  Exec("INSERT INTO Settings_RulesManagement (Rule_Name, Host_Name, Alert_Status, Query_Name, Through_Email, "
       "Through_NW, Through_SMS, Rules_ID) VALUES ('Filer watch', 'filer-one', 1, 'Q', 1, 0, 1, 12)");
  Exec("INSERT INTO Settings_EmailRecipients VALUES ('ops', '', 'ops@example.org', 1)");
  // Links rule 12 to recipient 1, the number at the end of the recipient's row.
  Exec("INSERT INTO Settings_Alert_Email_Recipient_account_ID VALUES (12, 1)");
  Exec("INSERT INTO Settings_SMSRecipients VALUES ('duty', '', '+4915112345', 1)");
  Exec("INSERT INTO Settings_Alert_SMS_Recip_Account_ID VALUES (12, 1)");
  Exec("INSERT INTO Settings_EmailsAccount VALUES ('127.0.0.1', '" + std::to_string(smtp.port()) +
       "', 0, '', '', 'auditor@example.org', 'Auditor', 1)");
  {
    std::ofstream marker(root_->path() + "/VarnelzyrAlert.nuc", std::ios::binary);
    // The length is given because the literal holds a NUL byte, at which a plain stream insertion
    // would stop. The enclosing block closes the file before the server starts.
    marker.write("U\0", 2);
  }
  {
    platform::archive::ArchiveWriter notify;
    // Writes the address for the agent watch's own notice, which is the second of the two mails
    // awaited below.
    notify.WriteInt32(1);
    notify.WriteString("admin@example.org");
    std::ofstream out(CAgentWatch::NotifyAddressPath(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(notify.bytes().data()), std::streamsize(notify.bytes().size()));
  }

  frame_ = std::make_unique<CMainFrame>(timings_);
  // Attached before OnCreate, so the center is in place when the frame comes up; it is started
  // afterwards because it runs on the frame's loop.
  CAlertCenter& alerts = AttachAlertCenter(*frame_);
  frame_->OnCreate();
  alerts.Start(frame_->Loop());
  ASSERT_TRUE(frame_->SocketServer().WaitUntilListening(10s));
  // Read after the server listens, since the port is taken from the bound socket and not from a
  // setting here.
  const std::string port = std::to_string(frame_->SocketServer().BoundPort());
  // Without this wait the batch could be stored before the rule is loaded, and no alert would
  // follow.
  ASSERT_TRUE(WaitFor([&] { return alerts.Rules().Current()->rules.size() == 1; }));

  auto agent = Agent();
  std::string error;
  std::string notice = "STAT//AGNT";
  // Pads the ten characters with NUL bytes to a message of 50 bytes.
  notice.resize(50, '\0');
  ASSERT_TRUE(agent->SendControlMessage(notice, "127.0.0.1", port, error)) << error;
  // The first record is a read and fails the query. The second is a denied folder delete under
  // "vol" and matches; its user field is a lone quotation mark, which stands for the user of the
  // record before, so the alert must name CORP\ann.
  const std::string batch =
      Record({"'2024-05-06T07:08:09'", "CORP\\ann", "R", "\\\\filer-one\\vol\\b.txt", "", "word.exe", "12", "PC-7"}) +
      Record({"'2024-05-06T07:08:11'", "\"", "!FDE", "\\\\filer-one\\vol\\secret", "", "explorer.exe", "12", "PC-8"});
  ASSERT_TRUE(agent->SendEventBatch(batch, "127.0.0.1", port)) << agent->LastError();

  // Two mails are expected, the rule's alert and the agent watch's notice, but one SMS, as the
  // notice goes by mail alone.
  ASSERT_TRUE(WaitFor([&] { return smtp.Messages().size() == 2 && modem.Messages().size() == 1; }))
      << smtp.Messages().size() << " mails, " << modem.Messages().size() << " SMS; log: " << ErrorLog();
  EXPECT_EQ(StoredCount(), 2u);

  std::vector<std::string> mails;
  for (const std::string& path : smtp.Messages()) mails.push_back(smtppeer::testing::ReadWholeFile(path));
  // Looks for each mail by its content, so the test does not depend on which arrives first.
  const auto alert = std::find_if(mails.begin(), mails.end(),
                                  [](const std::string& m) { return m.find("Subject: Folder removed") != m.npos; });
  ASSERT_NE(alert, mails.end());
  EXPECT_NE(alert->find("X-Peer-Rcpt-To: <ops@example.org>"), std::string::npos);
  // The values are transformed on the way: the folder name is the last part of the path, "!FDE"
  // becomes words, and the T in the time becomes a space.
  EXPECT_NE(alert->find("Rule Name: Filer watch\r\n"
                        "Who changed: CORP\\ann\r\n"
                        "File Server: 10.9.8.7\r\n"
                        "File/Folder: secret\r\n"
                        "What changed: Folder Delete (Denied)\r\n"
                        "Process Name: explorer.exe\r\n"
                        "Path: \\\\filer-one\\vol\\secret\r\n"
                        "Where(Workstation): PC-8\r\n"
                        "When changed: '2024-05-06 07:08:11'\r\n"),
            std::string::npos)
      << *alert;
  const auto started = std::find_if(mails.begin(), mails.end(), [](const std::string& m) {
    return m.find("Auditing started for file server : 10.9.8.7") != m.npos;
  });
  EXPECT_NE(started, mails.end());

  const auto texts = modem.Messages();
  // Indexing is sound here because the wait above ended with exactly one text.
  EXPECT_EQ(texts[0].number, "+4915112345");
  EXPECT_EQ(texts[0].text,
            "Rule Name: Filer watch\nWho changed: CORP\\ann\nFile Server: 10.9.8.7\nFile/Folder: secret\n"
            "What changed:  Folder Delete (Denied)\n");
  const auto commands = modem.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "AT+CMGS=\"+4915112345\""), commands.end());

  // The batch stamped its sender for the agent watch.
  CIniFile times(CAgentWatch::HostTimePath(), true);
  ASSERT_TRUE(times.IsOpen());
  // The time varies from run to run, so the test asks only that an entry exists for the filer.
  EXPECT_FALSE(times.GetKeyValue(kFilerAddress, "TIME").empty());
}

}  // namespace

namespace {

// A file and a user named in Cyrillic: the SMS leaves in UCS-2, in two parts
// (it is longer than 70 characters), and the modem joins them to the text
// the server composed.
TEST_F(AlertEndToEndTest, AnAlertAboutACyrillicFileNameReachesTheModemIntact) {
  VARNEL_REQUIRE_PG();
  modempeer::testing::ModemPeerProcess modem({CSms::DevicePath(2), root_->path() + "/modem", {}, false});
  ASSERT_TRUE(modem.running()) << modem.error();
  for (const auto& [name, value] : {std::pair{"1PortSpeed", "9600"}, {"2PortNumber", "2"}, {"3TimeOut", "20"},
                                    {"4BaudRate", "9600"}}) {
    ASSERT_TRUE(platform::registry::WriteString(platform::registry::kProductKey, name, value).ok());
  }
  Exec("INSERT INTO Settings_Query (Query_Name, Query_Subject, Description, Query_Value) VALUES ('Q', "
       "'Report deleted', '', 'Path Name Contains \"vol\" AND Event Name Equals to \"file delete\"')");
  // The rule's name is Cyrillic too, so text from the settings database and text from the agent
  // meet in one message. SMS is the one channel switched on, hence no mail peer in this test.
  Exec("INSERT INTO Settings_RulesManagement (Rule_Name, Host_Name, Alert_Status, Query_Name, Through_Email, "
       "Through_NW, Through_SMS, Rules_ID) VALUES ('\u041E\u0442\u0447\u0451\u0442\u044B', 'filer-one', 1, 'Q', "
       "0, 0, 1, 12)");
  Exec("INSERT INTO Settings_SMSRecipients VALUES ('duty', '', '+79161234567', 1)");
  Exec("INSERT INTO Settings_Alert_SMS_Recip_Account_ID VALUES (12, 1)");
  {
    std::ofstream marker(root_->path() + "/VarnelzyrAlert.nuc", std::ios::binary);
    marker.write("U\0", 2);
  }

  frame_ = std::make_unique<CMainFrame>(timings_);
  CAlertCenter& alerts = AttachAlertCenter(*frame_);
  frame_->OnCreate();
  alerts.Start(frame_->Loop());
  ASSERT_TRUE(frame_->SocketServer().WaitUntilListening(10s));
  const std::string port = std::to_string(frame_->SocketServer().BoundPort());
  ASSERT_TRUE(WaitFor([&] { return alerts.Rules().Current()->rules.size() == 1; }));

  // Non-ASCII characters stand in both the path and the user, so the batch, the database and the
  // SMS each have to carry them unchanged.
  const std::string path = "\\\\filer-one\\vol\\\u043E\u0442\u0447\u0451\u0442_2025.xlsx";
  const std::string user = "CORP\\\u041E\u043B\u044C\u0433\u0430";
  auto agent = Agent();
  ASSERT_TRUE(agent->SendEventBatch(
      Record({"'2025-02-03T04:05:06'", user, "!DE", path, "", "excel.exe", "12", "PC-9"}), "127.0.0.1", port))
      << agent->LastError();

  ASSERT_TRUE(WaitFor([&] { return modem.Messages().size() == 1; })) << ErrorLog();
  const auto rows = StoredRows();
  ASSERT_EQ(rows.size(), 1u);
  // The columns follow the order of the record's fields: 1 is the user, 3 the path. Checking them
  // apart from the SMS shows whether a damaged text was already stored that way.
  EXPECT_EQ(rows[0][1], user);
  EXPECT_EQ(rows[0][3], path);

  const auto texts = modem.Messages();
  EXPECT_EQ(texts[0].number, "+79161234567");
  EXPECT_EQ(texts[0].text,
            "Rule Name: \u041E\u0442\u0447\u0451\u0442\u044B\n"
            "Who changed: " + user + "\n"
            "File Server: 10.9.8.7\n"
            "File/Folder: \u043E\u0442\u0447\u0451\u0442_2025.xlsx\n"
            "What changed:  File Delete (Denied)\n");
  EXPECT_EQ(texts[0].coding, "UCS2");
  // The text has 129 characters with its line feeds: 18 + 24 + 22 + 29 + 36. A joined UCS-2
  // message carries up to 67 in each part, so it splits into 67 and 62.
  EXPECT_EQ(texts[0].parts, 2);
}

}  // namespace

namespace {

// An agent that died after the server had saved its batch and sent the
// answer, but before it read the answer, sends the same part again after
// its start; so does one whose wait for the answer timed out. The copy is
// answered, not stored or alerted again, and a restarted server still knows
// it. A batch equal to an older one than the last is new and is stored.
TEST_F(AlertEndToEndTest, ResentBatchStoredOnceAndAlertedOnce) {
  VARNEL_REQUIRE_PG();
  smtppeer::testing::SmtpPeerProcess smtp({root_->path() + "/mail", "none", {}, "", "", {}});
  ASSERT_TRUE(smtp.running()) << smtp.error();
  Exec("INSERT INTO Settings_Query (Query_Name, Query_Subject, Description, Query_Value) VALUES ('Q', "
       "'Folder removed', '', 'Path Name Contains \"vol\" AND Event Name Equals to \"folder delete\"')");
  // Only e-mail is on and no notice address is written in this test, so each mail the peer
  // receives is a rule alert and can be counted.
  Exec("INSERT INTO Settings_RulesManagement (Rule_Name, Host_Name, Alert_Status, Query_Name, Through_Email, "
       "Through_NW, Through_SMS, Rules_ID) VALUES ('Filer watch', 'filer-one', 1, 'Q', 1, 0, 0, 12)");
  Exec("INSERT INTO Settings_EmailRecipients VALUES ('ops', '', 'ops@example.org', 1)");
  Exec("INSERT INTO Settings_Alert_Email_Recipient_account_ID VALUES (12, 1)");
  Exec("INSERT INTO Settings_EmailsAccount VALUES ('127.0.0.1', '" + std::to_string(smtp.port()) +
       "', 0, '', '', 'auditor@example.org', 'Auditor', 1)");
  {
    std::ofstream marker(root_->path() + "/VarnelzyrAlert.nuc", std::ios::binary);
    marker.write("U\0", 2);
  }
  std::string port;
  // Also serves as a restart: the old frame is destroyed before the new one is built, and the port
  // is read again because the new socket may have another. An ASSERT leaves just the lambda, so
  // callers wrap it in ASSERT_NO_FATAL_FAILURE.
  const auto start = [&] {
    frame_.reset();
    frame_ = std::make_unique<CMainFrame>(timings_);
    CAlertCenter& alerts = AttachAlertCenter(*frame_);
    frame_->OnCreate();
    alerts.Start(frame_->Loop());
    ASSERT_TRUE(frame_->SocketServer().WaitUntilListening(10s));
    port = std::to_string(frame_->SocketServer().BoundPort());
    ASSERT_TRUE(WaitFor([&] { return alerts.Rules().Current()->rules.size() == 1; }));
  };
  // Waits until the server has stored `rows` events and mailed `mails`
  // alerts, then a little longer, so that a second store or mail shows.
  const auto expectStored = [&](size_t rows, size_t mails) {
    // Waits with >= so that a surplus row or mail ends the wait at once; the exact comparisons
    // afterwards then report it.
    EXPECT_TRUE(WaitFor([&] { return StoredCount() >= rows && smtp.Messages().size() >= mails; })) << ErrorLog();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(StoredCount(), rows) << ErrorLog();
    EXPECT_EQ(smtp.Messages().size(), mails);
  };

  ASSERT_NO_FATAL_FAILURE(start());
  auto agent = Agent();
  // Two rows but one alert, since the read does not match the query.
  const std::string first =
      Record({"'2024-05-06T07:08:09'", "CORP\\ann", "R", "\\\\filer-one\\vol\\b.txt", "", "word.exe", "12", "PC-7"}) +
      Record({"'2024-05-06T07:08:11'", "\"", "!FDE", "\\\\filer-one\\vol\\secret", "", "explorer.exe", "12", "PC-8"});
  const std::string second =
      Record({"'2024-05-06T07:09:00'", "CORP\\bob", "!FDE", "\\\\filer-one\\vol\\old", "", "cmd.exe", "12", "PC-9"});
  ASSERT_TRUE(agent->SendEventBatch(first, "127.0.0.1", port)) << agent->LastError();
  expectStored(2, 1);
  // The same bytes again: the send must succeed, so that the agent can move on, while the counts
  // stay at 2 rows and 1 mail.
  ASSERT_TRUE(agent->SendEventBatch(first, "127.0.0.1", port)) << agent->LastError();
  expectStored(2, 1);
  EXPECT_NE(ErrorLog().find("sent again after its answer was lost"), std::string::npos) << ErrorLog();

  // The server's own restart in between: the last batch is known from its folder.
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(agent->SendEventBatch(first, "127.0.0.1", port)) << agent->LastError();
  expectStored(2, 1);

  // One new row and one new alert: 3 and 2. From here on the last known batch is this one, no
  // longer the first.
  ASSERT_TRUE(agent->SendEventBatch(second, "127.0.0.1", port)) << agent->LastError();
  expectStored(3, 2);
  // The repeat check looks at the last batch alone, so the first one counts as new: 3 + 2 rows and
  // 2 + 1 mails.
  ASSERT_TRUE(agent->SendEventBatch(first, "127.0.0.1", port)) << agent->LastError();
  expectStored(5, 3);
  // Neither the stored batches nor the answered repeats may leave a saved file behind.
  EXPECT_TRUE(SavedFiles().empty());
}

}  // namespace
