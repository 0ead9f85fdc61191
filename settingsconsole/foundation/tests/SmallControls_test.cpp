/*
 * Drives small console controls on shown widgets and checks their state, geometry, sent messages
 * and painted pixels. A test builds a parent, shows it, lets the event loop run so that layout and
 * painting happen, then acts by simulated mouse and keys or by direct calls. The tab tests share a
 * helper window whose view records the messages sent to the owner. The application's style and the
 * table of account window makers are shared by the whole process, so the task pane tests set them
 * up themselves and the table is emptied again at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include "gui/Looks.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "settingsconsole/foundation/SmallLists.h"
#include "settingsconsole/foundation/TabControls.h"
#include "settingsconsole/foundation/TaskPanes.h"
#include "settingsconsole/foundation/XPGroupBox.h"

namespace {

// The macro has to expand to a string literal, because QStringLiteral accepts nothing else.
const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// A view that records the user messages it gets.
using View = guitest::UserMessageRecorder;
using Message = guitest::UserMessage;

// Checks the bare decision without any widget: which child view, if any, a report of an active tab
// leads to.
TEST(TabSwitchTest, ChildViewByOwnerAndTab) {
  // An empty child means that nothing is to be sent. For owner 19 the result is 54 plus the tab,
  // unless that tab is already current: tab 2 with current 1 gives 56, with current 2 nothing. For
  // owner 18 the middle tab has no child view, and tabs outside 0 to 2 give nothing for either
  // owner.
  struct Case {
    int owner, tab, current;
    std::optional<int> child;
  };
  const Case cases[] = {
      {18, 0, -1, 51}, {18, 1, -1, std::nullopt}, {18, 2, -1, 53}, {18, 3, -1, std::nullopt},
      {18, 0, 0, 51},  // the settings view has no current page: every report counts
      {19, 0, -1, 54}, {19, 1, 0, 55}, {19, 2, 1, 56}, {19, 2, 2, std::nullopt}, {19, 3, 2, std::nullopt},
      {19, -1, 2, std::nullopt}, {17, 0, -1, std::nullopt}, {0, 2, -1, std::nullopt},
  };
  // The inputs are printed with a failure because all rows share this one line; a failed row does
  // not stop the later ones.
  for (const Case& c : cases) {
    EXPECT_EQ(TabSwitchChildView(c.owner, c.tab, c.current), c.child) << c.owner << " " << c.tab << " " << c.current;
  }
}

// The base class is constructed before the members, so its work is done before the view, a widget
// that needs an application object, comes to life.
struct SwitchView : guitest::AppFirst {
  View view;
  // Owned by the view through Qt's parent link, so it is not deleted here.
  CTovikTabCtrl* tabs;
  QList<QLabel*> pages;
  SwitchView(int viewId, const QStringList& titles) {
    guitest::App();
    view.resize(420, 220);
    tabs = new CTovikTabCtrl(&view);
    tabs->setGeometry(10, 10, 400, 200);
    for (const QString& title : titles) {
      pages << new QLabel(title + " page");
      tabs->addTab(pages.back(), title);
    }
    // Set after the tabs are in: adding the first tab already makes it current, and a report of
    // that would mix with the messages the tests count from their clicks.
    tabs->SetOwnerView(&view, viewId);
    view.show();
    QApplication::processEvents();
  }
  // Clicks the real tab bar, so the change takes the same way as a user's. Clicking the tab that
  // is already current changes no index.
  void Click(int tab) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    QApplication::processEvents();
  }
};

TEST(TovikTabCtrlTest, MessageServiceViewAsksForTheFirstAndThirdTabsOnly) {
  SwitchView v(18, {"Email Settings", "Network Settings", "SMS Settings"});
  v.Click(1);
  EXPECT_TRUE(v.pages[1]->isVisible());
  EXPECT_TRUE(v.view.got.isEmpty());
  guitest::SaveScreenshot(&v.view, kShots, "tabs_message_service_middle");
  v.Click(2);
  v.Click(0);
  v.tabs->OnChangeActiveTab(0);  // the kit reports the same tab again
  // The second number is the owner's view id and the third the child view from the decision above.
  // The middle tab leaves no entry, while the direct repeat of tab 0 adds a second 51.
  EXPECT_EQ(v.view.got, QList<Message>({{17, 18, 53}, {17, 18, 51}, {17, 18, 51}}));
}

TEST(TovikTabCtrlTest, RecipientViewTellsEachNewPageOnce) {
  SwitchView v(19, {"Email Recipients", "Network Recipients", "SMS Recipients"});
  // Still -1 although a tab is showing, so the first report counts as new whichever tab it names.
  EXPECT_EQ(v.tabs->GetCurrentRecipientPage(), -1);
  v.Click(2);
  EXPECT_EQ(v.tabs->GetCurrentRecipientPage(), 2);
  v.tabs->OnChangeActiveTab(2);  // the same tab again: nothing
  v.Click(2);
  v.Click(0);
  v.Click(1);
  // Five actions give three messages: the repeated report and the second click on tab 2 are
  // dropped, and tabs 2, 0 and 1 give 56, 54 and 55.
  EXPECT_EQ(v.view.got, QList<Message>({{17, 19, 56}, {17, 19, 54}, {17, 19, 55}}));
  EXPECT_EQ(v.tabs->GetCurrentRecipientPage(), 1);
  EXPECT_TRUE(v.pages[1]->isVisible());
  guitest::SaveScreenshot(&v.view, kShots, "tabs_recipients");
}

TEST(IbTabCtrlTest, ShowsThePageOfTheChosenTabOverItsArea) {
  guitest::App();
  QWidget page;  // the alert step of the rule wizard
  page.resize(360, 280);
  auto* tabs = new CIbTabCtrl(&page);
  tabs->setObjectName("id1358");
  tabs->setGeometry(20, 30, 320, 220);
  QList<QLabel*> pages;
  for (const char* title : {"Email", "Network", "SMS"}) {
    // The pages are siblings of the tab control, not its children, so their geometry below is in
    // the coordinates of the common parent.
    auto* child = new QLabel(QString("%1 recipients").arg(title), &page);
    // A label normally lets what lies under it show through; here that would be the tab control.
    child->setAutoFillBackground(true);
    child->setAlignment(Qt::AlignCenter);
    pages << child;
    tabs->AddPage(title, -1, child);
  }
  page.show();
  QApplication::processEvents();
  // Children made before their parent is shown appear with it unless hidden explicitly, so adding
  // a page must have hidden it.
  for (QLabel* child : pages) EXPECT_FALSE(child->isVisible());
  EXPECT_EQ(tabs->GetPageCount(), 3);

  tabs->SetCurrentPage(0);
  tabs->ShowPage(pages[0]);
  EXPECT_TRUE(pages[0]->isVisible());
  // The control is 320 by 220 at (20, 30), so the page lies at (18, 30) and measures 316 by 190.
  EXPECT_EQ(pages[0]->geometry(), QRect(20 - 2, 30, 320 - 4, 220 - 30));

  tabs->SetFlatLayout(true);
  QTabBar* bar = tabs->GetTabBar();
  // The click alone must swap the pages; unlike the first page, this one gets no ShowPage call.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(tabs->GetCurrentPage(), 2);
  EXPECT_FALSE(pages[0]->isVisible());
  EXPECT_TRUE(pages[2]->isVisible());
  // The flat layout insets the page by 3 on both sides and starts it 28 lower: (23, 58), 314 by
  // 188, ending 4 above the control's lower edge.
  EXPECT_EQ(pages[2]->geometry(), QRect(20 + 3, 30 + 28, 320 - 6, 220 - 32));
  guitest::SaveScreenshot(&page, kShots, "ibtab_sms_page");

  // A program's selection shows nothing by itself.
  tabs->SetCurSel(1);
  EXPECT_EQ(tabs->GetCurrentPage(), 2);
  EXPECT_TRUE(pages[2]->isVisible());
  EXPECT_FALSE(pages[1]->isVisible());
}

TEST(HScrollListBoxTest, ExtentFitsTheWidestLine) {
  guitest::App();
  QWidget dialog;
  dialog.resize(200, 160);
  auto* list = new CHScrollListBox(&dialog);
  list->setObjectName("id1159");
  list->setGeometry(10, 10, 120, 120);
  dialog.show();
  QApplication::processEvents();
  const QString narrow = "Size > 10";
  const QString wide = "(File Name = \"report.docx\") AND (Event = Delete) OR (User = administrator)";
  // Uses the list's own font, read after showing, so that the expected widths rest on the same
  // measurements as the list's.
  const QFontMetrics metrics(list->font());
  const int narrowWidth = metrics.horizontalAdvance(narrow) + 3;
  const int wideWidth = metrics.horizontalAdvance(wide) + 3;
  // If the two lines were equally wide, the growing and shrinking checked below would prove
  // nothing.
  ASSERT_LT(narrowWidth, wideWidth);

  EXPECT_EQ(list->AddString(narrow), 0);
  EXPECT_EQ(list->GetHorizontalExtent(), narrowWidth);
  EXPECT_EQ(list->InsertString(0, wide), 0);
  EXPECT_EQ(list->GetHorizontalExtent(), wideWidth);
  EXPECT_EQ(list->AddString("x"), 2);
  EXPECT_EQ(list->GetHorizontalExtent(), wideWidth);  // a narrower line leaves it
  // Three lines are present, so position 7 is refused.
  EXPECT_EQ(list->InsertString(7, "nowhere"), CHScrollListBox::kError);
  QApplication::processEvents();
  const QScrollBar* bar = list->horizontalScrollBar();
  // The scroll bar appears through later layout events, hence the wait instead of an immediate
  // check.
  ASSERT_TRUE(guitest::WaitUntil([&] { return bar->isVisible(); }, 3000));
  // A scroll bar's maximum is the part that does not fit: an extent of 400 in a viewport of 116
  // gives 284.
  EXPECT_EQ(bar->maximum(), wideWidth - list->viewport()->width());
  guitest::SaveScreenshot(&dialog, kShots, "hscroll_listbox_wide");

  // Returns the number of lines left, not an index. With the widest line gone the extent must be
  // found anew from the remaining ones, here the narrow text and "x".
  EXPECT_EQ(list->DeleteString(0), 2);
  EXPECT_EQ(list->GetHorizontalExtent(), narrowWidth);
  EXPECT_EQ(list->DeleteString(5), CHScrollListBox::kError);
  EXPECT_TRUE(guitest::WaitUntil([&] { return !bar->isVisible(); }, 3000));
  EXPECT_EQ(bar->maximum(), 0);
  list->ResetContent();
  EXPECT_EQ(list->GetHorizontalExtent(), 0);
  EXPECT_EQ(list->GetCount(), 0);

  // With tab stops a line measures its expanded tabs plus 2.
  list->SetUseTabStops(true);
  list->AddString("a\tb");
  // The tab must add more than four average characters; measured as a plain character it could
  // stay below that.
  EXPECT_GT(list->GetHorizontalExtent(), metrics.horizontalAdvance("ab") + 2 + 4 * metrics.averageCharWidth());
  EXPECT_EQ(list->GetHorizontalExtent(), list->TextWidth("a\tb"));
}

TEST(ListCtrlStaticTest, MousePressesSelectNothingButTheKeyboardDoes) {
  guitest::App();
  QWidget pane;
  pane.resize(300, 150);
  auto* list = new CListCtrlStatic(&pane);
  list->setObjectName("id1423");
  list->setGeometry(10, 10, 280, 130);
  list->InsertColumn(0, "Name", Qt::AlignLeft, 200);
  for (const char* name : {"administrator", "auditor", "guest"}) list->InsertItem(list->GetItemCount(), name);
  auto* other = new QLineEdit(&pane);
  other->setGeometry(10, 140, 100, 8);
  pane.show();
  QApplication::processEvents();
  other->setFocus();
  // The point has to lie on a real row, or the empty selection below would hold for any list. The
  // rectangle is in viewport coordinates, so the clicks go to the viewport.
  const QPoint onRow = list->visualItemRect(list->topLevelItem(1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onRow);
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, onRow);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onRow);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  // The presses must not take the keyboard focus from the edit field either.
  EXPECT_TRUE(other->hasFocus());

  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->selectedItems().size(), 1);
  // Compares with the current row rather than a fixed one, so the test does not depend on where
  // the first Down key starts.
  EXPECT_EQ(list->selectedItems()[0]->text(0), list->topLevelItem(list->currentIndex().row())->text(0));
  guitest::SaveScreenshot(&pane, kShots, "listctrl_static_keyboard");
}

TEST(XPGroupBoxTest, CaptionFollowsTheTitleAndBreaksTheFrame) {
  guitest::App();
  QWidget dialog;
  dialog.resize(300, 200);
  auto* box = new CXPGroupBox("Create query", &dialog);
  box->setGeometry(10, 10, 280, 80);
  // Frame, ground and caption get clearly different colours, so that a single pixel tells which of
  // them was painted there.
  box->SetBorderColor(QColor(0, 0, 160)).SetBackgroundColor(QColor(255, 255, 220)).SetCaptionTextColor(QColor(160, 0, 0));
  auto* empty = new CXPGroupBox(QString(), &dialog);
  empty->setGeometry(10, 100, 280, 80);
  empty->SetBorderColor(QColor(0, 0, 160));
  dialog.show();
  QApplication::processEvents();

  QImage shot = box->grab().toImage();
  const QRect caption = box->CaptionRect();
  ASSERT_GT(caption.width(), 0);
  EXPECT_EQ(caption.left(), 1 + 10);
  // The frame's upper line runs through the middle of the caption: a caption 16 high puts it at y
  // 9.
  const int frameY = 1 + caption.height() / 2;
  EXPECT_EQ(shot.pixelColor(caption.left() - 4, frameY), QColor(0, 0, 160));
  EXPECT_EQ(shot.pixelColor(caption.right() + 4, frameY), QColor(0, 0, 160));
  for (int x = caption.left(); x <= caption.right(); ++x) {
    EXPECT_NE(shot.pixelColor(x, frameY), QColor(0, 0, 160)) << "frame not broken at " << x;
  }
  guitest::SaveScreenshot(&dialog, kShots, "groupbox_frame");

  // A new title shows at the next painting.
  box->setTitle("Condition");
  QApplication::processEvents();
  EXPECT_EQ(box->CaptionRect().width(), QFontMetrics(box->CaptionFont()).horizontalAdvance("Condition"));

  // Without a title the frame is unbroken.
  const QImage plain = empty->grab().toImage();
  // With a caption height of 0 the same formula puts the upper line at y 1, which is the row
  // sampled below.
  EXPECT_EQ(empty->CaptionRect().size(), QSize(0, 0));
  for (int x = 20; x < 260; x += 20) EXPECT_EQ(plain.pixelColor(x, 1), QColor(0, 0, 160)) << x;

  // Alignment and the window style.
  box->SetAlignment(CXPGroupBox::kRight).SetFontBold(true).SetFontSize(11);
  // A QRect's right edge is its last pixel inside, hence one of the subtracted ones: a box 280
  // wide gives 268. The larger bold text must grow to the left.
  EXPECT_EQ(box->CaptionRect().right(), box->width() - 1 - 1 - 10);
  // 7 is not an alignment value, and it falls back to left.
  box->SetAlignment(7);
  EXPECT_EQ(box->AlignmentValue(), CXPGroupBox::kLeft);
  box->SetBoxStyle(CXPGroupBox::kWindow).SetBackgroundColors(QColor(200, 220, 255), QColor(255, 255, 255));
  box->SetAlignment(CXPGroupBox::kCentre);
  QApplication::processEvents();
  const QRect centred = box->CaptionRect();
  // Centred within the 278 pixels inside the border: a caption 60 wide starts at 110.
  EXPECT_EQ(centred.left(), 1 + (box->width() - 2 - centred.width()) / 2);
  EXPECT_EQ(centred.top(), 1 + 2);
  shot = box->grab().toImage();
  // The caption band is the caption's height plus 4, and 10 more is well inside the body, which
  // has the second colour. The next sample is in the band, left of the centred text.
  EXPECT_EQ(shot.pixelColor(20, 1 + centred.height() + 4 + 10), QColor(255, 255, 255));
  EXPECT_EQ(shot.pixelColor(20, 1 + 2), QColor(200, 220, 255));
  guitest::SaveScreenshot(&dialog, kShots, "groupbox_window_style");
}

TEST(TovikTaskPanelTest, SendAlertThroughPaneHoldsTheThreeAccountWindows) {
  guitest::App();
  // The table is shared, so makers left by other code are dropped first. The network and SMS
  // makers stay unset, and the pane still has windows for those accounts.
  AlertAccountWindows() = {};
  QWidget* emailMade = nullptr;
  // Has to be installed before Create, which calls it. It captures a local variable by reference,
  // so it must not stay in the table after this test.
  AlertAccountWindows().email = [&](QWidget* pane) {
    auto* window = new QLabel("admin@example.test", pane);
    emailMade = window;
    return window;
  };
  CTovikTaskPanel pane;
  pane.resize(240, 420);
  ASSERT_TRUE(pane.Create());
  pane.show();
  QApplication::processEvents();
  EXPECT_NE(qobject_cast<CMyVisualManager2003*>(QApplication::style()), nullptr);
  EXPECT_EQ(pane.GetCaption(), "Send Alert Through");
  ASSERT_EQ(pane.GetGroupCount(), 3);
  EXPECT_EQ(pane.GetGroupName(0), "Email Account");
  EXPECT_EQ(pane.GetGroupName(1), "Network Account");
  EXPECT_EQ(pane.GetGroupName(2), "SMS Account");
  EXPECT_FALSE(pane.IsGroupCollapsed(0));
  EXPECT_TRUE(pane.IsGroupCollapsed(1));
  EXPECT_TRUE(pane.IsGroupCollapsed(2));
  EXPECT_EQ(pane.GetGroupVertOffset(), 8);
  EXPECT_EQ(pane.GetGroupCaptionHeight(), 13);
  EXPECT_EQ(pane.EmailAccountWindow(), emailMade);
  // The maker gave its label no object name, so the pane sets it.
  EXPECT_EQ(pane.EmailAccountWindow()->objectName(), "id65535");
  EXPECT_EQ(pane.NetworkAccountWindow()->objectName(), "id65535");
  EXPECT_EQ(pane.EmailAccountWindow()->height(), CTovikTaskPanel::kGroupHeight);
  EXPECT_TRUE(pane.EmailAccountWindow()->isVisible());
  EXPECT_FALSE(pane.SmsAccountWindow()->isVisible());
  guitest::SaveScreenshot(&pane, kShots, "alert_task_panel");

  // Captions collapse and expand their groups.
  QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.GetGroupCaptionRect(2).center());
  EXPECT_FALSE(pane.IsGroupCollapsed(2));
  EXPECT_TRUE(pane.SmsAccountWindow()->isVisible());
  EXPECT_EQ(pane.SmsAccountWindow()->height(), CTovikTaskPanel::kGroupHeight);
  guitest::SaveScreenshot(&pane, kShots, "alert_task_panel_sms_open");

  // A window that cannot be made fails the pane.
  AlertAccountWindows().network = [](QWidget*) -> QWidget* { return nullptr; };
  CTovikTaskPanel failing;
  EXPECT_FALSE(failing.Create());
  // Drops the makers, one of which refers to a local of this test.
  AlertAccountWindows() = {};
}

TEST(TaskPaneCustomizedTest, NamedPaneWithTheRuleViewsGroups) {
  guitest::App();
  // The style belongs to the whole application, so the look is chosen here instead of depending on
  // what an earlier test left.
  ApplyLook(new CMyVisualManager2007);
  CTaskPaneCustomized pane("Tasks Pane");
  pane.setObjectName("id115");
  pane.resize(300, 520);
  EXPECT_EQ(pane.GetCaption(), "Tasks Pane");
  const struct {
    const char* name;
    int height;
  } groups[] = {{"Rule Summary", 120}, {"Rule Users", 165}, {"Rule Alerts", 145}};
  QList<QWidget*> panes;
  for (const auto& g : groups) {
    const int group = pane.AddGroup(g.name, false, false, QIcon(":/icon/582"));
    auto* child = new QLabel(QString("%1 pane").arg(g.name), &pane);
    child->setAlignment(Qt::AlignCenter);
    // The group index from AddGroup ties the window to its caption.
    ASSERT_TRUE(pane.AddWindow(group, child, g.height));
    panes << child;
  }
  pane.show();
  QApplication::processEvents();
  // The heights add up to 430 of the pane's 520, which leaves 90 for captions and gaps, so no
  // window needs to be squeezed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(panes[i]->height(), groups[i].height);
  guitest::SaveScreenshot(&pane, kShots, "tasks_pane_rule_view");
}

}  // namespace
