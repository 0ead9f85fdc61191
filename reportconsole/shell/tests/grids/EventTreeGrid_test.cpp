// The event tree grid offscreen: check propagation by clicks on the boxes
// and by Space, clicks beside the boxes, the event icons and the columns.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"
#include "reportconsole/shell/grids/EventTreeGrid.h"

namespace {

using reportconsole::CTovikTreeGrid;

class EventTreeGridTest : public ::testing::Test, public guitest::AppFirst {
 protected:
  void SetUp() override {
    grid_.InitColumns({"Event", "Unused", "Also unused"}, {220, 80});
    files_ = grid_.AddTopRow({"File Events"});
    for (const char* e : {"File Create", "File Delete", "File Modify"}) grid_.AddSubRow(files_, {e});
    folders_ = grid_.AddTopRow({"Folder Events"});
    for (const char* e : {"Folder Create", "Folder Rename"}) grid_.AddSubRow(folders_, {e});
    grid_.resize(400, 300);
    grid_.show();
    QApplication::processEvents();
  }

  // A click at x pixels from the left of the row.
  void ClickAt(QTreeWidgetItem* row, int x) {
    const QRect r = grid_.visualItemRect(row);
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, QPoint(grid_.columnViewportPosition(0) + x, r.center().y()));
  }

  CTovikTreeGrid grid_;
  QTreeWidgetItem* files_ = nullptr;
  QTreeWidgetItem* folders_ = nullptr;
};

TEST_F(EventTreeGridTest, ClicksOnTheBoxesPropagate) {
  QTreeWidgetItem* create = files_->child(0);
  QTreeWidgetItem* modify = files_->child(2);
  struct Step {
    QTreeWidgetItem* row;
    int x;
    int row0, parent;  // the row's and its parent's (or first child's) image afterwards
  };
  const std::vector<Step> steps = {
      {create, 45, 2, 2},  // checking an event checks "File Events"
      {modify, 45, 2, 2},
      {create, 45, 1, 2},  // another event stays checked: the parent stays
      {modify, 50, 1, 1},  // the last one: the parent follows
      {create, 60, 1, 1},  // beside the box: selects only
      {create, 39, 1, 1},
  };
  for (const Step& s : steps) {
    ClickAt(s.row, s.x);
    EXPECT_EQ(CTovikTreeGrid::CheckImage(s.row), s.row0) << s.row->text(1).toStdString() << " x=" << s.x;
    EXPECT_EQ(CTovikTreeGrid::CheckImage(s.row->parent()), s.parent) << s.row->text(1).toStdString();
  }
  // The box of "Folder Events" checks and unchecks all of its events.
  for (int image : {2, 1}) {
    ClickAt(folders_, 25);
    EXPECT_EQ(CTovikTreeGrid::CheckImage(folders_), image);
    for (int i = 0; i < folders_->childCount(); ++i) EXPECT_EQ(CTovikTreeGrid::CheckImage(folders_->child(i)), image);
  }
  ClickAt(folders_, 33);
  EXPECT_EQ(CTovikTreeGrid::CheckImage(folders_), 1);
  EXPECT_EQ(grid_.currentItem(), folders_);
}

TEST_F(EventTreeGridTest, SpaceTogglesTheCurrentRow) {
  grid_.setCurrentItem(folders_->child(1));
  QTest::keyClick(&grid_, Qt::Key_Space);
  EXPECT_EQ(CTovikTreeGrid::CheckImage(folders_->child(1)), 2);
  EXPECT_EQ(CTovikTreeGrid::CheckImage(folders_), 2);
  grid_.setCurrentItem(files_);
  QTest::keyClick(&grid_, Qt::Key_Space);
  for (int i = 0; i < files_->childCount(); ++i) EXPECT_EQ(CTovikTreeGrid::CheckImage(files_->child(i)), 2);
  guitest::SaveScreenshot(&grid_, QStringLiteral(VARNEL_SCREENSHOT_DIR), "event-tree-grid");
}

TEST_F(EventTreeGridTest, IconsAndColumns) {
  const std::pair<const char*, int> cases[] = {{"File Events", 58},   {"folder events", 59},
                                                {"File Security Change (Permissions)", 45}, {"Folder Create", 45},
                                                {"Folder Delete", 46}, {"Folder Share Remove", 93},
                                                {"File Read (Basic Information)", 91}, {"Printer Events", 0}};
  for (const auto& [name, image] : cases) EXPECT_EQ(GetEventImageIndex(name), image) << name;
  EXPECT_EQ(CTovikTreeGrid::EventImage(files_->child(2)), 41);
  EXPECT_EQ(grid_.columnCount(), 2);
  EXPECT_EQ(grid_.headerItem()->text(1), "Event");
  EXPECT_EQ(grid_.columnWidth(1), 220);
  QString text;
  EXPECT_TRUE(grid_.GetCellText(1, files_->child(1), text));
  EXPECT_EQ(text, "File Delete");
  EXPECT_TRUE(grid_.GetCellText(5, files_->child(1), text));
  EXPECT_TRUE(text.isEmpty());
}

}  // namespace
