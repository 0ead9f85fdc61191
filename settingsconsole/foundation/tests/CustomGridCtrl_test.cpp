/*
 * Tests the policy list grid, in which entry rows hang under group rows and a group row can carry
 * an Include and an Exclude button. FillPolicy supplies the same seven entries in five groups,
 * Editor puts that grid into an owner that records messages, and ClickGroup and Flags press the
 * buttons and read the result back. The tests treat a choice as data of the group, readable
 * without painting, and expect message 21 at the owner when a click lands on an enabled button.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "settingsconsole/foundation/CustomGridCtrl.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);
using Message = guitest::UserMessage;
// The policy editor: keeps every user message the grid sends it.
using Owner = guitest::UserMessageRecorder;

// A policy's object lists, as the policy editor (name column 300) or the
// audit-list wizard (400) fills its list grid.
void FillPolicy(CCustomGridCtrl* grid, int nameWidth = 300) {
  // The asserts return from this function only, so after a failure the caller goes on with a
  // partly filled grid.
  ASSERT_TRUE(grid->InitColumns({"List Name", "Name"}, {100, nameWidth}));
  ASSERT_TRUE(grid->AddRow({"Directories", "D:\\Finance"}));
  ASSERT_TRUE(grid->AddRow({"Directories", "C:\\Shares\\Board"}));
  ASSERT_TRUE(grid->AddRow({"File Masks", "*.xls"}));
  ASSERT_TRUE(grid->AddRow({"Processes", "excel.exe"}));
  ASSERT_TRUE(grid->AddRow({"Events", "File - Create"}));
  ASSERT_TRUE(grid->AddRow({"Events", "Folder - Delete"}));
  ASSERT_TRUE(grid->AddRow({"Monitoring Time", "Weekly"}));
}

// The base is built before the members, which matters because owner is a widget and needs the
// application object; the call in the constructor body runs only after owner exists.
struct Editor : guitest::AppFirst {
  Owner owner;
  CCustomGridCtrl* grid;
  Editor() {
    guitest::App();
    owner.resize(440, 300);
    // Made as a child of owner, which deletes it, so the plain pointer is not freed here.
    grid = new CCustomGridCtrl(&owner);
    grid->setObjectName("id32844");
    grid->setGeometry(10, 10, 420, 280);
    FillPolicy(grid, 400);
  }
  void Show() {
    owner.show();
    QApplication::processEvents();
  }
  // Clicks at `x` pixels from the group row's left edge, `dy` from its vertical centre.
  void ClickGroup(const QString& group, int x, int dy = 0) {
    CGridRow* row = grid->FindGroup(group);
    ASSERT_NE(row, nullptr) << group.toStdString();
    const QRect rect = grid->visualItemRect(row);
    // Column 0 is hidden, so the visible row begins at column 1; x is counted from there and
    // follows any scrolling.
    const int left = grid->columnViewportPosition(1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(left + x, rect.center().y() + dy));
    QApplication::processEvents();
  }
  std::pair<bool, bool> Flags(const QString& group) const {
    const std::optional<GroupChoice> choice = grid->GetGroupChoice(group);
    // A group without buttons reads as neither one chosen, which differs from both pairs the tests
    // expect of a group that has them.
    return choice ? std::make_pair(choice->firstChecked, choice->secondChecked) : std::make_pair(false, false);
  }
};

TEST(MonitoringTimeGridTest, EveryGroupButMonitoringTimeHasIncludeFromItsCreation) {
  // Never shown, never painted: the owner reads the choices right after filling.
  guitest::App();
  CCustomGridCtrl grid;
  FillPolicy(&grid);
  for (const QString group : {"Directories", "File Masks", "Processes", "Events"}) {
    const std::optional<GroupChoice> choice = grid.GetGroupChoice(group);
    ASSERT_TRUE(choice.has_value()) << group.toStdString();
    EXPECT_EQ(choice->firstText, "Include");
    EXPECT_TRUE(choice->firstChecked);
    EXPECT_TRUE(choice->firstEnabled);
    EXPECT_EQ(choice->secondText, "Exclude");
    EXPECT_FALSE(choice->secondChecked);
    EXPECT_TRUE(choice->secondEnabled);
  }
  EXPECT_FALSE(grid.GetGroupChoice("Monitoring Time").has_value());
  EXPECT_FALSE(grid.GetGroupChoice("Drives").has_value());  // no such group
  // Entry rows carry none.
  EXPECT_FALSE(grid.GetGroupChoice(grid.GetRow(0)).has_value());
  EXPECT_TRUE(grid.isColumnHidden(0));
  // Counts entries only, two, one, one, two and one, without the five group rows.
  EXPECT_EQ(grid.GetRowCount(), 7);

  // The owner loads the saved statuses before anything is painted.
  GroupChoice exclude;
  exclude.firstChecked = false;
  exclude.secondChecked = true;
  EXPECT_TRUE(grid.SetGroupChoice("Processes", exclude));
  // A group without buttons refuses a choice instead of storing one.
  EXPECT_FALSE(grid.SetGroupChoice("Monitoring Time", exclude));
  EXPECT_EQ(grid.GetGroupChoice("Processes")->secondChecked, true);

  // Filled again, the groups start over with Include.
  grid.RemoveAll();
  ASSERT_TRUE(grid.AddRow({"Processes", "All Processes"}));
  EXPECT_TRUE(grid.GetGroupChoice("Processes")->firstChecked);
  EXPECT_FALSE(grid.GetGroupChoice("Processes")->secondChecked);
}

TEST(MonitoringTimeGridTest, GroupsOutOfSightHaveTheirChoiceToo) {
  Editor e;
  e.grid->resize(420, 70);  // room for about two rows
  // The numbers are padded to two digits, Kind 00 to Kind 11, so that order by name equals numeric
  // order.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(e.grid->AddRow({QString("Kind %1").arg(i, 2, 10, QChar('0')), "entry"}));
  e.grid->FindGroup("Directories")->setExpanded(false);
  e.Show();
  const std::optional<GroupChoice> last = e.grid->GetGroupChoice("Kind 11");
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->firstChecked);
  // Makes sure the group really was outside the view; otherwise the checks above would prove
  // nothing about hidden rows.
  EXPECT_FALSE(e.grid->viewport()->rect().intersects(e.grid->visualItemRect(e.grid->FindGroup("Kind 11"))));
}

TEST(MonitoringTimeGridTest, ClickingTheButtonsChoosesAndTellsTheOwner) {
  Editor e;
  e.Show();
  const Message choiceMade{21, 0, 0};
  // Counted within column 1, 255 hits Exclude and 185 hits Include. The later clicks at 229 and
  // 299 try the last pixel of each zone, as 230 and 300 are expected to miss in the next test.
  e.ClickGroup("Directories", 255);
  EXPECT_EQ(e.Flags("Directories"), std::make_pair(false, true));
  EXPECT_EQ(e.owner.got, QList<Message>{choiceMade});
  // Other groups keep theirs.
  EXPECT_EQ(e.Flags("Events"), std::make_pair(true, false));
  e.ClickGroup("Directories", 185);
  EXPECT_EQ(e.Flags("Directories"), std::make_pair(true, false));
  // Choosing the button already on tells the owner again.
  e.ClickGroup("Directories", 229);
  EXPECT_EQ(e.Flags("Directories"), std::make_pair(true, false));
  EXPECT_EQ(e.owner.got.size(), 3);
  guitest::SaveScreenshot(&e.owner, kShots, "monitoring_time_grid_include");

  e.ClickGroup("Events", 299);
  EXPECT_EQ(e.Flags("Events"), std::make_pair(false, true));
  EXPECT_EQ(e.owner.got.size(), 4);
  e.grid->SetCurSel(nullptr);
  e.owner.got.clear();
  guitest::SaveScreenshot(&e.owner, kShots, "monitoring_time_grid_exclude");
}

TEST(MonitoringTimeGridTest, ClicksBesideTheButtonsChooseNothing) {
  struct Case {
    int x;
    int dy;
  };
  // Between the two zones, before the first, past the second, and above the shrunk row.
  const Case cases[] = {{179, 0}, {230, 0}, {249, 0}, {300, 0}, {100, 0}, {255, -9}};
  for (const Case& c : cases) {
    // A new editor for each case, so a choice or message from one cannot show up in the next.
    Editor e;
    e.Show();
    e.ClickGroup("File Masks", c.x, c.dy);
    EXPECT_EQ(e.Flags("File Masks"), std::make_pair(true, false)) << c.x << "," << c.dy;
    EXPECT_TRUE(e.owner.got.isEmpty()) << c.x << "," << c.dy;
  }
}

TEST(MonitoringTimeGridTest, MonitoringTimeInAnyCaseHasNoButtons) {
  Editor e;
  ASSERT_TRUE(e.grid->AddRow({"MONITORING TIME", "Always"}));
  e.Show();
  EXPECT_FALSE(e.grid->GetGroupChoice("MONITORING TIME").has_value());
  e.ClickGroup("Monitoring Time", 255);
  e.ClickGroup("MONITORING TIME", 185);
  EXPECT_TRUE(e.owner.got.isEmpty());
  // Entry rows take no choice either, even at the buttons' place.
  const QRect entry = e.grid->visualItemRect(e.grid->GetRow(0));
  QTest::mouseClick(e.grid->viewport(), Qt::LeftButton, {}, QPoint(e.grid->columnViewportPosition(1) + 255, entry.center().y()));
  EXPECT_TRUE(e.owner.got.isEmpty());
}

TEST(MonitoringTimeGridTest, ADisabledButtonCannotBeChosen) {
  Editor e;
  // Include is off and disabled while Exclude is on: the first click must change nothing and send
  // nothing, the second tells the owner although Exclude was already on.
  GroupChoice locked;
  locked.firstChecked = false;
  locked.secondChecked = true;
  locked.firstEnabled = false;
  ASSERT_TRUE(e.grid->SetGroupChoice("Processes", locked));
  e.Show();
  e.ClickGroup("Processes", 185);
  EXPECT_EQ(e.Flags("Processes"), std::make_pair(false, true));
  EXPECT_TRUE(e.owner.got.isEmpty());
  e.ClickGroup("Processes", 255);
  EXPECT_EQ(e.owner.got.size(), 1);
  guitest::SaveScreenshot(&e.owner, kShots, "monitoring_time_grid_locked");
}

TEST(MonitoringTimeGridTest, SelectionAndRightClicksTellTheOwnerNothing) {
  Editor e;
  e.Show();
  const QRect entry = e.grid->visualItemRect(e.grid->GetRow(1));
  QTest::mouseClick(e.grid->viewport(), Qt::LeftButton, {}, entry.center());
  EXPECT_EQ(e.grid->GetCurSel(), e.grid->GetRow(1));
  QTest::mouseClick(e.grid->viewport(), Qt::RightButton, {}, entry.center());
  // At 100 the click lies left of both buttons, so it only selects the group row.
  e.ClickGroup("Events", 100);
  EXPECT_EQ(e.grid->GetCurSel(), e.grid->FindGroup("Events"));
  EXPECT_TRUE(e.owner.got.isEmpty());
}

TEST(MonitoringTimeGridTest, HeaderClicksSortInsideTheGroupsAndChoicesStay) {
  Editor e;
  e.Show();
  e.ClickGroup("Directories", 255);
  QHeaderView* header = e.grid->header();
  const QPoint at(header->sectionViewportPosition(1) + 8, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  CGridRow* directories = e.grid->FindGroup("Directories");
  ASSERT_EQ(directories->childCount(), 2);
  // The entries were added with D: first, so C: on top shows ascending order; the second click
  // reverses it.
  EXPECT_EQ(directories->child(0)->text(1), "C:\\Shares\\Board");
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_EQ(directories->child(0)->text(1), "D:\\Finance");
  QStringList groups;
  for (int i = 0; i < e.grid->topLevelItemCount(); ++i) groups << e.grid->topLevelItem(i)->text(0);
  // Read after the descending click: the groups are still in ascending order, so sorting reversed
  // only their entries.
  EXPECT_EQ(groups, (QStringList{"Directories", "Events", "File Masks", "Monitoring Time", "Processes"}));
  EXPECT_EQ(e.Flags("Directories"), std::make_pair(false, true));
  EXPECT_EQ(e.Flags("Events"), std::make_pair(true, false));
}

TEST(MonitoringTimeGridTest, EntryRowsShowNoGridLinesUnlikeTheOtherGrids) {
  Editor e;
  e.Show();
  EXPECT_FALSE(e.grid->HasGridLines());
  CTovikExpPlainGrid plain;
  EXPECT_TRUE(plain.HasGridLines());
  // An entry row's right cell edge and bottom, beside the short text, against its background.
  const QRect rect = e.grid->visualItemRect(e.grid->GetRow(0));
  // Last pixel of column 1, where a vertical line would be. The assert below keeps the probe
  // inside the grabbed picture, and the background point 10 pixels to the left shares its row.
  const int right = e.grid->columnViewportPosition(1) + e.grid->columnWidth(1) - 1;
  ASSERT_LT(right, e.grid->viewport()->width());
  const QPoint background(right - 10, rect.center().y());
  const QPoint edge(right, rect.center().y());
  const QPoint bottom(right - 10, rect.bottom());
  QImage shot = e.grid->viewport()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(edge), shot.pixelColor(background));
  EXPECT_EQ(shot.pixelColor(bottom), shot.pixelColor(background));
  // The same grid with the lines the other grids have.
  e.grid->SetGridLines(true);
  shot = e.grid->viewport()->grab().toImage();
  EXPECT_NE(shot.pixelColor(edge), shot.pixelColor(background));
  EXPECT_NE(shot.pixelColor(bottom), shot.pixelColor(background));
}

TEST(MonitoringTimeGridTest, InitColumnsNeedsTwoHeadersAndWidths) {
  guitest::App();
  CCustomGridCtrl grid;
  // One call lacks a header and the other a width; both must fail without creating a column.
  EXPECT_FALSE(grid.InitColumns({"List Name"}, {100, 300}));
  EXPECT_FALSE(grid.InitColumns({"List Name", "Name"}, {100}));
  EXPECT_EQ(grid.columnCount(), 0);
}

}  // namespace
