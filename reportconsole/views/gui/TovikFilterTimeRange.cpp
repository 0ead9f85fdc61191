/*
 * Lets the user choose a time span of one of two kinds: 0, a number of hours back from now, or 1,
 * a period between two moments. SetTimeSpan puts a span into the controls, the two radio buttons
 * switch which controls are enabled, and OnOK builds a new span from the controls. Both kinds end
 * in Confirm, which stores the span, tells the frame and closes the dialog. spanText_ has to be
 * set before Confirm, because Confirm copies it into the message.
 */
#include "reportconsole/views/gui/TovikFilterTimeRange.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimeEdit>

#include <chrono>

#include "gui/MessageBoxHelper.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportPaneMessage.h"

namespace {

// The parent given here owns the calendar, so the dialog never deletes it. The id becomes the
// object name, so 1009 is found as "id1009".
QCalendarWidget* Calendar(QWidget* parent, int id) {
  auto* calendar = new QCalendarWidget(parent);
  calendar->setObjectName(QStringLiteral("id%1").arg(id));
  calendar->setDateRange(QDate(1900, 1, 1), QDate(5009, 12, 31));
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  return calendar;
}

QTimeEdit* TimePicker(QWidget* parent, int id) {
  auto* picker = new QTimeEdit(parent);
  picker->setObjectName(QStringLiteral("id%1").arg(id));
  // Seconds are part of the format, so a loaded time such as 01:05:09 PM can be seen and edited in
  // full.
  picker->setDisplayFormat(QStringLiteral("hh:mm:ss AP"));
  return picker;
}

// Day() gives the moment's calendar day, which is split into year, month and day. The double casts
// are needed because std::chrono converts month and day to unsigned only, while QDate takes int.
QDate DateOf(const ReportDateTime& moment) {
  const std::chrono::year_month_day day{moment.Day()};
  return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
               static_cast<int>(static_cast<unsigned>(day.day())));
}

// Subtracting the day leaves the seconds since midnight, which are then split up: 47109 seconds
// become 13 hours, 5 minutes and 9 seconds.
QTime TimeOf(const ReportDateTime& moment) {
  const std::chrono::hh_mm_ss<std::chrono::seconds> time{moment.value - moment.Day()};
  return QTime(static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
               static_cast<int>(time.seconds().count()));
}

// The way back from DateOf and TimeOf. An invalid date or time gives a moment marked invalid, so
// FromParts never receives the parts of a date that does not exist. Test IsValid() before using
// the value.
ReportDateTime Moment(const QDate& date, const QTime& time) {
  if (!date.isValid() || !time.isValid()) {
    ReportDateTime invalid;
    invalid.status = ReportDateTime::invalid;
    return invalid;
  }
  return ReportDateTime::FromParts(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

void Inform(QWidget* owner, const char* text) {
  ShowMessageBox(owner, QString::fromUtf8(text), QString::fromUtf8(kEditTimeSpanCaption), MsgButtons::kOk,
                 MsgIcon::kInformation);
}

}  // namespace

CTovikFilterTimeRange::CTovikFilterTimeRange(const FilterDialogContext& context, QWidget* parent)
    : CReportBannerDialog(parent, 311, QStringLiteral("Select Time Span"), 330, 235), context_(context) {
  SetBanner(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
            QStringLiteral("Please select the time duration to filter changes"));
  auto* group = new QGroupBox(QStringLiteral("Date Time Filter"), this);
  Place(group, 5, 2, 320, 208);
  lastHours_ = new QRadioButton(QStringLiteral("Show Changes in Last : "), this);
  lastHours_->setObjectName(QStringLiteral("id1005"));
  // Both radio buttons have the same parent, and Qt does not let setChecked(false) clear the
  // checked button of an auto-exclusive group. With this off, the code has to set both buttons
  // itself whenever one of them changes.
  lastHours_->setAutoExclusive(false);
  Place(lastHours_, 12, 14, 110, 12);
  hoursList_ = new QComboBox(this);
  hoursList_->setObjectName(QStringLiteral("id1138"));
  Place(hoursList_, 125, 13, 80, 14);
  hoursEdit_ = new QLineEdit(this);
  hoursEdit_->setObjectName(QStringLiteral("id1006"));
  // The pattern takes digits only but also matches an empty text, so OnOK still checks for empty
  // hours.
  hoursEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), hoursEdit_));
  Place(hoursEdit_, 210, 13, 40, 14);
  hoursEdit_->hide();
  fixed_ = new QRadioButton(QStringLiteral("Show Changes in Selected Duration : "), this);
  fixed_->setObjectName(QStringLiteral("id1007"));
  fixed_->setAutoExclusive(false);
  Place(fixed_, 12, 32, 160, 12);
  auto* fromLabel = new QLabel(QStringLiteral("From :"), this);
  Place(fromLabel, 12, 48, 40, 10);
  fromDate_ = Calendar(this, 1009);
  Place(fromDate_, 12, 58, 150, 120);
  fromTime_ = TimePicker(this, 1008);
  Place(fromTime_, 12, 182, 80, 14);
  auto* toLabel = new QLabel(QStringLiteral("To :"), this);
  Place(toLabel, 170, 48, 40, 10);
  toDate_ = Calendar(this, 1010);
  Place(toDate_, 170, 58, 150, 120);
  toTime_ = TimePicker(this, 1011);
  Place(toTime_, 170, 182, 80, 14);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("id1012"));
  Place(ok_, 215, 215, 50, 14);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("id2"));
  Place(cancel_, 270, 215, 50, 14);

  // Opening: the last-hours span with "24 Hours", the period controls off.
  ok_->setDefault(true);
  // OK is the default button, so Enter confirms the dialog.
  ok_->setAutoDefault(true);
  lastHours_->setChecked(true);
  for (QWidget* control : std::initializer_list<QWidget*>{fromDate_, fromTime_, toDate_, toTime_}) {
    control->setEnabled(false);
  }
  // Six characters is also the longest text OnOK accepts; change both together.
  hoursEdit_->setMaxLength(6);
  // The order matters: ShowTimeSpan and OnOK refer to these entries by index, 0 for 24 hours, 1
  // for 168 and 2 for 720.
  hoursList_->addItems({QStringLiteral("24 Hours"), QStringLiteral("7 Days"), QStringLiteral("30 Days")});
  hoursList_->setCurrentIndex(0);

  // clicked is sent for user clicks and not for setChecked, so ShowTimeSpan can set the buttons
  // without running these handlers.
  connect(lastHours_, &QRadioButton::clicked, this, &CTovikFilterTimeRange::OnLastHours);
  connect(fixed_, &QRadioButton::clicked, this, &CTovikFilterTimeRange::OnFixedPeriod);
  connect(ok_, &QPushButton::clicked, this, &CTovikFilterTimeRange::OnOK);
  connect(cancel_, &QPushButton::clicked, this, &CTovikFilterTimeRange::reject);
}

// Keeps a copy of the span and shows it at once. The holder is not touched until OK.
void CTovikFilterTimeRange::SetTimeSpan(const ST_TIME_SPAN& span) {
  loaded_ = span;
  ShowTimeSpan();
}

// Sets the controls from loaded_. A kind other than 0 or 1 leaves them as they are.
void CTovikFilterTimeRange::ShowTimeSpan() {
  if (loaded_.kind == 0) {
    lastHours_->setChecked(true);
    fixed_->setChecked(false);
    hoursEdit_->setEnabled(true);
    hoursList_->setEnabled(true);
    hoursEdit_->setText(QString::fromStdString(loaded_.hours));
    // "168" selects 7 Days and "720" selects 30 Days; other hours select the first entry.
    hoursList_->setCurrentIndex(loaded_.hours == "168" ? 1 : loaded_.hours == "720" ? 2 : 0);
  } else if (loaded_.kind == 1) {
    lastHours_->setChecked(false);
    hoursEdit_->setEnabled(false);
    hoursList_->setEnabled(false);
    fixed_->setChecked(true);
    for (QWidget* control : std::initializer_list<QWidget*>{fromDate_, fromTime_, toDate_, toTime_}) {
      control->setEnabled(true);
    }
    // Each end is checked by itself, so an invalid one leaves its calendar and time picker as they
    // were while the other is still loaded.
    if (loaded_.from.IsValid()) {
      fromDate_->setSelectedDate(DateOf(loaded_.from));
      fromTime_->setTime(TimeOf(loaded_.from));
    }
    if (loaded_.to.IsValid()) {
      toDate_->setSelectedDate(DateOf(loaded_.to));
      toTime_->setTime(TimeOf(loaded_.to));
    }
  }
}

void CTovikFilterTimeRange::OnLastHours() {
  // Without auto-exclusion, a click on the button that is already checked would clear it. Setting
  // it again keeps one kind chosen at all times.
  lastHours_->setChecked(true);
  fixed_->setChecked(false);
  hoursEdit_->setEnabled(true);
  hoursList_->setEnabled(true);
  for (QWidget* control : std::initializer_list<QWidget*>{fromDate_, fromTime_, toDate_, toTime_}) {
    control->setEnabled(false);
  }
}

// Mirror of OnLastHours: the fixed period becomes the chosen kind and the hours controls are
// disabled. Dates and times already entered stay when the user switches back and forth.
void CTovikFilterTimeRange::OnFixedPeriod() {
  fixed_->setChecked(true);
  lastHours_->setChecked(false);
  hoursEdit_->setEnabled(false);
  hoursList_->setEnabled(false);
  for (QWidget* control : std::initializer_list<QWidget*>{fromDate_, fromTime_, toDate_, toTime_}) {
    control->setEnabled(true);
  }
}

std::string CTovikFilterTimeRange::FormatLastHoursText(const std::string& hours) {
  return "The last " + hours + " hours";
}

// Day and month names are always English, while the time follows the system locale. The date must
// be valid, because its month and weekday index the tables.
std::string CTovikFilterTimeRange::FormatDateTimeText(const QDate& date, const QTime& time) {
  static const char* const kDays[] = {"Sunday, ", "Monday, ", "Tuesday, ", "Wednesday, ",
                                      "Thursday, ", "Friday, ", "Saturday, "};
  static const char* const kMonths[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                        "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
  // The locale's long time form carries seconds; its time-zone part is no
  // part of a wall-clock time.
  QString format = QLocale::system().timeFormat(QLocale::LongFormat);
  // The part with the leading space goes first, so "h:mm:ss AP t" becomes "h:mm:ss AP"; a lone t
  // is removed afterwards.
  format.remove(QStringLiteral(" t")).remove(QLatin1Char('t'));
  // Qt counts Monday as 1 and Sunday as 7, so the remainder by 7 moves Sunday to index 0. Monday,
  // 5 January 2015 takes kDays[1] and kMonths[0] and starts "Monday, Jan 5, 2015 ".
  std::string text = kDays[date.dayOfWeek() % 7];
  text += kMonths[date.month() - 1];
  text += std::to_string(date.day()) + ", " + std::to_string(date.year()) + " ";
  text += QLocale::system().toString(time, format.trimmed()).toStdString();
  return text;
}

// Each refusal returns before spanText_ is set and Confirm is called, so the stored span and the
// last confirmed text stay unchanged.
void CTovikFilterTimeRange::OnOK() {
  if (lastHours_->isChecked()) {
    std::string hours = hoursEdit_->text().toStdString();
    // The chosen list entry replaces the text of the edit field: "7 Days" gives 7 * 24 = "168".
    switch (hoursList_->currentIndex()) {
      case 0: hours = "24"; break;
      case 1: hours = "168"; break;
      case 2: hours = "720"; break;
      default: break;
    }
    if (hours.empty()) {
      Inform(this, "Please enter hours and click OK.");
      return;
    }
    if (hours == "0") {
      Inform(this, "Please enter hours greater than 0.");
      return;
    }
    const ReportDateTime now = ReportDateTime::Now();
    const std::string text = FormatLastHoursText(hours);
    // At most six digits means at most 999999, which std::stol below converts without overflow.
    bool numeric = hours.size() <= 6;
    for (char c : hours) numeric = numeric && c >= '0' && c <= '9';
    if (!numeric) {
      Inform(this, "Invalid Hours.");
      return;
    }
    ST_TIME_SPAN span;
    span.kind = 0;
    span.hours = hours;
    // Both ends come from the same reading of the clock, so the span is exactly as long as the
    // hours say: for "24", from lies 24 hours before to.
    span.to = now;
    span.from = now;
    span.from.value -= std::chrono::hours(std::stol(hours));
    spanText_ = text;
    Confirm(span);
    return;
  }
  const QDate fromDay = fromDate_->selectedDate();
  const QDate toDay = toDate_->selectedDate();
  const std::string text =
      FormatDateTimeText(fromDay, fromTime_->time()) + " to " + FormatDateTimeText(toDay, toTime_->time());
  ST_TIME_SPAN span;
  span.kind = 1;
  span.hours.clear();
  span.from = Moment(fromDay, fromTime_->time());
  span.to = Moment(toDay, toTime_->time());
  // The order is compared only when both ends are valid. Equal ends pass; only an end before the
  // start is refused.
  if (span.from.IsValid() && span.to.IsValid() && span.to.value < span.from.value) {
    Inform(this, "From date should be less than To date.");
    return;
  }
  spanText_ = text;
  Confirm(span);
}

// The span is stored before the message goes out, so a frame that reads the holder on receiving it
// finds the new span. A missing holder or dispatcher only skips its own step, and the dialog
// closes with accept() in either case.
void CTovikFilterTimeRange::Confirm(const ST_TIME_SPAN& span) {
  if (context_.holder != nullptr) context_.holder->SetTimeSpan(span);
  if (context_.dispatcher != nullptr) {
    // This lives on the stack and the message carries only its address, so a receiver must copy
    // what it wants to keep.
    ReportDialogConfirmation confirmation;
    confirmation.spanText = spanText_;
    RpmParams params;
    params.wParam = kTimeSpanOkId;
    params.dialog = &confirmation;
    context_.dispatcher->Send(RpmReceiver::Frame, RPM_DIALOG_CONFIRM, params);
  }
  accept();
}
