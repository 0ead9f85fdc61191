/*
 * Drives a grid whose first four columns hold icon buttons with simulated mouse and key events,
 * and checks the button state, the cell text and the messages that follow. RuleView builds three
 * rules; a button click is reported as message 18 carrying the resulting state to a notify window,
 * while messages 21 and 24 arrive at the parent view. Before an alert is turned on the grid asks a
 * hook shared through Hooks(), which the fixture fills in its constructor and resets in its
 * destructor, so one RuleView at a time can be in use.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "gui/UserMessage.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"

namespace {

// QStringLiteral builds the string at compile time, so the macro must expand to a string literal.
const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

using guitest::AppFirst;
using guitest::DoubleClick;
using Message = guitest::UserMessage;
using Window = guitest::UserMessageRecorder;

// The rule view: four button columns, then the rule's texts, as the rule grid refill makes them.
struct RuleView : AppFirst {
  // Declared as a member and passed to the grid as its parent, so Qt deletes the grid together
  // with it; no test deletes the grid itself.
  Window view;
  Window notify;
  CTovikNonExpIconicBtnGrid* grid;
  // One entry per question to the hook: the grid that asked and the row that was selected at that
  // moment.
  std::vector<std::pair<CTovikNonExpIconicBtnGrid*, int>> gateCalls;
  bool gateAnswer = false;

  RuleView() {
    view.resize(660, 160);
    grid = new CTovikNonExpIconicBtnGrid(&view);
    grid->setObjectName("id1452");
    grid->setGeometry(5, 5, 650, 150);
    // The widths add up to 648, which fits the grid's 650 pixels, so the cells the tests click lie
    // inside the viewport.
    QList<int> widths{22, 22, 22, 22, 140, 150, 110, 120, 40};
    EXPECT_TRUE(grid->InitColumns(15, {"", "", "", "", "Rule Name", "File Servers", "Users", "Assigned Policy", "ID"},
                                  widths));
    AddRule("finance shares", 0, 5, "All File Server Group", "Include User", "Audit All", "1");
    AddRule("hr folders", 1, 4, "filer2", "User Group", "Group Policy", "2");
    AddRule("temp cleanup", 0, 5, "filer1,filer3", "All users", "Individual User Policy", "3");
    grid->firstNotifyWindow = &notify;
    // The hook reads the current selection, so the recorded row is the clicked one only if the
    // grid selects the row before it asks.
    Hooks().isRuleAlertConfigured = [this](CTovikNonExpIconicBtnGrid* g) {
      gateCalls.push_back({g, g->IndexOfRow(g->GetCurSel())});
      return gateAnswer;
    };
    view.show();
    QApplication::processEvents();
  }
  // The hook captured this object, so leaving it in place would let a later test call into a
  // destroyed fixture.
  ~RuleView() { Hooks() = ConsoleHooks{}; }

  // Adds the row first and then turns its first four cells into buttons. The texts "1" to "4" are
  // placeholders that the button states replace: rule 1 is given status 4, so its column 1 reads
  // "4" and no longer "2".
  void AddRule(const QString& name, int alert, int status, const QString& servers, const QString& users,
               const QString& policy, const QString& id) {
    EXPECT_TRUE(grid->AddRowWithImages({"1", "2", "3", "4", name, servers, users, policy, id},
                                       {-1, -1, -1, -1, -1, -1, -1, -1, -1}));
    // Rows are appended, so the new one is the last.
    const int row = grid->GetRowCount() - 1;
    const CImageStrip* images = &grid->GetButtonImages();
    // SetButtonItem takes the column before the row, the reverse of Button, Centre and Click.
    EXPECT_TRUE(grid->SetButtonItem(0, row, alert, images));
    EXPECT_TRUE(grid->SetButtonItem(1, row, status, images));
    EXPECT_TRUE(grid->SetButtonItem(2, row, 2, images));
    EXPECT_TRUE(grid->SetButtonItem(3, row, 3, images));
  }

  // The cast is unchecked, so it is valid just for columns 0 to 3, where AddRule has put button
  // items.
  CButtonItem* Button(int row, int column) { return static_cast<CButtonItem*>(grid->GetRow(row)->GetItem(column)); }
  QPoint Centre(int row, int column) { return grid->GetCellRect(grid->GetRow(row), column).center(); }
  // The event goes to the viewport because cell rectangles are in its coordinates. Events are
  // processed afterwards so that queued work is done before a test looks at the result.
  void Click(int row, int column) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, Centre(row, column));
    QApplication::processEvents();
  }
};

TEST(IconicButtonGridTest, LoadsSixFourteenPixelButtonsWithAClearBackground) {
  RuleView rules;
  const CImageStrip& images = rules.grid->GetButtonImages();
  // Stops the test here if the count is off, since the loop below reads images 0 to 5.
  ASSERT_EQ(images.GetCount(), 6);
  EXPECT_EQ(images.GetImageSize(), QSize(14, 14));
  for (int i = 0; i < 6; ++i) {
    const QImage image = images.Image(i).toImage();
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << i;
    // Pixel (7, 7) is the middle of a 14 by 14 icon, so the picture itself must be visible there
    // while the corner stays transparent.
    EXPECT_GT(image.pixelColor(7, 7).alpha(), 0) << i;
  }
  EXPECT_EQ(rules.Button(0, 0)->GetState(), 0);
  EXPECT_EQ(rules.grid->GetRow(1)->text(1), "4");  // the state is the cell's text
  guitest::SaveScreenshot(&rules.view, kShots, "grid_iconic_buttons");
}

TEST(IconicButtonGridTest, AlertSwitchTurnsOnOnlyWhenTheMainWindowAgrees) {
  RuleView rules;
  QSignalSpy changed(rules.grid, &CTovikGridBase::itemChanged);

  rules.gateAnswer = false;
  rules.Click(2, 0);
  EXPECT_EQ(rules.Button(2, 0)->GetState(), 0);
  // A refused click is still reported, with the state that was kept.
  EXPECT_EQ(rules.notify.got, QList<Message>{Message(18, 0, 0)});
  ASSERT_EQ(rules.gateCalls.size(), 1u);
  EXPECT_EQ(rules.gateCalls[0].first, rules.grid);
  EXPECT_EQ(rules.gateCalls[0].second, 2);  // asked about the clicked rule

  rules.gateAnswer = true;
  rules.Click(2, 0);
  EXPECT_EQ(rules.Button(2, 0)->GetState(), 1);
  EXPECT_EQ(rules.grid->GetRow(2)->text(0), "1");
  EXPECT_EQ(rules.notify.got.back(), Message(18, 1, 0));
  rules.gateAnswer = false;
  rules.Click(2, 0);  // switching off asks nobody
  EXPECT_EQ(rules.Button(2, 0)->GetState(), 0);
  EXPECT_EQ(rules.gateCalls.size(), 2u);
  // Three clicks give three signals, so the refused one, which left the state at 0, emits
  // itemChanged too. Its arguments are the row and then the column.
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(changed[0][0].toInt(), 2);
  EXPECT_EQ(changed[0][1].toInt(), 0);

  // State 0 in any other column turns on without asking.
  ASSERT_TRUE(rules.grid->SetButtonItem(1, 0, 0, &rules.grid->GetButtonImages()));
  rules.Click(0, 1);
  EXPECT_EQ(rules.Button(0, 1)->GetState(), 1);
  EXPECT_EQ(rules.gateCalls.size(), 2u);

  // No main window to ask: the alert stays off.
  Hooks().isRuleAlertConfigured = nullptr;
  // An empty hook counts as a refusal and must not be called.
  rules.Click(0, 0);
  EXPECT_EQ(rules.Button(0, 0)->GetState(), 0);
  EXPECT_EQ(rules.notify.got.back(), Message(18, 0, 0));
}

TEST(IconicButtonGridTest, ArrowsStayAndRuleSwitchesToggleWithOneReportPerClick) {
  RuleView rules;
  // States 2 and 3 are the arrows: a click reports them but leaves them as they are, unlike the
  // pairs 0/1 and 4/5.
  rules.Click(1, 2);
  EXPECT_EQ(rules.Button(1, 2)->GetState(), 2);
  EXPECT_EQ(rules.notify.got, QList<Message>{Message(18, 2, 0)});
  rules.Click(1, 3);
  EXPECT_EQ(rules.Button(1, 3)->GetState(), 3);
  EXPECT_EQ(rules.notify.got.back(), Message(18, 3, 0));

  rules.notify.got.clear();
  QList<int> states;
  for (int i = 0; i < 3; ++i) {
    rules.Click(1, 1);
    states << rules.Button(1, 1)->GetState();
  }
  // Rule 1 starts at 4, so three clicks give 5, 4 and 5.
  EXPECT_EQ(states, (QList<int>{5, 4, 5}));
  EXPECT_EQ(rules.notify.got, (QList<Message>{{18, 5, 0}, {18, 4, 0}, {18, 5, 0}}));
  EXPECT_TRUE(rules.view.got.size() <= 6);  // only selection messages reach the view
  // The list still holds what all five clicks sent to the view, so this also shows that message 18
  // did not go to the parent.
  for (const Message& m : rules.view.got) EXPECT_EQ(std::get<0>(m), 21);
}

TEST(IconicButtonGridTest, TheSecondNotifyWindowTakesPrecedenceAndGetsTheResult) {
  RuleView rules;
  Window second;
  second.answer = 7;
  rules.grid->secondNotifyWindow = &second;
  rules.Click(0, 1);
  EXPECT_TRUE(rules.notify.got.isEmpty());
  EXPECT_EQ(second.got, QList<Message>{Message(18, 4, 0)});
  // The receiving window's answer travels back through the grid to the sender. With both windows
  // unset the result is 0.
  EXPECT_EQ(SendUserMessage(rules.grid, 18, 5, 0), 7);

  rules.grid->secondNotifyWindow = nullptr;
  rules.grid->firstNotifyWindow = nullptr;
  EXPECT_EQ(SendUserMessage(rules.grid, 18, 5, 0), 0);
  rules.Click(0, 1);  // nobody to tell: the state still flips
  // Rule 0 started at 5, went to 4 with the first click and is back at 5. The messages sent
  // directly in between did not touch it.
  EXPECT_EQ(rules.Button(0, 1)->GetState(), 5);
}

TEST(IconicButtonGridTest, StatesOutsideTheStripDrawOnlyTheBackgroundAndIgnoreClicks) {
  RuleView rules;
  // The strip has images 0 to 5, so 6 and -1 are the nearest values outside it on either side.
  for (int state : {6, -1}) {
    SCOPED_TRACE(state);
    ASSERT_TRUE(rules.grid->SetButtonItem(3, 1, state, &rules.grid->GetButtonImages()));
    QApplication::processEvents();
    rules.notify.got.clear();
    rules.Click(1, 3);
    EXPECT_EQ(rules.Button(1, 3)->GetState(), state);
    EXPECT_TRUE(rules.notify.got.isEmpty());
    // With no text for such a state, the tooltip falls back to the number itself.
    EXPECT_EQ(rules.Button(1, 3)->GetValueTooltip(), QString::number(state));
    // Deselect so the row colour does not matter, then look at the cell.
    rules.grid->SetCurSel(nullptr);
    QApplication::processEvents();
    const QImage shot = rules.grid->viewport()->grab().toImage();
    // Two pixels are cut off on each side so that lines at the cell's edge are not counted as
    // drawing.
    const QRect cell = rules.grid->GetCellRect(rules.grid->GetRow(1), 3).adjusted(2, 2, -2, -2);
    const QColor base = rules.grid->palette().color(QPalette::Base);
    int other = 0;
    // QRect's bottom and right are the last pixels inside the rectangle, hence the inclusive
    // comparisons.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) other += shot.pixelColor(x, y) != base ? 1 : 0;
    EXPECT_EQ(other, 0);
  }
  // Without any strip a cell draws nothing and ignores clicks as well.
  ASSERT_TRUE(rules.grid->SetButtonItem(3, 0, 3, nullptr));
  rules.notify.got.clear();
  rules.Click(0, 3);
  EXPECT_TRUE(rules.notify.got.isEmpty());
}

TEST(IconicButtonGridTest, HandCursorAndToolTipsBelowTheIcons) {
  RuleView rules;
  const QStringList expected{"Alert disabled",  "Alert enabled",    "Increase Priority",
                             "Decrease Priority", "Rule is disabled", "Rule is enabled"};
  for (int state = 0; state < 6; ++state) {
    // The item belongs to no grid here, so its tooltip can depend on just the state and the strip.
    CButtonItem item(state, &rules.grid->GetButtonImages());
    EXPECT_EQ(item.GetValueTooltip(), expected[state]);
  }
  const QRect cell = rules.grid->GetCellRect(rules.grid->GetRow(0), 1);
  // The rectangle keeps the cell's size and moves 30 pixels down, so that the tip does not cover
  // the icon.
  EXPECT_EQ(rules.Button(0, 1)->GetTooltipRect(cell), cell.translated(0, 30));

  QTest::mouseMove(rules.grid->viewport(), rules.Centre(0, 1));
  QApplication::processEvents();
  EXPECT_EQ(rules.grid->viewport()->cursor().shape(), Qt::PointingHandCursor);
  // Column 5 holds plain text, so moving there must take the hand cursor away again.
  QTest::mouseMove(rules.grid->viewport(), rules.Centre(0, 5));
  QApplication::processEvents();
  EXPECT_NE(rules.grid->viewport()->cursor().shape(), Qt::PointingHandCursor);

  // Sending the help event directly avoids waiting for Qt's hover delay.
  QHelpEvent help(QEvent::ToolTip, rules.Centre(0, 1), rules.grid->viewport()->mapToGlobal(rules.Centre(0, 1)));
  QApplication::sendEvent(rules.grid->viewport(), &help);
  EXPECT_TRUE(guitest::WaitUntil([] { return QToolTip::isVisible(); }, 3000));
  EXPECT_EQ(QToolTip::text(), "Rule is enabled");
  // The tooltip is shared by the whole application and would otherwise still be showing when the
  // next test runs.
  QToolTip::hideText();
}

TEST(IconicButtonGridTest, EnterAndDoubleClickOnButtonsOpenNoRule) {
  RuleView rules;
  // Column 4 is a text column. This first part proves that Enter does send message 24 from there,
  // which gives the absence checked further down its meaning.
  rules.Click(0, 4);
  rules.view.got.clear();
  rules.grid->setFocus();
  QTest::keyClick(rules.grid, Qt::Key_Return);
  EXPECT_EQ(rules.view.got, QList<Message>{Message(24, 0, 0)});

  // The click moves the current column to a button. Both lists are cleared after it, so its own
  // report does not count below.
  rules.Click(0, 1);
  rules.view.got.clear();
  rules.notify.got.clear();
  QTest::keyClick(rules.grid, Qt::Key_Return);
  DoubleClick(rules.grid->viewport(), rules.Centre(0, 2));
  QApplication::processEvents();
  for (const Message& m : rules.view.got) EXPECT_NE(std::get<0>(m), 24);
  // A double-click is one click for the button, as the design's window system had it.
  EXPECT_EQ(rules.notify.got, QList<Message>{Message(18, 2, 0)});
  rules.notify.got.clear();
  DoubleClick(rules.grid->viewport(), rules.Centre(2, 1));
  // Rule 2 starts at 5. Were both presses of the double-click counted, it would be back at 5
  // instead of at 4.
  EXPECT_EQ(rules.Button(2, 1)->GetState(), 4);
  EXPECT_EQ(rules.notify.got, QList<Message>{Message(18, 4, 0)});
  // Two separate clicks are two.
  rules.Click(2, 1);
  rules.Click(2, 1);
  EXPECT_EQ(rules.Button(2, 1)->GetState(), 4);
  // One report from the double-click plus two from the single clicks, which took the state from 4
  // to 5 and back.
  EXPECT_EQ(rules.notify.got.size(), 3);
}

}  // namespace
