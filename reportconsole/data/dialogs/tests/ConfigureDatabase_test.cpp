// "Configure Database" on the private cluster: the server typed, the
// database chosen from the list the drop-down fills, OK handed to a stand-in
// main window that connects and saves as the console's does; the checks and
// their messages; the presets; the connection properties it saves.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/IniFile.h"
#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/TovikDlgConnectionProp.h"
#include "dbwizard_widgets/XEditPrompt.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/TestSysRoot.h"
#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportDbSettings.h"
#include "reportconsole/data/dialogs/ReportDialogIds.h"
#include "reportconsole/data/dialogs/TovikDatabaseSetting.h"
#include "reportconsole/data/dialogs/tests/DialogsTestSupport.h"
#include "reportconsole/data/tests/ProgramFolderForTests.h"
#include "reportconsole/data/tests/ReportTestDatabase.h"
#include "reportconsole/data/tests/StandInReportShell.h"

namespace {

namespace fs = std::filesystem;
using dialogtest::Control;
using reporttest::AuditTestDatabase;

// The main window as the dialog sees it: it answers OK (WM_USER+14, 1077)
// by connecting its access object and saving the choice.
class MainWindowStandIn : public QWidget {
 public:
  DBManupulation db;
  int okMessages = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + kReportSettingsMessage)) {
      auto* message = static_cast<CUserMessageEvent*>(e);
      if (message->wParam() == kConfigureDatabaseOkId) {
        ++okMessages;
        // The message's lParam carries the dialog's own address, so the handler reads the entries
        // straight from the open dialog. Its return value travels back inside the event as the
        // result of the message.
        message->setResult(HandleConfigureDatabaseOk(reinterpret_cast<CTovikDatabaseSetting*>(message->lParam()), db));
        return true;
      }
    }
    // A settings message with another wParam also ends up here and is not counted in okMessages.
    return QWidget::event(e);
  }
};

// Each test starts with an open, visible dialog. The chain is dialog, then main_ through the OK
// message, then main_->db for the connection and the settings file for the saved choice, and the
// tests check each link of it.
class ConfigureDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARNEL_REQUIRE_PG();
    guitest::App();
    UseProgramsFolder();
    // db_ is a member, so its constructor ran before SetUp. A failure there is reported here
    // because ASSERT macros need a function returning void and cannot be used in a constructor.
    ASSERT_TRUE(db_.ok()) << db_.error();
    main_ = std::make_unique<MainWindowStandIn>();
    // main_ has to exist before this address is taken. The object sits on the heap and is not
    // replaced during a test, so the pointer stays valid while the test body runs.
    shell_.frameDatabase = &main_->db;
    dialog_ = std::make_unique<CTovikDatabaseSetting>(main_.get());
    // open() returns at once, where exec() would block until the dialog closes; the test body can
    // therefore drive the controls itself.
    dialog_->open();
    ASSERT_TRUE(guitest::WaitUntil([&] { return dialog_->isVisible(); }));
  }
  // The dialog was built on main_, so it has to go while main_ still exists. The declaration order
  // of the members below would give the same order.
  void TearDown() override { dialog_.reset(); }

  CXEditPrompt* Server() { return Control<CXEditPrompt>(dialog_.get(), 1095); }
  CTTComboBox* Database() { return Control<CTTComboBox>(dialog_.get(), 1076); }
  QLineEdit* User() { return Control<QLineEdit>(dialog_.get(), 1055); }
  QLineEdit* Password() { return Control<QLineEdit>(dialog_.get(), 1033); }
  // The control is looked up as QAbstractButton, so one helper serves push buttons and radio
  // buttons alike. It sends a real mouse click, which a disabled button ignores.
  void Click(int id) { QTest::mouseClick(Control<QAbstractButton>(dialog_.get(), id), Qt::LeftButton); }
  QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }
  // The file is opened anew on each call, so the value comes from disk and not from the dialog. A
  // missing file yields a visible text, which keeps it apart from an empty key in a failed
  // comparison.
  std::string Stored(const char* key) {
    CIniFile ini(ReportDbSettingsFilePath(), true);
    return ini.IsOpen() ? ini.GetKeyValue("REPORT DBINFO", key) : "<no file>";
  }

  // Declared first, so it is built before the other members and destroyed after them.
  platform::paths::TestSysRoot root_;
  StandInReportShell shell_;
  AuditTestDatabase db_{reporttest::Schema::Current, "vcfg"};
  std::unique_ptr<MainWindowStandIn> main_;
  std::unique_ptr<CTovikDatabaseSetting> dialog_;
};

TEST_F(ConfigureDatabaseTest, AChosenDatabaseIsConnectedAndSaved) {
  EXPECT_TRUE(Server()->IsPromptShown());
  EXPECT_EQ(Server()->PromptText(), "<Enter SQL Server>");
  EXPECT_EQ(Database()->currentText(), "<Select Database>");
  // Without a server there is nothing to list, so the box stays disabled; typing the server name
  // enables it further down.
  EXPECT_FALSE(Database()->isEnabled());
  EXPECT_TRUE(Control<QRadioButton>(dialog_.get(), 1074)->isChecked());
  EXPECT_FALSE(User()->isEnabled());

  // Keystrokes are sent instead of setting the text, so the control goes through the same input
  // handling as with a user.
  QTest::keyClicks(Server(), QString::fromStdString(AuditTestDatabase::Server()));
  EXPECT_TRUE(Database()->isEnabled());
  Database()->showPopup();  // the drop-down lists the server's databases
  const QStringList items = Items(Database());
  Database()->hidePopup();
  ASSERT_TRUE(items.contains(QString::fromStdString(db_.name()))) << items.join(",").toStdString();
  // QStringList::sort compares case-sensitively by default, so the expected order puts "Zeta"
  // before "alpha".
  QStringList sorted = items;
  sorted.sort();
  EXPECT_EQ(items, sorted);
  // findText returns -1 for a missing name, which would clear the selection; the ASSERT above
  // rules that out.
  Database()->setCurrentIndex(Database()->findText(QString::fromStdString(db_.name())));
  Control<QCheckBox>(dialog_.get(), 1021)->setChecked(true);
  dialogtest::Screenshot(dialog_.get(), "configure_database_filled");

  ScopedMessageBoxAnswers answers;
  Click(kConfigureDatabaseOkId);
  ASSERT_TRUE(guitest::WaitUntil([&] { return !dialog_->isVisible(); }));
  // The streamed text is evaluated just when the expectation fails, and then the list holds at
  // least one message, so index 0 exists.
  EXPECT_TRUE(answers.shown().empty()) << answers.shown()[0].text.toStdString();
  EXPECT_EQ(dialog_->result(), 1);
  EXPECT_EQ(main_->okMessages, 1);
  EXPECT_TRUE(main_->db.IsConnected());
  EXPECT_EQ(main_->db.GetDatabase(), db_.name());
  EXPECT_EQ(Stored("REPORT Server Name"), AuditTestDatabase::Server());
  EXPECT_EQ(Stored("REPORT Database Name"), db_.name());
  // "0" goes with radio button 1074, which was checked from the start and not touched since.
  EXPECT_EQ(Stored("REPORT Authentication"), "0");
  EXPECT_EQ(Stored("REPORT Startup"), "1");
}

TEST_F(ConfigureDatabaseTest, AFailedLoginIsShownWithoutThePasswordAndNothingIsSaved) {
  const pgtest::Cluster& pg = pgtest::GetCluster();
  const QString secret = QStringLiteral("Wr0ng-Secret-77");
  QTest::keyClicks(Server(), QString::fromStdString(pg.TcpServer()));
  // The login radio button must come first: the user field is disabled until then, and a disabled
  // field takes no keystrokes.
  Click(1075);
  EXPECT_TRUE(User()->isEnabled());
  QTest::keyClicks(User(), QString::fromStdString(pg.sqlUser));
  QTest::keyClicks(Password(), secret);
  // The name is typed in because the wrong password keeps the list from being read, so there is no
  // entry to choose.
  Database()->setEditText(QString::fromStdString(db_.name()));

  ScopedMessageBoxAnswers answers;
  Database()->showPopup();  // the list cannot be read either
  Database()->hidePopup();
  Click(kConfigureDatabaseOkId);
  // One message comes from the drop-down and one from OK. Both go through the same checks below,
  // since either could carry the connection details in its text.
  ASSERT_EQ(answers.shown().size(), 2u);
  for (const auto& shown : answers.shown()) {
    EXPECT_FALSE(shown.text.isEmpty());
    EXPECT_FALSE(shown.text.contains(secret)) << shown.text.toStdString();
    EXPECT_EQ(shown.caption, "Configure Database");
    EXPECT_EQ(shown.icon, MsgIcon::kError);
  }
  dialogtest::Screenshot(dialog_.get(), "configure_database_login_failed");
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_FALSE(main_->db.IsConnected());
  // The absent file shows that the choice is saved after a successful connection: not even the
  // server name was written.
  EXPECT_FALSE(fs::exists(ReportDbSettingsFilePath()));
  EXPECT_EQ(User()->text().toStdString(), pg.sqlUser);  // the entries stay
}

TEST_F(ConfigureDatabaseTest, OkNamesWhatIsMissingAndStays) {
  ScopedMessageBoxAnswers answers;
  Click(kConfigureDatabaseOkId);  // the prompt is no server
  QTest::keyClicks(Server(), QStringLiteral("srv"));
  Click(kConfigureDatabaseOkId);  // "<Select Database>" is no database
  Database()->setEditText(QStringLiteral("audit"));
  Click(1075);
  Click(kConfigureDatabaseOkId);  // SQL authentication without a user
  Database()->showPopup();        // and the list asks for one too
  // Three messages come from OK, in the order server, database, user, and the fourth from the
  // drop-down. ASSERT stops the test here because the lines below index up to 3.
  ASSERT_EQ(answers.shown().size(), 4u);
  EXPECT_EQ(answers.shown()[0].text, "Please select SQL server.");
  EXPECT_EQ(answers.shown()[1].text, "Please select database.");
  EXPECT_EQ(answers.shown()[2].text, "Please enter user name.");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(answers.shown()[i].caption, "Configure Database");
    EXPECT_EQ(answers.shown()[i].icon, MsgIcon::kInformation);
  }
  EXPECT_EQ(answers.shown()[3].text, "Please enter user name.");
  // The missing user gives the same text in both places, but the drop-down shows it as an error
  // where OK shows it as information.
  EXPECT_EQ(answers.shown()[3].icon, MsgIcon::kError);
  // The checks run before the message is sent, so a refused OK does not reach the main window.
  EXPECT_EQ(main_->okMessages, 0);
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(Database()->currentText(), "audit");
}

TEST_F(ConfigureDatabaseTest, EscapeKeepsItOpenAndCancelChangesNothing) {
  QTest::keyClick(dialog_.get(), Qt::Key_Escape);
  EXPECT_TRUE(dialog_->isVisible());
  QTest::keyClicks(Server(), QString::fromStdString(AuditTestDatabase::Server()));
  Database()->setEditText(QString::fromStdString(db_.name()));
  QTest::mouseClick(dialog_->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
  // Cancel ends with 2, not with Qt's QDialog::Rejected, which is 0; OK ends with 1.
  EXPECT_EQ(dialog_->result(), 2);
  EXPECT_EQ(main_->okMessages, 0);
  EXPECT_FALSE(main_->db.IsConnected());
  EXPECT_FALSE(fs::exists(ReportDbSettingsFilePath()));
}

TEST(ConfigureDatabasePresets, ShowTheLoginButNeverThePassword) {
  guitest::App();
  platform::paths::TestSysRoot root;
  CTovikDatabaseSetting dialog;
  // The settings are loaded before the dialog opens and must survive its opening. The two "1"
  // values show up below as radio button 1075 and box 1021 being checked.
  dialog.LoadSettings({"/tmp/pg:5432", "audit", "1", "report_user", "secret", "1"});
  dialog.open();
  ASSERT_TRUE(guitest::WaitUntil([&] { return dialog.isVisible(); }));
  EXPECT_EQ(Control<CXEditPrompt>(&dialog, 1095)->text(), "/tmp/pg:5432");
  EXPECT_FALSE(Control<CXEditPrompt>(&dialog, 1095)->IsPromptShown());
  EXPECT_EQ(Control<QComboBox>(&dialog, 1076)->currentText(), "audit");
  EXPECT_TRUE(Control<QComboBox>(&dialog, 1076)->isEnabled());
  EXPECT_TRUE(Control<QRadioButton>(&dialog, 1075)->isChecked());
  EXPECT_FALSE(Control<QRadioButton>(&dialog, 1074)->isChecked());
  EXPECT_EQ(Control<QLineEdit>(&dialog, 1055)->text(), "report_user");
  // A password was passed in above, yet the field stays blank, while the user name is shown.
  EXPECT_EQ(Control<QLineEdit>(&dialog, 1033)->text(), "");
  EXPECT_TRUE(Control<QCheckBox>(&dialog, 1021)->isChecked());
  dialogtest::Screenshot(&dialog, "configure_database_presets");
}

TEST(ConfigureDatabaseTimeouts, ChangeConnectionPropertiesSavesAndAppliesThem) {
  guitest::App();
  platform::paths::TestSysRoot root;
  StandInReportShell shell;
  DBManupulation frame;
  shell.frameDatabase = &frame;
  CTovikDatabaseSetting dialog;
  dialog.open();
  ASSERT_TRUE(guitest::WaitUntil([&] { return dialog.isVisible(); }));

  QStringList seen;
  // The handler has to be registered before the click, because the click does not return until the
  // modal dialog is closed. By then the handler has filled seen.
  guitest::OnNextModal([&](QWidget* w) {
    auto* properties = qobject_cast<CTovikDlgConnectionProp*>(w);
    if (properties == nullptr) return;
    // These ids belong to the properties dialog here; in the database dialog the same 1055 and
    // 1033 are the user and password fields.
    auto* connection = Control<QLineEdit>(w, 1055);
    auto* query = Control<QLineEdit>(w, 1033);
    seen << connection->text() << query->text();  // nothing saved yet
    connection->setText("45");
    query->setText("900");
    QTest::mouseClick(Control<QPushButton>(w, 1088), Qt::LeftButton);  // Reset All
    seen << connection->text() << query->text();
    // Reset All has put back 30 and 300, so just the connection timeout is changed again. OK
    // therefore saves 45 and 300, and the 900 typed earlier must not appear.
    connection->setText("45");
    dialogtest::Screenshot(w, "connection_properties");
    QTest::mouseClick(w->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  });
  QTest::mouseClick(Control<QAbstractButton>(&dialog, 1025), Qt::LeftButton);
  EXPECT_EQ(seen, (QStringList{"30", "300", "30", "300"}));
  CIniFile ini(ReportDbSettingsFilePath(), true);
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "Connection Timeout"), "45");
  EXPECT_EQ(ini.GetKeyValue("REPORT DBINFO", "Query Timeout"), "300");
  // The new values reach the live access object as well as the file, without a new connection
  // being made by the test.
  EXPECT_EQ(frame.GetConnectionTimeout(), 45);
  EXPECT_EQ(frame.GetQueryTimeout(), 300);

  // Opened again, it shows what was saved.
  seen.clear();
  guitest::OnNextModal([&](QWidget* w) {
    seen << Control<QLineEdit>(w, 1055)->text() << Control<QLineEdit>(w, 1033)->text();
    QTest::mouseClick(w->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
  });
  QTest::mouseClick(Control<QAbstractButton>(&dialog, 1025), Qt::LeftButton);
  EXPECT_EQ(seen, (QStringList{"45", "300"}));
}

}  // namespace
