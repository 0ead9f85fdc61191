// The login and connection-property dialogs: what a person types, what the
// dialog keeps, shows and returns.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "gui/MessageBoxHelper.h"
#include "dbwizard_widgets/DialogIds.h"
#include "dbwizard_widgets/TovikDlgConnectionProp.h"
#include "dbwizard_widgets/TovikDlgLogin.h"
#include "dbwizard_widgets/tests/WidgetsTestSupport.h"

namespace {

using widgetstest::App;

// Records a missing child by name and still returns the null pointer, since ASSERT cannot be used
// in a function that returns a value. The default QWidget suits lookups where only the object name
// matters.
template <typename T = QWidget>
T* Find(QWidget& dialog, const QString& name) {
  T* child = dialog.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name.toStdString();
  return child;
}

// One row of the login table: the texts typed, the action that ends the input, and what must
// follow. An empty box means that no message box may appear. The expected credentials are those
// GetCredentials gives afterwards, empty whenever the dialog was not accepted.
struct LoginCase {
  const char* what;
  QString user;
  QString password;
  std::function<void(CTovikDlgLogin&)> finish;
  int result;  // -1: still open
  QString box;
  QString expectUser;
  QString expectPassword;
};

TEST(TovikDlgLoginTest, OkNeedsAUserNameAndTakesTheTextsAsTyped) {
  App();
  auto clickOk = [](CTovikDlgLogin& d) { QTest::mouseClick(Find<QPushButton>(d, "id1055"), Qt::LeftButton); };
  // In the first row the typed password "secret" is not handed out, because OK was refused for
  // want of a user name. An empty password is accepted, and the spaces around the user name
  // survive.
  const LoginCase cases[] = {
      {"no user name", "", "secret", clickOk, -1, "Please provide user name.", "", ""},
      {"empty password", "admin", "", clickOk, kIdOk, "", "admin", ""},
      {"texts as typed", " CORP\\admin ", "p w", clickOk, kIdOk, "", " CORP\\admin ", "p w"},
      {"Enter is OK",
       "admin", "pw",
       [](CTovikDlgLogin& d) { QTest::keyClick(Find<QLineEdit>(d, "id1054"), Qt::Key_Return); }, kIdOk, "", "admin",
       "pw"},
      {"Cancel", "admin", "pw",
       [](CTovikDlgLogin& d) { QTest::mouseClick(Find<QPushButton>(d, "IDCANCEL"), Qt::LeftButton); }, kIdCancel, "",
       "", ""},
      {"Escape", "admin", "pw", [](CTovikDlgLogin& d) { QTest::keyClick(&d, Qt::Key_Escape); }, kIdCancel, "", "", ""},
  };
  for (const LoginCase& c : cases) {
    ScopedMessageBoxAnswers answers;
    // Every row gets a new dialog, so no text or result carries over from the row before.
    CTovikDlgLogin dialog;
    dialog.SetConnectingTo("dbhost7");
    // Attached before open() so that no finished signal can be missed. The count separates a
    // dialog that is still open, 0, from one that closed exactly once, 1.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    EXPECT_EQ(Find<QLabel>(dialog, "id1063")->text(), "dbhost7") << c.what;
    EXPECT_EQ(Find<QLineEdit>(dialog, "id1054")->echoMode(), QLineEdit::Password);
    // The keys go straight to the named edit, whichever widget has the focus, and pass through its
    // normal key handling, which setText would bypass.
    QTest::keyClicks(Find<QLineEdit>(dialog, "id1025"), c.user);
    QTest::keyClicks(Find<QLineEdit>(dialog, "id1054"), c.password);
    if (c.result == -1 && c.user.isEmpty()) widgetstest::SaveScreenshot(&dialog, "login");
    c.finish(dialog);
    if (c.result == -1) {
      EXPECT_TRUE(dialog.isVisible()) << c.what;
      EXPECT_EQ(finished.count(), 0) << c.what;
    } else {
      ASSERT_EQ(finished.count(), 1) << c.what;
      // The signal's only argument is the result code.
      EXPECT_EQ(finished.at(0).at(0).toInt(), c.result) << c.what;
    }
    // This has to be an ASSERT: the checks below read shown()[0], which exists only when a box was
    // shown.
    ASSERT_EQ(answers.shown().size(), c.box.isEmpty() ? 0u : 1u) << c.what;
    if (!c.box.isEmpty()) {
      EXPECT_EQ(answers.shown()[0].text, c.box);
      EXPECT_EQ(answers.shown()[0].caption, "Database Configuration Wizard");
      EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kInformation);
    }
    QString user, password;
    // The dialog object outlives its closing, so the credentials can be read after OK, after
    // Cancel and while it is still open.
    dialog.GetCredentials(user, password);
    EXPECT_EQ(user, c.expectUser) << c.what;
    EXPECT_EQ(password, c.expectPassword) << c.what;
  }
}

TEST(TovikDlgLoginTest, AConsoleCarriesItUnderItsOwnNumbersAndTexts) {
  App();
  // Each number becomes an object name with "id" in front, 392 giving "id392", so the lookups
  // below prove that the resource's numbers replaced the defaults.
  LoginDialogResource console;
  console.dialogId = 392;
  console.userEditId = 1339;
  console.passwordEditId = 1340;
  console.targetId = 1444;
  console.okButtonId = 1034;
  console.emptyUserText = "Please enter user name.";
  console.emptyUserCaption = "Login";
  ScopedMessageBoxAnswers answers;
  CTovikDlgLogin dialog(nullptr, console);
  dialog.SetConnectingTo("FS01");
  dialog.open();
  EXPECT_EQ(dialog.objectName(), "id392");
  EXPECT_EQ(Find<QLabel>(dialog, "id1444")->text(), "FS01");
  // The first click comes with no user name and must raise the console's own text. The second,
  // after typing a name but no password, closes the dialog with OK.
  QTest::mouseClick(Find<QPushButton>(dialog, "id1034"), Qt::LeftButton);
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].text, "Please enter user name.");
  EXPECT_EQ(answers.shown()[0].caption, "Login");
  QTest::keyClicks(Find<QLineEdit>(dialog, "id1339"), "admin");
  QTest::mouseClick(Find<QPushButton>(dialog, "id1034"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), kIdOk);
}

// Holds one dialog at a time with pointers to its two edits. A TEST_F body is a derived class and
// may not reach protected members through a ConnectionPropTest reference, so what the table's
// lambdas use has to be public.
class ConnectionPropTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  void Open(const QString& connection = "30", const QString& query = "30") {
    // Replaces and destroys any earlier dialog. Both edit pointers belong to the dialog and must
    // be looked up again each time, or they would dangle.
    dialog_ = std::make_unique<CTovikDlgConnectionProp>();
    dialog_->SetTimeouts(connection, query);
    dialog_->open();
    connection_ = Find<QLineEdit>(*dialog_, "id1065");
    query_ = Find<QLineEdit>(*dialog_, "id1066");
  }

 public:  // the case table's steps reach these
  void Replace(QLineEdit* edit, const QString& typed) {
    // Clears the edit first and then types key by key, so the correction sees every intermediate
    // text. With an empty string the edit just stays empty.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
  }
  void Paste(QLineEdit* edit, const QString& text) {
    // Selecting everything makes the paste replace the preset 30 instead of adding to it. The text
    // arrives as one change, which is how letters and signs get in that typing refuses.
    edit->selectAll();
    QApplication::clipboard()->setText(text);
    edit->paste();
  }
  std::unique_ptr<CTovikDlgConnectionProp> dialog_;
  QLineEdit* connection_ = nullptr;
  QLineEdit* query_ = nullptr;
};

// The limits are 30000 for the connection and 32000 for the query. Typing 45000 passes both at the
// fifth digit and shows 30000 and 32000; 31000 passes only the first. Typed letters are dropped,
// so 1a2 gives 12, and a sixth digit is refused. A paste holding anything but digits turns into 0.
TEST_F(ConnectionPropTest, TypedAndPastedTimeoutsAreCorrectedWhileTyping) {
  struct Case {
    const char* what;
    bool paste;
    QString input;
    QString connection;  // what each edit then shows
    QString query;
  } cases[] = {
      {"above both limits", false, "45000", "30000", "32000"},
      {"between the limits", false, "31000", "30000", "31000"},
      {"at the limits", false, "30000", "30000", "30000"},
      {"letters cannot be typed", false, "1a2", "12", "12"},
      {"at most five characters", false, "123456", "12345", "12345"},
      {"pasted letters", true, "12a", "0", "0"},
      {"pasted sign", true, "-5", "0", "0"},
      {"pasted punctuation", true, "1.5", "0", "0"},
      {"pasted digits", true, "99", "99", "99"},
      {"empty", false, "", "", ""},
  };
  for (const Case& c : cases) {
    Open();
    // Both edits of the same dialog get the same input, so each must apply its own limit.
    for (QLineEdit* edit : {connection_, query_}) {
      if (c.paste) {
        Paste(edit, c.input);
      } else {
        Replace(edit, c.input);
      }
    }
    EXPECT_EQ(connection_->text(), c.connection) << c.what;
    EXPECT_EQ(query_->text(), c.query) << c.what;
    // Holds for the rows whose paste was corrected to 0: the 0 is left selected with the cursor
    // behind it, at position 1, so the next key typed replaces it.
    if (c.connection != c.input && !c.connection.isEmpty() && c.paste) {
      EXPECT_EQ(connection_->selectedText(), c.connection) << c.what;  // whole text selected
      EXPECT_EQ(connection_->cursorPosition(), c.connection.size()) << c.what;
    }
  }
}

TEST_F(ConnectionPropTest, OpeningResettingAndOk) {
  struct Case {
    const char* what;
    QString presetConnection, presetQuery;
    // A null step means that the dialog is only opened and confirmed.
    std::function<void(ConnectionPropTest&)> act;
    int result;
    QString connection, query;  // GetTimeouts afterwards
  } cases[] = {
      {"presets shown and kept", "45", "60", nullptr, kIdOk, "45", "60"},
      {"no connection time-out: both 30", "", "99", nullptr, kIdOk, "30", "30"},
      {"Reset All", "45", "60",
       [](ConnectionPropTest& t) { QTest::mouseClick(Find<QPushButton>(*t.dialog_, "id1064"), Qt::LeftButton); }, kIdOk,
       "30", "30"},
      {"OK trims", "45", "60",
       [](ConnectionPropTest& t) {
         // setText counts as a program change and emits no textEdited, so the spaces stay until OK
         // trims them. The emptied query time-out is returned empty; only an empty connection
         // preset brings the 30s back.
         t.connection_->setText(" 12 ");
         t.query_->setText("");
       },
       kIdOk, "12", ""},
      {"spin up and down", "29", "0",
       [](ConnectionPropTest& t) {
         // Up takes the connection from 29 to 30, while down leaves the query at 0, the bottom of
         // its range.
         QTest::mouseClick(Find<QWidget>(*t.dialog_, "id1067")->findChild<QToolButton*>("up"), Qt::LeftButton);
         QTest::mouseClick(Find<QWidget>(*t.dialog_, "id1068")->findChild<QToolButton*>("down"), Qt::LeftButton);
       },
       kIdOk, "30", "0"},
      {"arrow keys at the top of the range", "30000", "32000",
       [](ConnectionPropTest& t) {
         // Up at 30000 changes nothing, while Down takes the query from 32000 to 31999.
         QTest::keyClick(t.connection_, Qt::Key_Up);
         QTest::keyClick(t.query_, Qt::Key_Down);
       },
       kIdOk, "30000", "31999"},
      {"Cancel", "45", "60",
       [](ConnectionPropTest& t) { QTest::mouseClick(Find<QPushButton>(*t.dialog_, "IDCANCEL"), Qt::LeftButton); },
       kIdCancel, "45", "60"},
  };
  for (const Case& c : cases) {
    Open(c.presetConnection, c.presetQuery);
    if (c.act) c.act(*this);
    // The Cancel step has already closed the dialog, so OK is clicked only while it is still
    // visible.
    if (dialog_->isVisible()) QTest::mouseClick(Find<QPushButton>(*dialog_, "IDOK"), Qt::LeftButton);
    EXPECT_EQ(dialog_->result(), c.result) << c.what;
    QString connection, query;
    // After Cancel the presets 45 and 60 are still returned, unlike the login dialog, which then
    // gives empty texts.
    dialog_->GetTimeouts(connection, query);
    EXPECT_EQ(connection, c.connection) << c.what;
    EXPECT_EQ(query, c.query) << c.what;
  }
}

TEST_F(ConnectionPropTest, EscapeKeepsItOpen) {
  Open("45", "60");
  QTest::keyClick(dialog_.get(), Qt::Key_Escape);
  // An edit passes keys it does not use on to its parent, so Escape is tried from inside an edit
  // as well as on the dialog itself.
  QTest::keyClick(connection_, Qt::Key_Escape);
  EXPECT_TRUE(dialog_->isVisible());
  widgetstest::SaveScreenshot(dialog_.get(), "connection_properties");
}

}  // namespace
