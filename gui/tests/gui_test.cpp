/*
 * Tests the conversion of dialog units to pixels, the message box helper, and the guitest hooks
 * that operate modal dialogs and menus. A modal exec blocks its caller, so the tests queue their
 * answers or callbacks first and then open the window; the callback acts while exec is running.
 * The results are checked after exec returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/DialogUnits.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"

namespace {

TEST(DialogUnitsTest, ConvertsUnitsWithRounding) {
  struct Case {
    int baseX, baseY, x, y, wantX, wantY;
  };
  // 6 x 13 is the base of 8-point sans serif fonts; halves round away from zero.
  const Case cases[] = {
      {6, 13, 7, 7, 11, 11},    {6, 13, 50, 14, 75, 23}, {6, 13, 1, 1, 2, 2},
      {7, 16, 186, 95, 326, 190}, {6, 13, -3, -4, -5, -7}, {6, 13, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const DialogUnits units(c.baseX, c.baseY);
    EXPECT_EQ(units.X(c.x), c.wantX) << c.baseX << " " << c.x;
    EXPECT_EQ(units.Y(c.y), c.wantY) << c.baseY << " " << c.y;
  }
  const DialogUnits units(6, 13);
  EXPECT_EQ(units.Rect(7, 7, 50, 14), QRect(11, 11, 75, 23));
}

TEST(DialogUnitsTest, FollowsTheFont) {
  guitest::App();
  QFont small("DejaVu Sans");
  // Pixel sizes keep the comparison independent of the screen's resolution.
  small.setPixelSize(11);
  QFont large("DejaVu Sans");
  large.setPixelSize(22);
  const DialogUnits a(small), b(large);
  EXPECT_GT(a.baseX(), 0);
  EXPECT_GT(b.baseX(), a.baseX());
  EXPECT_GT(b.baseY(), a.baseY());

  QWidget parent;
  QPushButton button(&parent);
  a.Place(&button, 10, 20, 50, 14);
  EXPECT_EQ(button.geometry(), a.Rect(10, 20, 50, 14));
}

TEST(MessageBoxTest, EmptyCaptionShowsTheApplicationTitle) {
  guitest::App();
  QApplication::setApplicationDisplayName("Test Console Title");
  // One answer is supplied for two boxes: it serves the Yes/No question, and the box with just an
  // OK button still returns kOk. Both are recorded in shown().
  ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
  EXPECT_EQ(ShowMessageBox(nullptr, "Remove?", "", MsgButtons::kYesNo, MsgIcon::kQuestion), MsgAnswer::kYes);
  EXPECT_EQ(ShowMessageBox(nullptr, "Done.", "Own Caption", MsgButtons::kOk, MsgIcon::kInformation), MsgAnswer::kOk);
  ASSERT_EQ(answers.shown().size(), 2u);
  EXPECT_EQ(answers.shown()[0].caption, "Test Console Title");
  EXPECT_EQ(answers.shown()[1].caption, "Own Caption");
  // The title belongs to the whole application, so it is cleared again for the tests that follow.
  QApplication::setApplicationDisplayName(QString());
}

TEST(NextModalTest, FillsTheNextDialogWhileExecBlocks) {
  guitest::App();
  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  // The callback finds its widgets by these object names.
  edit->setObjectName("id1001");
  auto* ok = new QPushButton("OK", &dialog);
  ok->setObjectName("IDOK");
  // Without this connection the click would not end exec, and the test would hang.
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(edit);
  layout->addWidget(ok);

  QWidget* seen = nullptr;
  guitest::OnNextModal([&](QWidget* modal) {
    seen = modal;
    modal->findChild<QLineEdit*>("id1001")->setText("typed");
    guitest::SaveScreenshot(modal, VARNEL_SCREENSHOT_DIR, "next_modal_filled");
    modal->findChild<QPushButton*>("IDOK")->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(seen, &dialog);
  EXPECT_EQ(edit->text(), "typed");
}

TEST(NextModalTest, ChoosesAMenuItemThatExecReturns) {
  guitest::App();
  QWidget owner;
  owner.resize(200, 100);
  owner.show();
  QMenu menu(&owner);
  menu.addAction("&Open");
  QAction* disabled = menu.addAction("&Remove");
  disabled->setEnabled(false);
  menu.addSeparator();
  QAction* props = menu.addAction("P&roperties");

  // Both start as true, so the checks for false also prove that the callback ran.
  bool unknownChosen = true, disabledChosen = true;
  guitest::OnNextMenu([&](QMenu* shown) {
    unknownChosen = guitest::ChooseMenuItem(shown, "Missing");
    disabledChosen = guitest::ChooseMenuItem(shown, "Remove");
    // The item is named without its mnemonic ampersand, and choosing it ends exec with that
    // action.
    guitest::ChooseMenuItem(shown, "Properties");
  });
  EXPECT_EQ(menu.exec(owner.mapToGlobal(QPoint(10, 10))), props);
  EXPECT_FALSE(unknownChosen);
  EXPECT_FALSE(disabledChosen);
}

}  // namespace
