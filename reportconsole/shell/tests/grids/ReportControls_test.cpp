// The report console's versions of the shared controls: command links that
// only talk to their parent, the login dialog under its own numbers, and the
// file-type icon lookup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "dbwizard_widgets/DialogIds.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "reportconsole/shell/gui/ReportControls.h"

// QDesktopServices calls its handler by slot name, so this class needs Q_OBJECT, and the slot must
// keep the name "open" that the test registers.
class ReportUrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

namespace {

using reportconsole::CHyperLink;

TEST(ReportControlsTest, CommandLinksSendTheirCommandToTheParentAndOpenNothing) {
  guitest::App();
  ReportUrlCatcher catcher;
  // Registered before any click, so an address that a link opens ends up in the catcher and starts
  // no browser.
  for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, &catcher, "open");
  struct Case {
    const char* text;
    // A pointer to the member that turns a link into a command link, which lets one loop cover all
    // three.
    bool CHyperLink::*flag;
    int command;
    const char* shown;
    const char* tip;
  };
  // Caption and tip need not match: "Generate Report" has the tip "Apply Filters". The last link
  // has no text of its own and takes its caption from the flag.
  const Case cases[] = {
      {"Remove Filters", &CHyperLink::m_bRemoveFilters, 32892, "Remove Filters", "Remove Filters"},
      {"Generate Report", &CHyperLink::m_bApplyFilters, 32895, "Generate Report", "Apply Filters"},
      {"", &CHyperLink::m_bConfigureDatabase, 109, "Configure Database", "Configure Database"},
  };
  for (const Case& c : cases) {
    ScopedMessageBoxAnswers answers;
    guitest::UserMessageRecorder owner;
    // Owned by the recorder, which deletes it at the end of each round.
    owner.resize(300, 60);
    auto* link = new CHyperLink(c.text, &owner);
    // An address would be the text of a link without one; only the captioned links get it.
    if (*c.text != '\0') link->SetURL("https://example.org/report");
    // The flag and any address are in place before PreSubclassWindow; caption and tip are checked
    // after it.
    link->*c.flag = true;
    link->PreSubclassWindow();
    link->move(10, 10);
    owner.show();
    QApplication::processEvents();
    EXPECT_EQ(link->text().toStdString(), c.shown) << c.text;
    EXPECT_EQ(link->toolTip().toStdString(), c.tip) << c.text;
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(owner.got.size(), 1) << c.text;
    // The recorder counts message numbers from 1024, so 1037 arrives as 13, with the command in
    // the middle and 0 last.
    EXPECT_EQ(owner.Last(), guitest::UserMessage(1037 - 1024, c.command, 0)) << c.text;
    // A command link never counts as visited, since no address was opened, and it raises no
    // message box either.
    EXPECT_FALSE(link->IsVisited()) << c.text;
    EXPECT_TRUE(answers.shown().empty()) << c.text;
    // Another button than the left one sends nothing.
    QTest::mouseClick(link, Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_EQ(owner.got.size(), 1) << c.text;
  }
  // Checked once for all three links, two of which had an address they could have opened.
  EXPECT_TRUE(catcher.opened.isEmpty());

  // Without a flag the link is the shared one: it opens its address.
  guitest::UserMessageRecorder owner;
  auto* plain = new CHyperLink("Home page", &owner);
  plain->SetURL("https://example.org/home");
  plain->PreSubclassWindow();
  owner.show();
  EXPECT_EQ(plain->toolTip(), "https://example.org/home");
  QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(2, 2));
  // The reverse of the command links: the parent hears nothing and the address goes to the
  // handler.
  EXPECT_TRUE(owner.got.isEmpty());
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened[0], QUrl("https://example.org/home"));
  EXPECT_TRUE(plain->IsVisited());
  // The catcher is a local object, so its handlers are taken out before it goes.
  for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
}

TEST(ReportControlsTest, LoginOkNeedsAUserNameAndTakesTheTexts) {
  guitest::App();
  struct Case {
    const char* user;
    const char* password;
    bool accepted;
  };
  // Only the user name is required. An empty password passes, and a domain prefix or a space
  // inside the password comes through unchanged.
  const Case cases[] = {{"", "secret", false}, {"CORP\\auditor", "p w", true}, {"auditor", "", true}};
  for (const Case& c : cases) {
    ScopedMessageBoxAnswers answers;
    CTovikDlgLogin dialog(nullptr, reportconsole::ReportLoginResource());
    dialog.SetConnectingTo("FS01");
    // Set up before the dialog opens, so that no finish can be missed.
    QSignalSpy finished(&dialog, &QDialog::finished);
    // open() returns at once, unlike exec(), so the test can type and click while the dialog is
    // up.
    dialog.open();
    // The dialog and its controls are found by the numbers of the resource passed in; a control
    // under another number would make findChild return null.
    EXPECT_EQ(dialog.objectName(), "id325");
    EXPECT_EQ(dialog.findChild<QLabel*>("id1087")->text(), "FS01");
    QTest::keyClicks(dialog.findChild<QLineEdit*>("id1032"), c.user);
    QTest::keyClicks(dialog.findChild<QLineEdit*>("id1033"), c.password);
    QTest::mouseClick(dialog.findChild<QPushButton*>("id1034"), Qt::LeftButton);
    // Holds for both outcomes: no wait cursor may be left behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.user;
    if (!c.accepted) {
      ASSERT_EQ(answers.shown().size(), 1u);
      EXPECT_EQ(answers.shown()[0].text, "Please enter user name.");
      EXPECT_EQ(answers.shown()[0].caption, "Login");
      EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kInformation);
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(finished.count(), 0);
      // "secret" was typed, yet nothing is stored: the texts are taken over only when the login is
      // accepted.
      EXPECT_TRUE(dialog.Password().isEmpty());
      continue;
    }
    EXPECT_TRUE(answers.shown().empty()) << c.user;
    ASSERT_EQ(finished.count(), 1) << c.user;
    // The dialog finishes with its own OK number as the result.
    EXPECT_EQ(finished.at(0).at(0).toInt(), kIdOk);
    EXPECT_EQ(dialog.UserName(), c.user);
    EXPECT_EQ(dialog.Password(), c.password);
  }
}

TEST(ReportControlsTest, IconLookupGivesOneIndexPerFileType) {
  guitest::App();
  using reportconsole::CUseShGetFileInfo;
  const int text = CUseShGetFileInfo::GetIconIndex("/srv/reports/users.txt", true);
  // The two paths differ in folder, separators and the second argument; the shared extension alone
  // decides the index. The bare "weekly.pdf" below works the same way.
  EXPECT_EQ(CUseShGetFileInfo::GetIconIndex("C:\\Reports\\missing\\daily.txt", false), text);
  const int pdf = CUseShGetFileInfo::GetIconIndex("/srv/reports/users.pdf", true);
  EXPECT_NE(pdf, text);
  EXPECT_EQ(CUseShGetFileInfo::GetIconIndex("weekly.pdf", true), pdf);
  const QList<QIcon>& list = CUseShGetFileInfo::GetSystemImageList();
  // The indexes point into this list, so its size is checked before an element is read.
  ASSERT_GT(list.size(), std::max(text, pdf));
  EXPECT_FALSE(list[text].isNull());
}

TEST(ReportControlsTest, ImageStaticRepaintsItsParentOnNewText) {
  guitest::App();
  // Counts the parent's own paint events, which shows whether a change of the label reaches the
  // widget beneath it.
  struct Counting : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
  } parent;
  parent.resize(200, 50);
  auto* text = new reportconsole::CImageStatic("old", &parent);
  text->setGeometry(10, 10, 100, 20);
  parent.show();
  QApplication::processEvents();
  // The label does not fill its own background, so the parent has to repaint beneath it or the old
  // text would show through.
  EXPECT_FALSE(text->autoFillBackground());
  // Taken after the event loop has run, so the paints from first showing the window are not
  // counted.
  const int before = parent.paints;
  text->SetWindowText("new");
  EXPECT_GT(parent.paints, before);  // at once, not on the next event loop turn
  EXPECT_EQ(text->text(), "new");
}

}  // namespace

#include "ReportControls_test.moc"
