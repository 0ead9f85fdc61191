/*
 * Drives a check combo box through its window text, its popup list and its change signal. The
 * tests build a dialog with the rows they need, act on the box by call, mouse or key, and read the
 * checks back row by row. Text goes both ways: checked rows are joined into the window text, and a
 * text is split into names that check rows again. Checks set by code must stay silent, so the
 * signal count measures user input alone. Screenshots are saved on the way but not compared.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <clocale>

#include "gui/CheckComboBox.h"
#include "gui/testing/NextModal.h"
#include "gui/testing/UserMessageRecorder.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

struct Fixture : guitest::AppFirst {
  QWidget dialog;
  // A child of dialog, which deletes it when the fixture goes.
  CCheckComboBox* combo;
  explicit Fixture(const QStringList& rows) {
    guitest::App();
    // On Unix QApplication takes the locale from the environment, so the numeric part is set back
    // once the application exists.
    std::setlocale(LC_NUMERIC, "C");
    dialog.resize(260, 200);
    combo = new CCheckComboBox(&dialog);
    combo->setObjectName("id1104");
    combo->setGeometry(10, 10, 200, combo->sizeHint().height());
    for (const QString& row : rows) combo->AddString(row);
    dialog.show();
    QApplication::processEvents();
  }
  std::vector<int> Checks() const {
    std::vector<int> checks;
    for (int row = 0; row < combo->count(); ++row) checks.push_back(combo->GetCheck(row));
    return checks;
  }
  // The result of the wait is dropped: a list that never shows is returned hidden after five
  // seconds, so a test that depends on it asserts visibility itself.
  QAbstractItemView* OpenList() {
    combo->showPopup();
    guitest::WaitUntil([&] { return combo->view()->isVisible(); }, 5000);
    return combo->view();
  }
  // visualRect gives viewport coordinates, and item views take their mouse events on the viewport,
  // so the click goes there and not to the list.
  void ClickRow(int row) {
    QAbstractItemView* list = combo->view();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
  }
};

TEST(CheckComboBoxTest, WindowTextJoinsTheCheckedRows) {
  Fixture f({"A", "B", "C"});
  EXPECT_EQ(f.combo->GetWindowText(), "");
  EXPECT_EQ(f.combo->SetCheck(0, 1), 0);
  EXPECT_EQ(f.combo->SetCheck(2, 7), 0);  // any non-zero item data is checked
  EXPECT_EQ(f.combo->GetWindowText(), "A, C");
  guitest::SaveScreenshot(&f.dialog, kShots, "checkcombo_closed_A_C");
  // Row 3 is one past the last of three rows; both calls answer -1 and the checks stay as they
  // are.
  EXPECT_EQ(f.combo->SetCheck(3, 1), -1);
  EXPECT_EQ(f.combo->GetCheck(3), -1);
  f.combo->SetCheck(0, 0);
  EXPECT_EQ(f.combo->GetWindowText(), "C");
  f.combo->CheckAll();
  EXPECT_EQ(f.Checks(), std::vector<int>({1, 1, 1}));
  EXPECT_EQ(f.combo->GetWindowText(), "A, B, C");

  struct Case {
    QString separator, joined;
  };
  // A separator keeps its leading blank, loses its trailing tab, is cut to four characters, and
  // gets one blank after it: " ;\t" joins to "A ; C", and five bars leave four.
  const Case cases[] = {{",", "A, C"}, {";", "A; C"}, {"", "A; C"}, {" ;\t", "A ; C"}, {"|||||", "A|||| C"}};
  for (const Case& c : cases) {
    EXPECT_EQ(CCheckComboBox::JoinChecked({"A", "B", "C"}, {true, false, true}, c.separator), c.joined)
        << c.separator.toStdString();
  }
  EXPECT_EQ(CCheckComboBox::JoinChecked({"A", "B"}, {false, false}, ","), "");
}

TEST(CheckComboBoxTest, ListStaysOpenWhileRowsAreChecked) {
  Fixture f({"Monday", "Tuesday", "Wednesday"});
  QSignalSpy changes(f.combo, &CCheckComboBox::selChange);
  f.combo->SetCheck(0, 1);  // programmatic checks tell nothing
  f.combo->CheckAll();
  EXPECT_EQ(changes.count(), 0);
  // Back to no checks, so that the clicks below start from 0, 0, 0.
  for (int row = 0; row < 3; ++row) f.combo->SetCheck(row, 0);

  QAbstractItemView* list = f.OpenList();
  ASSERT_TRUE(list->isVisible());
  f.ClickRow(1);
  QApplication::processEvents();
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(f.Checks(), std::vector<int>({0, 1, 0}));
  EXPECT_EQ(changes.count(), 1);
  f.ClickRow(2);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(f.Checks(), std::vector<int>({0, 1, 1}));
  guitest::SaveScreenshot(list->window(), kShots, "checkcombo_list_open");

  // The space bar toggles the row under the selection.
  list->setCurrentIndex(list->model()->index(2, 0));
  // The click before left row 2 checked, so the key clears it. Keys go to the list itself, clicks
  // to its viewport.
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(f.Checks(), std::vector<int>({0, 1, 0}));
  // Two clicks and one key press; the calls made by code at the start added nothing.
  EXPECT_EQ(changes.count(), 3);
  EXPECT_EQ(f.combo->GetWindowText(), "Tuesday");

  f.combo->hidePopup();
  QApplication::processEvents();
  guitest::SaveScreenshot(&f.dialog, kShots, "checkcombo_closed_after_clicks");

  // A list taller than its rows: a click below the last row toggles nothing.
  f.combo->view()->setMinimumHeight(list->visualRect(list->model()->index(2, 0)).bottom() + 60);
  f.OpenList();
  // The minimum height leaves room for 60 pixels under the last row. A point 20 pixels down is
  // past the rows yet inside the viewport, which the assertion confirms before the click.
  const int below = list->visualRect(list->model()->index(2, 0)).bottom() + 20;
  ASSERT_LT(below, list->viewport()->height());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, below));
  EXPECT_EQ(f.Checks(), std::vector<int>({0, 1, 0}));
  EXPECT_EQ(changes.count(), 3);
}

TEST(CheckComboBoxTest, SetCheckedTextFindsNamesByPrefixAndTheLastExactly) {
  struct Case {
    QString list;
    // Expected checks in row order: Alpha, Alphabet, Beta, Gamma.
    std::vector<int> checks;
  };
  // A prefix checks the first row that fits and no further one: "Alph" before a comma checks Alpha
  // but leaves Alphabet alone.
  const Case cases[] = {
      {"Alph, Beta,Gam", {1, 0, 1, 0}},        // prefix, prefix, no exact "Gam"
      {"Alph, Beta,Gamma", {1, 0, 1, 1}},
      {"Alphabet", {0, 1, 0, 0}},              // without a comma: exact only
      {"Alp", {0, 0, 0, 0}},
      {"  gamma", {0, 0, 0, 1}},               // leading blanks go; case does not count
      {"Beta; Gamma", {0, 0, 1, 1}},           // joined by the other separator
      {"Delta, Gamma", {0, 0, 0, 1}},          // an unknown name checks nothing
      {", ,Beta", {0, 0, 1, 0}},               // empty names check nothing
      {"", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Fixture f({"Alpha", "Alphabet", "Beta", "Gamma"});
    f.combo->SetCheckedText(c.list);
    EXPECT_EQ(f.Checks(), c.checks) << c.list.toStdString();
  }

  // The window text reads back into the same checks.
  Fixture saved({"January", "February", "March", "April"});
  saved.combo->SetCheck(1, 1);
  saved.combo->SetCheck(3, 1);
  Fixture loaded({"January", "February", "March", "April"});
  // The text is "February, April": February stands before a separator, while April is last and has
  // to match in full.
  loaded.combo->SetCheckedText(saved.combo->GetWindowText());
  EXPECT_EQ(loaded.Checks(), std::vector<int>({0, 1, 0, 1}));
  EXPECT_EQ(loaded.combo->GetWindowText(), "February, April");
}

}  // namespace
