/*
 * Checks a list whose first column header carries a check box that both sets the row boxes and
 * mirrors them. A header click goes down to the rows, a row change goes up to the header image,
 * and the list reports item changes to its parent as messages, which a recorder in the dialog's
 * place counts. The fixture sets up columns, check boxes, the header box and then the rows. Tests
 * that count messages empty the recorder after this setup. The last test builds its own list, with
 * the messages turned off.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "gui/CheckListCtrl.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

constexpr int kItemChanged = CCheckListCtrl::kItemChangedMessage;

struct Fixture : guitest::AppFirst {
  // The dialog: counts the list's WM_USER+109 messages.
  guitest::UserMessageRecorder owner;
  CCheckListCtrl* list;
  explicit Fixture(int rows, bool init = true) {
    guitest::App();
    owner.resize(360, 180);
    list = new CCheckListCtrl(&owner);
    list->setObjectName("id1002");
    list->setGeometry(10, 10, 340, 160);
    list->InsertColumn(0, "File Server", Qt::AlignLeft, 150);
    list->InsertColumn(1, "Domain", Qt::AlignLeft, 120);
    list->SetExtendedStyle(CListCtrl::kFullRowSelect | CListCtrl::kCheckBoxes | CListCtrl::kGridLines);
    // Without this call the header stays plain: it has no box and a click on it changes no row.
    if (init) list->InitHeaderCheckBox();
    for (int row = 0; row < rows; ++row) {
      list->InsertItem(row, QString("server%1").arg(row + 1));
      list->SetItemText(row, 1, "WORKGROUP");
    }
    owner.show();
    QApplication::processEvents();
  }
  int HeaderImage() const { return list->GetHeaderCtrl()->GetCheckImage(); }
  // The middle of the section keeps the click clear of its edges, where a press would grab the
  // resize handle.
  void ClickHeader(int section) {
    QHeaderView* header = list->header();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  std::vector<bool> Checks() const {
    std::vector<bool> checks;
    for (int row = 0; row < list->GetItemCount(); ++row) checks.push_back(list->GetCheck(row));
    return checks;
  }
};

TEST(CheckListCtrlTest, HeaderBoxChecksAndClearsEveryRowAndTellsTheParentPerRow) {
  Fixture f(3);
  EXPECT_EQ(f.HeaderImage(), CCheckHeadCtrl::kUnchecked);
  // Filling in the Domain column already reported item changes; they are dropped so that the
  // counts below start at zero.
  f.owner.got.clear();

  f.ClickHeader(1);  // another column's header does nothing
  EXPECT_EQ(f.Checks(), std::vector<bool>({false, false, false}));
  EXPECT_EQ(f.HeaderImage(), CCheckHeadCtrl::kUnchecked);
  EXPECT_EQ(f.owner.Count(kItemChanged), 0);

  // QHeaderView emits its section clicks only while sections are clickable, so a failure here
  // explains itself better than unchanged rows would.
  ASSERT_TRUE(f.list->header()->sectionsClickable());
  f.ClickHeader(0);
  EXPECT_EQ(f.Checks(), std::vector<bool>({true, true, true}));
  EXPECT_EQ(f.HeaderImage(), CCheckHeadCtrl::kChecked);
  // One message for each of the three rows, and none extra for the header.
  EXPECT_EQ(f.owner.Count(kItemChanged), 3);
  // The header shows image 2 of the strip.
  const QIcon shown = f.list->model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
  // The strip holds 16 pixel images side by side, so image 2 starts at x = 2 * 16 = 32. Both sides
  // are converted to one format because QImage's comparison also looks at the format.
  EXPECT_EQ(shown.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
            QPixmap(":/icon/410").copy(32, 0, 16, 16).toImage().convertToFormat(QImage::Format_ARGB32));
  guitest::SaveScreenshot(&f.owner, kShots, "checklist_all_checked");

  f.ClickHeader(0);
  EXPECT_EQ(f.Checks(), std::vector<bool>({false, false, false}));
  EXPECT_EQ(f.HeaderImage(), CCheckHeadCtrl::kUnchecked);
  // The recorder was not emptied in between: three messages from checking plus three from
  // clearing.
  EXPECT_EQ(f.owner.Count(kItemChanged), 6);
}

TEST(CheckListCtrlTest, HeaderFollowsTheRowsAllNoneAndMixed) {
  Fixture f(3);
  f.ClickHeader(0);
  ASSERT_EQ(f.HeaderImage(), CCheckHeadCtrl::kChecked);

  // The user clears the middle row with the space bar: mixed shows the empty box.
  f.list->setFocus();
  // The space bar acts on the current item. Row 1 stays current, so the second key press below
  // checks the same row again.
  f.list->setCurrentItem(f.list->topLevelItem(1));
  QTest::keyClick(f.list, Qt::Key_Space);
  EXPECT_EQ(f.Checks(), std::vector<bool>({true, false, true}));
  EXPECT_EQ(f.HeaderImage(), CCheckHeadCtrl::kUnchecked);
  guitest::SaveScreenshot(&f.owner, kShots, "checklist_mixed");

  // Checking the last unchecked row shows the checked box again.
  QTest::keyClick(f.list, Qt::Key_Space);
  EXPECT_EQ(f.Checks(), std::vector<bool>({true, true, true}));
  EXPECT_EQ(f.HeaderImage(), CCheckHeadCtrl::kChecked);

  // A new row arrives unchecked.
  f.list->InsertItem(3, "server4");
  // Three of four rows are checked now; the insertion alone has to update the header, with no
  // click or SetCheck call.
  EXPECT_EQ(f.HeaderImage(), CCheckHeadCtrl::kUnchecked);
  f.list->SetCheck(3, true);
  EXPECT_EQ(f.HeaderImage(), CCheckHeadCtrl::kChecked);

  // Callers reset the header themselves when they empty the list.
  f.list->DeleteAllItems();
  f.list->GetHeaderCtrl()->SetCheckImage(CCheckHeadCtrl::kUnchecked);
  // With no rows to follow, the click still turns the header's own image from unchecked to
  // checked.
  f.ClickHeader(0);
  EXPECT_EQ(f.HeaderImage(), CCheckHeadCtrl::kChecked);
}

TEST(CheckListCtrlTest, WithoutTheHeaderBoxItStillTellsTheParent) {
  Fixture f(2, /*init=*/false);
  f.owner.got.clear();
  f.list->SetCheck(0, true);
  f.list->SetCheck(1, true);
  f.list->SetItemText(0, 1, "DOMAIN");
  // Two checks and one text change: a new text in a column counts as an item change just as a
  // check does.
  EXPECT_EQ(f.owner.Count(kItemChanged), 3);
  // Both rows are checked, yet the image stays 0, the value of a header that never got its box.
  EXPECT_EQ(f.HeaderImage(), 0);
  EXPECT_TRUE(f.list->model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
  f.ClickHeader(0);  // a plain header: nothing happens
  EXPECT_EQ(f.HeaderImage(), 0);
  EXPECT_EQ(f.Checks(), std::vector<bool>({true, true}));
}

TEST(CheckListCtrlTest, ReportConsoleVariantKeepsQuietWithItsOwnPictures) {
  guitest::App();
  guitest::UserMessageRecorder owner;
  owner.resize(300, 140);
  auto* list = new CCheckListCtrl(&owner);
  list->setObjectName("id1130");
  list->setGeometry(10, 10, 280, 120);
  // Turned off before the first row goes in, so insertions are covered too: the recorder is never
  // emptied here, and its final count must be 0.
  list->SetNotifyParent(false);
  list->InsertColumn(0, "Schedule Name", Qt::AlignLeft, 150);
  list->SetExtendedStyle(CListCtrl::kFullRowSelect | CListCtrl::kCheckBoxes | CListCtrl::kGridLines);
  // Asserted because the header states and the picture comparison below depend on this strip.
  ASSERT_TRUE(list->InitHeaderCheckBox(":/icon/378"));
  for (const char* name : {"Daily users", "Weekly deletes"}) list->InsertItem(list->GetItemCount(), name);
  owner.show();
  QApplication::processEvents();
  list->SetCheck(0, true);
  // One of two rows checked is a mixed state, which shows as the empty box.
  EXPECT_EQ(list->GetHeaderCtrl()->GetCheckImage(), CCheckHeadCtrl::kUnchecked);
  list->SetCheck(1, true);
  EXPECT_EQ(list->GetHeaderCtrl()->GetCheckImage(), CCheckHeadCtrl::kChecked);
  EXPECT_EQ(owner.Count(kItemChanged), 0);
  const QIcon shown = list->model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
  EXPECT_EQ(shown.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
            QPixmap(":/icon/378").copy(32, 0, 16, 16).toImage().convertToFormat(QImage::Format_ARGB32));
  guitest::SaveScreenshot(&owner, kShots, "checklist_report_console");
}

}  // namespace
