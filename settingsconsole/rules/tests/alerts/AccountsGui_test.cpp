// Message services and recipients on the real main window, offscreen: the
// mail account aimed at the SMTP peer, the modem peer's test SMS, the test
// network message on a pseudo-terminal, and recipients of each kind.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utmpx.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstring>
#include <fstream>
#include <sstream>

#include "common/DbSQLite.h"
#include "common/PasswordScramble.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "peers/modem/testing/ModemPeerProcess.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/registry/Registry.h"
#include "server/NetMessageSender.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/rules/gui/AccountViews.h"
#include "settingsconsole/rules/gui/MessageServiceDialogs.h"
#include "settingsconsole/rules/gui/RecipientDialogs.h"
#include "settingsconsole/rules/tests/alerts/AlertsGuiFixture.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/SettingsModification.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

// A failed ASSERT leaves only this helper, not the calling test, though the failure is still
// recorded. The enabled check matters because Qt ignores a mouse click on a disabled button, which
// would otherwise show up only later as a puzzling result.
void Click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// Sends the text key by key, so the field's own filtering runs as it does for a user. The old
// content is cleared first; without that, the new text would be added to a default such as port
// 25.
void Type(QWidget* dialog, int id, const QString& text) {
  auto* edit = Child<QLineEdit>(dialog, id);
  ASSERT_NE(edit, nullptr) << id;
  edit->clear();
  QTest::keyClicks(edit, text);
}

// A file that cannot be opened gives an empty string, so a search for expected text in it fails.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads the settings database through a connection of its own, so tests see what was really stored
// rather than what a dialog or grid shows. The checks are EXPECT because ASSERT cannot be used in
// a function that returns a value.
std::vector<std::vector<std::string>> Rows(const std::string& sql) {
  CDbSQLite db;
  std::vector<std::vector<std::string>> rows;
  EXPECT_TRUE(db.Open(console::SettingsDbPath()));
  EXPECT_TRUE(db.ExecuteWithRows(sql, rows));
  return rows;
}

QStringList GridRow(CTovikAccountTabView* tab, int row) {
  QStringList texts;
  tab->Grid()->GetRowTexts(texts, row);
  return texts;
}

class AccountsGuiTest : public AlertsGuiTest {
 protected:
  void SetUp() override {
    // The base SetUp must run first, since frame_ is used right after it.
    AlertsGuiTest::SetUp();
    frame_->show();
  }
  // Sends the frame message 11 for view 18 before asking for that view. A missing view or one of
  // another type gives nullptr, so callers assert on the result before they use the tab.
  CTovikAccountTabView* ServiceTab(int viewId) {
    SendUserMessage(frame_.get(), 11, 18, 0);
    auto* view = qobject_cast<CTovikMessageServiceSettingsView*>(frame_->HandlerView()->View(18));
    return view == nullptr ? nullptr : view->Tab(viewId);
  }
  CTovikAccountTabView* RecipientTab(int viewId) {
    SendUserMessage(frame_.get(), 11, 19, 0);
    auto* view = qobject_cast<CTovikRecipientView*>(frame_->HandlerView()->View(19));
    return view == nullptr ? nullptr : view->Tab(viewId);
  }
};

// Opens the account dialog twice from the same button. Round 0 fills it in, tries bad ports, a
// good test mail and a wrong password, then saves; round 1 only checks that the saved values come
// back. The database, the grid and the activity log are examined afterwards.
TEST_F(AccountsGuiTest, MailAccountAimedAtTheSmtpPeerSendsATestMailAndKeepsOneScrambledRow) {
  const std::string store = root_.path() + "/mail";
  std::filesystem::create_directories(store);
  smtppeer::testing::SmtpPeerProcess::Options options;
  options.storeFolder = store;
  options.user = "alerts";
  options.password = "S3cret pass";
  smtppeer::testing::SmtpPeerProcess peer(options);
  ASSERT_TRUE(peer.running()) << peer.error();
  CTovikAccountTabView* tab = ServiceTab(51);
  ASSERT_NE(tab, nullptr);

  for (int round = 0; round < 2; ++round) {
    // Set at the end of the callback, so a dialog that never opened, or a callback that left early
    // on a failed ASSERT, is caught after the click.
    bool done = false;
    // The callback is set up before the click at the end of the loop, because that click opens the
    // modal dialog and does not return until it closes. Everything inside therefore runs while the
    // click is still in progress.
    WhenModal<CTovikDlgMSSEmailAcAdd>([&](CTovikDlgMSSEmailAcAdd* dialog) {
      if (round == 1) {
        // The stored account comes back, the password unscrambled.
        EXPECT_EQ(Child<QLineEdit>(dialog, 1169)->text(), "127.0.0.1");
        EXPECT_EQ(Child<QLineEdit>(dialog, 1172)->text(), "S3cret pass");
        EXPECT_TRUE(Child<QCheckBox>(dialog, 1445)->isChecked());
        // Rejecting leaves the row from round 0 as it was, so the later checks see exactly what
        // the first round saved.
        dialog->reject();
        done = true;
        return;
      }
      EXPECT_EQ(Child<QLineEdit>(dialog, 1170)->text(), "25");
      EXPECT_FALSE(Child<QLineEdit>(dialog, 1171)->isEnabled());
      Type(dialog, 1169, "127.0.0.1");
      Type(dialog, 1173, "alerts@example.com");
      // The box has to be ticked before the user name is typed, as that field starts disabled.
      Click(Child<QCheckBox>(dialog, 1445));
      Type(dialog, 1171, "alerts");
      Type(dialog, 1172, "S3cret pass");
      {
        // Ports outside 1-65535 are refused.
        ScopedMessageBoxAnswers boxes;
        // These are the nearest values outside the range on either side. Both are tried in the
        // same dialog, so it must stay open after each refusal.
        for (const char* port : {"0", "65536"}) {
          Type(dialog, 1170, port);
          Click(Child<QPushButton>(dialog, 1293));
          ASSERT_FALSE(boxes.shown().empty());
          EXPECT_EQ(boxes.shown().back().text, "Please enter a port number from 1 to 65535.");
        }
        EXPECT_TRUE(dialog->isVisible());
      }
      Type(dialog, 1170, QString::number(peer.port()));
      // The test mail reaches the peer.
      {
        ScopedMessageBoxAnswers boxes;
        // The test dialog opens on top of the account dialog, so its callback is set up from
        // within the outer one, again before the click that opens it.
        WhenModal<CTovikDlgMSSEMAILADDSendTestMsg>([](CTovikDlgMSSEMAILADDSendTestMsg* test) {
          Type(test, 1177, "admin@example.com");
          Type(test, 1174, "hello from the console");
          guitest::SaveScreenshot(test, kShots, "test-mail");
          Click(Child<QPushButton>(test, 1348));
          // If sending failed the dialog is still open, and it must be closed here or the click on
          // 1175 would never return.
          if (test->isVisible()) test->reject();
        });
        Click(Child<QPushButton>(dialog, 1175));
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text,
                  "Test message sent successfully. Please check recipient account for confirmation.");
        ASSERT_EQ(peer.Messages().size(), 1u);
        // The peer lists its mails as file paths, so the content has to be read from disk.
        const std::string mail = ReadFile(peer.Messages()[0]);
        EXPECT_NE(mail.find("hello from the console"), std::string::npos);
        EXPECT_NE(mail.find("Test Mail From VarnelAuditor for File Server!"), std::string::npos);
      }
      // A wrong password: the server's text is shown and the test dialog stays.
      {
        Type(dialog, 1172, "wrong");
        ScopedMessageBoxAnswers boxes;
        bool stayed = false;
        WhenModal<CTovikDlgMSSEMAILADDSendTestMsg>([&](CTovikDlgMSSEMAILADDSendTestMsg* test) {
          Type(test, 1177, "admin@example.com");
          Click(Child<QPushButton>(test, 1348));
          stayed = test->isVisible();
          test->reject();
        });
        Click(Child<QPushButton>(dialog, 1175));
        EXPECT_TRUE(stayed);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
        EXPECT_FALSE(boxes.shown()[0].text.isEmpty());
        // Still one mail, the earlier one: the refused login delivered nothing.
        EXPECT_EQ(peer.Messages().size(), 1u);
        // The right password must go back before the dialog is confirmed, because this same dialog
        // is saved next and would otherwise store "wrong".
        Type(dialog, 1172, "S3cret pass");
      }
      guitest::SaveScreenshot(dialog, kShots, "mail-account");
      ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
      Click(Child<QPushButton>(dialog, 1293));
      EXPECT_FALSE(dialog->isVisible());
      done = true;
    });
    Click(Child<QToolButton>(tab, 194));
    ASSERT_TRUE(done);
  }

  // The e-mail tab lists the stored account.
  ASSERT_EQ(tab->Grid()->GetRowCount(), 1);
  EXPECT_EQ(GridRow(tab, 0), (QStringList{"127.0.0.1", "alerts@example.com"}));
  const auto rows = Rows("SELECT HostName, Port, User_Name, Password FROM Settings_EmailsAccount");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "127.0.0.1");
  EXPECT_EQ(rows[0][1], std::to_string(peer.port()));
  EXPECT_EQ(rows[0][2], "alerts");
  // Stored scrambled as the server's reader expects it.
  EXPECT_NE(rows[0][3], "S3cret pass");
  // The two checks work together: the stored text must differ from the password, yet unscrambling
  // must give it back. A one-way hash would pass the first and fail this one.
  EXPECT_EQ(UnscrambleStoredPassword(rows[0][3]), "S3cret pass");
  // The activity log names the server, never the password.
  CDbSQLite log;
  ASSERT_TRUE(log.Open(console::ActivityDbPath()));
  std::vector<std::vector<std::string>> logged;
  ASSERT_TRUE(log.ExecuteWithRows("SELECT What, Apply_To FROM ActivityLogs", logged));
  for (const auto& row : logged) {
    // Searches for the part before the space, so a password cut off at the space would be found as
    // well.
    for (const std::string& cell : row) EXPECT_EQ(cell.find("S3cret"), std::string::npos) << cell;
  }
}

TEST_F(AccountsGuiTest, SmsAccountsAreListedModifiedAndRemovedInTheirTab) {
  CTovikAccountTabView* tab = ServiceTab(53);
  ASSERT_NE(tab, nullptr);
  // The names differ only in case. The first is stored in lower case as "gsm main", so the second
  // counts as a duplicate: its dialog stays open with one message and no second row appears.
  for (const char* name : {"GSM Main", "gsm MAIN"}) {
    ScopedMessageBoxAnswers boxes;
    bool stayed = false;
    WhenModal<CTovikDlgMSSSMSAdd>([&](CTovikDlgMSSSMSAdd* dialog) {
      Type(dialog, 1179, name);
      Type(dialog, 1180, "main modem");
      Type(dialog, 1181, "01234x56789012");  // digits only, ten at most
      // The input holds thirteen digits and an x. The x is dropped, the first ten digits stay, and
      // the last three, 012, no longer fit.
      EXPECT_EQ(Child<QLineEdit>(dialog, 1181)->text(), "0123456789");
      Click(Child<QPushButton>(dialog, 1294));
      stayed = dialog->isVisible();
      if (stayed) dialog->reject();
    });
    Click(Child<QToolButton>(tab, 200));
    if (std::string(name) == "GSM Main") {
      EXPECT_FALSE(stayed);
    } else {
      EXPECT_TRUE(stayed);
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].text, "An account with this name already exists.");
    }
  }
  ASSERT_EQ(tab->Grid()->GetRowCount(), 1);
  EXPECT_EQ(GridRow(tab, 0), (QStringList{"gsm main", "main modem"}));
  guitest::SaveScreenshot(frame_->HandlerView()->View(18), kShots, "message-service-view");

  // Modify: the row's account, name read-only.
  tab->Grid()->SetCurSel(tab->Grid()->GetRow(0));
  // Selecting the row is followed by message 21 with 1, which in the rule view enables Modify and
  // Remove. Click insists on an enabled button, so the message has to come first.
  SendUserMessage(tab, 21, 1, 0);
  WhenModal<CTovikDlgMSSSMSAdd>([](CTovikDlgMSSSMSAdd* dialog) {
    EXPECT_TRUE(Child<QLineEdit>(dialog, 1179)->isReadOnly());
    EXPECT_EQ(Child<QLineEdit>(dialog, 1181)->text(), "0123456789");
    Type(dialog, 1180, "spare modem");
    Click(Child<QPushButton>(dialog, 1294));
  });
  Click(Child<QToolButton>(tab, 201));
  EXPECT_EQ(GridRow(tab, 0), (QStringList{"gsm main", "spare modem"}));

  // Remove after Yes.
  tab->Grid()->SetCurSel(tab->Grid()->GetRow(0));
  SendUserMessage(tab, 21, 1, 0);
  // Answers the question asked before removal with Yes.
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  Click(Child<QToolButton>(tab, 202));
  EXPECT_EQ(tab->Grid()->GetRowCount(), 0);
  StringArray names;
  // The store is asked as well as the grid, so a row that vanished only from the display would not
  // pass.
  ASSERT_TRUE(Store().GetSmsAccounts(names));
  EXPECT_TRUE(names.empty());
}

// Adds an e-mail and an SMS recipient through their dialogs, changes the SMS number, tries a
// reserved name, and then tries to remove both while a rule uses only the e-mail recipient.
TEST_F(AccountsGuiTest, RecipientsOfEachKindAndTheirRefusals) {
  CTovikAccountTabView* email = RecipientTab(54);
  // Fetching this tab selects view 19 a second time. Both pointers are used to the end of the
  // test, so that must not rebuild the view.
  CTovikAccountTabView* sms = RecipientTab(56);
  ASSERT_NE(email, nullptr);
  ASSERT_NE(sms, nullptr);

  // E-mail: a bad address is refused, a good one stored and listed.
  WhenModal<CTovikDlgRECEMAILAdd>([](CTovikDlgRECEMAILAdd* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Add Email Recipient");
    ScopedMessageBoxAnswers boxes;
    Type(dialog, 1182, "Security/Desk");
    // The slash never reaches the field, so the name is stored without it. The rule added further
    // down refers to it in lower case, as "securitydesk".
    EXPECT_EQ(Child<QLineEdit>(dialog, 1182)->text(), "SecurityDesk");
    Type(dialog, 1184, "desk@@example.com");
    Click(Child<QPushButton>(dialog, 1295));
    EXPECT_EQ(boxes.shown().back().text, "Please enter valid email account.");
    Type(dialog, 1184, "desk@example.com");
    Click(Child<QPushButton>(dialog, 1295));
    if (dialog->isVisible()) dialog->reject();
  });
  Click(Child<QToolButton>(email, 102));
  ASSERT_EQ(email->Grid()->GetRowCount(), 1);
  EXPECT_EQ(GridRow(email, 0)[1], "desk@example.com");

  // SMS: only digits and "+" stay in the number.
  WhenModal<CTovikDlgRECSmsAdd>([](CTovikDlgRECSmsAdd* dialog) {
    ScopedMessageBoxAnswers boxes;
    Type(dialog, 1191, "On Call");
    // Pasted: Arabic-Indic digits are not digits for the modem.
    Child<QLineEdit>(dialog, 1193)->insert(QString::fromUtf8("+44 20-7946 \u0661\u0662 0000"));
    EXPECT_EQ(Child<QLineEdit>(dialog, 1193)->text(), "+442079460000");
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown()[0].text, "Unacceptable character.");
    guitest::SaveScreenshot(dialog, kShots, "sms-recipient");
    Click(Child<QPushButton>(dialog, 1298));
    if (dialog->isVisible()) dialog->reject();
  });
  Click(Child<QToolButton>(sms, 114));
  std::string description, number;
  // The name was typed as "On Call" but is looked up in lower case.
  ASSERT_TRUE(Store().GetSmsRecipient("on call", description, number));
  EXPECT_EQ(number, "+442079460000");
  guitest::SaveScreenshot(frame_->HandlerView()->View(19), kShots, "recipient-view");
  ASSERT_EQ(sms->Grid()->GetRowCount(), 1);

  // Modify keeps the name; the keyword is refused on add.
  sms->Grid()->SetCurSel(sms->Grid()->GetRow(0));
  SendUserMessage(sms, 21, 1, 0);
  WhenModal<CTovikDlgRECSmsAdd>([](CTovikDlgRECSmsAdd* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Modify SMS Recipient");
    EXPECT_TRUE(Child<QLineEdit>(dialog, 1191)->isReadOnly());
    Type(dialog, 1193, "+4420111");
    Click(Child<QPushButton>(dialog, 1298));
  });
  Click(Child<QToolButton>(sms, 115));
  ASSERT_TRUE(Store().GetSmsRecipient("on call", description, number));
  EXPECT_EQ(number, "+4420111");
  WhenModal<CTovikDlgRECSmsAdd>([](CTovikDlgRECSmsAdd* dialog) {
    ScopedMessageBoxAnswers boxes;
    // The blanks around the keyword must not get it past the check. The number is acceptable, so
    // the name is the only reason for the refusal.
    Type(dialog, 1191, " -select- ");
    Type(dialog, 1193, "+1");
    Click(Child<QPushButton>(dialog, 1298));
    EXPECT_EQ(boxes.shown().back().text,
              "Please enter different recipient name as this name is used as keyword for the software.");
    dialog->reject();
  });
  Click(Child<QToolButton>(sms, 114));

  // A recipient a rule uses stays; once free, it goes.
  ST_RULE_INFO rule;
  // The rule goes straight into the store, without the wizard. Its recipient name must match the
  // stored one for the removal below to be refused.
  rule.ruleName = "finance watch";
  rule.fileServers = "FS01";
  rule.usersMode = 2;
  rule.alertStatus = 1;
  rule.throughEmail = 1;
  rule.emailRecipientNames = {"securitydesk"};
  rule.emailAddresses = {"desk@example.com"};
  ASSERT_TRUE(Store().AddRule(rule)) << Store().GetErrorText();
  email->Grid()->SetCurSel(email->Grid()->GetRow(0));
  SendUserMessage(email, 21, 1, 0);
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    Click(Child<QToolButton>(email, 104));
    // The first box is the question, answered Yes, and the second is the refusal, so the check for
    // use in a rule comes after the confirmation.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, "Selected recipient account cannot be removed as it is being used in a rule.");
    EXPECT_EQ(email->Grid()->GetRowCount(), 1);
  }
  sms->Grid()->SetCurSel(sms->Grid()->GetRow(0));
  SendUserMessage(sms, 21, 1, 0);
  // No rule names the SMS recipient, so the same steps remove this one.
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  Click(Child<QToolButton>(sms, 116));
  EXPECT_EQ(sms->Grid()->GetRowCount(), 0);
  StringArray names, descriptions, numbers;
  ASSERT_TRUE(Store().GetSmsRecipients(names, descriptions, numbers));
  EXPECT_TRUE(names.empty());
}

// ------------------------------------------------ test message and test SMS

class PseudoTerminal {
 public:
  // The slave can be opened only after grantpt and unlockpt. If a step fails, slave_ stays -1 and
  // ok() reports false. O_NOCTTY keeps the pair from becoming the test's controlling terminal.
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) return;
    path_ = name;
    // Kept open for the object's lifetime. On Linux, reading the master fails once the last slave
    // descriptor has closed, which would happen as soon as a sender was done.
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    // Raw mode turns output translation off, so a "\r\n" that is read back was written that way by
    // the sender and not made from "\n" by the terminal. Mode 0620 adds group write, as on a
    // terminal that accepts messages.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::chmod(name, 0620);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  // Cuts the five characters of "/dev/", so "/dev/pts/7" becomes "pts/7", the form a utmp record
  // uses. Call it only when ok() is true, because substr throws on an empty path.
  std::string Line() const { return path_.substr(5); }
  std::string Read() {
    std::string text;
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      // Waits up to 500 ms for the first bytes, then stops after 50 ms of silence. A message
      // written in several pieces is thus read whole, and an idle terminal costs half a second.
      if (::poll(&p, 1, text.empty() ? 500 : 50) <= 0) break;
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

// Builds a private utmp file with one login, alice on the pseudo-terminal, and sends from the
// dialog to localhost and then to another host. Only the first send may reach the terminal.
TEST_F(AccountsGuiTest, TestNetworkMessageReachesALoginTerminalOfThisMachineOnly) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  const std::string utmp = root_.path() + "/utmp";
  utmpx record{};
  record.ut_type = USER_PROCESS;
  // The test's own process id, so the record names a process that is really running.
  record.ut_pid = ::getpid();
  std::strncpy(record.ut_user, "alice", sizeof record.ut_user);
  std::strncpy(record.ut_line, terminal.Line().c_str(), sizeof record.ut_line);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the sender reads it.
  std::ofstream(utmp, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);

  CTovikAccountTabView* tab = RecipientTab(55);
  ASSERT_NE(tab, nullptr);
  bool ran = false;
  WhenModal<CTovikDlgRECNWAddUser>([&](CTovikDlgRECNWAddUser* dialog) {
    // Puts a sender that reads the private utmp file in place of the dialog's own, so real logins
    // on the machine are not involved. The error text it fills in on failure is what the message
    // box must show.
    dialog->sendTest = [&](const std::string& account, std::string& error) {
      CNetMessageSender::Places places;
      places.utmpPath = utmp;
      CNetMessageSender sender(places);
      if (sender.SendToComputer(std::string(), account)) return true;
      error = sender.GetLastErrorText();
      return false;
    };
    ScopedMessageBoxAnswers boxes;
    Type(dialog, 1187, "localhost");
    Click(Child<QPushButton>(dialog, 1357));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Test message sent successfully.");
    // This read also empties the terminal, so the next one sees only what the second send wrote.
    const std::string text = terminal.Read();
    EXPECT_NE(text.find("VarnelAuditor for File Server Alert Message\r\nTest message from VarnelAuditor for File "
                        "Server.\r\n"),
              std::string::npos)
        << text;
    // Another host: its error text, with the error icon.
    Type(dialog, 1187, "otherhost.invalid");
    Click(Child<QPushButton>(dialog, 1357));
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::kError);
    EXPECT_NE(boxes.shown()[1].text.indexOf("otherhost.invalid"), -1);
    // Nothing arrived, so a message for another host is not delivered locally instead.
    EXPECT_EQ(terminal.Read(), "");
    // Stored as a user account recipient.
    Type(dialog, 1185, "Admins");
    Type(dialog, 1187, "alice");
    Click(Child<QPushButton>(dialog, 1297));
    if (dialog->isVisible()) dialog->reject();
    ran = true;
  });
  Click(Child<QToolButton>(tab, 106));
  ASSERT_TRUE(ran);
  ASSERT_EQ(tab->Grid()->GetRowCount(), 1);
  EXPECT_EQ(GridRow(tab, 0)[1], "alice");
}

// Runs the modem dialog against a modem peer, then checks three results: the command the modem
// received, the message it stored, and the settings read back after OK.
TEST_F(AccountsGuiTest, ModemSettingsAreWrittenAndTheTestSmsReachesTheModem) {
  const std::string store = root_.path() + "/modem";
  std::filesystem::create_directories(store);
  std::filesystem::create_directories(root_.path() + "/dev");
  modempeer::testing::ModemPeerProcess::Options options;
  // The link ends in COM3 and the dialog is given port 3 below; the two must agree for the test
  // SMS to arrive.
  options.link = root_.path() + "/dev/COM3";
  options.storeFolder = store;
  modempeer::testing::ModemPeerProcess modem(options);
  ASSERT_TRUE(modem.running()) << modem.error();

  CTovikAccountTabView* tab = RecipientTab(56);
  ASSERT_NE(tab, nullptr);
  bool ran = false;
  WhenModal<CTovikDlgRECSmsSetting>([&](CTovikDlgRECSmsSetting* dialog) {
    // Nothing stored yet: the defaults.
    EXPECT_EQ(Child<QLineEdit>(dialog, 1429)->text(), "1");
    EXPECT_EQ(Child<QLineEdit>(dialog, 1431)->text(), "115200");
    Type(dialog, 1429, "3");
    Type(dialog, 1430, "5");
    // The test button becomes usable only once the box 1432 is ticked.
    EXPECT_FALSE(Child<QPushButton>(dialog, 1357)->isEnabled());
    Click(Child<QCheckBox>(dialog, 1432));
    ScopedMessageBoxAnswers boxes;
    Type(dialog, 1433, "+44 7700 900123");
    EXPECT_EQ(Child<QLineEdit>(dialog, 1433)->text(), "+447700900123");
    // Typing the spaces already raised this message, so it is the first in the list. Later checks
    // use back() for the newest one.
    EXPECT_EQ(boxes.shown().front().text, "Please enter valid number.");
    Click(Child<QPushButton>(dialog, 1357));
    EXPECT_EQ(boxes.shown().back().text, "Test message sent successfully.");
    guitest::SaveScreenshot(dialog, kShots, "modem-settings");
    // An empty field is refused on OK.
    Child<QLineEdit>(dialog, 1419)->clear();
    // The refusal must leave the dialog open, because the field is filled in and OK pressed again
    // right after.
    Click(Child<QPushButton>(dialog, 1));
    EXPECT_EQ(boxes.shown().back().text, "Please enter valid field value.");
    Type(dialog, 1419, "4");
    Click(Child<QPushButton>(dialog, 1));
    ran = true;
  });
  Click(Child<QToolButton>(tab, 321));
  ASSERT_TRUE(ran);

  bool sawSubmit = false;
  // rfind with position 0 matches only at the start of the command. AT+CMGS is the standard modem
  // command that submits an SMS.
  for (const std::string& command : modem.Commands()) sawSubmit |= command.rfind("AT+CMGS", 0) == 0;
  EXPECT_TRUE(sawSubmit);
  const auto messages = modem.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].number, "+447700900123");
  EXPECT_EQ(messages[0].text, "Test Message from VarnelAuditor for File Server");
  std::string attempts, port, timeout, baud;
  ASSERT_TRUE(console::ReadModemSettings(attempts, port, timeout, baud));
  // This is the 4 typed after the empty field was refused, so the second OK did the saving.
  EXPECT_EQ(attempts, "4");
  EXPECT_EQ(port, "3");
  EXPECT_EQ(timeout, "5");
  // Never typed in the test: the default shown in the dialog is written along with the rest.
  EXPECT_EQ(baud, "115200");
}

}  // namespace
