/*
 * Drives the console's expandable and flat grids with real mouse and key events and checks their
 * contents, their colours and the messages they send. Each grid sits in a recording parent window,
 * and most tests compare the three-number messages which that window collected. The id passed to
 * InitColumns selects behaviour such as grouping, message numbers and built-in names, so columns
 * must be set up before rows are added. Rows are addressed by their order of addition, while the
 * Column helper reads the order on display, and the two part ways after sorting or grouping. A
 * grid has to be shown before it is clicked, so that cell positions are settled.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QSignalSpy>
#include <QTest>

#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

using guitest::AppFirst;
using guitest::DoubleClick;
using Message = guitest::UserMessage;
// A grid's parent window: keeps every user message it gets.
using Owner = guitest::UserMessageRecorder;

// The AppFirst base is constructed before the owner member, which is a widget and needs the
// application. The grid is created on the owner as its parent, so the struct keeps only a plain
// pointer.
template <typename Grid>
struct Shown : AppFirst {
  Owner owner;
  Grid* grid;
  Shown() {
    owner.resize(640, 260);
    grid = new Grid(&owner);
    grid->setObjectName("id100");
    grid->setGeometry(5, 5, 630, 250);
  }
  void Show() {
    owner.show();
    // Handles the pending show and layout events, so that cell rectangles taken afterwards are the
    // final ones.
    QApplication::processEvents();
  }
};

// The row is the index by order of addition and not the line on screen, so the helper still finds
// the same row after a sort.
QPoint CellCentre(CTovikGridBase* grid, int row, int column) {
  return grid->GetCellRect(grid->GetRow(row), column).center();
}

void Click(CTovikGridBase* grid, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
  // Cell and item rectangles are in viewport coordinates, so the event goes to the viewport and
  // not to the grid itself.
  QTest::mouseClick(grid->viewport(), button, {}, at);
  // Messages posted by the click reach the owner only when events are processed, so this must
  // happen before a test reads them.
  QApplication::processEvents();
}

QPoint GroupCentre(CTovikExpPlainGrid* grid, const QString& name) {
  return grid->visualItemRect(grid->FindGroup(name)).center();
}

void ClickHeader(CTovikGridBase* grid, int column) {
  QHeaderView* header = grid->header();
  // Eight pixels from the section's left edge is inside the section but clear of the border, where
  // a press would start a resize.
  const QPoint at(header->sectionViewportPosition(column) + 8, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

// Reads one column in display order, either from the top level or from the children of the given
// item, such as a group.
QStringList Column(CTovikGridBase* grid, int column, QTreeWidgetItem* parent = nullptr) {
  QStringList texts;
  const int count = parent != nullptr ? parent->childCount() : grid->topLevelItemCount();
  for (int i = 0; i < count; ++i) texts << (parent != nullptr ? parent->child(i) : grid->topLevelItem(i))->text(column);
  return texts;
}

// An object-list view's grid: list name (hidden, the group), entry, description.
void FillObjectLists(CTovikExpPlainGrid* grid, int id) {
  ASSERT_TRUE(grid->InitColumns(id, 3, {"List", "File Name", "Description"}, {0, 200, 300}));
  // The two "reports (2)" rows are added apart, as rows 0 and 2, so a group's content differs from
  // a run of neighbouring indices. Tests rely on these indices: 0 is q3.xls, 1 is *.tmp, 2 is
  // budget.doc and 3 is a.txt.
  ASSERT_TRUE(grid->AddRow({"reports (2)", "q3.xls", "finance"}));
  ASSERT_TRUE(grid->AddRow({"Default File Name List", "*.tmp", "built in"}));
  ASSERT_TRUE(grid->AddRow({"reports (2)", "budget.doc", "finance"}));
  ASSERT_TRUE(grid->AddRow({"default file name list (1)", "a.txt", "made by a user"}));
}

TEST(ExpGridTest, GroupsRowsByTheHiddenFirstColumnExceptInFileServerGrids) {
  Shown<CTovikExpPlainGrid> grouped;
  FillObjectLists(grouped.grid, 174);
  auto* g = grouped.grid;
  EXPECT_TRUE(g->IsGrouped());
  EXPECT_TRUE(g->isColumnHidden(0));
  // The groups are sorted by name and were not added in this order. Names that differ in more than
  // case stay separate groups. Inside a group, rows keep their order of addition until a header is
  // clicked.
  EXPECT_EQ(Column(g, 0), (QStringList{"Default File Name List", "default file name list (1)", "reports (2)"}));
  EXPECT_EQ(Column(g, 1, g->FindGroup("reports (2)")), (QStringList{"q3.xls", "budget.doc"}));
  EXPECT_TRUE(g->FindGroup("reports (2)")->isExpanded());
  // Counts the four member rows and leaves out the three group rows.
  EXPECT_EQ(g->GetRowCount(), 4);
  QStringList texts{"kept"};
  // The texts are appended to the list, so an entry already in it stays in front.
  ASSERT_TRUE(g->GetRowTexts(texts, 2, 3));
  EXPECT_EQ(texts, (QStringList{"kept", "reports (2)", "budget.doc", "finance"}));
  EXPECT_EQ(g->font().pixelSize(), 13);
  EXPECT_EQ(g->font().weight(), QFont::Medium);
  grouped.Show();
  guitest::SaveScreenshot(&grouped.owner, kShots, "grid_expandable_grouped");

  Shown<CTovikExpPlainGrid> servers;
  auto* s = servers.grid;
  ASSERT_TRUE(s->InitColumns(524, 3, {"File Server", "Agent Status", "Last Update"}, {150, 330, 120}));
  ASSERT_TRUE(s->AddRowWithImages({"filer1", "Installed", "2026-12-01"}, {-1, -1, -1}));
  // The old-agent text is given in upper case and must still be recognised: its cell gets the dark
  // red checked below, while "Installed" in the other row gets no colour at all.
  ASSERT_TRUE(s->AddRowWithImages({"filer2", kOldAgentText.toUpper(), "NULL"}, {-1, -1, -1}));
  EXPECT_FALSE(s->IsGrouped());
  EXPECT_FALSE(s->isColumnHidden(0));
  EXPECT_EQ(s->topLevelItemCount(), 2);
  EXPECT_EQ(s->GetCurSel(), s->GetRow(0));  // the first row is selected
  EXPECT_EQ(s->GetRow(1)->foreground(1).color(), QColor(175, 0, 0));
  EXPECT_FALSE(s->GetRow(0)->data(1, Qt::ForegroundRole).isValid());
  // A second InitColumns appends another set.
  ASSERT_TRUE(s->InitColumns(524, 1, {"Extra"}, {60}));
  // Three columns and one more make four. Here the existing rows and the selection survive, unlike
  // in the flat grids, where a second set-up starts over.
  EXPECT_EQ(s->GetColumnCount(), 4);
  EXPECT_EQ(s->headerItem()->text(3), "Extra");
  EXPECT_EQ(s->GetCurSel(), s->GetRow(0));
  servers.Show();
  guitest::SaveScreenshot(&servers.owner, kShots, "grid_expandable_file_servers");
}

TEST(ExpGridTest, TopLevelSelectionTellsTheParentWhetherTheItemMayBeChanged) {
  struct Case {
    int id;
    QString group;
    QList<Message> expected;
  };
  // The second number tells whether the item may be changed: 0 for the built-in list and 1 for a
  // user's own. Grid 32844 sends nothing for the same kind of group.
  const QList<Case> cases = {
      {174, "Default File Name List", {{21, 0, 0}}},
      {174, "reports (2)", {{21, 1, 1}}},
      {174, "default file name list (1)", {{21, 1, 1}}},  // case differs: made by a user
      {32844, "reports (2)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group.toStdString() + " in grid " + std::to_string(c.id));
    Shown<CTovikExpPlainGrid> view;
    FillObjectLists(view.grid, c.id);
    view.Show();
    Click(view.grid, GroupCentre(view.grid, c.group));
    EXPECT_EQ(view.owner.got, c.expected);
    // A member row of a group sends nothing, not even for the deselected group.
    view.owner.got.clear();
    // Row 0 belongs to "reports (2)". Cleared just before, the list would show any message sent
    // for this click.
    Click(view.grid, CellCentre(view.grid, 0, 1));
    EXPECT_EQ(view.grid->GetCurSel(), view.grid->GetRow(0));
    EXPECT_TRUE(view.owner.got.isEmpty());
  }

  // Moving from one group to another: deselection first (0), then the new selection.
  Shown<CTovikExpPlainGrid> view;
  FillObjectLists(view.grid, 174);
  view.Show();
  Click(view.grid, GroupCentre(view.grid, "reports (2)"));
  view.owner.got.clear();
  Click(view.grid, GroupCentre(view.grid, "Default File Name List"));
  // The two messages look alike because the newly selected list is built in and also reports 0.
  // Only the number of entries shows that both the deselection and the selection were reported.
  EXPECT_EQ(view.owner.got, (QList<Message>{{21, 0, 0}, {21, 0, 0}}));
}

TEST(ExpGridTest, RightButtonWithACurrentRowAsksForTheContextMenu) {
  Shown<CTovikExpPlainGrid> view;
  FillObjectLists(view.grid, 174);
  view.Show();
  // The right button first makes the row under the pointer current, so the menu request refers to
  // the row that was clicked.
  Click(view.grid, CellCentre(view.grid, 1, 2), Qt::RightButton);
  EXPECT_EQ(view.grid->GetCurSel(), view.grid->GetRow(1));
  EXPECT_EQ(view.owner.Last(), Message(23, 0, 0));

  view.grid->SetCurSel(nullptr);
  view.owner.got.clear();
  // Five pixels above the lower edge is blank space below the few rows. With no current row and
  // none under the pointer, no menu may be asked for.
  Click(view.grid, QPoint(300, view.grid->viewport()->height() - 5), Qt::RightButton);
  EXPECT_TRUE(view.owner.got.isEmpty());
}

TEST(ExpGridTest, OnlyFileServerGridsNameTheCurrentFileServer) {
  // The current file server is shared by the whole process, so the test starts from an empty name
  // and puts that back at the end.
  SetCurrentFileServer("");
  Shown<CTovikExpPlainGrid> servers;
  ASSERT_TRUE(servers.grid->InitColumns(524, 2, {"File Server", "Agent Status"}, {150, 200}));
  servers.grid->AddRow({"filer1", "Installed"});
  servers.grid->AddRow({"", "Not installed"});
  servers.Show();
  Click(servers.grid, CellCentre(servers.grid, 0, 1));
  EXPECT_EQ(CurrentFileServer(), "filer1");
  Click(servers.grid, CellCentre(servers.grid, 1, 1));  // empty first cell
  // An empty first cell does not overwrite the name that is already set.
  EXPECT_EQ(CurrentFileServer(), "filer1");

  // Object lists, users, rules: their first cell is no file server.
  Shown<CTovikExpPlainGrid> lists;
  FillObjectLists(lists.grid, 174);
  lists.Show();
  Click(lists.grid, CellCentre(lists.grid, 0, 1));
  Click(lists.grid, GroupCentre(lists.grid, "reports (2)"));
  EXPECT_EQ(CurrentFileServer(), "filer1");
  Shown<CTovikExpPlainGrid> flatLists;
  ASSERT_TRUE(flatLists.grid->InitColumns(100, 2, {"Group", "User"}, {100, 100}));
  flatLists.grid->AddRow({"Default User Group", "alice"});
  flatLists.Show();
  Click(flatLists.grid, CellCentre(flatLists.grid, 0, 1));
  EXPECT_EQ(CurrentFileServer(), "filer1");
  SetCurrentFileServer("");
}

TEST(ExpGridTest, CallsOutsideTheRowsOrColumnsAnswerFalseAndChangeNothing) {
  Shown<CTovikExpPlainGrid> view;
  auto* g = view.grid;
  // Three columns are announced, but this call has only two headings and the next only two widths.
  // A refused set-up leaves no columns and the id at -1.
  EXPECT_FALSE(g->InitColumns(524, 3, {"A", "B"}, {10, 10, 10}));
  EXPECT_FALSE(g->InitColumns(524, 3, {"A", "B", "C"}, {10, 10}));
  EXPECT_EQ(g->GetColumnCount(), 0);
  EXPECT_EQ(g->GetGridId(), -1);
  ASSERT_TRUE(g->InitColumns(524, 5, {"Server", "Agent", "Audit", "Updated", "Domain"}, {90, 90, 90, 90, 90}));
  ASSERT_TRUE(g->AddRowWithImages({"f1", "a", "b", "c", "d"}, {-1, -1, -1, -1, -1}));
  EXPECT_FALSE(g->AddRow({"1", "2", "3", "4", "5", "6"}));
  EXPECT_FALSE(g->AddRowWithImages({"1", "2"}, {-1}));
  EXPECT_EQ(g->GetRowCount(), 1);

  const QStringList before{"f1", "a", "b", "c", "d"};
  QStringList out{"x"};
  // Only row 0 exists and it has five columns, so the three calls miss by row, by a negative row
  // and by column count. None may add to the list.
  EXPECT_FALSE(g->GetRowTexts(out, 1, 5));
  EXPECT_FALSE(g->GetRowTexts(out, -1, 5));
  EXPECT_FALSE(g->GetRowTexts(out, 0, 6));
  EXPECT_EQ(out, QStringList{"x"});

  struct Bad {
    const char* what;
    int row;
    QStringList texts;
    QList<int> images;
  };
  for (const Bad& bad : QList<Bad>{{"missing row", 3, {"z"}, {-1}},
                                   {"more texts than cells", 0, {"1", "2", "3", "4", "5", "6"}, {-1, -1, -1, -1, -1, -1}},
                                   {"fewer images than texts", 0, {"1", "2", "3"}, {-1, -1}}}) {
    SCOPED_TRACE(bad.what);
    // The arguments have to be checked before the first cell is written. Otherwise a call with too
    // many texts would leave the row half changed, which the comparison with the old texts would
    // reveal.
    EXPECT_FALSE(g->UpdateRow(bad.row, bad.texts, bad.images));
    out.clear();
    ASSERT_TRUE(g->GetRowTexts(out, 0, 5));
    EXPECT_EQ(out, before);
  }

  // Four texts for five columns rewrite the first four; the fifth stays.
  g->SetImageList(CImageStrip({QPixmap(8, 8), QPixmap(8, 8)}));
  ASSERT_TRUE(g->UpdateRow(0, {"f1", kOldAgentText, "Audited", "today"}, {-1, 1, -1, -1}));
  out.clear();
  ASSERT_TRUE(g->GetRowTexts(out, 0, 5));
  EXPECT_EQ(out, (QStringList{"f1", kOldAgentText, "Audited", "today", "d"}));
  EXPECT_EQ(g->GetRow(0)->foreground(1).color(), QColor(175, 0, 0));
  EXPECT_FALSE(g->GetRow(0)->data(1, Qt::DecorationRole).value<QPixmap>().isNull());
  // Fixed again: the warning colour goes, the image stays with -1.
  ASSERT_TRUE(g->UpdateRow(0, {"f1", "Installed"}, {-1, -1}));
  EXPECT_FALSE(g->GetRow(0)->data(1, Qt::ForegroundRole).isValid());
  EXPECT_FALSE(g->GetRow(0)->data(1, Qt::DecorationRole).value<QPixmap>().isNull());
}

TEST(ExpGridTest, AChangedFirstTextMovesTheRowToItsGroupAndKeepsItsIndex) {
  Shown<CTovikExpPlainGrid> view;
  FillObjectLists(view.grid, 174);
  auto* g = view.grid;
  // A single text changes just the first column. The row moves under the new group but remains row
  // 0 and keeps its file name, and the old group is left with one row.
  ASSERT_TRUE(g->UpdateRow(0, {"zeta (1)"}, {-1}));
  EXPECT_EQ(g->GetRow(0)->parent(), g->FindGroup("zeta (1)"));
  EXPECT_EQ(g->GetRow(0)->text(1), "q3.xls");
  EXPECT_EQ(g->FindGroup("reports (2)")->childCount(), 1);
  ASSERT_TRUE(g->UpdateRow(2, {"zeta (1)"}, {-1}));
  EXPECT_EQ(g->FindGroup("reports (2)"), nullptr);  // emptied groups go
  EXPECT_EQ(g->GetRow(2)->text(1), "budget.doc");
  EXPECT_EQ(Column(g, 0).back(), "zeta (1)");
  // Row 1 was the last one in its group, so the group goes too. Later rows move down by one:
  // budget.doc from 2 to 1 and a.txt from 3 to 2.
  ASSERT_TRUE(g->RemoveRow(1));
  EXPECT_EQ(g->FindGroup("Default File Name List"), nullptr);
  EXPECT_EQ(g->GetRowCount(), 3);
  EXPECT_EQ(g->GetRow(1)->text(1), "budget.doc");
  // Rows taken out through the tree leave the row list as well.
  delete g->GetRow(1);
  EXPECT_EQ(g->GetRowCount(), 2);
  EXPECT_EQ(g->GetRow(1)->text(1), "a.txt");
  g->clear();
  EXPECT_EQ(g->GetRowCount(), 0);
  // Adding a row with three texts still works, so clear() removed the rows but kept the columns.
  ASSERT_TRUE(g->AddRow({"new (1)", "n.txt", ""}));
  EXPECT_EQ(g->GetRow(0)->text(1), "n.txt");
}

TEST(ExpGridTest, HeaderClicksSortInsideTheGroupsAndReachTheOwnerAsSignal) {
  Shown<CTovikExpPlainGrid> view;
  FillObjectLists(view.grid, 174);
  auto* g = view.grid;
  g->AddRow({"reports (2)", "Annual.pdf", "finance"});
  view.Show();
  QSignalSpy clicked(g, &CTovikGridBase::columnClicked);
  const QStringList groups = Column(g, 0);

  ClickHeader(g, 1);
  EXPECT_EQ(Column(g, 1, g->FindGroup("reports (2)")), (QStringList{"Annual.pdf", "budget.doc", "q3.xls"}));
  // Sorting reorders the members inside each group and leaves the groups themselves where they
  // were, in both directions.
  EXPECT_EQ(Column(g, 0), groups);
  ClickHeader(g, 1);
  EXPECT_EQ(Column(g, 1, g->FindGroup("reports (2)")), (QStringList{"q3.xls", "budget.doc", "Annual.pdf"}));
  EXPECT_EQ(Column(g, 0), groups);
  ASSERT_EQ(clicked.count(), 2);
  EXPECT_EQ(clicked[0][0].toInt(), 1);
  // An expandable grid reports a header click through its signal alone. The flat grids send their
  // parent a message instead.
  EXPECT_TRUE(view.owner.got.isEmpty());
  // The row list keeps the order of addition.
  EXPECT_EQ(g->GetRow(0)->text(1), "q3.xls");
  // Later rows join the kept order.
  g->AddRow({"reports (2)", "zz.txt", ""});
  // The second click left the order descending, so the new "zz.txt" goes to the front and not to
  // the end.
  EXPECT_EQ(Column(g, 1, g->FindGroup("reports (2)")).front(), "zz.txt");
  guitest::SaveScreenshot(&view.owner, kShots, "grid_expandable_sorted");
}

TEST(ExpGridTest, PaintsTheConsoleTheme) {
  Shown<CTovikExpPlainGrid> view;
  FillObjectLists(view.grid, 174);
  view.Show();
  auto* g = view.grid;
  g->SetCurSel(g->GetRow(2));
  QApplication::processEvents();
  const QImage shot = g->viewport()->grab().toImage();
  // Probe a blank spot right of the texts, one pixel above a row's bottom line.
  auto probe = [&](QTreeWidgetItem* item) {
    const QRect r = g->visualItemRect(item);
    // Twenty pixels inside the right edge of the last column is past the short texts, so the probe
    // reads background and not a letter.
    return shot.pixelColor(g->columnViewportPosition(2) + g->columnWidth(2) - 20, r.bottom() - 1);
  };
  auto near = [](const QColor& a, const QColor& b) {
    // Each channel may differ by up to 8, so slight shading passes: for 240, values from 232 to
    // 248 are accepted.
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
  };
  const QColor group = probe(g->FindGroup("Default File Name List"));
  EXPECT_TRUE(near(group, QColor(240, 244, 249))) << group.name().toStdString();
  const QColor selected = probe(g->GetRow(2));
  EXPECT_TRUE(near(selected, QColor(175, 194, 217))) << selected.name().toStdString();
  const QColor plain = probe(g->GetRow(0));
  EXPECT_EQ(plain, g->palette().color(QPalette::Base));
  const QImage header = g->header()->grab().toImage();
  EXPECT_TRUE(near(header.pixelColor(header.width() - 30, header.height() - 3), QColor(241, 242, 245)));
  g->SetCurSel(g->FindGroup("reports (2)"));
  QApplication::processEvents();
  const QImage again = g->viewport()->grab().toImage();
  // The probe helper reads the earlier picture, taken before the group was selected, so the same
  // position is worked out again for the new one.
  const QColor selectedGroup =
      again.pixelColor(g->columnViewportPosition(2) + g->columnWidth(2) - 20,
                       g->visualItemRect(g->FindGroup("reports (2)")).bottom() - 1);
  EXPECT_TRUE(near(selectedGroup, QColor(117, 150, 188))) << selectedGroup.name().toStdString();
  guitest::SaveScreenshot(&view.owner, kShots, "grid_expandable_selected_group");
}

TEST(ExpGridTest, DrawsItsOwnScrollBars) {
  Shown<CTovikExpPlainGrid> view;
  FillObjectLists(view.grid, 174);
  // Thirty more rows are far more than the 250-pixel-high grid can show, which makes the vertical
  // bar appear.
  for (int i = 0; i < 30; ++i) view.grid->AddRow({"many (30)", QString("file%1.txt").arg(i), ""});
  view.Show();
  QScrollBar* bar = view.grid->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  const QImage shot = bar->grab().toImage();
  const QColor window = bar->palette().color(QPalette::Window);
  const QColor button = bar->palette().color(QPalette::Button);
  // QScrollBar's own function for filling this option is protected, so the fields are copied by
  // hand. The style needs the range, page step and position to work out where the thumb lies.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.pageStep = bar->pageStep();
  option.singleStep = bar->singleStep();
  const QRect up = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar);
  const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  ASSERT_FALSE(up.isEmpty());
  // The arrow glyph sits in the button's middle, the button's corner is plain.
  EXPECT_EQ(shot.pixelColor(up.topLeft() + QPoint(1, 1)), button);
  // The glyph is darker than the button around it by more than 60 steps of lightness, so a button
  // painted without an arrow would fail.
  EXPECT_LT(shot.pixelColor(up.center()).lightness(), button.lightness() - 60);
  // The thumb is a box shrunk along the bar: its ends show the bar's background.
  EXPECT_EQ(shot.pixelColor(thumb.center().x(), thumb.top() + 2), window);
  EXPECT_NE(shot.pixelColor(thumb.center()), window);
  guitest::SaveScreenshot(&view.owner, kShots, "grid_expandable_scrolled");
}

TEST(ExpComboGridTest, TellsItsComboBoxWhenACellChanges) {
  Shown<CTovikExpComboBoxGrid> view;
  FillObjectLists(view.grid, 100);
  Owner combo;
  // With no combo box attached the call has to be harmless.
  view.grid->OnItemChanged(view.grid->GetRow(0), 1);  // nothing attached yet
  view.grid->attachedComboBox = &combo;
  view.grid->OnItemChanged(view.grid->GetRow(0), 1);
  EXPECT_EQ(combo.got, QList<Message>{Message(19, 0, 0)});
  // The notice goes to the attached combo box alone and not to the grid's parent.
  EXPECT_TRUE(view.owner.got.isEmpty());
}

// --- flat grids ---

void FillRules(CTovikNonExpPlainGrid* grid, int id, const QStringList& names) {
  // A named list is needed because InitColumns takes the widths by reference and empties them on
  // success.
  QList<int> widths{160, 160, 160};
  ASSERT_TRUE(grid->InitColumns(id, {"Name", "Description", "Type"}, widths));
  for (const QString& name : names) ASSERT_TRUE(grid->AddRow({name, name + " description", "user"}));
}

TEST(FlatGridTest, InitColumnsStartsOverAndEmptiesTheWidths) {
  Shown<CTovikNonExpPlainGrid> view;
  auto* g = view.grid;
  QList<int> widths{100, 120};
  ASSERT_TRUE(g->InitColumns(7, {"A", "B"}, widths));
  EXPECT_TRUE(widths.isEmpty());
  g->AddRow({"1", "2"});
  widths = {50, 60, 70};
  // The second set-up replaces everything: three columns where there were two, the new id 8, and
  // the row added before is gone.
  ASSERT_TRUE(g->InitColumns(8, {"X", "Y", "Z"}, widths));
  EXPECT_EQ(g->GetColumnCount(), 3);
  EXPECT_EQ(g->headerItem()->text(0), "X");
  EXPECT_EQ(g->header()->sectionSize(2), 70);
  EXPECT_EQ(g->GetGridId(), 8);
  EXPECT_EQ(g->GetRowCount(), 0);
  EXPECT_TRUE(widths.isEmpty());

  widths = {10};
  // One width for two headings is refused. The widths are then not consumed, and the grid keeps
  // its three columns and its id.
  EXPECT_FALSE(g->InitColumns(9, {"P", "Q"}, widths));
  EXPECT_EQ(widths, QList<int>{10});
  EXPECT_EQ(g->GetColumnCount(), 3);
  EXPECT_EQ(g->GetGridId(), 8);
  EXPECT_FALSE(g->header()->sectionsMovable());
  EXPECT_EQ(g->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST(FlatGridTest, RowCallsOutsideTheGridAnswerFalse) {
  Shown<CTovikNonExpPlainGrid> view;
  auto* g = view.grid;
  QList<int> widths{50, 50, 50, 50, 50, 50};
  ASSERT_TRUE(g->InitColumns(15, {"a", "b", "c", "d", "e", "f"}, widths));
  g->SetImageList(CImageStrip({QPixmap(8, 8)}));
  ASSERT_TRUE(g->AddRowWithImages({"0", "1", "2", "3", "4", "5"}, {0, 0, 0, -1, -1, -1}));
  QStringList out{"x"};
  EXPECT_FALSE(g->GetRowTexts(out, 1));
  EXPECT_EQ(out, QStringList{"x"});
  ASSERT_TRUE(g->GetRowTexts(out, 0));
  EXPECT_EQ(out, (QStringList{"x", "0", "1", "2", "3", "4", "5"}));

  EXPECT_FALSE(g->UpdateRowFromColumn2(1, {-1}, {"a"}));
  // Four texts come with only three images, so the row is refused as a whole. The next call fails
  // because seven texts do not fit into six columns.
  EXPECT_FALSE(g->UpdateRowFromColumn2(0, {-1, -1, -1}, {"a", "b", "c", "d"}));
  EXPECT_FALSE(g->UpdateRowFromColumn4({"a", "b", "c", "d", "e", "f", "g"}, 0));
  // The lists are aligned with column 0, but texts are written only from column 2 on, so "A" and
  // "B" are ignored while "C" and "D" land in columns 2 and 3. Images are handled differently: the
  // -1 for column 0 clears its picture too. In the expandable grid, -1 keeps the picture.
  ASSERT_TRUE(g->UpdateRowFromColumn2(0, {-1, -1, -1, 0}, {"A", "B", "C", "D"}));
  out.clear();
  ASSERT_TRUE(g->GetRowTexts(out, 0));
  EXPECT_EQ(out, (QStringList{"0", "1", "C", "D", "4", "5"}));
  EXPECT_TRUE(g->GetRow(0)->data(0, Qt::DecorationRole).value<QPixmap>().isNull());
  EXPECT_TRUE(g->GetRow(0)->data(2, Qt::DecorationRole).value<QPixmap>().isNull());
  EXPECT_FALSE(g->GetRow(0)->data(3, Qt::DecorationRole).value<QPixmap>().isNull());
  // The same alignment applies here with a later start: the four dashes are skipped and only
  // columns 4 and 5 change.
  ASSERT_TRUE(g->UpdateRowFromColumn4({"-", "-", "-", "-", "E", "F"}, 0));
  out.clear();
  ASSERT_TRUE(g->GetRowTexts(out, 0));
  EXPECT_EQ(out, (QStringList{"0", "1", "C", "D", "E", "F"}));
}

TEST(FlatGridTest, SelectionTellsTheParentWhetherTheItemMayBeChanged) {
  struct Case {
    int id;
    QString name;
    Message expected;
  };
  // Built-in names are compared with their case, so "audit all" counts as a user's rule. Grid
  // 32845 sends number 26 instead of 21 and lets even "Audit All" be changed.
  for (const Case& c : QList<Case>{{100, "weekdays", {21, 1, 0}},
                                    {100, "Default Monitoring Time List", {21, 0, 0}},
                                    {100, "Audit All", {21, 0, 0}},
                                    {100, "audit all", {21, 1, 0}},
                                    {32845, "Audit All", {26, 1, 0}}}) {
    SCOPED_TRACE(c.name.toStdString());
    Shown<CTovikNonExpPlainGrid> view;
    FillRules(view.grid, c.id, {"first", c.name});
    view.Show();
    // Selecting another row first makes the second click produce a deselection as well as a
    // selection.
    Click(view.grid, CellCentre(view.grid, 0, 1));
    view.owner.got.clear();
    Click(view.grid, CellCentre(view.grid, 1, 1));
    ASSERT_EQ(view.owner.got.size(), 2);  // the old row's deselection, then the new selection
    EXPECT_EQ(std::get<0>(view.owner.got[0]), std::get<0>(c.expected));
    EXPECT_EQ(std::get<1>(view.owner.got[0]), 0);
    EXPECT_EQ(view.owner.Last(), c.expected);
  }
}

TEST(FlatGridTest, CtrlAReportsTheRowOrSelectsAllInTheUserGrid) {
  struct Case {
    int id;
    int current;  // -1: none
    QList<Message> expected;
    int selectedAfter;
  };
  const QStringList names{"alice", "Default Monitoring Time List", "bob"};
  // With a current row, the key reports that row again and the selection stays at one, with 0 for
  // the built-in name. Only grid 239 selects all three rows, and it does so without a current row.
  // Grid 100 without one stays silent.
  for (const Case& c : QList<Case>{{100, 0, {{21, 1, 0}}, 1},
                                    {100, 1, {{21, 0, 0}}, 1},
                                    {239, -1, {{21, 1, 0}}, 3},
                                    {100, -1, {}, 0}}) {
    SCOPED_TRACE(std::to_string(c.id) + " current " + std::to_string(c.current));
    Shown<CTovikNonExpPlainGrid> view;
    FillRules(view.grid, c.id, names);
    view.Show();
    if (c.current >= 0) Click(view.grid, CellCentre(view.grid, c.current, 1));
    view.grid->setFocus();
    view.owner.got.clear();
    QTest::keyClick(view.grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.owner.got, c.expected);
    EXPECT_EQ(view.grid->selectedItems().size(), c.selectedAfter);
  }
  // The user grid without rows selects nothing and says nothing.
  Shown<CTovikNonExpPlainGrid> empty;
  FillRules(empty.grid, 239, {});
  empty.Show();
  QTest::keyClick(empty.grid, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(empty.owner.got.isEmpty());
}

TEST(FlatGridTest, EnterAndDoubleClickOpenTheRowButNotBuiltInsOrRuleButtons) {
  struct Case {
    int id;
    int row;
    int column;
    bool opens;
  };
  const QStringList names{"weekdays", "Default Monitoring Time List"};
  // In grid 100 the built-in name blocks opening. In grid 15 the column decides: nothing opens
  // from column 2, but column 5 does open.
  for (const Case& c : QList<Case>{{100, 0, 1, true}, {100, 1, 1, false}, {15, 0, 2, false}, {15, 0, 5, true}}) {
    SCOPED_TRACE(std::to_string(c.id) + " row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    for (bool byKey : {true, false}) {
      Shown<CTovikNonExpPlainGrid> view;
      QList<int> widths{60, 60, 60, 60, 60, 160};
      ASSERT_TRUE(view.grid->InitColumns(c.id, {"0", "1", "2", "3", "4", "Name"}, widths));
      // The name is put into both the first and the last column, so the row counts as built in
      // whichever of the two the grid looks at.
      for (const QString& name : names) view.grid->AddRow({name, "1", "2", "3", "4", name});
      view.Show();
      QSignalSpy activated(view.grid, &QAbstractItemView::activated);
      Click(view.grid, CellCentre(view.grid, c.row, c.column));
      // Enter acts on the current cell, so the click must have made the intended column current
      // before the key is sent.
      ASSERT_EQ(view.grid->currentIndex().column(), c.column);
      view.owner.got.clear();
      if (byKey) {
        view.grid->setFocus();
        QTest::keyClick(view.grid, Qt::Key_Return);
      } else {
        DoubleClick(view.grid->viewport(), CellCentre(view.grid, c.row, c.column));
      }
      QApplication::processEvents();
      const QList<Message> opened{{24, 0, 0}};
      // Looks for the open message among all those received, because a double-click may bring
      // selection messages with it.
      EXPECT_EQ(view.owner.got.contains(opened[0]), c.opens) << (byKey ? "Enter" : "double-click");
      if (byKey && c.id == 15) {
        EXPECT_EQ(activated.count(), c.opens ? 1 : 0);  // the button columns never reach the view
      }
    }
  }
}

TEST(FlatGridTest, HeaderClickClearsTheSelectionNotifiesAndSorts) {
  Shown<CTovikNonExpPlainGrid> view;
  FillRules(view.grid, 100, {"beta", "Gamma", "alpha"});
  auto* g = view.grid;
  view.Show();
  Click(g, CellCentre(g, 0, 1));
  ASSERT_NE(g->GetCurSel(), nullptr);
  view.owner.got.clear();
  ClickHeader(g, 0);
  // Exactly one message is expected: clearing the selection as part of a header click does not
  // send a deselection message of its own.
  EXPECT_EQ(view.owner.got, QList<Message>{Message(22, 0, 0)});
  EXPECT_EQ(g->GetCurSel(), nullptr);
  EXPECT_TRUE(g->selectedItems().isEmpty());
  EXPECT_FALSE(g->currentIndex().isValid());
  // The sort ignores case. By character code the capital in "Gamma" would put it first.
  EXPECT_EQ(Column(g, 0), (QStringList{"alpha", "beta", "Gamma"}));
  ClickHeader(g, 0);
  EXPECT_EQ(Column(g, 0), (QStringList{"Gamma", "beta", "alpha"}));
  EXPECT_EQ(view.owner.got.size(), 2);
  EXPECT_EQ(g->GetRow(0)->text(0), "beta");  // row list order stays
  guitest::SaveScreenshot(&view.owner, kShots, "grid_flat_sorted");

  // Narrowed headers: moving alone notifies without sorting; nothing at all does nothing.
  g->EnableHeader(true, CTovikGridBase::kHeaderMoveItems);
  ClickHeader(g, 1);
  EXPECT_EQ(view.owner.got.size(), 3);
  EXPECT_EQ(Column(g, 0), (QStringList{"Gamma", "beta", "alpha"}));
  g->EnableHeader(true, 0);
  ClickHeader(g, 0);
  EXPECT_EQ(view.owner.got.size(), 3);
  EXPECT_EQ(Column(g, 0), (QStringList{"Gamma", "beta", "alpha"}));

  // Rows added later keep to the sort; setting the grid up again ends it.
  g->AddRow({"delta", "", ""});
  // The descending sort from the second click is still in force although header clicks are now
  // switched off, so "delta" goes between "Gamma" and "beta".
  EXPECT_EQ(Column(g, 0), (QStringList{"Gamma", "delta", "beta", "alpha"}));
  QList<int> widths{100, 100, 100};
  ASSERT_TRUE(g->InitColumns(100, {"Name", "Description", "Type"}, widths));
  g->AddRow({"b", "", ""});
  g->AddRow({"a", "", ""});
  EXPECT_EQ(Column(g, 0), (QStringList{"b", "a"}));
}

TEST(FlatComboGridTest, DropDownCellsOfferTheirOptionsAndTellBothWindows) {
  Shown<CTovikNonExpComboBoxGrid> view;
  FillRules(view.grid, 100, {"alice", "bob"});
  auto* g = view.grid;
  // The three refusals are an empty option list, a row that does not exist, and column 3 in a grid
  // whose last column is 2. None of them may leave a drop-down cell behind.
  EXPECT_FALSE(g->SetComboItem(0, 2, {}));
  EXPECT_FALSE(g->SetComboItem(5, 2, {"A"}));
  EXPECT_FALSE(g->SetComboItem(0, 3, {"A"}));
  EXPECT_EQ(g->GetLastComboItem(), nullptr);
  // The repeated "A" is dropped, leaving two options, and the cell shows the first of them in
  // place of its earlier text.
  ASSERT_TRUE(g->SetComboItem(0, 2, {"A", "B", "A"}));
  EXPECT_EQ(g->GetRow(0)->text(2), "A");
  ASSERT_NE(g->GetLastComboItem(), nullptr);
  EXPECT_EQ(g->GetLastComboItem()->GetOptions(), (QStringList{"A", "B"}));
  Owner first;
  Owner second;
  // Only the second window is attached for now, which shows that the other may stay unset while a
  // choice is reported.
  g->attachedWindow2 = &second;
  view.Show();
  guitest::SaveScreenshot(&view.owner, kShots, "grid_flat_combo");

  Click(g, CellCentre(g, 0, 2));
  // The click creates the editor as a child of the viewport, where it is found by its object name.
  auto* editor = g->viewport()->findChild<QComboBox*>("gridDropDown");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->count(), 2);
  EXPECT_EQ(editor->currentText(), "A");
  editor->setCurrentIndex(1);
  // Setting the index in code does not emit activated, which Qt reserves for a choice by the user,
  // so the test emits it to complete the choice.
  emit editor->activated(1);
  QApplication::processEvents();
  EXPECT_EQ(g->GetRow(0)->text(2), "B");
  EXPECT_EQ(second.got, QList<Message>{Message(19, 0, 0)});
  EXPECT_TRUE(first.got.isEmpty());

  g->attachedWindow1 = &first;
  g->OnItemChanged(g->GetRow(0), 2);
  EXPECT_EQ(first.got.size(), 1);
  // The second window now has two messages, one from the choice in the editor and one from this
  // direct call, which told both windows.
  EXPECT_EQ(second.got.size(), 2);
  // A replaced cell is no longer the last drop-down.
  g->GetRow(0)->ReplaceItem(2, nullptr);
  EXPECT_EQ(g->GetLastComboItem(), nullptr);
}

}  // namespace
