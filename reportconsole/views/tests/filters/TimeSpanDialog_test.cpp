// The time-span dialog opened through the main frame's filter command: the
// last 30 days, a fixed period with its boundary, the refusal of an end
// before the start, Escape that keeps it open, and a stored period shown
// again.
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include <chrono>

#include "gui/MessageBoxHelper.h"
#include "reportconsole/data/ReportDateTime.h"
#include "reportconsole/views/gui/TovikFilterTimeRange.h"
#include "reportconsole/views/tests/filters/FilterTestSupport.h"

namespace {

using filtertest::Control;
using filtertest::OnNextDialog;
using SpanDialog = CTovikFilterTimeRange;

// Looks for QAbstractButton so that one helper serves both radio and push buttons. It sends a real
// mouse click, which a disabled button ignores.
void Click(QWidget* dialog, int id) {
  QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("id%1").arg(id)), Qt::LeftButton);
}

// A moment is split over two controls, a calendar for the date and an edit for the time, so both
// have to be set.
void SetMoment(QWidget* dialog, int calendarId, int timeId, const QDate& date, const QTime& time) {
  Control<QCalendarWidget>(dialog, calendarId)->setSelectedDate(date);
  Control<QTimeEdit>(dialog, timeId)->setTime(time);
}

class TimeSpanDialogTest : public filtertest::FilterFrameTest {};

TEST_F(TimeSpanDialogTest, LastThirtyDaysEndsNow) {
  MakeFrame();
  bool checked = false;
  OnNextDialog<SpanDialog>([&](SpanDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Select Time Span");
    // The initial span: last hours, "24 Hours", the period controls off.
    EXPECT_TRUE(Control<QRadioButton>(dialog, 1005)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(dialog, 1007)->isChecked());
    EXPECT_EQ(Control<QComboBox>(dialog, 1138)->currentText(), "24 Hours");
    for (int id : {1008, 1009, 1010, 1011}) {
      EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("id%1").arg(id))->isEnabled()) << id;
    }
    // Index 2 is "30 Days", stored below as 30 * 24 = 720 hours.
    Control<QComboBox>(dialog, 1138)->setCurrentIndex(2);
    filtertest::Screenshot(dialog, "timespan-30days");
    checked = true;
    Click(dialog, 1012);
  });
  // The dialog takes the end of the span from the clock, so the test brackets it between two
  // readings instead of expecting one value.
  const ReportDateTime before = ReportDateTime::Now();
  OpenFilter(104);
  const ReportDateTime after = ReportDateTime::Now();
  ASSERT_TRUE(checked);
  ST_TIME_SPAN span;
  frame_->Logic().Filters().GetTimeSpan(span);
  EXPECT_EQ(span.kind, 0);
  EXPECT_EQ(span.hours, "720");
  EXPECT_GE(span.to.value, before.value);
  EXPECT_LE(span.to.value, after.value);
  // Exact equality holds only if both ends come from the same clock reading.
  EXPECT_EQ(span.to.value - span.from.value, std::chrono::hours(720));
  EXPECT_EQ(frame_->FilterBoxText(104), "The last 30 days");
}

TEST_F(TimeSpanDialogTest, FixedPeriodRefusesAnEndBeforeItsStartAndIgnoresEscape) {
  MakeFrame();
  ScopedMessageBoxAnswers boxes;
  bool checked = false;
  const QDate day(2024, 3, 1);
  OnNextDialog<SpanDialog>([&](SpanDialog* dialog) {
    Click(dialog, 1007);
    EXPECT_FALSE(Control<QComboBox>(dialog, 1138)->isEnabled());
    EXPECT_TRUE(Control<QCalendarWidget>(dialog, 1009)->isEnabled());
    SetMoment(dialog, 1009, 1008, day, QTime(10, 0, 0));
    // One second before the start, the smallest step these time values can show.
    SetMoment(dialog, 1010, 1011, day, QTime(9, 59, 59));
    Click(dialog, 1012);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "From date should be less than To date.");
    EXPECT_EQ(boxes.shown()[0].caption, "Edit Time Span");
    // Escape does not close it, nor does it lose the input.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Escape is also sent to a child control, since a key press normally goes to the widget with
    // the focus.
    QTest::keyClick(Control<QCalendarWidget>(dialog, 1010), Qt::Key_Escape);
    // Lets a close that was only queued take effect before visibility is checked.
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Control<QTimeEdit>(dialog, 1011)->time(), QTime(9, 59, 59));
    // Read while the dialog is still open: the refused OK must not have stored the fixed period,
    // so the kind is still 0.
    ST_TIME_SPAN untouched;
    frame_->Logic().Filters().GetTimeSpan(untouched);
    EXPECT_EQ(untouched.kind, 0);
    // Equal moments are a period.
    SetMoment(dialog, 1010, 1011, day, QTime(10, 0, 0));
    filtertest::Screenshot(dialog, "timespan-fixed");
    checked = true;
    Click(dialog, 1012);
  });
  OpenFilter(104);
  ASSERT_TRUE(checked);
  ST_TIME_SPAN span;
  frame_->Logic().Filters().GetTimeSpan(span);
  EXPECT_EQ(span.kind, 1);
  EXPECT_EQ(span.hours, "");
  EXPECT_EQ(span.from, ReportDateTime::FromParts(2024, 3, 1, 10, 0, 0));
  EXPECT_EQ(span.to, span.from);
  const std::string shown = frame_->FilterBoxText(104);
  // rfind from position 0 tests for a prefix. Only the dates are checked; the text of the time is
  // left open.
  EXPECT_EQ(shown.rfind("Friday, Mar 1, 2024 ", 0), 0u) << shown;
  EXPECT_NE(shown.find(" to Friday, Mar 1, 2024 "), std::string::npos) << shown;

  // Opened again, the period is shown as stored.
  ST_TIME_SPAN stored;
  // The two moments differ in every field and cross a year end, so swapped ends or mixed-up parts
  // would show.
  stored.kind = 1;
  stored.hours.clear();
  stored.from = ReportDateTime::FromParts(2023, 12, 30, 23, 15, 5);
  stored.to = ReportDateTime::FromParts(2024, 1, 2, 6, 7, 8);
  frame_->Logic().Filters().SetTimeSpan(stored);
  // Reset so that the flag proves the second handler ran, not the first.
  checked = false;
  OnNextDialog<SpanDialog>([&](SpanDialog* dialog) {
    EXPECT_TRUE(Control<QRadioButton>(dialog, 1007)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(dialog, 1005)->isChecked());
    EXPECT_EQ(Control<QCalendarWidget>(dialog, 1009)->selectedDate(), QDate(2023, 12, 30));
    EXPECT_EQ(Control<QTimeEdit>(dialog, 1008)->time(), QTime(23, 15, 5));
    EXPECT_EQ(Control<QCalendarWidget>(dialog, 1010)->selectedDate(), QDate(2024, 1, 2));
    EXPECT_EQ(Control<QTimeEdit>(dialog, 1011)->time(), QTime(6, 7, 8));
    checked = true;
    Click(dialog, 2);
  });
  OpenFilter(104);
  ASSERT_TRUE(checked);
  // span still holds the first period, so equality with stored also shows that it was read afresh.
  frame_->Logic().Filters().GetTimeSpan(span);
  EXPECT_EQ(span, stored);  // Cancel stores nothing
}

// 168 and 720 hours have entries of their own, 7 * 24 and 30 * 24. 48 has none, so the list falls
// back to "24 Hours" while the edit still shows 48.
TEST_F(TimeSpanDialogTest, StoredHoursChooseTheirListEntry) {
  MakeFrame();
  const std::pair<const char*, const char*> cases[] = {{"168", "7 Days"}, {"720", "30 Days"}, {"48", "24 Hours"}};
  for (const auto& [hours, entry] : cases) {
    ST_TIME_SPAN stored;
    stored.hours = hours;
    frame_->Logic().Filters().SetTimeSpan(stored);
    // Capturing the loop's variables by reference works because OpenFilter runs the handler before
    // this pass ends.
    OnNextDialog<SpanDialog>([&](SpanDialog* dialog) {
      EXPECT_EQ(Control<QComboBox>(dialog, 1138)->currentText(), entry) << hours;
      EXPECT_EQ(Control<QLineEdit>(dialog, 1006)->text(), hours);
      Click(dialog, 2);
    });
    OpenFilter(104);
  }
}

}  // namespace
