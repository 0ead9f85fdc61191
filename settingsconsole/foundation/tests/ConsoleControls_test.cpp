/*
 * Drives the console's notice text and its two special buttons with simulated mouse input and
 * checks what comes of it: user messages recorded by the view, calls into the console's hooks, or
 * painted pixels. A notice reacts according to both its object name and its text, so the tests
 * vary these separately. Handlers for menus are armed before the press that may open one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "gui/Looks.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "settingsconsole/foundation/ConsoleControls.h"
#include "settingsconsole/foundation/ConsoleShared.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// A view that records the user messages it gets.
using View = guitest::UserMessageRecorder;

TEST(NoticeStaticTest, RightClickOnTheAgentNoticeAsksTheViewAndShowsNoMenu) {
  guitest::App();
  View view;
  view.resize(400, 80);
  auto* notice = new CImageStatic(&view);
  notice->setObjectName("id327");
  notice->setText(CImageStatic::kAgentUpdateText);
  notice->setGeometry(10, 10, 380, 20);
  view.show();
  QApplication::processEvents();
  bool menuShown = false;
  guitest::OnNextMenu([&](QMenu* menu) { menuShown = true; menu->close(); }, 500);
  QTest::mousePress(notice, Qt::RightButton, {}, QPoint(5, 5));
  // The condition is never true, so this simply waits 600, longer than the 500 given to
  // OnNextMenu, and a menu that opens late would still be noticed.
  guitest::WaitUntil([] { return false; }, 600);
  ASSERT_EQ(view.got.size(), 1);
  // A right click here reaches the view as 113 with two zeros; a left click on the same notice
  // sends 13 with 327 instead.
  EXPECT_EQ(view.got[0], std::make_tuple(113, std::intptr_t{0}, std::intptr_t{0}));
  EXPECT_FALSE(menuShown);
  guitest::SaveScreenshot(&view, kShots, "notice_agent_update");
}

TEST(NoticeStaticTest, LeftClickOnTheAgentNoticeIsItsViewsCommand327) {
  guitest::App();
  View view;
  view.resize(400, 80);
  auto* notice = new CImageStatic(&view);
  notice->setObjectName("id327");
  notice->setText(CImageStatic::kAgentUpdateText);
  notice->setGeometry(10, 10, 380, 20);
  view.show();
  QApplication::processEvents();
  QTest::mouseClick(notice, Qt::LeftButton, {}, notice->rect().center());
  ASSERT_EQ(view.got.size(), 1);
  EXPECT_EQ(view.got[0], std::make_tuple(13, std::intptr_t{327}, std::intptr_t{0}));
  // The service notice opens its dialog instead; another static stays quiet.
  notice->setText(CImageStatic::kServiceText);
  QTest::mouseClick(notice, Qt::LeftButton, {}, notice->rect().center());
  notice->setText(CImageStatic::kAgentUpdateText);
  // The agent text is back but the name is no longer id327, so the click must add nothing to the
  // single message from before.
  notice->setObjectName("id328");
  QTest::mouseClick(notice, Qt::LeftButton, {}, notice->rect().center());
  EXPECT_EQ(view.got.size(), 1);
}

TEST(NoticeStaticTest, TheServiceNoticeOffersCloseAndOpensTheCredentialsDialog) {
  guitest::App();
  std::vector<std::pair<bool, bool>> noticeCalls;
  int dialogs = 0;
  // The hooks are shared beyond this test while these lambdas refer to its locals, so they are
  // reset at the end; a hook left behind would use variables that no longer exist.
  Hooks().showAgentUpdateNotice = [&](bool show, bool service) { noticeCalls.push_back({show, service}); };
  Hooks().runServiceConfigDialog = [&](QWidget*) { ++dialogs; };
  View view;
  view.resize(400, 80);
  auto* notice = new CImageStatic(&view);
  notice->setObjectName("id327");
  notice->setText(CImageStatic::kServiceText);
  notice->setGeometry(10, 10, 380, 20);
  view.show();
  QApplication::processEvents();

  // Starts as true, so the check below also fails when no menu opens and the handler never runs.
  bool updateEnabled = true;
  guitest::OnNextMenu([&](QMenu* menu) {
    updateEnabled = menu->actions()[0]->isEnabled();
    EXPECT_EQ(menu->actions()[0]->text(), "Update Agent");
    guitest::ChooseMenuItem(menu, "Close");
  });
  QTest::mousePress(notice, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_FALSE(updateEnabled);
  // Close calls the notice hook once, with show and service both false, and sends the view
  // nothing.
  EXPECT_EQ(noticeCalls, (std::vector<std::pair<bool, bool>>{{false, false}}));
  EXPECT_TRUE(view.got.isEmpty());

  QTest::mousePress(notice, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(dialogs, 1);
  // Another static with the same text does nothing of this.
  notice->setObjectName("id328");
  QTest::mousePress(notice, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(dialogs, 1);
  Hooks() = ConsoleHooks{};
}

TEST(HButtonTest, SizesToItsTextAroundItsCentreAndClicks) {
  guitest::App();
  QWidget page;
  page.resize(300, 80);
  auto* button = new CHButton("Refresh", &page);
  button->setGeometry(50, 20, 200, 40);
  const QPoint centre = button->geometry().center();
  page.show();
  QApplication::processEvents();
  EXPECT_EQ(button->size(), button->FittedSize());
  // A pixel of tolerance, since the centre of a QRect with an even width or height is rounded to a
  // whole pixel.
  EXPECT_LE(std::abs(button->geometry().center().x() - centre.x()), 1);
  EXPECT_LE(std::abs(button->geometry().center().y() - centre.y()), 1);
  QSignalSpy clicked(button, &QPushButton::clicked);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(clicked.count(), 1);
  const QImage shot = button->grab().toImage();
  bool blue = false;
  // Looks for any one strongly blue pixel; the exact shade and the shape of the text are left
  // open.
  for (int x = 0; x < shot.width() && !blue; ++x)
    for (int y = 0; y < shot.height(); ++y)
      if (shot.pixelColor(x, y).blue() > 200 && shot.pixelColor(x, y).red() < 100) blue = true;
  EXPECT_TRUE(blue);
  guitest::SaveScreenshot(&page, kShots, "hbutton");
}

TEST(TransButtonTest, ShowsThePaneBackgroundOfTheLookAndAlwaysItsText) {
  guitest::App();
  ApplyLook(CreateLook("CMyVisualManager2003"));
  QWidget pane;
  pane.resize(240, 80);
  auto* transparent = new CMyTransBtn("Add", &pane);
  transparent->setGeometry(10, 10, 100, 30);
  auto* solid = new CMyTransBtn("Remove", &pane);
  solid->setGeometry(120, 10, 100, 30);
  solid->SetTransparent(false);
  pane.show();
  QApplication::processEvents();
  const QImage a = transparent->grab().toImage();
  const QImage b = solid->grab().toImage();
  // Pixel 1, 1 is in the corner, away from the text: the transparent button shows the look's pane
  // colour there, the other one its own palette's button colour.
  EXPECT_EQ(a.pixelColor(1, 1), QColor(250, 248, 248));
  EXPECT_EQ(b.pixelColor(1, 1), solid->palette().color(QPalette::Button));
  auto hasInk = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).lightness() < 80) return true;
    return false;
  };
  EXPECT_TRUE(hasInk(a));
  EXPECT_TRUE(hasInk(b));
  guitest::SaveScreenshot(&pane, kShots, "trans_buttons");
}

}  // namespace
