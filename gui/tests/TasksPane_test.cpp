/*
 * Drives a CTasksPane and a CMyRibbonStatusBar with simulated mouse input and checks geometry,
 * visibility, signals and painted pixels. Each test fills its widget, shows it and processes
 * events before it reads rectangles or clicks, because the click positions come from the finished
 * layout. Groups and tasks are addressed by the indexes that AddGroup and AddTask return. Effects
 * that arrive later are awaited with guitest::WaitUntil.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "gui/RibbonStatusBar.h"
#include "gui/TasksPane.h"
#include "gui/testing/NextModal.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

TEST(TasksPaneTest, GroupsHoldWindowsAndCollapseOnCaptionClicksWhenAllowed) {
  guitest::App();
  CTasksPane pane;
  pane.resize(260, 420);
  pane.SetCaption("Tasks Pane");
  const int summary = pane.AddGroup("Rule Summary", false, true, QIcon(":/icon/582"));
  const int users = pane.AddGroup("Rule Users");
  // Created without a parent; the pane becomes the parent of the first label, as checked below,
  // and a Qt parent deletes its children.
  auto* first = new QLabel("summary");
  auto* second = new QLabel("users");
  ASSERT_TRUE(pane.AddWindow(summary, first, 120));
  ASSERT_TRUE(pane.AddWindow(users, second, 90));
  // No group 5 exists, so the window is refused. The label has the pane as its parent from the
  // start and is freed with it either way.
  EXPECT_FALSE(pane.AddWindow(5, new QLabel(&pane), 10));
  pane.show();
  QApplication::processEvents();
  EXPECT_EQ(first->parentWidget(), &pane);
  EXPECT_EQ(first->height(), 120);
  EXPECT_EQ(second->height(), 90);
  EXPECT_GT(second->y(), first->geometry().bottom());
  guitest::SaveScreenshot(&pane, kShots, "taskspane_two_groups");

  // Collapse is off by default: a caption click changes nothing.
  QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.GetGroupCaptionRect(summary).center());
  EXPECT_FALSE(pane.IsGroupCollapsed(summary));
  pane.EnableGroupCollapse(true);
  // Taken while the first group is still open, to show that collapsing it moves the second group's
  // window up.
  const int usersTop = second->y();
  QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.GetGroupCaptionRect(summary).center());
  EXPECT_TRUE(pane.IsGroupCollapsed(summary));
  EXPECT_FALSE(first->isVisible());
  EXPECT_LT(second->y(), usersTop);
  QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.GetGroupCaptionRect(summary).center());
  EXPECT_FALSE(pane.IsGroupCollapsed(summary));
  EXPECT_TRUE(first->isVisible());
}

TEST(TasksPaneTest, ATaskClickIssuesItsCommandAfterwards) {
  guitest::App();
  CTasksPane pane;
  pane.resize(240, 200);
  const int group = pane.AddGroup("Tasks");
  ASSERT_EQ(pane.AddTask(group, "Add New File Server", 32841), 0);
  // An unknown group gives -1, whereas a valid one gives the task's index within the group,
  // starting at 0.
  EXPECT_EQ(pane.AddTask(3, "nowhere", 1), -1);
  pane.show();
  QApplication::processEvents();
  // The spy has to exist before the click, since it records just the signals emitted after its
  // construction.
  QSignalSpy commands(&pane, &CTasksPane::taskCommand);
  QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.GetTaskRect(group, 0).center());
  EXPECT_EQ(commands.count(), 0);  // posted, not sent
  // WaitUntil lets the posted command be delivered; the count was still 0 when mouseClick
  // returned.
  ASSERT_TRUE(guitest::WaitUntil([&] { return commands.count() == 1; }, 5000));
  EXPECT_EQ(commands[0][0].toInt(), 32841);
}

TEST(TasksPaneTest, TaskIconsComeFromTheIconsList) {
  guitest::App();
  CTasksPane pane;
  pane.resize(240, 200);
  QPixmap red(16, 16);
  red.fill(QColor(200, 0, 0));
  QPixmap blue(16, 16);
  blue.fill(QColor(0, 0, 200));
  // The last argument of AddTask below indexes this list from 0: 1 picks red, while 7 lies past
  // its two entries and leaves the task without an icon.
  pane.SetIconsList({blue, red});
  const int group = pane.AddGroup("Tasks");
  ASSERT_EQ(pane.AddTask(group, "With icon", 1, 0, 1), 0);
  ASSERT_EQ(pane.AddTask(group, "Without", 2), 1);
  ASSERT_EQ(pane.AddTask(group, "Past the list", 3, 0, 7), 2);
  pane.show();
  QApplication::processEvents();
  EXPECT_EQ(pane.GetTaskIcon(group, 0).toImage(), red.toImage());
  EXPECT_TRUE(pane.GetTaskIcon(group, 1).isNull());
  EXPECT_TRUE(pane.GetTaskIcon(group, 2).isNull());
  // Asking for a task that does not exist gives a null icon too.
  EXPECT_TRUE(pane.GetTaskIcon(group, 5).isNull());
  // The icon sits at the task's left edge, its text after it; a task without one shows none.
  const QImage shown = pane.grab().toImage();
  const QRect first = pane.GetTaskRect(group, 0);
  const QRect second = pane.GetTaskRect(group, 1);
  EXPECT_GE(first.height(), 16);
  // Eight pixels in from the left is the middle of a 16-pixel icon.
  EXPECT_EQ(shown.pixelColor(first.left() + 8, first.center().y()), QColor(200, 0, 0));
  EXPECT_NE(shown.pixelColor(second.left() + 8, second.center().y()), QColor(200, 0, 0));
  EXPECT_NE(shown.pixelColor(second.left() + 8, second.center().y()), QColor(0, 0, 200));
}

// A frame whose own area offers a context menu: a status bar that passed the
// right click on would show it.
TEST(RibbonStatusBarTest, RightClicksOfferNoMenu) {
  guitest::App();
  // The plain QStatusBar pass is the control: it must show the frame's menu, which proves that the
  // test would notice one.
  for (const bool ours : {false, true}) {
    QMainWindow frame;
    frame.resize(400, 200);
    frame.setContextMenuPolicy(Qt::ActionsContextMenu);
    frame.addAction(new QAction("Customize...", &frame));
    QStatusBar* bar = ours ? new CMyRibbonStatusBar : new QStatusBar;
    frame.setStatusBar(bar);
    bar->showMessage("Ready");
    frame.show();
    QApplication::processEvents();
    bool menuShown = false;
    // Registered before the clicks, because the frame's menu runs its own event loop inside
    // sendEvent; the handler closes it so that sendEvent can return.
    guitest::OnNextMenu([&](QMenu* menu) { menuShown = true; menu->close(); }, 1000);
    const QPoint at(30, bar->height() / 2);
    QTest::mouseClick(bar, Qt::RightButton, {}, at);
    // What the window system sends after a right click.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &request);
    // With CMyRibbonStatusBar no menu is expected, so this waits out the full 1200, longer than
    // the 1000 given to OnNextMenu.
    guitest::WaitUntil([&] { return menuShown; }, 1200);
    EXPECT_EQ(menuShown, !ours) << (ours ? "CMyRibbonStatusBar" : "QStatusBar");
    if (ours) guitest::SaveScreenshot(&frame, kShots, "status_bar");
  }
}

}  // namespace
