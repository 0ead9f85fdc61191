/*
 * Drives a tree grid of tick boxes with simulated mouse and key events and reads back the ticked,
 * unticked or partly ticked state of its rows. Several tests build a Picker, act on one row and
 * compare all seven rows with an expected list, so an unwanted change elsewhere fails too. Rows
 * start ticked. A toggle passes down from a parent to its children, up from a child to its parent,
 * and across to the same entry under another group. Other tests cover the click limits, the drawn
 * boxes and a flat list.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "settingsconsole/foundation/TovikTreeGrid.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
constexpr int U = CTovikTreeGrid::kUnticked;
constexpr int T = CTovikTreeGrid::kTicked;
constexpr int P = CTovikTreeGrid::kPartlyTicked;

// The "Add User to Rule" picker: groups and their users; bob is in both groups.
struct Picker : guitest::AppFirst {
  // Base classes are constructed before members, so AppFirst runs ahead of this widget; Qt needs
  // its application object before the first QWidget.
  QWidget owner;
  CTovikTreeGrid* grid;
  CGridRow* finance;
  CGridRow* sales;
  CGridRow* alice;
  CGridRow* bob;
  CGridRow* carol;
  CGridRow* salesBob;
  CGridRow* dave;

  Picker() {
    guitest::App();
    owner.resize(460, 240);
    // The owner is the grid's parent and deletes it, so the raw pointers here need no delete and
    // last as long as the Picker.
    grid = new CTovikTreeGrid(&owner);
    grid->setObjectName("id369");
    grid->setGeometry(10, 10, 437, 200);
    // A failure is only recorded here, because the fatal ASSERT macros cannot be used in a
    // constructor.
    EXPECT_TRUE(grid->InitColumns({"User Name", "Applied Policy"}, {150, 100}));
    finance = grid->AddParentRow({"Finance", "Group Policy"});
    // Sales is added before Finance gets its children, so the order of adding differs from the
    // order shown.
    sales = grid->AddParentRow({"Sales", "Group Policy"});
    alice = grid->AddChildRow(finance, {"alice", "Audit All"});
    bob = grid->AddChildRow(finance, {"CORP\\Bob", "Audit All"});
    carol = grid->AddChildRow(finance, {"carol", "finance"});
    // Differs from Finance's bob only in case; the tests expect both rows to change together, so
    // entries must match without regard to case.
    salesBob = grid->AddChildRow(sales, {"corp\\bob", "Audit All"});
    dave = grid->AddChildRow(sales, {"dave", "sales"});
  }
  void Show() {
    owner.show();
    // Runs the pending show and layout events, so that the row positions read by ClickAt are
    // final.
    QApplication::processEvents();
  }
  // Releases the left button at `x` pixels into the first column of the row (pressed there first).
  void ClickAt(CGridRow* row, int x) {
    // Both parts are viewport coordinates, which is why the click goes to the viewport and not to
    // the grid itself.
    const QPoint at(grid->columnViewportPosition(0) + x, grid->visualItemRect(row).center().y());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  // 45 lies inside the child zone of 40 to 50; the 26 used for top-level rows lies inside 21 to
  // 32.
  void ClickChildBox(CGridRow* row) { ClickAt(row, 45); }
  void ClickTopBox(CGridRow* row) { ClickAt(row, 26); }
  void Space(CGridRow* row) {
    // The key acts on the current row, so the row must be made current first.
    grid->setCurrentItem(row);
    QTest::keyClick(grid, Qt::Key_Space);
    QApplication::processEvents();
  }
  // Top to bottom as shown: finance, alice, bob, carol, sales, salesBob, dave. The expected lists
  // below use the same order.
  std::vector<int> States() const {
    return {CTovikTreeGrid::GetCheckImage(finance), CTovikTreeGrid::GetCheckImage(alice),
            CTovikTreeGrid::GetCheckImage(bob),     CTovikTreeGrid::GetCheckImage(carol),
            CTovikTreeGrid::GetCheckImage(sales),   CTovikTreeGrid::GetCheckImage(salesBob),
            CTovikTreeGrid::GetCheckImage(dave)};
  }
};

TEST(TreeGridTest, RowsStartTickedAndTheRowListRunsInTheOrderShown) {
  Picker p;
  EXPECT_EQ(p.States(), (std::vector<int>{T, T, T, T, T, T, T}));
  EXPECT_EQ(p.grid->columnCount(), 2);
  EXPECT_EQ(p.grid->headerItem()->text(0), "User Name");
  EXPECT_EQ(p.grid->header()->sectionSize(0), 150);
  // Children added after the second parent still follow their own parent.
  ASSERT_EQ(p.grid->GetRowCount(), 7);
  const std::vector<CGridRow*> expected{p.finance, p.alice, p.bob, p.carol, p.sales, p.salesBob, p.dave};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(p.grid->GetRow(i), expected[static_cast<size_t>(i)]) << i;
  // What callers read: image, parent, the two texts.
  EXPECT_EQ(p.carol->parent(), p.finance);
  EXPECT_EQ(p.carol->text(1), "finance");
  EXPECT_TRUE(CTovikTreeGrid::IsTicked(p.carol));
  EXPECT_EQ(p.grid->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_FALSE(p.grid->header()->sectionsClickable());
  EXPECT_EQ(p.grid->AddChildRow(nullptr, {"x"}), nullptr);

  CTovikTreeGrid lone;
  // Texts and widths must be equal in number. A mismatch either way is refused before any column
  // is made, so the count stays 0.
  EXPECT_FALSE(lone.InitColumns({"File Servers"}, {150, 100}));
  EXPECT_FALSE(lone.InitColumns({"File Servers", "Domain/Workgroup"}, {150}));
  EXPECT_EQ(lone.columnCount(), 0);
}

TEST(TreeGridTest, ClickingChildBoxesSetsTheParentToAllNoneOrSome) {
  Picker p;
  p.Show();
  p.ClickChildBox(p.carol);
  EXPECT_EQ(p.States(), (std::vector<int>{P, T, T, U, T, T, T}));
  p.ClickChildBox(p.alice);
  // Finance stays partly ticked because bob is still ticked.
  EXPECT_EQ(p.States(), (std::vector<int>{P, U, T, U, T, T, T}));
  // bob stands under both groups: both follow, and both groups show it.
  p.ClickChildBox(p.bob);
  // Finance has no ticked child left and becomes unticked, while Sales keeps dave and becomes
  // partly ticked.
  EXPECT_EQ(p.States(), (std::vector<int>{U, U, U, U, P, U, T}));
  p.ClickChildBox(p.salesBob);
  // Ticking the Sales copy brings bob back in Finance as well: Finance has one of three ticked,
  // Sales has both.
  EXPECT_EQ(p.States(), (std::vector<int>{P, U, T, U, T, T, T}));
  guitest::SaveScreenshot(&p.owner, kShots, "tree_grid_mixed");
  p.ClickChildBox(p.alice);
  p.ClickChildBox(p.carol);
  EXPECT_EQ(p.States(), (std::vector<int>{T, T, T, T, T, T, T}));
}

TEST(TreeGridTest, ClickingATopLevelBoxGivesItsStateToAllItsChildren) {
  Picker p;
  p.Show();
  p.ClickTopBox(p.finance);
  // Finance's bob carries the untick to Sales' bob.
  EXPECT_EQ(p.States(), (std::vector<int>{U, U, U, U, P, U, T}));
  p.ClickTopBox(p.finance);
  EXPECT_EQ(p.States(), (std::vector<int>{T, T, T, T, T, T, T}));
  // A partly ticked parent becomes ticked with all its children.
  p.ClickChildBox(p.dave);
  EXPECT_EQ(CTovikTreeGrid::GetCheckImage(p.sales), P);
  // Sales goes from partly ticked to ticked, not to unticked, and dave is ticked again with it.
  p.ClickTopBox(p.sales);
  EXPECT_EQ(p.States(), (std::vector<int>{T, T, T, T, T, T, T}));
}

TEST(TreeGridTest, OnlyClicksOnTheCheckBoxToggle) {
  struct Case {
    bool child;
    int x;
    bool toggles;
  };
  // The cases sit on both sides of each limit: 20/21 and 32/33 for top-level rows, 39/40 and 50/51
  // for children. A child at 26 shows that the top-level zone does not apply to child rows.
  const Case cases[] = {{false, 20, false}, {false, 21, true},  {false, 32, true},  {false, 33, false},
                        {false, 100, false}, {true, 39, false}, {true, 40, true},   {true, 50, true},
                        {true, 51, false},   {true, 26, false}, {true, 200, false}};
  for (const Case& c : cases) {
    // A new Picker for each case keeps an earlier toggle from affecting the next one.
    Picker p;
    p.Show();
    CGridRow* row = c.child ? p.carol : p.sales;
    const int before = CTovikTreeGrid::GetCheckImage(row);
    p.ClickAt(row, c.x);
    EXPECT_EQ(CTovikTreeGrid::GetCheckImage(row) != before, c.toggles) << (c.child ? "child" : "top") << " x=" << c.x;
  }
}

TEST(TreeGridTest, TheDrawnCheckBoxesLieOnTheClickZones) {
  Picker p;
  p.Show();
  const QImage shot = p.grid->viewport()->grab().toImage();
  const QColor border(28, 81, 128);
  // Scans one pixel line through the middle of the row and returns the first and last
  // border-coloured pixel, relative to the first column. Without a match both ends come from -1.
  // Widget coordinates index the image directly, which holds at a device pixel ratio of 1.
  const auto boxSpan = [&](CGridRow* row) {
    const int y = p.grid->visualItemRect(row).center().y();
    int first = -1;
    int last = -1;
    for (int x = 0; x < 120; ++x) {
      if (shot.pixelColor(x, y) != border) continue;
      if (first < 0) first = x;
      last = x;
    }
    return std::make_pair(first - p.grid->columnViewportPosition(0), last - p.grid->columnViewportPosition(0));
  };
  EXPECT_EQ(boxSpan(p.finance), std::make_pair(CTovikTreeGrid::kTopBoxLeft, CTovikTreeGrid::kTopBoxRight));
  const auto child = boxSpan(p.alice);
  EXPECT_EQ(child.first, CTovikTreeGrid::kChildBoxLeft);
  // A child's box may be drawn one pixel past the right limit, whereas the top-level box must
  // match at both ends.
  EXPECT_LE(child.second, CTovikTreeGrid::kChildBoxRight + 1);
}

TEST(TreeGridTest, AClickBelowTheRowsLeavesTheCurrentRowAlone) {
  Picker p;
  p.Show();
  p.grid->setCurrentItem(p.dave);
  const QRect last = p.grid->visualItemRect(p.dave);
  // 45 would hit a child's check box if a row were there, so only the missing row keeps the click
  // from toggling. The assertion below makes sure that the point is empty.
  const QPoint below(p.grid->columnViewportPosition(0) + 45, last.bottom() + 30);
  ASSERT_EQ(p.grid->itemAt(below), nullptr);
  QTest::mouseClick(p.grid->viewport(), Qt::LeftButton, {}, below);
  EXPECT_EQ(CTovikTreeGrid::GetCheckImage(p.dave), T);
}

TEST(TreeGridTest, SpaceTogglesTheCurrentRowLikeAClick) {
  Picker p;
  p.Show();
  p.Space(p.carol);
  EXPECT_EQ(p.States(), (std::vector<int>{P, T, T, U, T, T, T}));
  p.Space(p.carol);
  EXPECT_EQ(p.States(), (std::vector<int>{T, T, T, T, T, T, T}));
  // An entry under two groups stays the same in both, as with the mouse.
  p.Space(p.salesBob);
  EXPECT_EQ(p.States(), (std::vector<int>{P, T, U, T, P, U, T}));
  p.Space(p.sales);
  // Sales was partly ticked, so Space ticks it and its children; bob follows in Finance, which
  // becomes fully ticked too.
  EXPECT_EQ(p.States(), (std::vector<int>{T, T, T, T, T, T, T}));
  p.Space(p.sales);
  // The second Space unticks Sales with its children, and bob's untick leaves Finance partly
  // ticked.
  EXPECT_EQ(p.States(), (std::vector<int>{P, T, U, T, U, U, U}));
  // Other keys change nothing.
  p.grid->setCurrentItem(p.alice);
  QTest::keyClick(p.grid, Qt::Key_A);
  QTest::keyClick(p.grid, Qt::Key_Return);
  EXPECT_EQ(CTovikTreeGrid::GetCheckImage(p.alice), T);
  guitest::SaveScreenshot(&p.owner, kShots, "tree_grid_space");
}

TEST(TreeGridTest, ChildrenStateLooksOnlyAtUntickedAndTickedChildren) {
  Picker p;
  // The result is 1 when all children are ticked, 2 for a mixture and -1 when there are none, as
  // the checks below show.
  EXPECT_EQ(CTovikTreeGrid::GetChildrenState(p.finance), 1);
  p.grid->SyncSameEntries("ALICE", P);  // partly ticked counts as ticked
  EXPECT_EQ(CTovikTreeGrid::GetCheckImage(p.alice), T);
  // Called directly, without a click, this still updates the parent: Finance is partly ticked
  // afterwards.
  p.grid->SyncSameEntries("alice", U);
  EXPECT_EQ(CTovikTreeGrid::GetChildrenState(p.finance), 2);
  EXPECT_EQ(CTovikTreeGrid::GetCheckImage(p.finance), P);
  CGridRow* empty = p.grid->AddParentRow({"Nobody", ""});
  EXPECT_EQ(CTovikTreeGrid::GetChildrenState(empty), -1);
  p.grid->ToggleRow(empty);  // a parent without children just toggles itself
  EXPECT_EQ(CTovikTreeGrid::GetCheckImage(empty), U);
}

TEST(TreeGridTest, ServerListWithoutChildrenIsAListOfBoxes) {
  // The agent update page: one top-level row per server.
  guitest::App();
  QWidget owner;
  owner.resize(300, 120);
  auto* grid = new CTovikTreeGrid(&owner);
  grid->setGeometry(5, 5, 290, 110);
  ASSERT_TRUE(grid->InitColumns({"File Server", "Domain"}, {150, 120}));
  CGridRow* fs1 = grid->AddParentRow({"fs1", "CORP"});
  CGridRow* fs2 = grid->AddParentRow({"fs2", "CORP"});
  owner.show();
  QApplication::processEvents();
  // 25 lies in the top-level zone of 21 to 32. Both rows have the same domain text, yet only the
  // clicked one may change.
  const QPoint at(grid->columnViewportPosition(0) + 25, grid->visualItemRect(fs2).center().y());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(CTovikTreeGrid::GetCheckImage(fs1), T);
  EXPECT_EQ(CTovikTreeGrid::GetCheckImage(fs2), U);
  guitest::SaveScreenshot(&owner, kShots, "tree_grid_servers");
}

}  // namespace
