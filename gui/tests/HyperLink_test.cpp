/*
 * Clicks hyperlinks and follows where the click ends up: at a URL handler, in a message box with
 * the reason of a failure, or at a window as a command. A catcher object takes https links in
 * place of the desktop's browser and keeps them for comparison. Opening a link turns it visited
 * and changes its colour, while a failure or a command leaves it unvisited. The URL handler and
 * the display name belong to the whole application, so the tests reset them at their end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <unistd.h>

#include "gui/HyperLink.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"

// QDesktopServices calls the handler by its slot name, so open must stay a slot that takes a QUrl.
// Q_OBJECT in a .cpp file is also why the .moc file is included at the end.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

namespace {

TEST(HyperLinkTest, ClickOpensThroughTheUrlHandlerAndTurnsVisited) {
  guitest::App();
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  QWidget page;
  page.resize(300, 60);
  auto* link = new CHyperLink("Product web site", &page);
  link->move(10, 10);
  link->SetURL("https://example.test/support");
  page.show();
  QApplication::processEvents();
  EXPECT_EQ(link->toolTip(), "https://example.test/support");
  EXPECT_EQ(link->CurrentColour(), QColor(0, 0, 238));
  guitest::SaveScreenshot(&page, VARNEL_SCREENSHOT_DIR, "hyperlink_unvisited");
  // In place before the click, so that a failure box would be recorded and fail the check below.
  ScopedMessageBoxAnswers answers;
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened[0], QUrl("https://example.test/support"));
  EXPECT_TRUE(link->IsVisited());
  EXPECT_EQ(link->CurrentColour(), QColor(85, 26, 139));
  EXPECT_TRUE(answers.shown().empty());
  guitest::SaveScreenshot(&page, VARNEL_SCREENSHOT_DIR, "hyperlink_visited");
  QDesktopServices::unsetUrlHandler("https");
}

TEST(HyperLinkTest, FailuresShowTheirText) {
  guitest::App();
  QApplication::setApplicationDisplayName("Console");
  QTemporaryDir dir;
  QFile locked(dir.filePath("locked.txt"));
  ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
  locked.close();
  locked.setPermissions({});
  struct Case {
    QString url;
    int code;
    QString text;
  };
  // The first two differ in the folder: dir exists, so just the file is missing, while no/such
  // does not exist, so the path is.
  std::vector<Case> cases = {
      {dir.filePath("missing.txt"), 2, "The specified file was not found."},
      {dir.filePath("no/such/missing.txt"), 3, "The specified path was not found."},
      {"nohandler://somewhere", 31, "There is no application associated\nwith the given filename extension."},
  };
  // Root can open a file whatever its permission bits say, so this case would not fail as expected
  // there.
  if (geteuid() != 0) cases.push_back({locked.fileName(), 5, "The operating system denied\naccess to the specified file."});
  for (const Case& c : cases) {
    CHyperLink link("Open");
    link.SetURL(c.url);
    link.show();
    ScopedMessageBoxAnswers answers;
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(answers.shown().size(), 1u) << c.url.toStdString();
    EXPECT_EQ(answers.shown()[0].text, "Unable to open hyperlink:\n\n" + c.text);
    EXPECT_EQ(answers.shown()[0].caption, "Console");
    EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kWarning);
    EXPECT_FALSE(link.IsVisited());
  }
  EXPECT_EQ(CHyperLink::ErrorText(26), "A sharing violation occurred. ");
  // A code without a text of its own falls back to one that quotes the number.
  EXPECT_EQ(CHyperLink::ErrorText(99), "Unknown Error (99) occurred.");
  // With an empty display name Qt falls back to the application name.
  QApplication::setApplicationDisplayName(QString());
}

TEST(HyperLinkTest, ACommandIdSendsTheCommandInstead) {
  guitest::App();
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  guitest::UserMessageRecorder target;
  target.answer = 1;
  CHyperLink link("Help");
  link.SetURL("https://example.test/help");
  link.SetCommand(&target, 32797);
  link.show();
  QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
  // Exactly one message, with the command id as wParam and 0 as lParam; the URL set above is not
  // opened.
  EXPECT_EQ(target.got, (QList<guitest::UserMessage>{{CHyperLink::kCommandMessage, 32797, 0}}));
  EXPECT_TRUE(catcher.opened.isEmpty());
  EXPECT_FALSE(link.IsVisited());
  EXPECT_EQ(link.CurrentColour(), QColor(0, 0, 238));
  QDesktopServices::unsetUrlHandler("https");
}

}  // namespace

#include "HyperLink_test.moc"
